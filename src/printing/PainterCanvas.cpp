#include "printing/PainterCanvas.h"

#include "logging/Error.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

namespace kova {

namespace {
QFont PrintFont(const QString& family, int sizePt, bool bold)
{
    QFont f;
    f.setFamilies({family}); // named explicitly: no alias lookup on Linux
    f.setPointSize(sizePt);
    f.setBold(bold);
    f.setKerning(false); // columns are made of blanks: every glyph keeps its advance
    // Advances as the font designs them, not rounded to device dots: the layout
    // counts half an em per column to fit rows into the printable width.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}
} // namespace

PainterCanvas::PainterCanvas(int dpi, QSize paperTenthsMm) : m_dpi(dpi), m_paper(paperTenthsMm) {}

void PainterCanvas::BeginDoc(const PrintJob& job)
{
    m_ops.clear();
    m_job = job;
    m_open = true;
}

void PainterCanvas::EndDoc()
{
    if (!m_open)
        throw KovaError(QStringLiteral("No print job has been started on ") + printerName());
    deliver(m_job);
    m_ops.clear();
    m_open = false;
}

void PainterCanvas::AbortDoc()
{
    m_ops.clear();
    m_open = false;
}

void PainterCanvas::TextAt(const QString& text, const QString& fontName, int sizePt, double xMm, double yMm,
                           bool bold, double widthScale)
{
    Op op;
    op.text = text;
    op.font = fontName;
    op.size = sizePt;
    op.xMm = xMm;
    op.yMm = yMm;
    op.bold = bold;
    op.widthScale = widthScale;
    m_ops.append(op);
}

void PainterCanvas::DrawPicture(const QImage& image, const QRect& dots)
{
    Op op;
    op.image = image;
    op.rect = dots;
    m_ops.append(op);
}

void PainterCanvas::paint(QPainter& painter) const
{
    painter.setPen(Qt::black);
    for (const Op& op : m_ops) {
        if (!op.image.isNull()) {
            painter.drawImage(op.rect, op.image);
            continue;
        }
        const QFont font = PrintFont(op.font, op.size, op.bold);
        painter.setFont(font);
        // The position is the text's top left corner; QPainter draws at the baseline.
        const QFontMetricsF fm(font, painter.device());
        const QPointF baseline(MmToDots(op.xMm, m_dpi), MmToDots(op.yMm, m_dpi) + fm.ascent());
        if (op.widthScale == 1.0) {
            painter.drawText(baseline, op.text);
        } else {
            painter.save();
            painter.translate(baseline);
            painter.scale(op.widthScale, 1.0);
            painter.drawText(QPointF(0, 0), op.text);
            painter.restore();
        }
    }
}

int PainterCanvas::contentBottomDots() const
{
    int bottom = 0;
    for (const Op& op : m_ops) {
        const int b = op.image.isNull() ? MmToDots(op.yMm, m_dpi) + op.size * m_dpi * 3 / (72 * 2)
                                        : op.rect.bottom() + 1;
        bottom = qMax(bottom, b);
    }
    return bottom;
}

} // namespace kova
