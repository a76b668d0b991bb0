#pragma once
// A print job as an image, for the window's receipt preview: the page is cut
// just below the last thing drawn.

#include "printing/PainterCanvas.h"
#include "printing/Renderers.h"

namespace kova {

class ImageCanvas : public PainterCanvas
{
public:
    explicit ImageCanvas(int dpi = 203);
    QString printerName() const override { return QStringLiteral("Preview"); }
    // The last job handed over (null before the first).
    QImage image() const { return m_image; }

protected:
    JobTicket deliver(const PrintJob& job) override;

private:
    QImage m_image;
};

// The receipt of a document as an image; a null image when there is nothing to
// print. Errors, also a text that is not a print document, go to the log (when
// given) as for a printer, and give a null image.
QImage RenderReceiptImage(const QString& documentText, const RenderSettings& settings, RunLog* log = nullptr,
                          int dpi = 203);

} // namespace kova
