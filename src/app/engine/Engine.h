#pragma once
// The engine: one QObject with no widgets that owns the state the window shows in its
// controls (query date, manual and auto mode, source and order-type filters, the
// printed-order list, status panes, title, order detail lines) and runs the handlers:
// the refresh scheduler (Timer1Timer), order polling, the goods catalogue and the shop
// list.
//
// Threads: the owner moves the engine to its own QThread and drives it only through
// its slots (queued: QMetaObject::invokeMethod or queued connections) and watches it
// through its signals. All work is serialised on that thread, one piece at a time; a
// poll blocks it (the request, the 300 ms pause) exactly as it blocks nothing else.
// The accessors below are for code on the engine's thread (the receipt composer) and
// for tests that construct the engine on their own thread and call it directly.
//
// The window never reads the live order table: after every change the engine emits
// ordersChanged() with a copy (rows are implicitly shared), which the window feeds to
// its own OrderTableModel.
//
// Every public slot is a handler: an error that escapes it (KovaError, any
// std::exception) is written to the run log as "ApplicationEvents1Exception " + the
// message at level 2, counted, and the engine goes on.

#include "app/engine/EngineSignals.h"
#include "lookups/GoodsCatalogue.h"
#include "lookups/ShopList.h"
#include "orders/OrderTable.h"
#include "settings/AppSettings.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;

namespace kova {

class Clock;
class OpenApi;
class RunLog;

// ---- Hand-over of orders to the receipt composer ------------------------------

// One order to compose. The row is the order's row of the order table (its current
// row while the call runs).
struct ReceiptRequest
{
    const OrderRow& row;
    qint64 orderId = 0;
    qint64 memberId = 0; // 0: the order has no member
    qint64 shopId = 0;   // Shop_id as the poll or button started
    bool print = false;  // false: view only (detail lines, no printing, nothing recorded)
    bool byHand = false; // the print button, not the automatic hand-over
};

// Engine state the composer reads and the detail pane it writes; valid during the call.
struct ReceiptContext
{
    const AppSettings& settings;
    const GoodsCatalogue& goods;
    std::function<void(const QStringList&)> setDetailLines; // the order detail pane (mmoDetail)
    std::function<void(int ms)> pause; // the engine's blocking pause, as used by its 300 ms wait
    // The order names goods the catalogue lacks: load it again (at most once a minute).
    std::function<void()> goodsMissing = {};
};

enum class ReceiptOutcome
{
    Printed,    // every job asked for was handed to the printer: record the order
    NotPrinted, // leave it unrecorded; the next automatic poll hands it over again
    GaveUp,     // leave it unrecorded and stop handing it over by itself (printed by hand)
    Handed,     // handed to the print worker: the outcome comes later (Engine::printOutcome)
};

// Implemented by the receipt composer. Called on the engine's thread. It records
// nothing itself: the engine appends the order to the printed-order list when the
// outcome is Printed (and print was asked for). An exception ends the poll at this
// order, which stays unrecorded; the orders after it wait for the next poll.
class OrderReceiptComposer
{
public:
    virtual ~OrderReceiptComposer() = default;
    virtual ReceiptOutcome ComposeOrderReceipt(const ReceiptRequest& request, ReceiptContext& context) = 0;
    // Called at the start of every poll: reads the printer's condition and follows
    // the jobs that printers took. True when an order's print state may have changed.
    virtual bool followPrinting(const AppSettings& /*settings*/) { return false; }
    // What the jobs of an order say beyond the printed-order list: AtPrinter while
    // jobs that a printer took are not done, Failed when one of them was given up,
    // None otherwise.
    virtual OrderPrintState jobsState(qint64 /*orderId*/) const { return OrderPrintState::None; }
};

// Where the printed-order list is kept between runs (the day file). Called on the
// engine's thread with the whole list each time an order is recorded, before the
// engine goes on; it should have the list safely on disk when it returns.
class PrintedOrderStore
{
public:
    virtual ~PrintedOrderStore() = default;
    virtual void savePrintedOrders(const QStringList& ids) = 0;
};

// What the daily summary reads of the engine and the detail pane it adds to; valid
// during the call.
struct SummaryContext
{
    const AppSettings& settings;
    QDate day;        // edtFromDate
    bool debugDetail; // chbDebugDetail: the replies go to the run-log memo as they are
    std::function<void(const QStringList&)> addDetailLines; // appended to mmoDetail (not cleared)
    std::function<void(int ms)> pause;                      // the engine's blocking pause
};

// Implemented by the summary composer: fetches, composes and prints the day's goods
// and payment summary. Called on the engine's thread; an exception goes to the
// handler's error path like any other.
class GoodsSummaryComposer
{
public:
    virtual ~GoodsSummaryComposer() = default;
    virtual void ComposeGoodsSummary(SummaryContext& context) = 0;
};

// ---- The engine ---------------------------------------------------------------

class Engine : public EngineSignals
{
    Q_OBJECT
public:
    // One working tick of Timer1 per 15.625 ms of the clock's time: polls come every
    // 525 ticks = 8.2 s (plus the poll's own time).
    static constexpr qint64 TickMicroseconds = 15625;
    // Ticks the scheduler makes up at most after a timer event later than planned
    // (the timer sleeps until the next tick that does work): 2 s, so that a busy
    // machine keeps the pace. Beyond that (the computer slept, the clock was set
    // forward) the missed ticks are dropped and one tick is given.
    static constexpr int MaxCatchUpTicks = 128;
    static constexpr int PollPauseMs = 300;

