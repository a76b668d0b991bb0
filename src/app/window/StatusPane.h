#pragma once
// One pane of the status bar: a sunken frame with a line of text. Unlike a label,
// a new text only repaints the pane: its size never depends on its text, so the
// texts that change at every step of the scheduler do not lay the window out again.

#include <QFrame>
#include <QStaticText>
#include <QString>

namespace kova {

class StatusPane : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit StatusPane(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    void clear() { setText(QString()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    // The text laid out once for drawing: drawing text afresh shapes it every time,
    // which was most of an idle window's work.
    QStaticText m_shown;
    bool m_laidOut = false;
};

} // namespace kova
