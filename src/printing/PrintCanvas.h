#pragma once
// The printer as the renderers see it: a page in millimetres with text and
// pictures, the device's dots per inch, one job at a time (begin, end, abort) and
// its paper. Backends: a CUPS queue (src/printing/cups), the PDF printer, an image
// for the preview and a recording canvas for tests.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include "logging/Error.h"
#include "printing/PrinterStatus.h"

namespace kova {

// The printer takes no job at all: it is not installed, has no default, does not
// accept jobs, did not take the job, or its output cannot be written. Nothing about
// the document is at fault: the same job can succeed once the printer is back.
class PrinterUnavailable : public KovaError
{
public:
    using KovaError::KovaError;
};

// What a job is, for its name in the printer's queue and in the PDF archive.
struct PrintJob
{
    enum class Kind { Receipt, Slip };
    Kind kind = Kind::Receipt;
    QString category; // the slip's goods category code
    QString title;    // the document's title
    // The job's name in the printer's queue, by which it can be found again (the
    // order id, the kind and a token unique to the job); empty: named after the title.
    QString name;
};

// Millimetres to device dots: round(round(mm * dpi * 10000 / 25.4) / 10000), each
// rounding to the nearest integer with halves going to the even neighbour.
int MmToDots(double mm, int dpi);

class PrintCanvas
{
public:
    virtual ~PrintCanvas() = default;

    virtual QString printerName() const = 0;
    // Logical dots per inch across and down the page.
    virtual int PrinterDpiX() const = 0;
    virtual int PrinterDpiY() const = 0;

    // The device's paper settings, in tenths of a millimetre. A device without
    // such settings keeps its paper: PaperMemory then changes nothing.
    virtual bool hasPaperSettings() const { return true; }
    virtual QSize paperSize() const = 0;
    // A user-defined paper of this width and length.
    virtual void setPaperSize(QSize tenthsMm) = 0;

    // One job: BeginDoc, drawing calls, then EndDoc (hands the page to the
    // printer and returns what the printer gave back for it; throws PrinterUnavailable
    // when it cannot) or AbortDoc (nothing comes out; never throws, also after a
    // failed EndDoc).
    virtual void BeginDoc(const PrintJob& job) = 0;
    virtual JobTicket EndDoc() = 0;
    virtual void AbortDoc() = 0;
    // Throws PrinterUnavailable when the printer would take no job now (a queue that
    // rejects jobs). Asked before work is spent on a document; a job can still fail.
    virtual void CheckReady() {}

    // Text with its top left corner at (x, y) millimetres. widthScale narrows the
    // text across the page (glyph widths and advances), not its height.
    virtual void TextAt(const QString& text, const QString& fontName, int sizePt, double xMm, double yMm,
                        bool bold, double widthScale = 1.0) = 0;
    // A picture stretched into a rectangle given in device dots.
    virtual void DrawPicture(const QImage& image, const QRect& dots) = 0;

    // A text of up to three lines: longer than 40 columns and, with blanks removed
    // at both ends, beginning neither with "- -" nor with "...", it is cut after
    // 40 columns (39 when a double-width character spans the cut), the rest kept to
    // 100 columns and cut once more the same way. Each further line comes 4 mm
    // lower; yMm is left at the last line drawn.
    void TextWrapAt(double& yMm, const QString& text, const QString& fontName, double xMm, int sizePt, bool bold);
};

// The paper size taken from the printer at the first job of a run and put back
// after every job.
class PaperMemory
{
public:
    // (0, 0): remember the device's paper; both not 0: set a user-defined paper of
    // that size; one of them 0: nothing. A device without paper settings: nothing.
    void SetPrinterPaper(PrintCanvas& canvas, int widthTenthsMm, int lengthTenthsMm);

    int width() const { return m_width; }
    int length() const { return m_length; }

    // Before a job: remember the paper when nothing is remembered yet, then set
    // the 78 mm x 800 mm roll paper.
    void SetRollPaper(PrintCanvas& canvas);
    // After a job, also a failed one.
    void Restore(PrintCanvas& canvas) { SetPrinterPaper(canvas, m_width, m_length); }

private:
    int m_width = 0;
    int m_length = 0;
};

// Where print jobs can go: the printers installed on the machine.
class PrinterBackend
{
public:
    virtual ~PrinterBackend() = default;
    // Installed printers' names, in the system's order.
    virtual QStringList printerNames() const = 0;
    // The printer of that name, or the system's default printer for an empty
    // name. Throws PrinterUnavailable when it is not installed (never another printer
    // instead), when there is no default printer or no printer at all.
    virtual PrintCanvas& selectPrinter(const QString& name) = 0;
    // The system's default printer; empty when none is set.
    virtual QString defaultPrinterName() const = 0;
    // The printer's condition now (an empty name: the default printer's).
    virtual PrinterStatus printerStatus(const QString& name) = 0;
    // A job that the printer took (its JobTicket), as the printer knows it now.
    virtual PrinterJobState jobState(const QString& printer, int jobId) = 0;
    // The id of the printer's newest job of that name (PrintJob::name), any state;
    // 0 when it has none, -1 when the printer cannot be asked.
    virtual int findJob(const QString& printer, const QString& jobName) = 0;
};

} // namespace kova
