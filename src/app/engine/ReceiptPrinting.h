#pragma once
// Receipts for the engine: the order receipt and the daily summary composed
// (src/documents) and handed to the print dispatch, the printed-order day file and
// the command port, wired to one engine.
//
// Every order's jobs go through the job ledger (JobLedger): planned when the
// order is composed, journalled as about to go out before each job's bytes do,
// then submitted (the printer's job id) or printed. The order is recorded in the
// day file once every job is submitted (an order for which the options ask
// nothing counts as printed at once), so a restart never sends it again; a job
// journalled as about to go out is looked up by its name at the printer before
// it is sent again. At every poll the printer's condition is read (logged once
// per change, and handed to the window) and the submitted jobs are followed:
// completed ones are printed; one the printer aborted or a person cancelled is
// sent again, at most MaxResends times.
//
// Only faults of the order count as failed tries (its document cannot be composed,
// or a job cannot be drawn): a retry draws only the jobs not yet handed over, and
// after MaxFailedTries in a row a job is given up (the order shows as failed) and
// printed only by hand. A printer that takes no job at all (no printer chosen,
// not installed, rejecting jobs, losing them) is no fault of the order: the order
// waits, however long the printer is away, and is not composed while the printer
// is known to be away.
//
// Once the print worker is started (startWorker), the printers' side (reading their
// condition, drawing, submitting and following jobs) runs on a thread of its own, in
// the order the orders are handed over: ComposeOrderReceipt composes on the engine's
// thread and answers Handed, and the order's outcome comes back later on the engine's
// thread. Without it (the tests of the rules), everything runs at once on the caller's.

#include "app/engine/CommandPort.h"
#include "app/engine/DayFile.h"
#include "app/engine/Engine.h"
#include "app/engine/JobLedger.h"
#include "app/engine/PrintWorker.h"
#include "documents/GoodsSummary.h"
#include "printing/PrintOptions.h"
#include "printing/PrintService.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace kova {

class Clock;
class OpenApi;
class RunLog;

class ReceiptPrinting final : public OrderReceiptComposer, public GoodsSummaryComposer
{
public:
    static constexpr int MaxFailedTries = 5;
    static constexpr int MaxResends = 3;

    ReceiptPrinting(OpenApi& api, const Clock& clock, RunLog& log, PrintService& printer, QString programDir);
    ~ReceiptPrinting() override;

    // How the print worker reaches the engine: toEngine runs a function on the
    // engine's thread; outcome gets each handed-over order's outcome there, and
    // statesChanged is called there when followed jobs changed an order's state.
    struct HandBack
    {
        std::function<void(std::function<void()>)> toEngine;
        std::function<void(qint64 orderId, ReceiptOutcome outcome)> outcome;
        std::function<void()> statesChanged;
    };
    // Starts the print worker: from now on the printers' side runs on its thread.
    void startWorker(HandBack handBack);
    // Lets the job at work finish and ends the worker (what waits goes out after the
    // next start: it is journalled).
    void stopWorker();
    // Waits until the worker has nothing to do (true at once without a worker).
    bool waitForWorker(int timeoutMs);

    ReceiptOutcome ComposeOrderReceipt(const ReceiptRequest& request, ReceiptContext& context) override;
    bool followPrinting(const AppSettings& settings) override;
    OrderPrintState jobsState(qint64 orderId) const override;
    void ComposeGoodsSummary(SummaryContext& context) override;

