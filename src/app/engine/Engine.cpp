#include "app/engine/Engine.h"

#include "i18n/Lang.h"
#include "i18n/ParseText.h"
#include "logging/Clock.h"
#include "logging/Error.h"
#include "logging/RunLog.h"
#include "lookups/JsonValueText.h"
#include "openapi/OpenApi.h"
#include "orders/OrderList.h"

#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <exception>
#include <unordered_set>

namespace kova {

namespace {
// Pages fetched at most for one day (100,000 orders), whatever "total" says.
constexpr int MaxOrderListPages = 100;
// The longest the engine's own timer sleeps, so that a clock set forward or back is
// noticed soon. Ticks are counted from the clock's time, not from timer events.
constexpr qint64 Timer1MaxSleepMs = 1000;

// Whether a step of Timer1 does more than update the status panes: the cadences of
// Engine::tick (date move, title, poll, upload line). Step 50 does nothing.
bool StepDoesWork(qint64 step)
{
    return step != 50 && (step % 13 == 11 || step % 53 == 19 || step % 75 == 55 || step % 2990 == 2103);
}

qint64 clockMicros(const Clock& clock)
{
    return clock.now().toMSecsSinceEpoch() * 1000;
}
} // namespace

Engine::Engine(const Clock& clock, RunLog& log, OpenApi& api, AppSettings settings, QString programDir,
               OrderReceiptComposer* composer, QObject* parent)
    : EngineSignals(parent), m_clock(clock), m_log(log), m_api(api), m_settings(std::move(settings)),
      m_programDir(std::move(programDir)), m_composer(composer)
{
    // For queued calls and signals by name across threads.
    qRegisterMetaType<AppSettings>("kova::AppSettings");
    qRegisterMetaType<OrderTable>("kova::OrderTable");
    qRegisterMetaType<ShopList>("kova::ShopList");
    m_pause = [](int ms) { QThread::msleep(ulong(ms)); };
    m_queryDate = m_clock.now().date();
    m_title = LangText(m_settings.LangCodePage, QStringLiteral("订单打印监控软件"),
                       QStringLiteral("KOVA Data Order Check"));
    m_timer1 = new QTimer(this);
    m_timer1->setTimerType(Qt::PreciseTimer);
    m_timer1->setSingleShot(true);
    connect(m_timer1, &QTimer::timeout, this, &Engine::Timer1Elapsed);
}

Engine::~Engine() = default;

void Engine::setPause(std::function<void(int)> pause)
{
    m_pause = pause ? std::move(pause) : [](int) {};
}

void Engine::setSettingsListener(std::function<void(const AppSettings&)> listener)
{
    m_settingsListener = std::move(listener);
    if (m_settingsListener)
        m_settingsListener(m_settings);
}

// ---- Error path -----------------------------------------------------------------

void Engine::reportError(const QString& message)
{
    m_log.WriteLog(2, QStringLiteral("ApplicationEvents1Exception ") + message, true);
}

template <typename F> bool Engine::guarded(F&& work)
{
    try {
        work();
        return true;
    } catch (const KovaError& e) {
        reportError(e.message());
    } catch (const std::exception& e) {
        reportError(QString::fromUtf8(e.what()));
    }
    return false;
}

// ---- State ----------------------------------------------------------------------

bool Engine::isPrinted(const QString& orderId) const
{
    return m_printedKeys.contains(orderId.toLower());
}

OrderPrintState Engine::printState(const QString& orderId) const
{
    if (isPrinted(orderId)) {
        const OrderPrintState jobs =
            m_composer ? m_composer->jobsState(ReadWholeNumber(orderId).value_or(0)) : OrderPrintState::None;
        return jobs == OrderPrintState::AtPrinter || jobs == OrderPrintState::Failed
                   ? jobs
                   : OrderPrintState::Printed;
    }
    return m_states.value(orderId, OrderPrintState::None);
}

bool Engine::isInActiveWindow(const QTime& t) const
{
    const QTime& from = m_settings.FromTime;
    const QTime& to = m_settings.ToTime;
    if (!from.isValid() || !to.isValid() || from == to)
        return true;
    if (from < to)
        return t >= from && t <= to;
    return t >= from || t <= to; // the window runs across midnight
}

void Engine::setSettings(const AppSettings& settings)
{
    m_settings = settings;
    if (m_settingsListener)
        m_settingsListener(m_settings);
    emit settingsChanged(m_settings);
}

void Engine::setQueryDate(const QDate& date)
{
    if (!date.isValid() || date == m_queryDate)
        return;
    m_queryDate = date;
    emit queryDateChanged(m_queryDate);
}

void Engine::chxResendClick(bool checked)
{
    if (m_manual != checked) {
        m_manual = checked;
        emit manualModeChanged(m_manual);
    }
    if (checked && m_autoRun) {
        m_autoRun = false;
        emit autoRunChanged(false);
    }
}

void Engine::chxAutoRunClick(bool checked)
{
    if (m_autoRun != checked) {
        m_autoRun = checked;
        emit autoRunChanged(m_autoRun);
    }
    if (checked && m_manual) {
        m_manual = false;
        emit manualModeChanged(false);
    }
}

void Engine::setHttpDebug(bool on)
{
    m_httpDebug = on;
}

void Engine::setDetailDebug(bool on)
{
    m_detailDebug = on;
}

void Engine::setOrderFrom(int index)
{
    if (index < SourceAll || index > SourceCashRegister || index == m_orderFrom)
        return;
    m_orderFrom = index;
    emit orderFromChanged(m_orderFrom);
}

void Engine::setOrderType(int index)
{
    if (index < 0 || index > 2 || index == m_orderType)
        return;
    m_orderType = index;
    emit orderTypeChanged(m_orderType);
}

void Engine::setCurrentRow(int row)
{
    if (row < -1 || row >= m_orders.rowCount() || row == m_currentRow)
        return;
    m_currentRow = row;
    emit currentRowChanged(m_currentRow);
}

void Engine::setCurrentOrder(qint64 orderId)
{
    int found = -1;
    for (int i = 0; i < m_orders.rowCount(); ++i) {
        if (m_orders.row(i).integer(OrderCol::order_id) == orderId) {
            found = i;
            break;
        }
    }
    if (found != m_currentRow) {
        m_currentRow = found;
        emit currentRowChanged(m_currentRow);
    }
}

void Engine::setPrintedOrders(const QStringList& ids)
{
    m_printed.clear();
    m_printedKeys.clear();
    for (const QString& id : ids) {
        if (id.isEmpty() || m_printedKeys.contains(id.toLower()))
            continue;
        m_printed.append(id);
        m_printedKeys.insert(id.toLower());
    }
    emit printedOrdersChanged(m_printed);
    emitOrders();
}

void Engine::publishState()
{
    emit settingsChanged(m_settings);
    emit queryDateChanged(m_queryDate);
    emit manualModeChanged(m_manual);
    emit autoRunChanged(m_autoRun);
    emit orderFromChanged(m_orderFrom);
    emit orderTypeChanged(m_orderType);
    emit shopListChanged(m_shops);
    emit printedOrdersChanged(m_printed);
    emit detailChanged(m_detail);
    emit statusPaneChanged(1, m_pane1);
    emit statusPaneChanged(4, m_pane4);
    emit titleChanged(m_title);
    emit timer1EnabledChanged(m_timer1On);
    emitOrders();
    emit currentRowChanged(m_currentRow);
}

void Engine::emitOrders()
{
    for (int i = 0; i < m_orders.rowCount(); ++i) {
        OrderRow& row = m_orders.row(i);
        const OrderPrintState state = printState(row.text(OrderCol::order_id));
        if (row.printState != state)
            row.printState = state;
    }
    emit ordersChanged(m_orders);
}

void Engine::setDetail(const QStringList& lines)
{
    m_detail = lines;
    emit detailChanged(m_detail);
}

void Engine::setStatusPane(int pane, const QString& text)
{
    QString& slot = pane == 1 ? m_pane1 : m_pane4;
    if (slot == text) // pane 4 is set at every step and changes once a second
        return;
    slot = text;
    emit statusPaneChanged(pane, text);
}

void Engine::setTitle(const QString& title)
{
    m_title = title;
    emit titleChanged(m_title);
}

// ---- Scheduler --------------------------------------------------------------------

void Engine::setTimer1Enabled(bool on)
{
    ++m_timer1Generation;
    if (on) {
        // Time passed while the timer was off does not count; switching on a running
        // timer (every activation of the window does) keeps the ticks counted since
        // its last wake.
        if (!m_timer1On)
            m_tickBaseUs = clockMicros(m_clock);
        scheduleTimer1();
    } else {
        m_timer1->stop();
    }
    if (on != m_timer1On) {
        m_timer1On = on;
        emit timer1EnabledChanged(on);
    }
}

void Engine::scheduleTimer1()
{
    // Most steps only count and update the status panes. The timer sleeps until the
    // next step that does more (see StepDoesWork), or until the first step in the
    // clock's next second so that pane 4 still shows every second, whichever comes
    // first; the ticks it slept through are counted when it wakes. An idle monitor
    // wakes about once a second instead of at every tick.
    const qint64 toNextStep = 7 - m_ticks % 7; // ticks
    qint64 steps = 1;
    while (!StepDoesWork(m_steps + steps))
        ++steps;
    const qint64 nowUs = clockMicros(m_clock);
    const qint64 nextSecondUs = (nowUs / 1000000 + 1) * 1000000;
    const qint64 firstStepUs = m_tickBaseUs + toNextStep * TickMicroseconds;
    const qint64 stepsToSecond =
        firstStepUs >= nextSecondUs
            ? 0
            : (nextSecondUs - firstStepUs + 7 * TickMicroseconds - 1) / (7 * TickMicroseconds);
    m_plannedTicks = toNextStep + 7 * (qMin(steps - 1, stepsToSecond));
    const qint64 waitUs = m_tickBaseUs + m_plannedTicks * TickMicroseconds - nowUs;
    m_timer1->start(int(qBound<qint64>(1, (waitUs + 999) / 1000, Timer1MaxSleepMs)));
}

int Engine::timer1IntervalMs() const
{
    return m_timer1->isActive() ? m_timer1->interval() : -1;
}

void Engine::Timer1Elapsed()
{
    if (!m_timer1On)
        return;
    const auto reschedule = qScopeGuard([this] {
        if (m_timer1On)
            scheduleTimer1();
    });
    const QDateTime now = m_clock.now();
    const qint64 nowUs = now.toMSecsSinceEpoch() * 1000;
    qint64 due = (nowUs - m_tickBaseUs) / TickMicroseconds;
    if (nowUs < m_tickBaseUs) { // the clock went back: start counting from here
        m_tickBaseUs = nowUs;
        return;
    }
    if (due <= 0)
        return;
    // The ticks the timer slept through are given; of those it was late by, at most
    // MaxCatchUpTicks.
    if (due > qMax<qint64>(m_plannedTicks, 1) + MaxCatchUpTicks) {
        m_tickBaseUs = nowUs;
        due = 1;
    } else {
        m_tickBaseUs += due * TickMicroseconds;
    }
    const quint64 generation = m_timer1Generation;
    // The ticks due at once share the clock's reading.
    for (qint64 i = 0; i < due && m_timer1On && generation == m_timer1Generation; ++i)
        tick(now);
}

void Engine::Timer1Timer()
{
    tick(m_clock.now());
}

void Engine::tick(const QDateTime& now)
{
    guarded([&] {
        if (m_manual || !isInActiveWindow(now.time()))
            return;
        ++m_ticks;
        if (m_ticks % 7 != 0)
            return;
        ++m_steps;
        setStatusPane(1,
                      QString::number(m_steps) + QLatin1Char('-') + QString::number(m_log.LogEventCount()));
        if (now.toSecsSinceEpoch() != m_pane4Second) { // the pane shows whole seconds
            m_pane4Second = now.toSecsSinceEpoch();
            setStatusPane(4, now.toString(QStringLiteral("MM-dd HH:mm:ss")));
        }
        // The cadences below are the steps StepDoesWork names: keep the two alike.
        if (m_steps == 50)
            return;
        if (m_steps % 13 == 11)
            moveQueryDate(now.date());
        if (m_steps % 53 == 19) {
            setTitle(LangText(m_settings.LangCodePage, QStringLiteral("订单打印监控软件"),
                              QStringLiteral("KOVA Print Server")) +
                     QStringLiteral("----") + m_settings.Shop_Name);
        }
        if (m_steps % 75 == 55) {
            m_log.AddMemoLine(m_clock.now().toString(QStringLiteral("MM-dd HH:mm:ss  ")) +
                              QStringLiteral("获取数据"));
            pollDay(m_queryDate, true);
        }
        if (m_steps % 2990 == 2103) {
            m_log.AddMemoLine(m_clock.now().toString(QStringLiteral("MM-dd HH:mm:ss  ")) +
                              QStringLiteral("上传数据"));
        }
    });
}

void Engine::moveQueryDate(const QDate& today)
{
    if (today <= m_queryDate || m_manual)
        return;
    // An order paid between the last poll and midnight would never be fetched once the
    // polls ask for the new day: poll the day that has just ended once more first. Only
    // for the day the automatic polls were following, so that an older date picked by
    // hand is not printed by itself.
    const QDate previous = m_queryDate;
    if (previous == today.addDays(-1) && m_lastAutoPollDay == previous)
        guarded([&] { pollDay(previous, true); });
    m_queryDate = today;
    emit queryDateChanged(m_queryDate);
}

// ---- Order polling ------------------------------------------------------------------

void Engine::PollOrderList(bool autoFlag)
{
    guarded([&] { pollDay(m_queryDate, autoFlag); });
}

void Engine::btnGetOrderDataClick()
{
    PollOrderList(false);
}

Json Engine::fetchOrderList(qint64 shopId, const QDate& day, bool* noOrders)
{
    const QString path = QStringLiteral("order-food-list");
    OrderListReply first = ReadOrderListReply(m_api.CallOpenApi(path, OrderListRequestBody(shopId, day, 1)));
    *noOrders = first.noOrders;
    Json list = std::move(first.list);
    if (first.noOrders || !first.total || !list.is_array() || qint64(list.size()) >= *first.total)
        return list;

    // The day holds more orders than one page: fetch the following pages too. An order
    // that moved from one page to the next while we read is kept once.
    std::unordered_set<std::string> seen;
    for (const Json& order : list) {
        if (order.is_object() && order.contains("order_id"))
            seen.insert(order["order_id"].dump());
    }
    const qint64 pages =
        qMin<qint64>(MaxOrderListPages, (*first.total + OrderListPageLimit - 1) / OrderListPageLimit);
    for (int page = 2; page <= pages && qint64(list.size()) < *first.total; ++page) {
        OrderListReply more =
            ReadOrderListReply(m_api.CallOpenApi(path, OrderListRequestBody(shopId, day, page)));
        if (more.noOrders || !more.list.is_array() || more.list.empty())
            break;
        for (Json& order : more.list) {
            if (order.is_object() && order.contains("order_id") &&
                !seen.insert(order["order_id"].dump()).second)
                continue;
            list.push_back(std::move(order));
        }
    }
    return list;
}

bool Engine::pollDay(const QDate& day, bool autoFlag)
{
    if (m_pollBusy)
        return false;
    m_pollBusy = true;
    setTimer1Enabled(false);
    const qint64 shopId = m_settings.Shop_id;
    bool refilled = false;
    bool ok = false;
    const auto guard = qScopeGuard([&] {
        m_pollBusy = false;
        setTimer1Enabled(true);
        if (refilled) {
            m_currentRow = m_orders.rowCount() - 1; // the walk ends on the last row
            emitOrders();
            emit currentRowChanged(m_currentRow);
        }
        emit pollFinished(ok);
    });

    if (m_composer && m_composer->followPrinting(m_settings))
        emitOrders();
    bool noOrders = false;
    Json list = fetchOrderList(shopId, day, &noOrders);

    m_orders.clear();
    refilled = true;
    m_pause(PollPauseMs);
    if (autoFlag)
        m_lastAutoPollDay = day;
    if (!noOrders) {
        JsonListToDataSet(list, m_orders, &m_log);
        FilterOrderList(m_orders, m_orderFrom);
        if (autoFlag) {
            if (!m_goods.isOpen())
                loadGoods();
            handOver(shopId);
        }
    }
    ok = true;
    return true;
}

void Engine::handOver(qint64 shopId)
{
    for (int i = 0; i < m_orders.rowCount(); ++i) {
        m_currentRow = i;
        const QString orderId = QString::number(m_orders.row(i).integer(OrderCol::order_id).value_or(0));
        const OrderPrintState state = m_states.value(orderId);
        if (isPrinted(orderId) || state == OrderPrintState::Failed || state == OrderPrintState::AtPrinter)
            continue;
        if (!m_composer)
            continue;
        compose(i, shopId, true);
        emit newOrderSound();
    }
}

ReceiptOutcome Engine::compose(int row, qint64 shopId, bool print, bool byHand)
{
    const OrderRow& r = m_orders.row(row);
    const QString orderId = QString::number(r.integer(OrderCol::order_id).value_or(0));
    ReceiptRequest request{r,
                           r.integer(OrderCol::order_id).value_or(0),
                           r.integer(OrderCol::member_id).value_or(0),
                           shopId,
                           print,
                           byHand};
    ReceiptContext context{m_settings, m_goods, [this](const QStringList& lines) { setDetail(lines); },
                           m_pause, [this] { reloadGoodsForMissing(); }};
    ReceiptOutcome outcome = ReceiptOutcome::NotPrinted;
    try {
        outcome = m_composer->ComposeOrderReceipt(request, context);
    } catch (...) {
        // Unrecorded: the next automatic poll hands it over again.
        if (print && m_states.value(orderId) != OrderPrintState::Failed)
            m_states.insert(orderId, OrderPrintState::Pending);
        throw;
    }
    if (print)
        applyOutcome(orderId, outcome);
    return outcome;
}

void Engine::applyOutcome(const QString& orderId, ReceiptOutcome outcome)
{
    switch (outcome) {
    case ReceiptOutcome::Printed:
        m_states.remove(orderId);
        recordPrinted(orderId);
        break;
    case ReceiptOutcome::NotPrinted:
        m_states.insert(orderId, OrderPrintState::Pending);
        break;
    case ReceiptOutcome::GaveUp:
        m_states.insert(orderId, OrderPrintState::Failed);
        break;
    case ReceiptOutcome::Handed:
        // With the print worker: not handed over again until its outcome comes.
        m_states.insert(orderId, OrderPrintState::AtPrinter);
        break;
    }
}

void Engine::printOutcome(qint64 orderId, ReceiptOutcome outcome)
{
    applyOutcome(QString::number(orderId), outcome);
    printStatesChanged();
}

void Engine::printStatesChanged()
{
    // A poll at work shows the table when it ends.
    if (!m_pollBusy)
        emitOrders();
}

void Engine::recordPrinted(const QString& orderId)
{
    if (isPrinted(orderId))
        return;
    m_printed.append(orderId);
    m_printedKeys.insert(orderId.toLower());
    if (m_store)
        m_store->savePrintedOrders(m_printed);
    emit printedOrdersChanged(m_printed);
}

// ---- Receipt buttons ------------------------------------------------------------------

void Engine::composeCurrent(bool print)
{
    if (!m_composer)
        return;
    setTimer1Enabled(false);
    const auto restart = qScopeGuard([&] {
        setTimer1Enabled(true);
        emitOrders();
    });
    if (!m_goods.isOpen())
        loadGoods();
    if (m_currentRow < 0 || m_currentRow >= m_orders.rowCount())
        return;
    compose(m_currentRow, m_settings.Shop_id, print, print);
}

void Engine::btnViewOrderClick()
{
    guarded([&] { composeCurrent(false); });
}

void Engine::btnPrintOrderClick()
{
    guarded([&] { composeCurrent(true); });
}

void Engine::viewOrder(qint64 orderId)
{
    setCurrentOrder(orderId);
    if (m_currentRow >= 0)
        btnViewOrderClick();
}

void Engine::printOrder(qint64 orderId)
{
    setCurrentOrder(orderId);
    if (m_currentRow >= 0)
        btnPrintOrderClick();
}

void Engine::btnPrintGoodsSummaryClick()
{
    guarded([&] {
        if (!m_summary)
            return;
        SummaryContext context{m_settings, m_queryDate, m_detailDebug,
                               [this](const QStringList& lines) { setDetail(m_detail + lines); }, m_pause};
        m_summary->ComposeGoodsSummary(context);
    });
}

// ---- Goods catalogue and shop list -------------------------------------------------------

void Engine::loadGoods()
{
    LoadGoodsCatalogue(m_api, m_settings.Shop_id, m_settings.LangCodePage, m_goods, m_log);
}

// Goods added to the menu since the catalogue was loaded would print without a
// name and at price 0: load it again first. Not more than once a minute, so that
// orders naming goods the service no longer lists do not load it at every order.
void Engine::reloadGoodsForMissing()
{
    const QDateTime now = m_clock.now();
    if (m_goodsReloadedAt.isValid() && m_goodsReloadedAt <= now && m_goodsReloadedAt.secsTo(now) < 60)
        return;
    m_goodsReloadedAt = now;
    loadGoods();
}

void Engine::btnGetGoodsListClick()
{
    guarded([&] { loadGoods(); });
}

void Engine::LoadShopList()
{
    guarded([&] {
        m_shops = FetchShopList(m_api);
        const ShopSelection sel = ChooseShop(m_shops, m_settings.Shop_id);
        m_shops.selected = sel.index;
        emit shopListChanged(m_shops);
        if (sel.runClick)
            cbbShopListClick(sel.index);
    });
}

void Engine::cbbShopListClick(int index)
{
    guarded([&] {
        if (index < -1 || index >= m_shops.values.size())
            index = -1;
        if (m_shops.selected != index) {
            m_shops.selected = index;
            emit shopListChanged(m_shops);
        }
        const ShopValues v = ShopValuesOf(m_shops, index);
        m_settings.Shop_id = v.Shop_id;
        m_settings.Shop_No = v.Shop_No;
        m_settings.Shop_Name = v.Shop_Name;
        if (m_settingsListener)
            m_settingsListener(m_settings);
        emit settingsChanged(m_settings);
    });
}

} // namespace kova