    // Everything is injected; clock, log and api must outlive the engine. The query
    // date starts at the clock's today; Timer1 starts off (setTimer1Enabled(true)
    // switches it on, as the window's first activation does).
    Engine(const Clock& clock, RunLog& log, OpenApi& api, AppSettings settings, QString programDir,
           OrderReceiptComposer* composer = nullptr, QObject* parent = nullptr);
    ~Engine() override;

    // Wiring, before the engine runs (or on its thread).
    void setReceiptComposer(OrderReceiptComposer* composer) { m_composer = composer; }
    void setPrintedOrderStore(PrintedOrderStore* store) { m_store = store; }
    void setGoodsSummaryComposer(GoodsSummaryComposer* composer) { m_summary = composer; }
    // Replaces the blocking pause (tests pass a no-op or a clock mover).
    void setPause(std::function<void(int ms)> pause);
    // Called on the engine's thread with the settings whenever they change, e.g. to
    // give the open-API client its new account values.
    void setSettingsListener(std::function<void(const AppSettings&)> listener);

    // ---- State (engine thread) ----
    const Clock& clock() const { return m_clock; }
    RunLog& runLog() const { return m_log; }
    const QString& programDir() const { return m_programDir; }
    const AppSettings& settings() const { return m_settings; }
    QDate queryDate() const { return m_queryDate; }       // edtFromDate
    bool manualMode() const { return m_manual; }          // chxResend
    bool autoRun() const { return m_autoRun; }            // chxAutoRun
    bool httpDebug() const { return m_httpDebug; }        // chbShowHttp
    int orderFrom() const { return m_orderFrom; }         // cbbOrderFrom
    const OrderTable& orders() const { return m_orders; } // virtabSave
    int currentRow() const { return m_currentRow; }
    const GoodsCatalogue& goods() const { return m_goods; }        // virtabGoods
    const ShopList& shopList() const { return m_shops; }           // cbbShopList
    const QStringList& printedOrders() const { return m_printed; } // mmoOrderList
    bool isPrinted(const QString& orderId) const;
    OrderPrintState printState(const QString& orderId) const;
    const QStringList& detailLines() const { return m_detail; } // mmoDetail
    const QString& statusPane1() const { return m_pane1; }
    const QString& statusPane4() const { return m_pane4; }
    const QString& title() const { return m_title; } // plTitle
    qint64 TimerTicks() const { return m_ticks; }
    qint64 TimerSteps() const { return m_steps; }
    bool isTimer1Enabled() const { return m_timer1On; }
    bool isPollBusy() const { return m_pollBusy; }
    // Whether a time of day is inside the active window FromTime..ToTime (across
    // midnight when ToTime is earlier; equal times: the whole day).
    bool isInActiveWindow(const QTime& timeOfDay) const;

public slots:
    // ---- Controls ----
    void setSettings(const kova::AppSettings& settings);
    void setQueryDate(const QDate& date);
    void chxResendClick(bool checked);
    void chxAutoRunClick(bool checked);
    void setHttpDebug(bool on);
    void setDetailDebug(bool on);
    void setOrderFrom(int index);
    void setOrderType(int index);
    void setCurrentRow(int row);
    // The row of this order in the engine's table (none when it is not listed). The
    // window selects by order id: its copy of the table may be older than the
    // engine's, so a row number it sends can stand for another order by then.
    void setCurrentOrder(qint64 orderId);
    // The printed-order list as loaded at start-up (the day file's lines).
    void setPrintedOrders(const QStringList& ids);
    // Emits every state signal once, for a window that has just connected.
    void publishState();

