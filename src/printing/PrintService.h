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
    // Throws PrinterUnavailable when the options' printer would take no job now.
    void CheckPrinter(const PrintOptions& options) { SelectPrinter(options).CheckReady(); }

    // Whether a document of this source and device gives a receipt: source 6 with
    // PrintBill; source 1 with PrintPosBill when it comes from the till PrintDevID,
    // or from any till when PrintDevID is 0.
    static bool GivesReceipt(const PrintOptions& options, int source, qint64 device);

    // Prints a document: the receipt when GivesReceipt, then, when
    // PrintGoods is 1 and the text carries the table label, one slip per category
    // code. A fault of the document in the receipt's job is logged
    // ("Print80_draw ERR") and the slips still follow; one inside a slip's job is
    // logged and the next code follows. A slip text that does not parse ends the
    // dispatch: KovaError goes to the caller. A printer that takes no job (it
    // cannot be selected, refuses or loses the job) ends the dispatch unlogged:
    // PrinterUnavailable goes to the caller, which knows how to wait for it.
    // Returns true when every job the options asked for was handed to the printer
    // (a slip without goods of its category is not asked for).
    bool PrintDocument(const QString& documentText, int source, qint64 device, const PrintOptions& options);

    // One receipt / one slip on the selected printer. A text that does not parse
    // throws KovaError; a printer that takes no job, PrinterUnavailable.
    JobOutcome Print80_draw(const QString& documentText, const PrintOptions& options);
    JobOutcome Print80_slip(const QString& documentText, const QString& categoryCode, const PrintOptions& options);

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
