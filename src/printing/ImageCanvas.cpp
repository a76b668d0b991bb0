/*
 * Renders a print job into an image for the receipt preview: deliver() paints the canvas's
 * recorded calls onto a white page cut just below the last drawing, and RenderReceiptImage runs
 * the 80 mm layout on such a canvas.
 */
#include "printing/ImageCanvas.h"

#include <QPainter>

namespace kova {

ImageCanvas::ImageCanvas(int dpi) : PainterCanvas(dpi, QSize(780, 8000)) {}

JobTicket ImageCanvas::deliver(const PrintJob& /*job*/)
{
    const QSizeF mm = paperMm();
    const int width = MmToDots(mm.width(), PrinterDpiX());
    const int fullLength = MmToDots(mm.height(), PrinterDpiY());
    // The height is clamped between one dot and the full paper length, so an empty job still gives
    // a valid image.
    QImage image = BlankPage(width, qBound(1, drawnLengthDots(), fullLength), PrinterDpiX());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter);
    painter.end();
    m_image = image;
    return JobTicket{printerName(), 0, true};
}

QImage RenderReceiptImage(const QString& documentText, const RenderSettings& settings, RunLog* log, int dpi)
{
    ImageCanvas canvas(dpi);
    PaperMemory paper;
    // Any outcome other than Printed gives a null image.
    if (Print80_draw(canvas, paper, documentText, settings, log).outcome != JobOutcome::Printed)
        return QImage();
    return canvas.image();
}

} // namespace kova
