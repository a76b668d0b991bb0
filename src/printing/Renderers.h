#pragma once
// The two renderers: the receipt (customer receipt and summaries) and the kitchen
// slip of one goods category. They draw on a canvas that the caller has selected
// and never touch a device themselves.

#include "i18n/Lang.h"
#include "printing/PrintCanvas.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

namespace kova {

class RunLog;

struct RenderSettings
{
    int langCodePage = 0;
    QString moneyUnit;
    QString programDir;                                              // logo.bmp / logo.jpg
    QDate today;                                                     // for the today's-date mark
    TraditionalRegion traditionalRegion = TraditionalRegion::Taiwan; // Big5 mode's forms
    // Every row ends inside it: 72 mm on 80 mm paper, 48 mm on 58 mm paper.
    double printableWidthMm = 72;
    // The job's name in the printer's queue (PrintJob::name); empty: after its title.
    QString jobName;
    // A slip printed in place of its category's printer: that printer's name, marked
    // under the category ("→ Kitchen").
    QString meantFor;
};

// A composed text as the renderers read it: in Big5 mode the whole document is
// turned into the region's traditional forms before it is parsed, so a label the
// composer made with the built-in table is looked for in that form too.
QString RenderedText(const RenderSettings& settings, const QString& composed);

enum class JobOutcome
{
    Printed,            // the job was handed to the printer (see its ticket)
    NothingToPrint,     // no row lists, or a slip without goods of its category: no job
    PrinterUnavailable, // the printer took no job (not installed, rejecting, lost it);
                        // not logged: the same job can succeed once the printer is back
    Failed,             // a fault of the document; the job was aborted, the error logged
};

// What became of one job.
struct JobResult
{
    PrintJob job;
    JobOutcome outcome = JobOutcome::Failed;
    QString reason; // why, for PrinterUnavailable and Failed
    JobTicket ticket; // what the printer gave back, for Printed
};

// What became of a document's jobs, in dispatch order (the receipt, then a slip per
// category code); a dispatch that met a printer taking no job ends with that job.
struct DispatchResult
{
    QList<JobResult> jobs;
    // The text did not parse: no job was tried (the error is in the run log).
    QString documentError;

    // Every job asked for was handed to the printer (or had nothing to print).
    bool allHandedOver() const;
    // The first job that the printer did not take, if any.
    const JobResult* printerUnavailable() const;
};

// One job on a selected canvas, the same steps for every document: the roll paper
// set for the job, BeginDoc, draw, then EndDoc when draw returns true or AbortDoc
// when it returns false (nothing to print), and the paper put back, whatever
// happens. A printer that takes no job gives PrinterUnavailable, unlogged; any other
// error aborts the job and gives Failed, logged as "Print80_draw ERR".
JobResult RunPrintJob(PrintCanvas& canvas, PaperMemory& paper, const PrintJob& job, RunLog* log,
                      const std::function<bool()>& draw);

// The print font: a monospaced CJK font whose Latin glyphs are half as wide as
// its Chinese ones, so that columns padded with blanks line up.
QString PrintFontName(int langCodePage);

// "Print80_draw ERR" + CR LF + message, level 2, not counted.
void LogPrintError(RunLog* log, const QString& message);
// The message of any exception.
QString ErrorMessage(const std::exception& e);

// Receipt, as one RunPrintJob: the paper is set to 78 x 800 mm for the job and
// restored after it. A text that is not a print document gives Failed, logged.
JobResult Print80_draw(PrintCanvas& canvas, PaperMemory& paper, const QString& documentText,
                       const RenderSettings& settings, RunLog* log);

// Kitchen slip of one category, the same way. A slip with fewer than three body rows
// kept (no goods of the category) is aborted: NothingToPrint.
JobResult Print80_slip(PrintCanvas& canvas, PaperMemory& paper, const QString& documentText,
                       const QString& categoryCode, const RenderSettings& settings, RunLog* log);

// The shop's own header lines, printed above the receipt's title: the UTF-8 file
// "header.txt" in the program's folder, its first ShopHeaderMaxLines lines (blanks
// trimmed). None without the file, or when it holds nothing but blank lines.
inline constexpr int ShopHeaderMaxLines = 8;
QStringList ShopHeaderLines(const QString& programDir);
// The dashed rule under the shop header and under every receipt.
QString ReceiptRule();

} // namespace kova
