#pragma once
// The two renderers: the receipt (customer receipt and summaries) and the kitchen
// slip of one goods category. They draw on a canvas that the caller has selected
// and never touch a device themselves.

#include "printing/PrintCanvas.h"

#include <QDate>
#include <QString>

namespace kova {

class RunLog;

struct RenderSettings
{
    int langCodePage = 0;
    QString moneyUnit;
    QString programDir; // logo.bmp / logo.jpg
    QDate today;        // for the today's-date mark
    // Every row ends inside it: 72 mm on 80 mm paper, 48 mm on 58 mm paper.
    double printableWidthMm = 72;
};

enum class JobOutcome {
    Printed,        // the job was handed to the printer
    NothingToPrint, // no row lists, or a slip without goods of its category: no job
    Failed,         // the job failed and was aborted; the error is in the run log
};

// The print font: a monospaced CJK font whose Latin glyphs are half as wide as
// its Chinese ones, so that columns padded with blanks line up.
QString PrintFontName(int langCodePage);

// "Print80_draw ERR" + CR LF + message, level 2, not counted.
void LogPrintError(RunLog* log, const QString& message);
// The message of any exception.
QString ErrorMessage(const std::exception& e);

// Receipt. Faults of the document inside the job are logged here and give
// Failed; errors before it (a text that is not a JSON object) are thrown as
// KovaError; a printer that takes no job aborts it and throws PrinterUnavailable,
// unlogged. The paper is set to 78 x 800 mm for the job and restored after it,
// also after a failure.
JobOutcome Print80_draw(PrintCanvas& canvas, PaperMemory& paper, const QString& documentText,
                        const RenderSettings& settings, RunLog* log);

// Kitchen slip of one category, with the same error handling. A slip with fewer
// than three body rows kept (no goods of the category) is aborted:
// NothingToPrint.
JobOutcome Print80_slip(PrintCanvas& canvas, PaperMemory& paper, const QString& documentText,
                        const QString& categoryCode, const RenderSettings& settings, RunLog* log);

// The six lines of the firm header printed when MoneyUnit is exactly "RM", each
// pre-centred on 40 columns, and the dashed rule under it and under every receipt.
const QStringList& FirmHeaderLines();
QString ReceiptRule();

} // namespace kova
