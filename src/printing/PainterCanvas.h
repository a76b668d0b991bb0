#pragma once
// Canvases that paint with QPainter: the PDF printer, the preview image and the
// CUPS printer. A job's drawing calls are kept until EndDoc and only then painted
// on the device, so that an aborted job leaves nothing behind on any of them.

#include "printing/PrintCanvas.h"

#include <QList>

class QPainter;

namespace kova {

class PainterCanvas : public PrintCanvas
{
public:
    PainterCanvas(int dpi, QSize paperTenthsMm);

    int PrinterDpiX() const override { return m_dpi; }
    int PrinterDpiY() const override { return m_dpi; }
    QSize paperSize() const override { return m_paper; }
    void setPaperSize(QSize tenthsMm) override { m_paper = tenthsMm; }
    void BeginDoc(const PrintJob& job) override;
    JobTicket EndDoc() override;
    void AbortDoc() override;
    void TextAt(const QString& text, const QString& fontName, int sizePt, double xMm, double yMm, bool bold,
                double widthScale = 1.0) override;
    void DrawPicture(const QImage& image, const QRect& dots) override;

protected:
    // Opens the device, paints the job with paint() and finishes it; throws
    // PrinterUnavailable when the job cannot be handed over.
    virtual JobTicket deliver(const PrintJob& job) = 0;
    // Paints the job's calls; the device must have PrinterDpiX() dots per inch.
    void paint(QPainter& painter) const;
    // The lowest dot that the job's calls reach.
    int contentBottomDots() const;
    // Where a job drawn as a picture is cut: its lowest dot plus 4 mm to tear against.
    int drawnLengthDots() const;
    // A white page of width x height dots at dpi dots per inch, to paint on (points
    // become pixels by the image's resolution).
    static QImage BlankPage(int width, int height, int dpi);
    // In a PDF of the job, names the characters drawn in its text layer where the
    // writer named a radical that shares their glyph (see the .cpp).
    void restoreIdeographs(QByteArray& pdf) const;
    // The job as a PDF in memory: one page of the canvas's paper, no margins, at
    // PrinterDpiX(), its text layer naming the ideographs drawn. Empty when the
    // PDF writer cannot start.
    QByteArray pdfDocument(const QString& title) const;
    QSizeF paperMm() const { return QSizeF(m_paper.width() / 10.0, m_paper.height() / 10.0); }
    void setDpi(int dpi) { m_dpi = dpi; }

private:
    struct Op
    {
        QString text;
        QString font;
        int size = 0;
        double xMm = 0;
        double yMm = 0;
        bool bold = false;
        double widthScale = 1.0;
        QImage image; // a picture when not null
        QRect rect;
    };
    int m_dpi;
    QSize m_paper;
    bool m_open = false;
    PrintJob m_job;
    QList<Op> m_ops;
};

} // namespace kova
