#include "app/engine/ReceiptPrinting.h"

#include "documents/OrderReceipt.h"
#include "i18n/Lang.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "printing/Renderers.h"

#include <QThread>

namespace kova {

ReceiptPrinting::ReceiptPrinting(OpenApi& api, const Clock& clock, RunLog& log, PrintService& printer,
                                 QString programDir)
    : m_api(api), m_clock(clock), m_log(log), m_printer(printer), m_programDir(std::move(programDir)),
      m_tables(std::make_unique<GoodsSummaryTables>())
{
}

PrintOptions ReceiptPrinting::printOptions(const AppSettings& s) const
{
    PrintOptions o;
    o.PrintBill = s.PrintBill == 1;
    o.PrintPosBill = s.PrintPosBill == 1;
    o.PrintDevID = s.PrintDevID;
    o.PrintGoods = s.PrintGoods;
    o.PrintGoodsNo = s.PrintGoodsNo;
    o.MoneyUnit = s.MoneyUnit;
    o.PaperWidth = s.PaperWidth;
    o.LangCodePage = s.LangCodePage;
    o.traditionalRegion = TraditionalRegionFor(s.TraditionalForm);
    o.programDir = m_programDir;
    const QStringList printers = m_printer.PrinterList();
    qsizetype at = -1;
    for (qsizetype i = 0; !s.BillPrintName.isEmpty() && i < printers.size(); ++i) {
        if (printers.at(i).compare(s.BillPrintName, Qt::CaseInsensitive) == 0) {
            at = i;
            break;
        }
    }
    if (at < 0 && !s.BillPrintName.isEmpty()) {
        // The configured printer is not installed now (removed, or its queue gone
        // for a while): the job fails and the order is tried again at the next poll,
        // rather than going to the PDF archive where nobody sees it.
        o.printerIndex = int(printers.size());
        o.printerName = s.BillPrintName;
        return o;
    }
    if (at < 0)
        at = printers.indexOf(QLatin1String(PdfPrinterName));
    o.printerIndex = int(at);
    o.printerName = printers.at(at);
    return o;
}

ReceiptOutcome ReceiptPrinting::waitForPrinter(const ReceiptRequest& request, int lang, const QString& reason)
{
    // Once per order while the printer stays away; a print by hand always answers.
    if (request.byHand || !m_waitingForPrinter.contains(request.orderId))
        m_log.WriteLog(
            2,
            LangText(lang, QStringLiteral("订单 %1 等待打印机，打印机恢复后自动打印：%2"),
                     QStringLiteral("Order %1 waits for the printer and prints when it takes jobs again: %2"))
                .arg(QString::number(request.orderId), reason),
            true);
    m_waitingForPrinter.insert(request.orderId);
    return ReceiptOutcome::NotPrinted;
}

ReceiptOutcome ReceiptPrinting::failedTry(qint64 orderId, int lang, const QString& reason)
{
    m_waitingForPrinter.remove(orderId);
    const int tries = ++m_failedTries[orderId];
    const QString id = QString::number(orderId);
    if (tries >= MaxFailedTries) {
        m_log.WriteLog(2,
                       LangText(lang,
                                QStringLiteral("订单 %1 连续 %2 次打印失败，不再自动重试，请手动打印：%3"),
                                QStringLiteral("Order %1 failed to print %2 times in a row and is no longer "
                                               "retried by itself; print it by hand: %3"))
                           .arg(id, QString::number(tries), reason),
                       true);
        return ReceiptOutcome::GaveUp;
    }
    m_log.WriteLog(
        2,
        LangText(lang, QStringLiteral("订单 %1 未打印（第 %2 次，最多 %3 次），下次获取数据时重试：%4"),
                 QStringLiteral("Order %1 not printed (try %2 of %3), tried again at the next poll: %4"))
            .arg(id, QString::number(tries), QString::number(MaxFailedTries), reason),
        true);
    return ReceiptOutcome::NotPrinted;
}

ReceiptOutcome ReceiptPrinting::ComposeOrderReceipt(const ReceiptRequest& request, ReceiptContext& context)
{
    const int lang = context.settings.LangCodePage;
    PrintOptions options;
    if (request.print) {
        options = printOptions(context.settings);
        // A printer that takes no job now: the order waits for it, and the service is
        // not asked for a document that cannot come out.
        if (PrintService::MayPrint(options)) {
            if (const QString away = m_printer.CheckPrinter(options); !away.isEmpty())
                return waitForPrinter(request, lang, away);
        }
    }
    ReceiptSources sources{m_api,
                           m_clock,
                           context.settings,
                           context.goods,
                           context.pause,
                           context.setDetailLines,
                           context.goodsMissing};
    ComposedReceipt receipt;
    try {
        receipt = kova::ComposeOrderReceipt(request.row, request.orderId, request.memberId, request.shopId,
                                            sources);
    } catch (const std::exception& e) {
        if (!request.print)
            throw;
        // Still unrecorded: the error goes up and ends the poll, unless the order is
        // given up now.
        if (failedTry(request.orderId, lang, ErrorMessage(e)) == ReceiptOutcome::GaveUp)
            return ReceiptOutcome::GaveUp;
        throw;
    }
    if (!request.print) {
        // Viewing: composed exactly as printing would (same requests, same detail
        // lines), nothing printed or recorded; the window shows the document.
        if (m_viewed)
            m_viewed(receipt.text);
        return ReceiptOutcome::NotPrinted;
    }

    if (receipt.text.isEmpty() && PrintService::PlanJobs(options, receipt.fromId, receipt.device).any())
        return failedTry(
            request.orderId, lang,
            LangText(lang, QStringLiteral("没有可打印的内容"), QStringLiteral("nothing could be composed")));
    const DispatchResult printed =
        m_printer.PrintDocument(receipt.text, receipt.fromId, receipt.device, options);
    if (const JobResult* away = printed.printerUnavailable())
        return waitForPrinter(request, lang, away->reason);
    if (!printed.allHandedOver())
        return failedTry(request.orderId, lang,
                         printed.documentError.isEmpty()
                             ? LangText(lang, QStringLiteral("有打印任务未能交给打印机"),
                                        QStringLiteral("not every print job reached the printer"))
                             : printed.documentError);
    m_failedTries.remove(request.orderId);
    m_waitingForPrinter.remove(request.orderId);
    return ReceiptOutcome::Printed;
}

void ReceiptPrinting::ComposeGoodsSummary(SummaryContext& context)
{
    SummaryDebugLine debugLine;
    if (context.debugDetail)
        debugLine = [this](const QString& line) { m_log.AddMemoLine(line); };
    SummarySources sources{m_api, m_clock, context.settings, context.pause, debugLine};
    const ComposedSummary summary = kova::ComposeGoodsSummary(context.day, *m_tables, sources);
    if (context.addDetailLines)
        context.addDetailLines(summary.detailLines);
    // The summary prints as a receipt does, under the mini-program receipt's box.
    const DispatchResult printed =
        m_printer.PrintDocument(summary.text, FromIdMiniProgram, 0, printOptions(context.settings));
    if (const JobResult* away = printed.printerUnavailable())
        LogPrintError(&m_log, away->reason);
}

// ---- ReceiptDesk --------------------------------------------------------------

ReceiptDesk::ReceiptDesk(Engine& engine, const Clock& clock, RunLog& log, OpenApi& api,
                         PrinterBackend* systemPrinters, std::function<void(const QString&)> viewed)
    : m_engine(engine), m_clock(clock), m_log(log), m_printService(clock, log, systemPrinters),
      m_receipts(api, clock, log, m_printService, engine.programDir()),
      m_dayFile(clock, log, engine.programDir())
{
    engine.setPrintedOrders(m_dayFile.loadToday());
    engine.setPrintedOrderStore(&m_dayFile);
    m_receipts.setViewed(std::move(viewed));
    engine.setReceiptComposer(&m_receipts);
    engine.setGoodsSummaryComposer(&m_receipts);
}

ReceiptDesk::~ReceiptDesk() = default;

void ReceiptDesk::openCommandPort(QThread& engineThread, quint16 port)
{
    Engine* engine = &m_engine;
    const Clock* clock = &m_clock;
    RunLog* log = &m_log;
    QMetaObject::invokeMethod(
        engine,
        [engine, clock, log, port, &engineThread] {
            auto* commandPort =
                new CommandPort(*clock, *log, [engine] { engine->btnPrintGoodsSummaryClick(); });
            QObject::connect(&engineThread, &QThread::finished, commandPort, &QObject::deleteLater);
            commandPort->setAllowFrom(engine->settings().CommandPortAllowFrom);
            commandPort->open(port);
        },
        Qt::QueuedConnection);
}

} // namespace kova
