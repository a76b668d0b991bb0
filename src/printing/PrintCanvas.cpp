/*
 * Converts millimetres to device dots, draws text wrapped into up to three lines, and keeps a
 * printer's paper size across jobs. TextWrapAt measures and cuts by display width with the Gbk
 * helpers, then calls the canvas's own TextAt once per line. PaperMemory holds the remembered size
 * in its two fields and both reads and writes paper through SetPrinterPaper, so SetRollPaper has
 * to run before Restore for there to be anything to put back.
 */
#include "printing/PrintCanvas.h"

#include "i18n/GbkText.h"
#include "printing/PrintText.h"

#include <cmath>

namespace kova {

int MmToDots(double mm, int dpi)
{
    // std::nearbyint rounds halves to even in the default rounding mode.
    const double scaled = std::nearbyint(mm * dpi * 10000.0 / 25.4);
    return static_cast<int>(std::nearbyint(scaled / 10000.0));
}

void PrintCanvas::TextWrapAt(double& yMm, const QString& text, const QString& fontName, double xMm, int sizePt,
                             bool bold)
{
    constexpr int WrapCols = 40;
    constexpr int RestCols = 100;
    QString first = text;
    QString second;
    QString third;
    const QString trimmed = TrimBlanks(text);
    // Texts starting with "- -" or "..." are drawn whole on one line, however wide.
    if (GbkWidth(text) > WrapCols && !trimmed.startsWith(u"- -") && !trimmed.startsWith(u"...")) {
        first = GbkLeft(text, WrapCols);
        // The rest is capped at 100 columns, so at most about 140 columns of the text are ever
        // drawn.
        QString rest = GbkLeft(GbkRest(text, WrapCols), RestCols);
        if (GbkWidth(rest) > WrapCols) {
            second = GbkLeft(rest, WrapCols);
            third = GbkLeft(GbkRest(rest, WrapCols), RestCols);
        } else {
            second = rest;
        }
    }
    TextAt(first, fontName, sizePt, xMm, yMm, bold);
    for (const QString& line : {second, third}) {
        if (line.isEmpty())
            continue;
        // Only non-empty lines move yMm, so a text that needs no cut leaves yMm unchanged.
        yMm += 4;
        TextAt(line, fontName, sizePt, xMm, yMm, bold);
    }
}

void PaperMemory::SetPrinterPaper(PrintCanvas& canvas, int widthTenthsMm, int lengthTenthsMm)
{
    if (!canvas.hasPaperSettings())
        return;
    // (0, 0) asks to read the device's current paper into the fields instead of changing it.
    if (widthTenthsMm == 0 && lengthTenthsMm == 0) {
        const QSize s = canvas.paperSize();
        m_width = s.width();
        m_length = s.height();
    } else if (widthTenthsMm != 0 && lengthTenthsMm != 0) {
        canvas.setPaperSize(QSize(widthTenthsMm, lengthTenthsMm));
    }
}

void PaperMemory::SetRollPaper(PrintCanvas& canvas)
{
    // Only the first job reads the paper; after that m_width is non-zero and the first size is
    // kept.
    if (m_width == 0)
        SetPrinterPaper(canvas, 0, 0);
    SetPrinterPaper(canvas, 780, 8000);
}

} // namespace kova