    // ---- Scheduler ----
    void setTimer1Enabled(bool on);
    // One timer tick (what the platform timer calls); counted only inside the active
    // window and outside manual mode.
    void Timer1Timer();
    // What the engine's own timer calls: the ticks due by the clock since the last.
    void Timer1Elapsed();
    // How long the engine's own timer sleeps now (ms), -1 when it is off.
    int timer1IntervalMs() const;

    // ---- Handlers ----
    void PollOrderList(bool autoFlag);
    void btnGetOrderDataClick();
    void btnGetGoodsListClick();
    void LoadShopList();
    void cbbShopListClick(int index);
    void btnViewOrderClick();
    void btnPrintOrderClick();
    // The view and print buttons as the window sends them: the order by its id,
    // wherever its row is by the time the request runs (nothing when it is no longer
    // listed).
    void viewOrder(qint64 orderId);
    void printOrder(qint64 orderId);
    // The outcome of an order the print worker took (ReceiptOutcome::Handed), recorded
    // as an outcome given at once is.
    void printOutcome(qint64 orderId, kova::ReceiptOutcome outcome);
    // Jobs followed at the printer changed an order's print state: shown again.
    void printStatesChanged();
    // The day's goods and payment summary of the query date (also the command port's).
    void btnPrintGoodsSummaryClick();

private:
    template <typename F> bool guarded(F&& work);
    void reportError(const QString& message);

    bool pollDay(const QDate& day, bool autoFlag); // false when busy (nothing done)
    Json fetchOrderList(qint64 shopId, const QDate& day, bool* noOrders);
    void handOver(qint64 shopId);
    void loadGoods();
    void reloadGoodsForMissing();
    void moveQueryDate(const QDate& today);
    void composeCurrent(bool print);
    ReceiptOutcome compose(int row, qint64 shopId, bool print, bool byHand = false);
    void applyOutcome(const QString& orderId, ReceiptOutcome outcome);
    void recordPrinted(const QString& orderId);
    void emitOrders();
    void setDetail(const QStringList& lines);
    void setStatusPane(int pane, const QString& text);
    void scheduleTimer1();
    void tick(const QDateTime& now);
    void setTitle(const QString& title);

    const Clock& m_clock;
    RunLog& m_log;
    OpenApi& m_api;
    AppSettings m_settings;
    QString m_programDir;
    OrderReceiptComposer* m_composer = nullptr;
    PrintedOrderStore* m_store = nullptr;
    GoodsSummaryComposer* m_summary = nullptr;
    std::function<void(int)> m_pause;
    std::function<void(const AppSettings&)> m_settingsListener;

    QDate m_queryDate;
    QDate m_lastAutoPollDay;
    bool m_manual = false;
    bool m_autoRun = true;
    bool m_httpDebug = false;
    bool m_detailDebug = false;
    int m_orderFrom = SourceAll;
    int m_orderType = 0;

    OrderTable m_orders;
    int m_currentRow = -1;
    GoodsCatalogue m_goods;
    QDateTime m_goodsReloadedAt; // clock time of the last load for goods an order named
    ShopList m_shops;
    QStringList m_printed;
    QSet<QString> m_printedKeys;              // lower case, for the whole-line comparison
    QHash<QString, OrderPrintState> m_states; // orders handed over but not recorded
    QStringList m_detail;
    QString m_pane1;
    QString m_pane4;
    QString m_title;

    // Scheduler. 64-bit counters: they never wrap while the program runs.
    qint64 m_ticks = 1;
    qint64 m_plannedTicks = 0; // ticks the timer was set to sleep through
    qint64 m_pane4Second = -1; // the second status pane 4 shows
    qint64 m_steps = 0;
    bool m_timer1On = false;
    quint64 m_timer1Generation = 0; // changes whenever Timer1 is switched
    qint64 m_tickBaseUs = 0;        // clock time (µs since the epoch) of the last tick given
    QTimer* m_timer1 = nullptr;
    bool m_pollBusy = false; // PollBusy
};

} // namespace kova
