#pragma once
// Print dispatch: the one way to print a composed print document. It decides from
// the order's source, the device number and the print options whether the
// document gives a receipt and which kitchen slips it gives, selects the printer
// for every job and keeps the paper size remembered for the run.
//
// Printers: the installed printers of the system backend (CUPS in the program,
// handed in from src/printing/cups), then the PDF printer "Receipt PDF".
// Used on the engine's thread only.

#include "printing/PdfPrinter.h"
#include "printing/PrintOptions.h"
#include "printing/Renderers.h"

namespace kova {

class Clock;
class RunLog;

class PrintService
{
public:
    // systemPrinters may be null: then only the PDF printer exists.
    PrintService(const Clock& clock, RunLog& log, PrinterBackend* systemPrinters = nullptr);

    // The installed printers' names in the system's order, then "Receipt PDF".
    QStringList PrinterList() const;

    // The printer of a job: index -1 is the system's default printer, any other
    // index the printer named in the options (or, without a name, the list's item
    // at that index). Throws PrinterUnavailable when it cannot be selected; a name
    // that is not installed never falls back to another printer.
    PrintCanvas& SelectPrinter(const PrintOptions& options);
    // Why the options' printer would take no job now; empty when it would.
    QString CheckPrinter(const PrintOptions& options);

    // Whether a document of this source (the order's from_id) and device gives a
    // receipt: mini-program orders with PrintBill; cash-register orders with
    // PrintPosBill when they come from the till PrintDevID, or from any till when
    // PrintDevID is 0.
    static bool GivesReceipt(const PrintOptions& options, int fromId, qint64 device);
    // The jobs a document of this source and device gets: the receipt when
    // GivesReceipt, and with PrintGoods 1 one kitchen slip per category code (only
    // for a document that carries the table row: PrintDocument checks its text).
    static JobPlan PlanJobs(const PrintOptions& options, int fromId, qint64 device);
    // Whether the options may give a job to some order at all.
    static bool MayPrint(const PrintOptions& options);

    // Prints a document's planned jobs in order. A fault of the document in the
    // receipt's job is logged ("Print80_draw ERR") and the slips still follow; one
    // inside a slip's job is logged and the next code follows. A text that does not
    // parse is logged once and prints nothing. A printer that takes no job (it cannot
    // be selected, refuses or loses the job) ends the dispatch at that job, unlogged:
    // the caller knows how to wait for it.
    DispatchResult PrintDocument(const QString& documentText, int fromId, qint64 device,
                                 const PrintOptions& options);

    // The jobs that this document gets: PlanJobs, without slips for a document that
    // does not carry the table row (a summary).
    static JobPlan PlanDocument(const QString& documentText, int fromId, qint64 device,
                                const PrintOptions& options);

    // One receipt / one slip on the options' printer, named jobName in its queue.
    JobResult Print80_draw(const QString& documentText, const PrintOptions& options,
                           const QString& jobName = QString());
    JobResult Print80_slip(const QString& documentText, const QString& categoryCode,
                           const PrintOptions& options, const QString& jobName = QString(),
                           const QString& meantFor = QString());

    // The options' printer's name ("" for the system's default when none is set).
    QString PrinterNameOf(const PrintOptions& options) const;
    // The options' printer's condition now.
    PrinterStatus StatusOf(const PrintOptions& options);
    // A job that a printer took, as that printer knows it now; the PDF printer's
    // jobs are printed once taken.
    PrinterJobState JobState(const QString& printer, int jobId);
    // The id of the printer's newest job of that name, 0 when none, -1 when the
    // printer cannot be asked (the PDF printer: 1 when its file is there).
    int FindJob(const QString& printer, const QString& jobName);

    // The category codes of PrintGoodsNo: blanks, "," and "，" removed, two
    // characters each (by width), a lone last one ignored, at most 101 codes.
    static QStringList SlipCodes(const QString& printGoodsNo);

    PdfPrinter& pdfPrinter() { return m_pdf; }
    const PaperMemory& paper() const { return m_paper; }

private:
    RenderSettings renderSettings(const PrintOptions& options) const;

    const Clock& m_clock;
    RunLog& m_log;
    PrinterBackend* m_system;
    PdfPrinter m_pdf;
    PaperMemory m_paper;
};

} // namespace kova
