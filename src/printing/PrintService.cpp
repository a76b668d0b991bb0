#include "printing/PrintService.h"

#include "i18n/GbkText.h"
#include "printing/FittedPage.h"
#include "i18n/Lang.h"
#include "logging/Clock.h"
#include "logging/Error.h"
#include "logging/RunLog.h"

namespace kova {

PrintService::PrintService(const Clock& clock, RunLog& log, PrinterBackend* systemPrinters)
    : m_clock(clock), m_log(log), m_system(systemPrinters), m_pdf(clock)
{
}

QStringList PrintService::PrinterList() const
{
    QStringList names = m_system ? m_system->printerNames() : QStringList();
    names << QLatin1String(PdfPrinterName);
    return names;
}

PrintCanvas& PrintService::SelectPrinter(const PrintOptions& options)
{
    if (options.printerIndex < 0) {
        if (!m_system)
            throw PrinterUnavailable(QStringLiteral("No printer is installed"));
        return m_system->selectPrinter(QString());
    }
    QString name = options.printerName;
    if (name.isEmpty()) {
        const QStringList list = PrinterList();
        if (options.printerIndex >= list.size())
            throw PrinterUnavailable(QStringLiteral("There is no printer at position %1 of the printer list")
                                .arg(options.printerIndex));
        name = list.at(options.printerIndex);
    }
    if (name.compare(QLatin1String(PdfPrinterName), Qt::CaseInsensitive) == 0) {
        m_pdf.setProgramDir(options.programDir);
        return m_pdf;
    }
    if (!m_system)
        throw PrinterUnavailable(QStringLiteral("The printer \"%1\" is not installed").arg(name));
    return m_system->selectPrinter(name);
}

RenderSettings PrintService::renderSettings(const PrintOptions& options) const
{
    return {options.LangCodePage, options.MoneyUnit, options.programDir, m_clock.now().date(),
            PrintableWidthMm(options.PaperWidth)};
}

JobOutcome PrintService::Print80_draw(const QString& documentText, const PrintOptions& options)
{
    PrintCanvas& canvas = SelectPrinter(options);
    return kova::Print80_draw(canvas, m_paper, documentText, renderSettings(options), &m_log);
}

JobOutcome PrintService::Print80_slip(const QString& documentText, const QString& categoryCode,
                                      const PrintOptions& options)
{
    PrintCanvas& canvas = SelectPrinter(options);
    return kova::Print80_slip(canvas, m_paper, documentText, categoryCode, renderSettings(options), &m_log);
}

QStringList PrintService::SlipCodes(const QString& printGoodsNo)
{
    QString list = printGoodsNo;
    list.remove(QLatin1Char(' '));
    list.remove(QLatin1Char(','));
    list.remove(QStringLiteral("，"));
    list = GbkLeft(list, 202); // 101 codes at most
    QStringList codes;
    while (!list.isEmpty()) {
        const QString code = GbkLeft(list, 2);
        if (code.isEmpty()) { // a character wider than a code: skip it
            list = list.mid(1);
            continue;
        }
        list = GbkRest(list, 2);
        if (GbkWidth(code) == 2)
            codes << code;
    }
    return codes;
}

bool PrintService::PrintDocument(const QString& documentText, int source, qint64 device, const PrintOptions& options)
{
    bool allHandedOver = true;
    const bool receipt = (options.PrintBill && source == 6) ||
                         (options.PrintPosBill && source == 1 && device == options.PrintDevID);
    if (receipt) {
        try {
            if (Print80_draw(documentText, options) == JobOutcome::Failed)
                allHandedOver = false;
        } catch (const PrinterUnavailable&) {
            throw;
        } catch (const std::exception& e) {
            LogPrintError(&m_log, ErrorMessage(e));
            allHandedOver = false;
        }
    }
    // Every order receipt carries the table row; a summary does not.
    if (options.PrintGoods == 1 &&
        documentText.contains(LangText(options.LangCodePage, QStringLiteral("台号："), QStringLiteral("Table")))) {
        for (const QString& code : SlipCodes(options.PrintGoodsNo))
            if (Print80_slip(documentText, code, options) == JobOutcome::Failed)
                allHandedOver = false;
    }
    return allHandedOver;
}

} // namespace kova
