#include "app/window/StatusPane.h"

#include <QEvent>
#include <QPainter>

namespace kova {

namespace {
constexpr int TextMargin = 3; // pixels between the frame and the text
}

StatusPane::StatusPane(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StatusPane::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_laidOut = false;
    update(contentsRect());
}

QSize StatusPane::sizeHint() const
{
    const int frame = 2 * frameWidth();
    return {qMax(minimumWidth(), 80), fontMetrics().height() + frame + 2};
}

QSize StatusPane::minimumSizeHint() const
{
    return sizeHint();
}

void StatusPane::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (m_text.isEmpty())
        return;
    const QRect room = contentsRect().adjusted(TextMargin, 0, -TextMargin, 0);
    if (!m_laidOut) {
        m_shown.setTextFormat(Qt::PlainText);
        m_shown.setText(m_text);
        m_shown.prepare(QTransform(), font());
        m_laidOut = true;
    }
    // A text wider than the pane is cut at its edge.
    QPainter painter(this);
    painter.setClipRect(room);
    painter.drawStaticText(room.left(), room.top() + (room.height() - fontMetrics().height()) / 2, m_shown);
}

void StatusPane::changeEvent(QEvent* event)
{
    // A new font (the language changes it) is the one case where the size changes.
    if (event->type() == QEvent::FontChange) {
        m_laidOut = false;
        updateGeometry();
    }
    QFrame::changeEvent(event);
}

} // namespace kova