    // The print options of the settings: the printer named in them (also when it is
    // not installed now: its jobs then wait), or the system's default printer when
    // no name is set. Asks the printer list: on the printers' side.
    PrintOptions printOptions(const AppSettings& settings) const;
    JobLedger& ledger() { return m_ledger; }
    // The receipt printer's condition as last read.
    PrinterStatus printerStatus() const;
    // Called on the engine's thread whenever a printer in use (the receipt printer and
    // each slip printer) changes its condition, with every one of them.
    using PrinterListener = std::function<void(const QList<std::pair<QString, PrinterStatus>>&)>;
    void setPrinterListener(PrinterListener listener) { m_printerListener = std::move(listener); }
    // Failed tries in a row of an order not yet printed.
    int failedTries(qint64 orderId) const { return m_failedTries.value(orderId); }
    // Called on the engine's thread with the document of every viewed order ("" when
    // nothing could be composed): the window's receipt preview.
    void setViewed(std::function<void(const QString&)> viewed) { m_viewed = std::move(viewed); }

private:
    // An order handed to the printers' side.
    struct Handing
    {
        qint64 orderId = 0;
        bool byHand = false;
    };
    // A composed order to plan.
    struct Composed
    {
        QString document;
        int fromId = 0;
        qint64 device = 0;
        JobPlan plan;
    };
    // The options of the settings without the printer (nothing asked of printers).
    PrintOptions documentOptions(const AppSettings& settings) const;
    ReceiptOutcome failedTry(qint64 orderId, int lang, const QString& reason);
    // told: the printer's condition, logged when it turned to a fault, already says why
    // (no line of the order's own then, unless it was printed by hand).
    ReceiptOutcome waitForPrinter(Handing handing, int lang, const QString& reason, bool told);
    // The receipt printer's condition before composing: read now without a worker,
    // otherwise as the worker last read it (nullopt: not read yet, or another printer).
    std::optional<PrinterStatus> statusBeforeComposing(const AppSettings& settings, int lang);
    // Plans a composed order (or takes the planned one) and sends its jobs: at once
    // without a worker, otherwise on the worker (Handed).
    ReceiptOutcome handOver(Handing handing, const AppSettings& settings, std::optional<Composed> composed);
    ReceiptOutcome sendOrder(Handing handing, const AppSettings& settings,
                             const std::optional<Composed>& composed);
    bool followNow(const AppSettings& settings);
    // Runs fn on the engine's thread while this object lives.
    void toEngine(std::function<void()> fn);
    ReceiptOutcome sendJobs(JobLedger::Order& order, Handing handing, const PrintOptions& options, int lang);
    // Draws and hands one job to the options' printer, journalled before and after;
    // meantFor: the printer it was routed to, when it goes to that one's fallback.
    JobResult sendJob(JobLedger::Order& order, JobLedger::Job& job, const PrintOptions& options,
                      const QString& meantFor = QString());
    // Reads a printer's condition, logs a change once and tells the listener;
    // receiptPrinter: it is the receipt printer (printerStatus()).
    PrinterStatus watchPrinter(const PrintOptions& options, int lang, bool receiptPrinter = false);
    void tellPrinters();
    // How long the printer has had a fault, in seconds (0 when it has none).
    qint64 awaySeconds(const QString& printer) const;
    // The same options with another printer.
    PrintOptions optionsFor(const PrintOptions& base, const QString& printer) const;
    const SlipRoute* routeOf(const QString& code) const;

    OpenApi& m_api;
    const Clock& m_clock;
    RunLog& m_log;
    PrintService& m_printer;
    QString m_programDir;
    QHash<qint64, int> m_failedTries;
    // Guards what both threads read: the receipt printer's last condition and the
    // orders logged as waiting.
    mutable std::mutex m_shared;
    QSet<qint64> m_waitingForPrinter; // logged as waiting; cleared when printed or failed
    JobLedger m_ledger;
    QList<SlipRoute> m_routes; // of the settings of the call at work
    QString m_statusPrinter;   // the receipt printer
    PrinterStatus m_status;
    QString m_statusFor; // BillPrintName of the settings m_status was read for
    bool m_statusKnown = false;
    struct Watched
    {
        PrinterStatus status;
        QDateTime awaySince; // the first read with a fault, while it lasts
    };
    QHash<QString, Watched> m_watched; // by printer name ("" the default printer)
    PrinterListener m_printerListener;
    std::unique_ptr<GoodsSummaryTables> m_tables;
    std::function<void(const QString&)> m_viewed;
    HandBack m_handBack;
    std::shared_ptr<int> m_alive = std::make_shared<int>();
    std::atomic<bool> m_followWaiting{false};
    // Last: ended first, while everything its work uses is still there.
    std::unique_ptr<PrintWorker> m_worker;
};

// What the running program builds once: the print service (the system's printers
// and the PDF printer), the composers and the day file, attached to the engine.
//
//   ReceiptDesk desk(*engine, clock, log, api, &cupsPrinters); // before the engine runs
//   engine->moveToThread(&engineThread); engineThread.start();
//   desk.openCommandPort(engineThread);
class ReceiptDesk
{
public:
    // Loads today's printed-order list into the engine and hands it the composers
    // and the day file. systemPrinters may be null (only the PDF printer). With
    // `viewed`, viewing an order also composes its receipt as printing would and hands
    // the document to `viewed` on the engine's thread (the window's preview).
    ReceiptDesk(Engine& engine, const Clock& clock, RunLog& log, OpenApi& api, PrinterBackend* systemPrinters,
                std::function<void(const QString&)> viewed = {});
    ~ReceiptDesk();

    // Opens the command port on the engine's thread (call after the engine has
    // moved there); it is deleted there when the thread finishes.
    void openCommandPort(QThread& engineThread, quint16 port = CommandPort::DefaultPort);

    // Starts receipt printing's worker; its outcomes go to the engine on its thread.
    void startPrintWorker();
    PrintService& printService() { return m_printService; }
    ReceiptPrinting& receipts() { return m_receipts; }
    DayFile& dayFile() { return m_dayFile; }

private:
    Engine& m_engine;
    const Clock& m_clock;
    RunLog& m_log;
    PrintService m_printService;
    ReceiptPrinting m_receipts;
    DayFile m_dayFile;
};

} // namespace kova
