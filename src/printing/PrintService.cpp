/*
 * Routes composed print documents to a printer and runs their jobs. SelectPrinter resolves the
 * options to either the built-in PDF printer or a printer of the optional system backend. The
 * Print80 methods render on that printer with RenderSettings built from the options and the clock,
 * and all jobs share one PaperMemory. PrintDocument plans the jobs from the options, the order's
 * source and the document text, checks that the text parses, then runs the receipt and each slip
 * in order. It stops at the first job whose printer is unavailable. Status, job-state and
 * job-lookup queries go by printer name to the PDF printer or to the backend.
 */
#include "printing/PrintService.h"

#include "printing/PrintDoc.h"

#include "i18n/GbkText.h"
#include "i18n/Lang.h"
#include "logging/Clock.h"
#include "logging/Error.h"
#include "logging/RunLog.h"
#include "printing/FittedPage.h"

namespace kova {

PrintService::PrintService(const Clock& clock, RunLog& log, PrinterBackend* systemPrinters)
    : m_clock(clock), m_log(log), m_system(systemPrinters), m_pdf(clock)
{
}

QStringList PrintService::PrinterList() const
{
    // Without a backend the list holds only the PDF printer, so index 0 names it.
    QStringList names = m_system ? m_system->printerNames() : QStringList();
    names << QLatin1String(PdfPrinterName);
    return names;
}

PrintCanvas& PrintService::SelectPrinter(const PrintOptions& options)
{
    // A negative index always means the backend's default, never the PDF printer.
    if (options.printerIndex < 0) {
        if (!m_system)
            throw PrinterUnavailable(QStringLiteral("No printer is installed"));
        return m_system->selectPrinter(QString());
    }
    QString name = options.printerName;
    // A stored name wins over the index; only a blank name falls back to the list position.
    if (name.isEmpty()) {
        const QStringList list = PrinterList();
        if (options.printerIndex >= list.size())
            throw PrinterUnavailable(QStringLiteral("There is no printer at position %1 of the printer list")
                                         .arg(options.printerIndex));
        name = list.at(options.printerIndex);
    }
    // The PDF check comes first and ignores case, so a backend printer with the same name in
    // another case is never reached.
    if (name.compare(QLatin1String(PdfPrinterName), Qt::CaseInsensitive) == 0) {
        // The PDF printer's folder is refreshed from the options on every selection.
        m_pdf.setProgramDir(options.programDir);
        return m_pdf;
    }
    if (!m_system)
        throw PrinterUnavailable(QStringLiteral("The printer \"%1\" is not installed").arg(name));
    return m_system->selectPrinter(name);
}

RenderSettings PrintService::renderSettings(const PrintOptions& options) const
{
    return {options.LangCodePage, options.MoneyUnit,         options.programDir,
            m_clock.now().date(), options.traditionalRegion, PrintableWidthMm(options.PaperWidth)};
}

JobResult PrintService::Print80_draw(const QString& documentText, const PrintOptions& options,
                                     const QString& jobName)
{
    try {
        PrintCanvas& canvas = SelectPrinter(options);
        RenderSettings settings = renderSettings(options);
        settings.jobName = jobName;
        return kova::Print80_draw(canvas, m_paper, documentText, settings, &m_log);
    } catch (const PrinterUnavailable& e) {
        return {PrintJob{PrintJob::Kind::Receipt, QString(), QString()}, JobOutcome::PrinterUnavailable,
                e.message()};
    }
}

JobResult PrintService::Print80_slip(const QString& documentText, const QString& categoryCode,
                                     const PrintOptions& options, const QString& jobName,
                                     const QString& meantFor)
{
    try {
        PrintCanvas& canvas = SelectPrinter(options);
        RenderSettings settings = renderSettings(options);
        settings.jobName = jobName;
        settings.meantFor = meantFor;
        return kova::Print80_slip(canvas, m_paper, documentText, categoryCode, settings, &m_log);
    } catch (const PrinterUnavailable& e) {
        return {PrintJob{PrintJob::Kind::Slip, categoryCode, QString()}, JobOutcome::PrinterUnavailable,
                e.message()};
    }
}

QString PrintService::PrinterNameOf(const PrintOptions& options) const
{
    if (options.printerIndex < 0)
        return m_system ? m_system->defaultPrinterName() : QString();
    if (!options.printerName.isEmpty())
        return options.printerName;
    // value() gives an empty name for an index past the end, where SelectPrinter throws.
    return PrinterList().value(options.printerIndex);
}

namespace {
bool IsPdfPrinter(const QString& name)
{
    return name.compare(QLatin1String(PdfPrinterName), Qt::CaseInsensitive) == 0;
}
} // namespace

PrinterStatus PrintService::StatusOf(const PrintOptions& options)
{
    const QString name = PrinterNameOf(options);
    // An empty name means either that no default is set (negative index) or that the index lies
    // past the list's end.
    if (name.isEmpty())
        return {options.printerIndex < 0 ? PrinterCondition::NoPrinterChosen : PrinterCondition::NotInstalled,
                {}};
    if (IsPdfPrinter(name))
        return {options.programDir.isEmpty() ? PrinterCondition::NotAccepting : PrinterCondition::Ready, {}};
    if (!m_system)
        return {PrinterCondition::NotInstalled, {}};
    return m_system->printerStatus(name);
}

PrinterJobState PrintService::JobState(const QString& printer, int jobId)
{
    // The id is not looked at: any job of the PDF printer reports Completed.
    if (IsPdfPrinter(printer))
        return PrinterJobState::Completed;
    return m_system ? m_system->jobState(printer, jobId) : PrinterJobState::Unknown;
}

int PrintService::FindJob(const QString& printer, const QString& jobName)
{
    if (IsPdfPrinter(printer))
        return m_pdf.hasJob(jobName) ? 1 : 0;
    // Without a backend the answer is 0 (no such job), not -1.
    return m_system ? m_system->findJob(printer, jobName) : 0;
}

QString PrintService::CheckPrinter(const PrintOptions& options)
{
    try {
        // Selection itself can throw, so a printer that is not installed is reported the same way
        // as one that refuses jobs.
        SelectPrinter(options).CheckReady();
        return QString();
    } catch (const PrinterUnavailable& e) {
        return e.message();
    }
}

bool PrintService::GivesReceipt(const PrintOptions& o, int fromId, qint64 device)
{
    // Example: with PrintPosBill on and PrintDevID 3, a cash-register order from device 3 gives a
    // receipt and one from device 5 does not; with PrintDevID 0 both do. Mini-program orders
    // ignore the device.
    return (o.PrintBill && fromId == FromIdMiniProgram) ||
           (o.PrintPosBill && fromId == FromIdCashRegister && (o.PrintDevID == 0 || device == o.PrintDevID));
}

JobPlan PrintService::PlanJobs(const PrintOptions& o, int fromId, qint64 device)
{
    JobPlan plan;
    plan.receipt = GivesReceipt(o, fromId, device);
    // Slips need PrintGoods to be exactly 1; any other value turns them off.
    if (o.PrintGoods == 1)
        plan.slipCodes = SlipCodes(o.PrintGoodsNo);
    return plan;
}

bool PrintService::MayPrint(const PrintOptions& o)
{
    // A code list that yields no full code, such as the single character "A", counts as no slips.
    return o.PrintBill || o.PrintPosBill || (o.PrintGoods == 1 && !SlipCodes(o.PrintGoodsNo).isEmpty());
}

QStringList PrintService::SlipCodes(const QString& printGoodsNo)
{
    QString list = printGoodsNo;
    // Separators are removed before the cap, so they do not use up the 202 columns.
    list.remove(QLatin1Char(' '));
    list.remove(QLatin1Char(','));
    list.remove(QStringLiteral("，"));
    list = GbkLeft(list, 202); // 101 codes at most
    QStringList codes;
    while (!list.isEmpty()) {
        // GbkLeft cuts by width: "0102" gives "01"; a lone last character gives a width-1 code,
        // which is dropped below.
        const QString code = GbkLeft(list, 2);
        if (code.isEmpty()) { // a character wider than a code: skip it
            list = list.mid(1);
            continue;
        }
        list = GbkRest(list, 2);
        // Only full two-column codes are kept: "ABC" gives "AB" and drops "C".
        if (GbkWidth(code) == 2)
            codes << code;
    }
    return codes;
}

JobPlan PrintService::PlanDocument(const QString& documentText, int fromId, qint64 device,
                                   const PrintOptions& options)
{
    JobPlan plan = PlanJobs(options, fromId, device);
    // Every order receipt carries the table row; a summary does not.
    if (!documentText.contains(
            LangText(options.LangCodePage, QStringLiteral("台号："), QStringLiteral("Table"))))
        plan.slipCodes.clear();
    return plan;
}

DispatchResult PrintService::PrintDocument(const QString& documentText, int fromId, qint64 device,
                                           const PrintOptions& options)
{
    DispatchResult result;
    const JobPlan plan = PlanDocument(documentText, fromId, device, options);
    // When nothing is planned the result is empty, and allHandedOver reports true for it.
    if (!plan.any())
        return result;
    try {
        // The text is parsed here only to reject a bad document once; each job is still handed the
        // raw text.
        PrintDoc::fromText(documentText);
    } catch (const std::exception& e) {
        result.documentError = ErrorMessage(e);
        LogPrintError(&m_log, result.documentError);
        return result;
    }
    if (plan.receipt) {
        result.jobs << Print80_draw(documentText, options);
        // An unavailable printer stops all later jobs, slips included; any other failure lets the
        // loop go on.
        if (result.jobs.last().outcome == JobOutcome::PrinterUnavailable)
            return result;
    }
    for (const QString& code : plan.slipCodes) {
        result.jobs << Print80_slip(documentText, code, options);
        if (result.jobs.last().outcome == JobOutcome::PrinterUnavailable)
            return result;
    }
    return result;
}

} // namespace kova
