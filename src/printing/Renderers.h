#pragma once
// The two renderers: the receipt (customer receipt and summaries) and the kitchen
// slip of one goods category. They draw on a canvas that the caller has selected
// and never touch a device themselves.

#include "i18n/Lang.h"
#include "printing/PrintCanvas.h"

#include <QDate>
#include <QString>

namespace kova {

class RunLog;

struct RenderSettings
{
    int langCodePage = 0;
    QString moneyUnit;
    QString programDir;                                              // logo.bmp / logo.jpg
    QDate today;                                                     // for the today's-date mark
    TraditionalRegion traditionalRegion = TraditionalRegion::Taiwan; // Big5 mode's forms
};

// A composed text as the renderers read it: in Big5 mode the whole document is
// turned into the region's traditional forms before it is parsed, so a label the
// composer made with the built-in table is looked for in that form too.
QString RenderedText(const RenderSettings& settings, const QString& composed);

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

// The shop's own header lines, printed above the receipt's title: the UTF-8 file
// "header.txt" in the program's folder, its first ShopHeaderMaxLines lines (blanks
// trimmed). None without the file, or when it holds nothing but blank lines.
inline constexpr int ShopHeaderMaxLines = 8;
QStringList ShopHeaderLines(const QString& programDir);
// The dashed rule under the shop header and under every receipt.
QString ReceiptRule();

} // namespace kova
