/*
 * Composes order receipts and sends each order as print jobs: one receipt job and kitchen slips.
 * Each job is kept in a JobLedger journal, so a job survives a restart and is not printed twice.
 * ComposeOrderReceipt composes the document, and handOver passes it to sendOrder, sendJobs and
 * then sendJob. The printing runs either inline or on a PrintWorker, whose results come back on
 * the engine's thread through toEngine. followPrinting later asks the printers what became of
 * submitted jobs. It resends cancelled or aborted ones up to MaxResends. m_shared guards the
 * receipt printer status and the set of orders waiting for a printer. ReceiptDesk builds the print
 * service, the composer and the day file, and hands them to the engine.
 */
#include "app/engine/ReceiptPrinting.h"

#include "documents/OrderReceipt.h"
#include "i18n/Lang.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "printing/PrintDoc.h"
#include "printing/Renderers.h"

#include <QThread>

namespace kova {

namespace {

// What became of each job of an order, a line each, for the detail pane.
QStringList JobLines(const JobLedger::Order& order, int lang)
{
    // One line per job, in ledger order, shaped like "Slip <code>: failed 2 times (<printer> #17):
    // <reason>".
    QStringList lines;
    for (const JobLedger::Job& job : order.jobs) {
        QString line =
            job.isReceipt()
                ? LangText(lang, QStringLiteral("收据"), QStringLiteral("Receipt"))
                : LangText(lang, QStringLiteral("厨房单 %1"), QStringLiteral("Slip %1")).arg(job.slipCode());
        line += QStringLiteral(": ");
        switch (job.stage) {
        case JobLedger::Stage::Planned:
            line += LangText(lang, QStringLiteral("等待打印机"), QStringLiteral("waiting for the printer"));
            break;
        case JobLedger::Stage::Submitting:
            line += LangText(lang, QStringLiteral("正在发送"), QStringLiteral("being sent"));
            break;
        case JobLedger::Stage::Submitted:
            line += LangText(lang, QStringLiteral("打印机处理中"), QStringLiteral("at the printer"));
            break;
        case JobLedger::Stage::Printed:
            line += LangText(lang, QStringLiteral("已打印"), QStringLiteral("printed"));
            break;
        case JobLedger::Stage::Nothing:
            line += LangText(lang, QStringLiteral("无可打印内容"), QStringLiteral("nothing to print"));
            break;
        case JobLedger::Stage::Failed:
            line += LangText(lang, QStringLiteral("失败 %1 次"), QStringLiteral("failed %1 times"))
                        .arg(job.tries);
            break;
        case JobLedger::Stage::GaveUp:
            line += LangText(lang, QStringLiteral("已放弃，请手动打印"),
                             QStringLiteral("given up; print it by hand"));
            break;
        }
        // The printer appears only once the job has one; a job id of 0 means none yet, so "
        // (<printer>)" is written without "#".
        if (!job.printer.isEmpty())
            line += QStringLiteral(" (") + job.printer +
                    (job.jobId > 0 ? QStringLiteral(" #") + QString::number(job.jobId) : QString()) +
                    QLatin1Char(')');
        // A printed job's reason is stale: it comes from an earlier failed attempt, so it is left
        // out.
        if (!job.reason.isEmpty() && job.stage != JobLedger::Stage::Printed)
            line += QStringLiteral(": ") + job.reason;
        lines << line;
    }
    return lines;
}

} // namespace

// m_ledger is built from m_programDir after its move, so m_programDir must be declared before
// m_ledger in the class.
ReceiptPrinting::ReceiptPrinting(OpenApi& api, const Clock& clock, RunLog& log, PrintService& printer,
                                 QString programDir)
    : m_api(api), m_clock(clock), m_log(log), m_printer(printer), m_programDir(std::move(programDir)),
      m_ledger(clock, log, m_programDir), m_tables(std::make_unique<GoodsSummaryTables>())
{
    // Loading the journal brings back orders whose jobs were planned or still at the printer in an
    // earlier run; followNow and sendJobs carry them on.
    m_ledger.load();
}

ReceiptPrinting::~ReceiptPrinting()
{
    // Stops the worker before the ledger and tables it posts work against are destroyed with the
    // other members.
    stopWorker();
}

void ReceiptPrinting::startWorker(HandBack handBack)
{
    // A second start is ignored, along with its hand-back; the first one stays.
    if (m_worker)
        return;
    m_handBack = std::move(handBack);
    m_worker = std::make_unique<PrintWorker>();
}

void ReceiptPrinting::stopWorker()
{
    if (m_worker)
        m_worker->stop();
}

bool ReceiptPrinting::waitForWorker(int timeoutMs)
{
    // True when there is no worker, so nothing can be pending, or when the worker went idle within
    // timeoutMs.
    return !m_worker || m_worker->waitIdle(timeoutMs);
}

void ReceiptPrinting::toEngine(std::function<void()> fn)
{
    if (!m_handBack.toEngine)
        return;
    // The weak pointer lets a call queued to the engine find out whether this object still exists
    // when it runs; a call arriving after destruction is dropped, not run on a dead object. With
    // no toEngine set, fn is dropped at once.
    m_handBack.toEngine([alive = std::weak_ptr<int>(m_alive), fn = std::move(fn)] {
        if (!alive.expired())
            fn();
    });
}

PrinterStatus ReceiptPrinting::printerStatus() const
{
    // The worker writes m_status in watchPrinter, so readers on other threads take the lock and
    // get a copy.
    const std::lock_guard lock(m_shared);
    return m_status;
}

PrintOptions ReceiptPrinting::documentOptions(const AppSettings& s) const
{
    // Only what shapes the document itself; which printer it goes to is left to printOptions and
    // optionsFor. Flags stored as 1 mean on, and any other value means off.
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
    return o;
}

PrintOptions ReceiptPrinting::printOptions(const AppSettings& s) const
{
    PrintOptions o = documentOptions(s);
    if (s.BillPrintName.isEmpty()) {
        // No name: the system's default printer. Without one the orders wait; the PDF
        // printer prints only when it is chosen by name.
        o.printerIndex = -1;
        return o;
    }
    // Matching is case-insensitive and takes the installed spelling. For example, with printers
    // ["A","B"], the setting "b" gives index 1 and the name "B".
    const QStringList printers = m_printer.PrinterList();
    for (qsizetype i = 0; i < printers.size(); ++i) {
        if (printers.at(i).compare(s.BillPrintName, Qt::CaseInsensitive) == 0) {
            o.printerIndex = int(i);
            o.printerName = printers.at(i);
            return o;
        }
    }
    // The configured printer is not installed now (removed, or its queue gone for a
    // while): its jobs wait for it rather than going anywhere else.
    o.printerIndex = int(printers.size());
    o.printerName = s.BillPrintName;
    return o;
}

PrintOptions ReceiptPrinting::optionsFor(const PrintOptions& base, const QString& printer) const
{
    // Same lookup as printOptions, but for a slip route's printer or fallback, keeping every
    // document setting of base.
    PrintOptions o = base;
    const QStringList printers = m_printer.PrinterList();
    for (qsizetype i = 0; i < printers.size(); ++i) {
        if (printers.at(i).compare(printer, Qt::CaseInsensitive) == 0) {
            o.printerIndex = int(i);
            o.printerName = printers.at(i);
            return o;
        }
    }
    o.printerIndex = int(printers.size());
    o.printerName = printer;
    return o;
}

const SlipRoute* ReceiptPrinting::routeOf(const QString& code) const
{
    // Returns the first route with the code. The pointer points into m_routes, so it is valid only
    // until m_routes is assigned again, which sendOrder, followNow and statusBeforeComposing do.
    for (const SlipRoute& route : m_routes)
        if (route.code == code)
            return &route;
    return nullptr;
}

PrinterStatus ReceiptPrinting::watchPrinter(const PrintOptions& options, int lang, bool receiptPrinter)
{
    // Asks the service each time; the result is returned whether or not anything is logged.
    const PrinterStatus status = m_printer.StatusOf(options);
    const QString name = m_printer.PrinterNameOf(options);
    // Only the receipt printer's status is shared with the engine thread; slip printers are kept
    // only in m_watched.
    if (receiptPrinter) {
        const std::lock_guard lock(m_shared);
        m_status = status;
        m_statusPrinter = name;
        m_statusFor = options.printerName;
        // m_statusFor holds the name as configured, not as installed. statusBeforeComposing
        // compares it with the settings so that a status heard for a printer since replaced is not
        // used.
        m_statusKnown = true;
    }
    const auto known = m_watched.constFind(name);
    // Nothing is logged or announced unless this printer's condition changed since it was last
    // watched. The first sighting of a printer always counts as a change.
    if (known != m_watched.cend() && known->status.condition == status.condition)
        return status;
    // Away means the printer last seen was in a fault condition, not merely low on paper.
    const bool wasAway = known != m_watched.cend() && known->status.fault();
    const QString shown =
        name.isEmpty() ? LangText(lang, QStringLiteral("默认打印机"), QStringLiteral("default printer"))
                       : name;
    const QString words =
        status.reasons.isEmpty() ? QString() : QStringLiteral(" (") + status.reasons + QLatin1Char(')');
    // A fault is logged as an error and shown. Paper low is a shown-free warning. Coming back from
    // a fault is logged once.
    if (status.fault())
        m_log.WriteLog(2,
                       LangText(lang, QStringLiteral("打印机 %1：%2"), QStringLiteral("Printer %1: %2"))
                               .arg(shown, PrinterConditionText(lang, status.condition)) +
                           words,
                       true);
    else if (status.condition == PrinterCondition::PaperLow)
        // A warning only: it still prints.
        m_log.WriteLog(1,
                       LangText(lang, QStringLiteral("打印机 %1：%2"), QStringLiteral("Printer %1: %2"))
                               .arg(shown, PrinterConditionText(lang, status.condition)) +
                           words,
                       false);
    else if (wasAway)
        m_log.WriteLog(
            1,
            LangText(lang, QStringLiteral("打印机 %1 已恢复：%2"), QStringLiteral("Printer %1 is back: %2"))
                .arg(shown, PrinterConditionText(lang, status.condition)),
            false);
    Watched& watched = m_watched[name];
    // The time of the first fault is kept while later faults follow it, even faults of another
    // kind, so awaySeconds counts from when the printer first went away. Any condition that is not
    // a fault clears it.
    watched.awaySince = !status.fault() ? QDateTime() : wasAway ? watched.awaySince : m_clock.now();
    watched.status = status;
    // Listeners hear only of changes, since the unchanged case returned above.
    tellPrinters();
    return status;
}

void ReceiptPrinting::tellPrinters()
{
    if (!m_printerListener)
        return;
    // The receipt printer comes first, then each route's printer once, compared
    // case-insensitively. Fallback printers are not listed, and a name never watched yet is left
    // out.
    QStringList names{m_statusPrinter};
    for (const SlipRoute& route : m_routes)
        if (!names.contains(route.printer, Qt::CaseInsensitive))
            names << route.printer;
    QList<std::pair<QString, PrinterStatus>> printers;
    for (const QString& name : names)
        if (const auto it = m_watched.constFind(name); it != m_watched.cend())
            printers.append({name, it->status});
    m_printerListener(printers);
}

qint64 ReceiptPrinting::awaySeconds(const QString& printer) const
{
    const auto it = m_watched.constFind(printer);
    // Zero both for a printer never watched and for one that is not away now.
    if (it == m_watched.cend() || !it->awaySince.isValid())
        return 0;
    return it->awaySince.secsTo(m_clock.now());
}

ReceiptOutcome ReceiptPrinting::waitForPrinter(Handing handing, int lang, const QString& reason, bool told)
{
    // Once per order while the printer stays away, unless the printer's condition
    // already said why (one line for all orders); a print by hand always answers.
    bool tell = false;
    {
        const std::lock_guard lock(m_shared);
        // The id is inserted even when nothing is logged. That is what keeps later polls of the
        // same order quiet, until failedTry or sendJobs removes it.
        tell = handing.byHand || (!told && !m_waitingForPrinter.contains(handing.orderId));
        m_waitingForPrinter.insert(handing.orderId);
    }
    if (tell)
        m_log.WriteLog(
            2,
            LangText(lang, QStringLiteral("订单 %1 等待打印机，打印机恢复后自动打印：%2"),
                     QStringLiteral("Order %1 waits for the printer and prints when it takes jobs again: %2"))
                .arg(QString::number(handing.orderId), reason),
            true);
    // Waiting is never a failure: no try is counted, and the order comes up again at the next
    // poll.
    return ReceiptOutcome::NotPrinted;
}

ReceiptOutcome ReceiptPrinting::failedTry(qint64 orderId, int lang, const QString& reason)
{
    {
        const std::lock_guard lock(m_shared);
        // A failure ends the wait, so the order is told about again if it later waits.
        m_waitingForPrinter.remove(orderId);
    }
    // Counts consecutive failures per order. They are cleared only when a composition is handed
    // over or turns out to have nothing to print. With a limit of 3, tries 1 and 2 answer
    // NotPrinted and try 3 answers GaveUp.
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

std::optional<PrinterStatus> ReceiptPrinting::statusBeforeComposing(const AppSettings& settings, int lang)
{
    // Without a worker this runs on the caller's thread, so the printer can be asked now; the
    // routes are refreshed first for tellPrinters.
    if (!m_worker) {
        m_routes = settings.SlipPrinters;
        return watchPrinter(printOptions(settings), lang, true);
    }
    // The worker reads it at every poll; asking here would make the engine wait.
    const std::lock_guard lock(m_shared);
    // nullopt means the status is unknown or belongs to another configured printer. The caller
    // then does not hold the order, and sendOrder checks afresh.
    if (!m_statusKnown || m_statusFor.compare(settings.BillPrintName, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return m_status;
}

ReceiptOutcome ReceiptPrinting::ComposeOrderReceipt(const ReceiptRequest& request, ReceiptContext& context)
{
    const int lang = context.settings.LangCodePage;
    const Handing handing{request.orderId, request.byHand};
    // What the ledger says of the order (a copy: the worker may be changing it).
    std::optional<JobLedger::Order> planned = m_ledger.published(request.orderId);
    if (request.print) {
        const PrintOptions options = documentOptions(context.settings);
        // A print by hand of an order whose jobs are all done prints it afresh; one
        // with jobs given up sends those again, and only those.
        if (planned && request.byHand && planned->allOver() && !planned->anyGaveUp())
            planned.reset();
        // A printer that takes no job now: the order waits for it, and the service is
        // not asked for a document that cannot come out.
        // (With slips routed to printers of their own, those may still print.)
        if (planned || PrintService::MayPrint(options)) {
            const std::optional<PrinterStatus> status = statusBeforeComposing(context.settings, lang);
            // Holding the whole order is right only when every job goes to the receipt printer;
            // with slip routes, sendJobs decides per printer.
            if (status && !status->takesJobs() && context.settings.SlipPrinters.isEmpty())
                return waitForPrinter(handing, lang, PrinterConditionText(lang, status->condition),
                                      status->fault());
        }
        // An order already planned is never composed again; its jobs and document come from the
        // ledger.
        if (planned)
            return handOver(handing, context.settings, std::nullopt);
    }
    // Viewing an order whose jobs went to a printer: the detail ends with what became
    // of each job.
    std::function<void(const QStringList&)> setDetailLines = context.setDetailLines;
    // The job lines are worked out once, from the ledger copy, when the wrapper is built. Each
    // later call of the detail callback gets them appended after the composed lines.
    if (planned && !request.print && setDetailLines)
        setDetailLines = [lines = JobLines(*planned, lang),
                          show = context.setDetailLines](const QStringList& detail) { show(detail + lines); };
    ReceiptSources sources{m_api,         m_clock,        context.settings,    context.goods,
                           context.pause, setDetailLines, context.goodsMissing};
    ComposedReceipt receipt;
    try {
        receipt = kova::ComposeOrderReceipt(request.row, request.orderId, request.memberId, request.shopId,
                                            sources);
    } catch (const std::exception& e) {
        // Viewing reports the error as it is and counts no failure.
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

    const PrintOptions options = documentOptions(context.settings);
    // An empty document while the options would plan jobs means composing failed quietly; it
    // counts as a failed try, not as printed.
    if (receipt.text.isEmpty() && PrintService::PlanJobs(options, receipt.fromId, receipt.device).any())
        return failedTry(
            request.orderId, lang,
            LangText(lang, QStringLiteral("没有可打印的内容"), QStringLiteral("nothing could be composed")));
    const JobPlan plan = PrintService::PlanDocument(receipt.text, receipt.fromId, receipt.device, options);
    // With no job to plan, for example when every kind of print is switched off, the order counts
    // as printed and its counters are cleared.
    if (!plan.any()) {
        m_failedTries.remove(request.orderId);
        const std::lock_guard lock(m_shared);
        m_waitingForPrinter.remove(request.orderId);
        return ReceiptOutcome::Printed;
    }
    try {
        // Parses the document only to check it; a document that cannot be parsed is never
        // journalled or sent, and counts as a failed try.
        PrintDoc::fromText(receipt.text);
    } catch (const std::exception& e) {
        LogPrintError(&m_log, ErrorMessage(e));
        return failedTry(request.orderId, lang, ErrorMessage(e));
    }
    m_failedTries.remove(request.orderId);
    // The composition travels with the hand-over, so that sendOrder can plan it in the ledger on
    // the worker's thread.
    return handOver(handing, context.settings, Composed{receipt.text, receipt.fromId, receipt.device, plan});
}

ReceiptOutcome ReceiptPrinting::sendOrder(Handing handing, const AppSettings& settings,
                                          const std::optional<Composed>& composed)
{
    const int lang = settings.LangCodePage;
    const PrintOptions options = printOptions(settings);
    m_routes = settings.SlipPrinters;
    // A new composition makes the ledger plan the order's jobs; otherwise the order planned
    // earlier is looked up.
    JobLedger::Order* order = composed ? &m_ledger.plan(handing.orderId, composed->document, composed->fromId,
                                                        composed->device, composed->plan)
                                       : m_ledger.find(handing.orderId);
    if (!order) // forgotten meanwhile: its jobs were all done
        return ReceiptOutcome::Printed;
    // On the worker the engine's status may be old; without a worker, statusBeforeComposing has
    // just read it.
    if (m_worker)
        watchPrinter(options, lang, true); // as it is now, not as the engine last heard
    return sendJobs(*order, handing, options, lang);
}

ReceiptOutcome ReceiptPrinting::handOver(Handing handing, const AppSettings& settings,
                                         std::optional<Composed> composed)
{
    // Inline: the real outcome is returned at once.
    if (!m_worker)
        return sendOrder(handing, settings, composed);
    // settings and composed are copied into the task because it runs after this call returns.
    m_worker->post([this, handing, settings, composed = std::move(composed)] {
        ReceiptOutcome outcome = ReceiptOutcome::NotPrinted;
        try {
            outcome = sendOrder(handing, settings, composed);
        } catch (const std::exception& e) {
            // Unrecorded: handed over again at the next poll.
            LogPrintError(&m_log, ErrorMessage(e));
        }
        // The outcome is reported on the engine's thread, and NotPrinted is reported when
        // sendOrder threw.
        toEngine([this, id = handing.orderId, outcome] {
            if (m_handBack.outcome)
                m_handBack.outcome(id, outcome);
        });
    });
    // Handed tells the engine that the outcome comes later through m_handBack.outcome.
    return ReceiptOutcome::Handed;
}

JobResult ReceiptPrinting::sendJob(JobLedger::Order& order, JobLedger::Job& job, const PrintOptions& options,
                                   const QString& meantFor)
{
    // The job is journalled as Submitting before anything reaches the printer. If the program ends
    // mid-send, sendJobs then asks the printer about it rather than printing it twice.
    job.stage = JobLedger::Stage::Submitting;
    job.printer = m_printer.PrinterNameOf(options);
    job.meantFor = meantFor;
    job.jobId = 0;
    job.reason.clear();
    // Nothing goes out that the journal does not know about.
    if (!m_ledger.record(order, job)) {
        // A failed journal write sends nothing and leaves the job planned. It is reported as an
        // unavailable printer, so the caller holds it rather than counting a failure.
        job.stage = JobLedger::Stage::Planned;
        return {PrintJob{}, JobOutcome::PrinterUnavailable,
                QStringLiteral("the print job journal cannot be written")};
    }
    const QString name = order.jobName(job);
    JobResult result = job.isReceipt()
                           ? m_printer.Print80_draw(order.document, options, name)
                           : m_printer.Print80_slip(order.document, job.slipCode(), options, name, meantFor);
    switch (result.outcome) {
    case JobOutcome::Printed:
        job.printer = result.ticket.printer;
        job.jobId = result.ticket.jobId;
        // A ticket not yet known as printed is Submitted, and followNow follows it until the
        // printer reports on it.
        job.stage = result.ticket.printed ? JobLedger::Stage::Printed : JobLedger::Stage::Submitted;
        job.tries = 0;
        break;
    case JobOutcome::NothingToPrint:
        job.stage = JobLedger::Stage::Nothing;
        break;
    // An unavailable printer costs no try: the job stays planned for the next round.
    case JobOutcome::PrinterUnavailable:
        job.stage = JobLedger::Stage::Planned;
        job.reason = result.reason;
        break;
    case JobOutcome::Failed:
        job.reason = result.reason;
        // Failures count per job, and the job is given up at MaxFailedTries.
        job.stage = ++job.tries >= MaxFailedTries ? JobLedger::Stage::GaveUp : JobLedger::Stage::Failed;
        break;
    }
    // The result of this second journal write is not checked; the print has already gone out.
    m_ledger.record(order, job);
    return result;
}

ReceiptOutcome ReceiptPrinting::sendJobs(JobLedger::Order& order, Handing handing,
                                         const PrintOptions& options, int lang)
{
    const QString id = QString::number(order.id);
    // Each printer is its own queue: a printer that takes no job holds only its own
    // jobs (and, in this round, every later job for it, so that paper order stays).
    QSet<QString> away;
    QString waitReason;
    QString waitPrinter;
    // Every printer that took no job is remembered, so later jobs for it this round wait behind
    // it. Only the first reason found is kept for the order's message.
    const auto hold = [&](const QString& printer, const QString& reason) {
        away.insert(printer);
        if (waitReason.isEmpty()) {
            waitReason = reason;
            waitPrinter = printer;
        }
    };
    for (JobLedger::Job& job : order.jobs) {
        // Jobs already handed over are final and are never sent again here.
        if (job.handedOver())
            continue;
        // Given-up jobs stay given up on a poll; a print by hand starts their counts from zero.
        if (job.stage == JobLedger::Stage::GaveUp) {
            if (!handing.byHand)
                continue;
            job.tries = 0;
            job.sends = 0;
        }
        if (job.stage == JobLedger::Stage::Submitting) {
            // The program ended between journalling the job and hearing from the
            // printer: ask the printer before sending it again.
            const int found = m_printer.FindJob(job.printer, order.jobName(job));
            // Below zero the printer cannot say, so the job waits. Above zero is the job's id at
            // the printer, which was found, so it is only followed from now on. Zero means the
            // printer never got the job, and it is sent again below.
            if (found < 0) {
                hold(job.printer, QStringLiteral("the printer \"%1\" cannot be asked about job %2")
                                      .arg(job.printer, order.jobName(job)));
                continue;
            }
            if (found > 0) {
                job.jobId = found;
                job.stage = JobLedger::Stage::Submitted;
                m_ledger.record(order, job);
                continue;
            }
        }
        // The job's printer: the receipt printer, or its category's own.
        PrintOptions target = options;
        QString meantFor;
        const SlipRoute* route = job.isReceipt() ? nullptr : routeOf(job.slipCode());
        if (route) {
            target = optionsFor(options, route->printer);
            const PrinterStatus status = watchPrinter(target, lang);
            // A route with a fallback holds its jobs while its printer is away, for afterSeconds
            // counted from the first fault. With afterSeconds 60, a printer away 45 s holds the
            // job; one away 75 s sends it to the fallback, and meantFor keeps the intended
            // printer.
            if (!route->fallback.isEmpty() && status.fault()) {
                // Held while its printer is away; after the delay, on the fallback.
                if (awaySeconds(m_printer.PrinterNameOf(target)) < route->afterSeconds) {
                    hold(route->printer, PrinterConditionText(lang, status.condition));
                    continue;
                }
                meantFor = route->printer;
                target = optionsFor(options, route->fallback);
                if (!watchPrinter(target, lang).takesJobs()) {
                    // When the fallback also takes no job, the message still gives the first
                    // printer's condition.
                    hold(route->fallback, PrinterConditionText(lang, status.condition));
                    continue;
                }
            } else if (!status.takesJobs()) {
                hold(route->printer, PrinterConditionText(lang, status.condition));
                continue;
            }
        } else if (!m_status.takesJobs()) {
            hold(m_statusPrinter, PrinterConditionText(lang, m_status.condition));
            continue;
        }
        const QString printer = m_printer.PrinterNameOf(target);
        // A printer held earlier in this round gets no later job, so the paper comes out in order.
        if (away.contains(printer))
            continue;
        const JobResult result = sendJob(order, job, target, meantFor);
        if (result.outcome == JobOutcome::PrinterUnavailable) {
            hold(printer, result.reason);
            continue;
        }
        // Only real failures are logged here; printed, nothing-to-print and submitted jobs need no
        // word.
        if (result.outcome != JobOutcome::Failed)
            continue;
        if (job.stage == JobLedger::Stage::GaveUp)
            m_log.WriteLog(
                2,
                LangText(lang, QStringLiteral("订单 %1 的%2连续 %3 次打印失败，不再自动重试，请手动打印：%4"),
                         QStringLiteral("The %2 of order %1 failed to print %3 times in a row and is no "
                                        "longer retried by itself; print it by hand: %4"))
                    .arg(id, job.kind, QString::number(job.tries), job.reason),
                true);
        else
            m_log.WriteLog(
                2,
                LangText(lang,
                         QStringLiteral("订单 %1 的%2未打印（第 %3 次，最多 %4 次），下次获取数据时重试：%5"),
                         QStringLiteral("The %2 of order %1 was not printed (try %3 of %4), tried again "
                                        "at the next poll: %5"))
                    .arg(id, job.kind, QString::number(job.tries), QString::number(MaxFailedTries),
                         job.reason),
                true);
    }
    // Everything is handed over: the order is done for the engine, and its waiting mark goes.
    if (order.allHandedOver()) {
        const std::lock_guard lock(m_shared);
        m_waitingForPrinter.remove(order.id);
        return ReceiptOutcome::Printed;
    }
    if (!waitReason.isEmpty()) {
        const auto watched = m_watched.constFind(waitPrinter);
        // When the held printer's fault was already logged by watchPrinter, that line stands for
        // this order too.
        return waitForPrinter(handing, lang, waitReason,
                              watched != m_watched.cend() && watched->status.fault());
    }
    {
        const std::lock_guard lock(m_shared);
        m_waitingForPrinter.remove(order.id);
    }
    // Jobs still failing but under their limit make NotPrinted, so the next poll tries them again.
    // Only when every job left is given up does the order answer GaveUp.
    const bool retried = std::any_of(order.jobs.begin(), order.jobs.end(), [](const JobLedger::Job& j) {
        return !j.handedOver() && j.stage != JobLedger::Stage::GaveUp;
    });
    return retried ? ReceiptOutcome::NotPrinted : ReceiptOutcome::GaveUp;
}

bool ReceiptPrinting::followPrinting(const AppSettings& settings)
{
    // Inline, the caller learns at once whether any job state changed.
    if (!m_worker)
        return followNow(settings);
    // One follow waiting at a time: a printer slow to answer does not pile them up.
    if (m_followWaiting.exchange(true))
        return false;
    m_worker->post([this, settings] {
        // The flag is cleared before the follow runs, so a request arriving while it runs queues
        // one more follow and is not lost.
        m_followWaiting = false;
        bool changed = false;
        try {
            changed = followNow(settings);
        } catch (const std::exception& e) {
            LogPrintError(&m_log, ErrorMessage(e));
        }
        if (changed)
            toEngine([this] {
                if (m_handBack.statesChanged)
                    m_handBack.statesChanged();
            });
    });
    // With a worker, changes are reported later through statesChanged on the engine's thread,
    // never by this return value.
    return false;
}

bool ReceiptPrinting::followNow(const AppSettings& settings)
{
    const int lang = settings.LangCodePage;
    const PrintOptions options = printOptions(settings);
    m_routes = settings.SlipPrinters;
    // The statuses of the receipt printer and of every route's printer are refreshed first; the
    // decisions below read them.
    watchPrinter(options, lang, true);
    for (const SlipRoute& route : m_routes)
        watchPrinter(optionsFor(options, route.printer), lang);
    // Compacting may move or drop orders, so it runs before any Order pointer is taken from
    // unfinished().
    m_ledger.compactIfLarge(); // here no order of the ledger is held
    bool changed = false;
    for (JobLedger::Order* order : m_ledger.unfinished()) {
        const QString id = QString::number(order->id);
        for (JobLedger::Job& job : order->jobs) {
            // A job sent again that the printer did not take then: now, if it takes jobs.
            if (job.sends > 0 &&
                (job.stage == JobLedger::Stage::Planned || job.stage == JobLedger::Stage::Failed) &&
                m_status.takesJobs()) {
                // A job keeps the printer it was sent to before, and the options only when it had
                // none.
                sendJob(*order, job, job.printer.isEmpty() ? options : optionsFor(options, job.printer),
                        job.meantFor);
                changed = true;
                continue;
            }
            if (job.stage != JobLedger::Stage::Submitted)
                continue;
            const PrinterJobState state = m_printer.JobState(job.printer, job.jobId);
            // Still queued, or the printer did not answer: asked again at the next follow.
            if (state == PrinterJobState::Waiting || state == PrinterJobState::NoAnswer)
                continue;
            changed = true;
            // A job the printer no longer knows is counted as printed, logged as a note but not
            // shown.
            if (state == PrinterJobState::Completed || state == PrinterJobState::Unknown) {
                if (state == PrinterJobState::Unknown)
                    m_log.WriteLog(1,
                                   QStringLiteral("Print job %1 (%2 of order %3) is no longer known to the "
                                                  "printer \"%4\"; counted as printed")
                                       .arg(QString::number(job.jobId), job.kind, id, job.printer),
                                   false);
                job.stage = JobLedger::Stage::Printed;
                m_ledger.record(*order, job);
                continue;
            }
            const QString what =
                state == PrinterJobState::Aborted
                    ? LangText(lang, QStringLiteral("被打印机中止"), QStringLiteral("aborted by the printer"))
                    : LangText(lang, QStringLiteral("被取消"), QStringLiteral("cancelled"));
            // A cancelled or aborted job is resent at most MaxResends times, then given up for a
            // print by hand.
            if (job.sends >= MaxResends) {
                job.stage = JobLedger::Stage::GaveUp;
                job.reason = what;
                m_ledger.record(*order, job);
                m_log.WriteLog(
                    2,
                    LangText(lang, QStringLiteral("订单 %1 的%2%3，已重发 %4 次，请手动打印"),
                             QStringLiteral("The %2 of order %1 was %3 after %4 resends; print it by hand"))
                        .arg(id, job.kind, what, QString::number(job.sends)),
                    true);
                continue;
            }
            ++job.sends;
            m_log.WriteLog(
                2,
                LangText(lang, QStringLiteral("订单 %1 的%2%3，重新发送（第 %4 次，最多 %5 次）"),
                         QStringLiteral("The %2 of order %1 was %3; sent again (%4 of %5)"))
                    .arg(id, job.kind, what, QString::number(job.sends), QString::number(MaxResends)),
                true);
            // sends was raised above, so the first branch of this loop picks the job up at a later
            // follow once the printer takes jobs.
            if (!m_status.takesJobs()) {
                // Sent when the printer takes jobs again (the order's next hand-over
                // does not come: it is recorded), so keep it planned for the next poll.
                job.stage = JobLedger::Stage::Planned;
                m_ledger.record(*order, job);
                continue;
            }
            sendJob(*order, job, job.printer.isEmpty() ? options : optionsFor(options, job.printer),
                    job.meantFor);
        }
    }
    return changed;
}

OrderPrintState ReceiptPrinting::jobsState(qint64 orderId) const
{
    // Works on a published copy, so it can be called while the worker changes the ledger.
    const std::optional<JobLedger::Order> order = m_ledger.published(orderId);
    if (!order)
        return OrderPrintState::None;
    // One given-up job marks the whole order failed, even if other jobs are still at the printer.
    if (order->anyGaveUp())
        return OrderPrintState::Failed;
    // Done orders, and orders the ledger does not know, both answer None.
    if (!order->allOver())
        return OrderPrintState::AtPrinter;
    return OrderPrintState::None;
}

void ReceiptPrinting::ComposeGoodsSummary(SummaryContext& context)
{
    // The debug line stays empty unless detail is asked for, and is passed to the composer as it
    // is.
    SummaryDebugLine debugLine;
    if (context.debugDetail)
        debugLine = [this](const QString& line) { m_log.AddMemoLine(line); };
    SummarySources sources{m_api, m_clock, context.settings, context.pause, debugLine};
    // Composing runs on the calling thread; only printing moves to the worker.
    const ComposedSummary summary = kova::ComposeGoodsSummary(context.day, *m_tables, sources);
    if (context.addDetailLines)
        context.addDetailLines(summary.detailLines);
    // The summary prints as a receipt does, under the mini-program receipt's box.
    const auto print = [this, text = summary.text, settings = context.settings] {
        const DispatchResult printed =
            m_printer.PrintDocument(text, FromIdMiniProgram, 0, printOptions(settings));
        // Only an unavailable printer is logged here; a summary is not journalled and has no
        // retries.
        if (const JobResult* away = printed.printerUnavailable())
            LogPrintError(&m_log, away->reason);
    };
    if (!m_worker)
        return print();
    m_worker->post([this, print] {
        try {
            print();
        } catch (const std::exception& e) {
            LogPrintError(&m_log, ErrorMessage(e));
        }
    });
}

// ---- ReceiptDesk --------------------------------------------------------------

ReceiptDesk::ReceiptDesk(Engine& engine, const Clock& clock, RunLog& log, OpenApi& api,
                         PrinterBackend* systemPrinters, std::function<void(const QString&)> viewed)
    : m_engine(engine), m_clock(clock), m_log(log), m_printService(clock, log, systemPrinters),
      m_receipts(api, clock, log, m_printService, engine.programDir()),
      m_dayFile(clock, log, engine.programDir())
{
    // Today's printed orders are loaded before the engine gets the store it will write to.
    engine.setPrintedOrders(m_dayFile.loadToday());
    engine.setPrintedOrderStore(&m_dayFile);
    m_receipts.setViewed(std::move(viewed));
    // watchPrinter calls the listener on whichever thread it runs on, the print worker's included.
    // The pairs are split into three lists of equal length, with each condition as an int, for the
    // signal.
    m_receipts.setPrinterListener([&engine](const QList<std::pair<QString, PrinterStatus>>& printers) {
        QStringList names;
        QList<int> conditions;
        QStringList reasons;
        for (const auto& [name, status] : printers) {
            names << name;
            conditions << int(status.condition);
            reasons << status.reasons;
        }
        emit engine.printerStatusChanged(names, conditions, reasons);
    });
    // The same object composes receipts and goods summaries.
    engine.setReceiptComposer(&m_receipts);
    engine.setGoodsSummaryComposer(&m_receipts);
}

ReceiptDesk::~ReceiptDesk() = default;

void ReceiptDesk::startPrintWorker()
{
    Engine* engine = &m_engine;
    m_receipts.startWorker(
        {[engine](std::function<void()> fn) {
             // A queued call runs fn on the engine object's thread, whichever thread posts it.
             QMetaObject::invokeMethod(engine, std::move(fn), Qt::QueuedConnection);
         },
         [engine](qint64 orderId, ReceiptOutcome outcome) { engine->printOutcome(orderId, outcome); },
         [engine] { engine->printStatesChanged(); }});
}

void ReceiptDesk::openCommandPort(QThread& engineThread, quint16 port)
{
    Engine* engine = &m_engine;
    const Clock* clock = &m_clock;
    RunLog* log = &m_log;
    QMetaObject::invokeMethod(
        engine,
        [engine, clock, log, port, &engineThread] {
            // Built inside the queued call, so the port lives on the engine's thread; it is
            // deleted when that thread finishes. engineThread is captured by reference and must
            // outlive the call.
            auto* commandPort =
                new CommandPort(*clock, *log, [engine] { engine->btnPrintGoodsSummaryClick(); });
            QObject::connect(&engineThread, &QThread::finished, commandPort, &QObject::deleteLater);
            commandPort->setAllowFrom(engine->settings().CommandPortAllowFrom);
            commandPort->open(port);
        },
        Qt::QueuedConnection);
}

} // namespace kova
