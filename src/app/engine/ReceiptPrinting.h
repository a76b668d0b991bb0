#pragma once
// Receipts for the engine: the order receipt and the daily summary composed
// (src/documents) and handed to the print dispatch, the printed-order day file and
// the command port, wired to one engine.
//
// Recording is honest: an order counts as printed only when every job the print
// options asked for was handed to the printer (an order for which the options ask
// nothing counts as printed at once). Otherwise it stays unrecorded, a level-2
// run-log line names it and the reason, and the next automatic poll tries it
// again. Only faults of the order count as failed tries (its document cannot be
// composed or drawn): after MaxFailedTries in a row it is given up (shown as
// failed) and printed only by hand. A printer that takes no job at all (not
// installed, rejecting jobs, losing them) is no fault of the order: the order
// waits, however long the printer is away, with one log line when it starts
// waiting, and is not composed while the printer is known to be away. A retry
// prints the whole document again.

#include "app/engine/CommandPort.h"
#include "app/engine/DayFile.h"
#include "app/engine/Engine.h"
#include "documents/GoodsSummary.h"
#include "printing/PrintOptions.h"
#include "printing/PrintService.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <memory>

namespace kova {

class Clock;
class OpenApi;
class RunLog;

class ReceiptPrinting final : public OrderReceiptComposer, public GoodsSummaryComposer
{
public:
    static constexpr int MaxFailedTries = 5;

    ReceiptPrinting(OpenApi& api, const Clock& clock, RunLog& log, PrintService& printer, QString programDir);

    ReceiptOutcome ComposeOrderReceipt(const ReceiptRequest& request, ReceiptContext& context) override;
    void ComposeGoodsSummary(SummaryContext& context) override;

    // The print options of the settings. The receipt printer is the configured one
    // when it is in the printer list, otherwise the PDF printer "Receipt PDF".
    PrintOptions printOptions(const AppSettings& settings) const;
    // Failed tries in a row of an order not yet printed.
    int failedTries(qint64 orderId) const { return m_failedTries.value(orderId); }
    const GoodsSummaryTables& summaryTables() const { return *m_tables; }
    // Called on the engine's thread with the document of every viewed order ("" when
    // nothing could be composed): the window's receipt preview.
    void setViewed(std::function<void(const QString&)> viewed) { m_viewed = std::move(viewed); }

private:
    ReceiptOutcome failedTry(qint64 orderId, int lang, const QString& reason);
    ReceiptOutcome waitForPrinter(const ReceiptRequest& request, int lang, const QString& reason);

    OpenApi& m_api;
    const Clock& m_clock;
    RunLog& m_log;
    PrintService& m_printer;
    QString m_programDir;
    QHash<qint64, int> m_failedTries;
    QSet<qint64> m_waitingForPrinter; // logged as waiting; cleared when printed or failed
    std::unique_ptr<GoodsSummaryTables> m_tables;
    std::function<void(const QString&)> m_viewed;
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
