// The engine on a manual clock against a fake service: the refresh scheduler, order
// polling and the hand-over, the receipt buttons, the goods catalogue and the shop list.
#include "app/engine/Engine.h"
#include "logging/RunLog.h"
#include "unit/engine/FakeOpenApi.h"
#include "unit/engine/RecordingComposer.h"

#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>
#include <tuple>

using namespace kova;
using kova::test::FakeOpenApi;
using kova::test::RecordingComposer;
using kova::test::RecordingStore;

namespace {

const QString OrderPath = QStringLiteral("order-food-list");
const QString GoodsPath = QStringLiteral("goods/a2-list");
const QString ShopPath = QStringLiteral("get-org-list");

const QDate Day(2024, 5, 6);
QDateTime at(const QDate& d, int h, int m = 0, int s = 0)
{
    return QDateTime(d, QTime(h, m, s));
}

// One order object of the service.
QByteArray order(int id, int fromId = 6, bool paid = true, int memberId = 0)
{
    return QByteArray(R"({"order_id":)") + QByteArray::number(id) + R"(,"from_id":)" +
           QByteArray::number(fromId) + R"(,"pay_back_ok_time":")" +
           (paid ? QByteArray::number(1714986000 + id) : QByteArray()) +
           R"(","money_amt":"1.5","com_member":{"member_id":)" + QByteArray::number(memberId) + "}}";
}
QByteArray listReply(const QList<QByteArray>& orders, int total = -1)
{
    QByteArray list;
    for (const QByteArray& o : orders)
        list += (list.isEmpty() ? "" : ",") + o;
    return R"({"s":0,"m":"","d":{"list":[)" + list + "]" +
           (total >= 0 ? QByteArray(R"(,"total":)") + QByteArray::number(total) : QByteArray()) + "}}";
}
const QByteArray GoodsReply =
    R"({"s":0,"m":"","d":{"list":[{"goods_id":1,"goods_cname":"Tea","goods_price":"3"}]}})";

QList<qint32> ids(const OrderTable& table)
{
    QList<qint32> out;
    for (const OrderRow& r : table.rows())
        out.append(r.integer(OrderCol::order_id).value_or(-1));
    return out;
}

// One engine with its fakes, on the test's thread.
struct Rig
{
    explicit Rig(AppSettings s = defaults()) : engine(clock, log, api, s, QStringLiteral("/tmp"), &composer)
    {
        engine.setPause([this](int ms) { pauses.append(ms); });
        engine.setPrintedOrderStore(&store);
        composer.engine = &engine;
        api.reply(GoodsPath, GoodsReply);
        api.reply(OrderPath, listReply({}));
    }
    static AppSettings defaults()
    {
        AppSettings s;
        s.Shop_id = 1024;
        s.Shop_No = QStringLiteral("S001");
        s.Shop_Name = QStringLiteral("Main");
        s.LangCodePage = 437;
        return s;
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            engine.Timer1Timer();
    }
    int polls() const { return int(api.callsTo(OrderPath).size()); }
    QList<Json> orderBodies() const
    {
        QList<Json> out;
        for (const auto& c : api.callsTo(OrderPath))
            out.append(Json::parse(c.body.toStdString()));
        return out;
    }

    ManualClock clock{at(Day, 12)};
    RunLog log{clock, QString(), QStringLiteral("pc")};
    FakeOpenApi api;
    RecordingComposer composer;
    RecordingStore store;
    QList<int> pauses;
    Engine engine;
};

qint64 midnight(const QDate& d)
{
    return QDateTime(d, QTime(0, 0)).toSecsSinceEpoch();
}

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT
private slots:
    // Scheduler
    void firstPollAfter384Ticks();
    void statusTitleAndMemoLines();
    void step50SkipsOneDateCheck();
    void dateMovesAfterMidnight_data();
    void dateMovesAfterMidnight();
    void idleTicks_data();
    void idleTicks();
    void activeWindow_data();
    void activeWindow();
    void paceFollowsTheClock();
    void timerSleepsBetweenWorkSteps();
    void paceHoldsWithLateWakesAndActivations();
    void tickErrorIsLoggedAndTicksGoOn();
    // Polling
    void autoPollHandsOverNewPaidOrders();
    void composerOutcomes();
    void composerErrorEndsThePollAtThatOrder();
    void manualPollHandsNothingOver();
    void sourceFilter();
    void badRepliesKeepTheTable_data();
    void badRepliesKeepTheTable();
    void emptyDayEmptiesTheTable();
    void pollGuards();
    void laterPagesAreFetched();
    void modes();
    // Buttons, lookups, thread
    void receiptButtons();
    void shopList_data();
    void shopList();
    void shopListFailureKeepsConfiguredShop();
    void runsOnItsOwnThread();
    void requestsByIdActOnThatOrderAcrossAPoll();
};

// ---- Scheduler ----------------------------------------------------------------------

void TestEngine::firstPollAfter384Ticks()
{
    Rig rig;
    rig.ticks(383);
    QCOMPARE(rig.polls(), 0);
    rig.ticks(1);
    QCOMPARE(rig.polls(), 1);
    QCOMPARE(rig.engine.TimerSteps(), 55);
    rig.ticks(524);
    QCOMPARE(rig.polls(), 1);
    rig.ticks(1);
    QCOMPARE(rig.polls(), 2);
    // The poll asks for the query date's local midnights and the configured shop.
    const Json body = rig.orderBodies().first();
    QCOMPARE(body["org_id"].get<qint64>(), 1024);
    QCOMPARE(body["from_time"].get<qint64>(), midnight(Day));
    QCOMPARE(body["to_time"].get<qint64>(), midnight(Day.addDays(1)));
}

void TestEngine::statusTitleAndMemoLines()
{
    Rig rig;
    QSignalSpy panes(&rig.engine, &Engine::statusPaneChanged);
    rig.log.WriteLog(2, QStringLiteral("counted"), true);
    rig.ticks(5);
    QCOMPARE(panes.size(), 0);
    rig.ticks(1); // the 7th tick value: the first step
    QCOMPARE(rig.engine.statusPane1(), QStringLiteral("1-1"));
    QCOMPARE(rig.engine.statusPane4(), QStringLiteral("05-06 12:00:00"));
    QCOMPARE(panes.size(), 2);

    const QString before = rig.engine.title();
    rig.ticks(7 * 18 - 1);
    QCOMPARE(rig.engine.title(), before);
    rig.ticks(1); // step 19
    QCOMPARE(rig.engine.title(), QStringLiteral("KOVA Print Server----Main"));

    rig.clock.set(at(Day, 12, 34, 56));
    rig.ticks(7 * 36); // step 55: the fetch line, then the poll
    QVERIFY(rig.log.memoLines().contains(QStringLiteral("05-06 12:34:56  获取数据")));
    QCOMPARE(rig.polls(), 1);

    rig.clock.set(at(Day, 13, 0, 1));
    rig.ticks(7 * (2103 - 55));
    QCOMPARE(rig.log.memoLines().last(), QStringLiteral("05-06 13:00:01  上传数据"));
    QCOMPARE(rig.engine.TimerTicks(), 7 * 2103); // 14720 working ticks after the start value 1
}

void TestEngine::step50SkipsOneDateCheck()
{
    Rig rig;
    rig.ticks(7 * 49);
    rig.clock.set(at(Day.addDays(1), 12)); // a new day, before step 50's date check
    rig.ticks(7);
    QCOMPARE(rig.engine.TimerSteps(), 50);
    QCOMPARE(rig.engine.queryDate(), Day);
    rig.ticks(7 * 12);
    QCOMPARE(rig.engine.queryDate(), Day);
    rig.ticks(7); // step 63, the next date check
    QCOMPARE(rig.engine.queryDate(), Day.addDays(1));
}

void TestEngine::dateMovesAfterMidnight_data()
{
    QTest::addColumn<bool>("manual");
    QTest::newRow("automatic") << false;
    QTest::newRow("manual mode") << true;
}

void TestEngine::dateMovesAfterMidnight()
{
    // Inside the default window (09:00 to 03:30, across midnight): the query date moves
    // at the first date check after midnight, the day that ended is polled once more
    // first, and the next poll asks for the new day. Manual mode keeps the date.
    QFETCH(bool, manual);
    Rig rig;
    rig.clock.set(at(Day, 23, 59, 50));
    rig.ticks(7 * 55); // step 55: a poll of the day
    QCOMPARE(rig.polls(), 1);
    rig.api.reply(OrderPath, listReply({order(7)}));
    rig.clock.set(at(Day.addDays(1), 0, 0, 5));
    rig.engine.chxResendClick(manual);
    QSignalSpy moved(&rig.engine, &Engine::queryDateChanged);
    rig.ticks(7 * 7); // step 62
    QCOMPARE(rig.engine.queryDate(), Day);
    rig.ticks(7); // step 63 = 11 mod 13
    if (manual) {
        QCOMPARE(rig.engine.TimerSteps(), 55); // nothing counted in manual mode
        QCOMPARE(rig.engine.queryDate(), Day);
        QCOMPARE(moved.size(), 0);
        QCOMPARE(rig.polls(), 1);
        return;
    }
    QCOMPARE(rig.engine.queryDate(), Day.addDays(1));
    QCOMPARE(moved.size(), 1);
    QCOMPARE(rig.polls(), 2);
    QCOMPARE(rig.orderBodies().at(1)["from_time"].get<qint64>(), midnight(Day));
    QCOMPARE(rig.composer.orderIds(), QList<qint64>{7}); // the late order was handed over
    rig.ticks(7 * (130 - 63));
    QCOMPARE(rig.polls(), 3);
    QCOMPARE(rig.orderBodies().at(2)["from_time"].get<qint64>(), midnight(Day.addDays(1)));
    QCOMPARE(rig.composer.orderIds(), QList<qint64>{7}); // the list carried over: not again
}

void TestEngine::idleTicks_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<bool>("manual");
    QTest::newRow("manual mode") << QTime(12, 0) << true;
    QTest::newRow("before FromTime") << QTime(8, 59, 59) << false;
    QTest::newRow("after ToTime past midnight") << QTime(3, 30, 1) << false;
}

void TestEngine::idleTicks()
{
    QFETCH(QTime, now);
    QFETCH(bool, manual);
    Rig rig;
    rig.clock.set(QDateTime(Day, now));
    rig.engine.chxResendClick(manual);
    rig.ticks(2000);
    QCOMPARE(rig.engine.TimerTicks(), 1);
    QCOMPARE(rig.engine.TimerSteps(), 0);
    QCOMPARE(rig.polls(), 0);
    QVERIFY(rig.engine.statusPane1().isEmpty());
    // Leaving the idle state, counting goes on from where it stopped.
    rig.engine.chxAutoRunClick(true);
    rig.clock.set(at(Day, 9));
    rig.ticks(384);
    QCOMPARE(rig.polls(), 1);
}

void TestEngine::activeWindow_data()
{
    QTest::addColumn<QTime>("from");
    QTest::addColumn<QTime>("to");
    QTest::addColumn<QTime>("now");
    QTest::addColumn<bool>("active");
    const QTime nine(9, 0), half3(3, 30), ten(22, 0);
    QTest::newRow("across midnight: evening") << nine << half3 << QTime(23, 59, 59) << true;
    QTest::newRow("across midnight: after midnight") << nine << half3 << QTime(0, 0, 1) << true;
    QTest::newRow("across midnight: at ToTime") << nine << half3 << half3 << true;
    QTest::newRow("across midnight: after ToTime") << nine << half3 << QTime(3, 30, 1) << false;
    QTest::newRow("across midnight: at FromTime") << nine << half3 << nine << true;
    QTest::newRow("same day: inside") << nine << ten << QTime(21, 59) << true;
    QTest::newRow("same day: after ToTime") << nine << ten << QTime(22, 0, 1) << false;
    QTest::newRow("same day: before FromTime") << nine << ten << QTime(8, 0) << false;
    QTest::newRow("equal times: whole day") << nine << nine << QTime(4, 0) << true;
}

void TestEngine::activeWindow()
{
    QFETCH(QTime, from);
    QFETCH(QTime, to);
    QFETCH(QTime, now);
    QFETCH(bool, active);
    AppSettings s = Rig::defaults();
    s.FromTime = from;
    s.ToTime = to;
    Rig rig(s);
    QCOMPARE(rig.engine.isInActiveWindow(now), active);
    rig.clock.set(QDateTime(Day, now));
    rig.ticks(1);
    QCOMPARE(rig.engine.TimerTicks(), active ? 2 : 1);
}

void TestEngine::paceFollowsTheClock()
{
    // One tick per 15.625 ms of the clock: the first poll 384 ticks = 6 s after the
    // timer is switched on, whatever the number of timer events.
    Rig rig;
    rig.engine.setTimer1Enabled(true);
    for (int ms = 0; ms < 5995; ms += 5) {
        rig.clock.advanceMs(5);
        rig.engine.Timer1Elapsed();
    }
    QCOMPARE(rig.polls(), 0);
    QCOMPARE(rig.engine.TimerTicks(), 1 + 383);
    rig.clock.advanceMs(5);
    rig.engine.Timer1Elapsed();
    QCOMPARE(rig.polls(), 1);

    // Time that passes while the timer is off does not count, and a long silence of the
    // timer gives one tick, not a burst.
    rig.engine.setTimer1Enabled(false);
    rig.clock.advanceMs(60000);
    rig.engine.Timer1Elapsed();
    QCOMPARE(rig.engine.TimerTicks(), 385);
    rig.engine.setTimer1Enabled(true);
    rig.clock.advanceMs(60000);
    rig.engine.Timer1Elapsed();
    QCOMPARE(rig.engine.TimerTicks(), 386);
    rig.clock.advanceMs(47); // 3 ticks due (46.875 ms)
    rig.engine.Timer1Elapsed();
    QCOMPARE(rig.engine.TimerTicks(), 389);
}

void TestEngine::paceHoldsWithLateWakesAndActivations()
{
    // Wakes up to 1.5 s late and the window activated (the timer switched on again
    // while it runs) between them: every tick the clock's time gives is counted (for
    // 4 s, before the first poll switches the timer off between the ticks).
    Rig rig;
    rig.engine.setTimer1Enabled(true);
    const int start = rig.engine.TimerTicks();
    qint64 elapsedMs = 0;
    const int lateMs[] = {300, 1500, 70, 900, 1200, 20};
    for (int round = 0; round < 6; ++round) {
        const int ms = lateMs[round % 6];
        rig.clock.advanceMs(ms);
        elapsedMs += ms;
        if (round % 2 == 0)
            rig.engine.setTimer1Enabled(true); // an activation between two wakes
        rig.engine.Timer1Elapsed();
    }
    QCOMPARE(rig.engine.TimerTicks() - start, int(elapsedMs * 1000 / Engine::TickMicroseconds));
    QCOMPARE(rig.polls(), 0);
}

void TestEngine::timerSleepsBetweenWorkSteps()
{
    // Woken only when it asks to be, as its timer wakes it, the engine keeps the pace of
    // a drive every 5 ms: the same polls at the same clock times and every second on
    // the status bar, with about one wake a second instead of one per tick.
    Rig paced;
    Rig stepped;
    const QDateTime start = paced.clock.now();
    const auto drive = [&](Rig& rig, const std::function<int()>& nextMs) {
        QList<qint64> pollTimes;
        QStringList seconds;
        int wakes = 0;
        rig.engine.setTimer1Enabled(true);
        while (rig.clock.now() < start.addSecs(120)) {
            rig.clock.advanceMs(nextMs());
            rig.engine.Timer1Elapsed();
            ++wakes;
            if (rig.polls() > pollTimes.size())
                pollTimes << start.msecsTo(rig.clock.now());
            if (!rig.engine.statusPane4().isEmpty() &&
                (seconds.isEmpty() || seconds.last() != rig.engine.statusPane4()))
                seconds << rig.engine.statusPane4();
        }
        return std::make_tuple(pollTimes, seconds, wakes);
    };
    bool sleepsInRange = true; // never off, never longer than a second
    const auto [pacedPolls, pacedSeconds, pacedWakes] = drive(paced, [&] {
        const int ms = paced.engine.timer1IntervalMs();
        sleepsInRange = sleepsInRange && ms >= 1 && ms <= 1001;
        return qMax(ms, 1);
    });
    QVERIFY(sleepsInRange);
    const auto [steppedPolls, steppedSeconds, steppedWakes] = drive(stepped, [] { return 5; });

    QCOMPARE(pacedPolls.size(), 14);
    QCOMPARE(pacedPolls.size(), steppedPolls.size());
    for (qsizetype i = 0; i < pacedPolls.size(); ++i)
        QVERIFY2(qAbs(pacedPolls[i] - steppedPolls[i]) <= 16,
                 qPrintable(QStringLiteral("%1 against %2 ms").arg(pacedPolls[i]).arg(steppedPolls[i])));
    // No tick lost or added while sleeping: one per 15.625 ms of the clock, less the
    // part of a tick that each poll's restart of the timer drops.
    for (Rig* rig : {&paced, &stepped}) {
        const qint64 due = 1 + start.msecsTo(rig->clock.now()) * 1000 / Engine::TickMicroseconds;
        const qint64 lost = due - rig->engine.TimerTicks();
        QVERIFY2(lost >= 0 && lost <= rig->polls(),
                 qPrintable(QStringLiteral("%1 ticks, %2 due").arg(rig->engine.TimerTicks()).arg(due)));
    }
    // Every second shown, none skipped, as with the drive every 5 ms.
    const auto seconds = [](const QStringList& shown) {
        QList<qint64> out;
        for (const QString& text : shown)
            out << QDateTime::fromString(QStringLiteral("2024-") + text,
                                         QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                       .toSecsSinceEpoch();
        return out;
    };
    for (const QList<qint64>& shown : {seconds(pacedSeconds), seconds(steppedSeconds)}) {
        QVERIFY(shown.size() >= 120);
        for (qsizetype i = 1; i < shown.size(); ++i)
            QCOMPARE(shown[i] - shown[i - 1], 1);
    }
    QVERIFY2(pacedWakes < 300, qPrintable(QString::number(pacedWakes))); // 7680 ticks
    QCOMPARE(steppedWakes, 24000);
}

void TestEngine::tickErrorIsLoggedAndTicksGoOn()
{
    Rig rig;
    rig.engine.setTimer1Enabled(true);
    rig.api.reply(OrderPath, QByteArray());
    rig.ticks(384);
    QCOMPARE(rig.polls(), 1);
    QVERIFY(
        rig.log.memoLines().last().contains(QStringLiteral("ApplicationEvents1Exception order-food-list")));
    QCOMPARE(rig.log.LogEventCount(), 1);
    QVERIFY(rig.engine.isTimer1Enabled());
    QVERIFY(!rig.engine.isPollBusy());
    rig.api.reply(OrderPath, listReply({order(1)}));
    rig.ticks(525);
    QCOMPARE(rig.polls(), 2);
    QCOMPARE(rig.composer.orderIds(), QList<qint64>{1});
}

// ---- Polling --------------------------------------------------------------------------

void TestEngine::autoPollHandsOverNewPaidOrders()
{
    Rig rig;
    rig.engine.setPrintedOrders({QStringLiteral("2")});
    rig.api.reply(OrderPath, listReply({order(1, 6, true, 55), order(2), order(3, 6, false), order(4, 1)}));
    QSignalSpy sound(&rig.engine, &Engine::newOrderSound);
    QSignalSpy tables(&rig.engine, &Engine::ordersChanged);
    int callsBeforeFirstHandOver = -1;
    rig.composer.onCompose = [&](const ReceiptRequest&) {
        if (callsBeforeFirstHandOver < 0)
            callsBeforeFirstHandOver = int(rig.api.calls.size());
    };

    rig.engine.PollOrderList(true);
    QCOMPARE(ids(rig.engine.orders()), (QList<qint32>{1, 2, 4}));
    QCOMPARE(rig.composer.orderIds(), (QList<qint64>{1, 4}));
    const auto& first = rig.composer.handOvers.first();
    QCOMPARE(first.memberId, 55);
    QCOMPARE(first.shopId, 1024);
    QVERIFY(first.print);
    QVERIFY(first.goodsOpen); // the catalogue was loaded before the first hand-over
    QCOMPARE(first.currentRow, 0);
    QCOMPARE(rig.composer.handOvers.at(1).currentRow, 2);
    QCOMPARE(callsBeforeFirstHandOver, 2);
    QCOMPARE(rig.api.calls.at(1).path, GoodsPath);
    QCOMPARE(sound.size(), 2);
    QCOMPARE(rig.engine.printedOrders(),
             (QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("4")}));
    QCOMPARE(rig.store.saves.size(), 2);
    QCOMPARE(rig.store.saves.last(), rig.engine.printedOrders());
    QCOMPARE(rig.engine.detailLines(), QStringList{QStringLiteral("order 4")});
    QCOMPARE(rig.pauses, QList<int>{300});
    QCOMPARE(rig.engine.currentRow(), 2);
    // The window's copy: every row printed.
    const OrderTable shown = tables.last().first().value<OrderTable>();
    QCOMPARE(shown.rowCount(), 3);
    for (const OrderRow& r : shown.rows())
        QCOMPARE(r.printState, OrderPrintState::Printed);

    // The next poll hands nothing over again and loads no catalogue.
    rig.api.reply(OrderPath, listReply({order(1), order(2), order(4), order(5)}));
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.composer.orderIds(), (QList<qint64>{1, 4, 5}));
    QCOMPARE(rig.api.callsTo(GoodsPath).size(), 1);
    QCOMPARE(sound.size(), 3);
}

void TestEngine::composerOutcomes()
{
    Rig rig;
    rig.composer.outcomes = {{1, ReceiptOutcome::NotPrinted}, {2, ReceiptOutcome::GaveUp}};
    rig.api.reply(OrderPath, listReply({order(1), order(2), order(3)}));
    QSignalSpy tables(&rig.engine, &Engine::ordersChanged);
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.composer.orderIds(), (QList<qint64>{1, 2, 3}));
    QCOMPARE(rig.engine.printedOrders(), QStringList{QStringLiteral("3")});
    const OrderTable shown = tables.last().first().value<OrderTable>();
    QCOMPARE(shown.row(0).printState, OrderPrintState::Pending);
    QCOMPARE(shown.row(1).printState, OrderPrintState::Failed);
    QCOMPARE(shown.row(2).printState, OrderPrintState::Printed);

    // Pending is tried again; given up is not, until it prints by hand.
    rig.composer.outcomes.clear();
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.composer.orderIds(), (QList<qint64>{1, 2, 3, 1}));
    QCOMPARE(rig.engine.printState(QStringLiteral("1")), OrderPrintState::Printed);
    QCOMPARE(rig.engine.printState(QStringLiteral("2")), OrderPrintState::Failed);
    rig.engine.setCurrentRow(1);
    rig.engine.btnPrintOrderClick();
    QCOMPARE(rig.engine.printState(QStringLiteral("2")), OrderPrintState::Printed);
    QCOMPARE(rig.engine.printedOrders(),
             (QStringList{QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2")}));
}

void TestEngine::composerErrorEndsThePollAtThatOrder()
{
    Rig rig;
    rig.composer.throwFor = 2;
    rig.api.reply(OrderPath, listReply({order(1), order(2), order(3)}));
    QSignalSpy finished(&rig.engine, &Engine::pollFinished);
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.composer.orderIds(), (QList<qint64>{1, 2}));
    QCOMPARE(rig.engine.printedOrders(), QStringList{QStringLiteral("1")});
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(
        rig.log.memoLines().last().endsWith(QStringLiteral("ApplicationEvents1Exception printer on fire")));
    QVERIFY(rig.engine.isTimer1Enabled());
    rig.composer.throwFor = -1;
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.composer.orderIds(), (QList<qint64>{1, 2, 2, 3}));
}

void TestEngine::manualPollHandsNothingOver()
{
    Rig rig;
    rig.api.reply(OrderPath, listReply({order(1), order(2, 6, false)}));
    QSignalSpy sound(&rig.engine, &Engine::newOrderSound);
    rig.engine.btnGetOrderDataClick();
    QCOMPARE(ids(rig.engine.orders()), QList<qint32>{1});
    QVERIFY(rig.composer.handOvers.isEmpty());
    QCOMPARE(sound.size(), 0);
    QCOMPARE(rig.api.callsTo(GoodsPath).size(), 0);
    QVERIFY(rig.engine.printedOrders().isEmpty());
    rig.engine.PollOrderList(true); // the next automatic poll prints it
    QCOMPARE(rig.composer.orderIds(), QList<qint64>{1});
}

void TestEngine::sourceFilter()
{
    Rig rig;
    rig.api.reply(OrderPath, listReply({order(1, 6), order(2, 1), order(3, 6, false), order(4, 2)}));
    rig.engine.setOrderFrom(SourceMiniProgram);
    rig.engine.PollOrderList(true);
    QCOMPARE(ids(rig.engine.orders()), QList<qint32>{1});
    QCOMPARE(rig.composer.orderIds(), QList<qint64>{1});
    rig.engine.setOrderFrom(SourceCashRegister);
    rig.engine.PollOrderList(true);
    QCOMPARE(ids(rig.engine.orders()), (QList<qint32>{2, 4}));
    QCOMPARE(rig.composer.orderIds(), (QList<qint64>{1, 2, 4}));
}

void TestEngine::badRepliesKeepTheTable_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("transport failure") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("<html>502</html>");
    QTest::newRow("refusal without data") << QByteArray(R"({"s":1,"m":"bad sign"})");
    QTest::newRow("malformed escape") << QByteArray("!throw");
}

void TestEngine::badRepliesKeepTheTable()
{
    QFETCH(QByteArray, reply);
    Rig rig;
    rig.api.reply(OrderPath, listReply({order(1), order(2)}));
    rig.engine.btnGetOrderDataClick();
    QCOMPARE(rig.engine.orders().rowCount(), 2);
    rig.api.reply(OrderPath, reply);
    QSignalSpy tables(&rig.engine, &Engine::ordersChanged);
    rig.engine.PollOrderList(true);
    QCOMPARE(ids(rig.engine.orders()), (QList<qint32>{1, 2}));
    QCOMPARE(tables.size(), 0);
    QVERIFY(rig.composer.handOvers.isEmpty());
    QVERIFY(rig.log.memoLines().last().contains(QStringLiteral("ApplicationEvents1Exception ")));
    QCOMPARE(rig.log.LogEventCount(), 1);
    QCOMPARE(rig.pauses, QList<int>{300}); // only the first poll got as far as the pause
}

void TestEngine::emptyDayEmptiesTheTable()
{
    Rig rig;
    rig.api.reply(OrderPath, listReply({order(1)}));
    rig.engine.btnGetOrderDataClick();
    QCOMPARE(rig.engine.orders().rowCount(), 1);
    rig.api.reply(OrderPath, QByteArray(R"({"s":0,"m":"","d":[]})"));
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.engine.orders().rowCount(), 0);
    QCOMPARE(rig.engine.currentRow(), -1);
    QVERIFY(rig.composer.handOvers.isEmpty());
    QCOMPARE(rig.log.LogEventCount(), 0);
}

void TestEngine::pollGuards()
{
    // While a poll runs: Timer1 is off, PollBusy refuses another poll (not queued).
    // Afterwards Timer1 is on again.
    Rig rig;
    rig.api.reply(OrderPath, listReply({order(1)}));
    bool timerOffDuringRequest = false;
    bool busyDuringRequest = false;
    rig.api.onCall = [&](const QString& path, const QByteArray&) {
        if (path == OrderPath) {
            timerOffDuringRequest = !rig.engine.isTimer1Enabled();
            busyDuringRequest = rig.engine.isPollBusy();
        }
    };
    rig.composer.onCompose = [&](const ReceiptRequest&) { rig.engine.PollOrderList(false); };
    rig.engine.PollOrderList(true);
    QVERIFY(timerOffDuringRequest);
    QVERIFY(busyDuringRequest);
    QCOMPARE(rig.polls(), 1);
    QVERIFY(rig.engine.isTimer1Enabled());
    QVERIFY(!rig.engine.isPollBusy());
}

void TestEngine::laterPagesAreFetched()
{
    // A day with more orders than one page: pages 2, 3 ... with the same body; an order
    // that shows up on two pages is kept once.
    Rig rig;
    QList<QByteArray> page1, page2, page3;
    for (int i = 1; i <= 1000; ++i)
        page1.append(order(i));
    for (int i = 1000; i <= 1999; ++i)
        page2.append(order(i));
    for (int i = 2000; i <= 2500; ++i)
        page3.append(order(i));
    rig.api.reply(OrderPath, {listReply(page1, 2500), listReply(page2, 2500), listReply(page3, 2500)});
    rig.engine.btnGetOrderDataClick();
    QCOMPARE(rig.polls(), 3);
    const QList<Json> bodies = rig.orderBodies();
    for (int p = 0; p < 3; ++p) {
        Json expected = bodies.first();
        expected["page"] = p + 1;
        QVERIFY2(bodies.at(p) == expected, bodies.at(p).dump().c_str());
    }
    QCOMPARE(rig.engine.orders().rowCount(), 2500);
    QCOMPARE(rig.engine.orders().row(2499).integer(OrderCol::order_id), 2500);

    // A total the list already meets asks once.
    rig.api.reply(OrderPath, listReply({order(1)}, 1));
    rig.engine.btnGetOrderDataClick();
    QCOMPARE(rig.polls(), 4);
}

void TestEngine::modes()
{
    Rig rig;
    QVERIFY(rig.engine.autoRun());
    QVERIFY(!rig.engine.manualMode());
    rig.engine.chxResendClick(true);
    QVERIFY(rig.engine.manualMode());
    QVERIFY(!rig.engine.autoRun());
    rig.engine.chxAutoRunClick(true);
    QVERIFY(!rig.engine.manualMode());
    QVERIFY(rig.engine.autoRun());
    rig.engine.chxAutoRunClick(false); // unticking auto run alone does not tick manual
    QVERIFY(!rig.engine.manualMode());
    QVERIFY(!rig.engine.autoRun());
}

// ---- Buttons, lookups, thread ------------------------------------------------------------

void TestEngine::receiptButtons()
{
    Rig rig;
    rig.api.reply(OrderPath, listReply({order(1, 6, true, 9), order(2)}));
    rig.engine.btnGetOrderDataClick();
    rig.engine.setCurrentRow(0);
    bool timerOff = false;
    rig.composer.onCompose = [&](const ReceiptRequest&) { timerOff = !rig.engine.isTimer1Enabled(); };
    rig.engine.btnViewOrderClick();
    QCOMPARE(rig.composer.handOvers.size(), 1);
    QVERIFY(!rig.composer.handOvers.first().print);
    QVERIFY(rig.composer.handOvers.first().goodsOpen);
    QCOMPARE(rig.composer.handOvers.first().memberId, 9);
    QVERIFY(timerOff);
    QVERIFY(rig.engine.printedOrders().isEmpty()); // viewing records nothing
    QCOMPARE(rig.engine.detailLines(), QStringList{QStringLiteral("order 1")});

    rig.composer.throwFor = 1;
    rig.engine.btnPrintOrderClick();
    QVERIFY(rig.engine.isTimer1Enabled()); // on again after a failure too
    QVERIFY(rig.engine.printedOrders().isEmpty());
    rig.composer.throwFor = -1;
    rig.engine.btnPrintOrderClick();
    QCOMPARE(rig.engine.printedOrders(), QStringList{QStringLiteral("1")});
    QCOMPARE(rig.api.callsTo(GoodsPath).size(), 1);

    // Chosen by order id: the row it stands on now, or none when it is gone.
    rig.engine.setCurrentOrder(2);
    QCOMPARE(rig.engine.currentRow(), 1);
    rig.engine.setCurrentOrder(99);
    QCOMPARE(rig.engine.currentRow(), -1);
    rig.engine.btnPrintOrderClick();
    QCOMPARE(rig.composer.handOvers.size(), 3);
}

void TestEngine::shopList_data()
{
    QTest::addColumn<qint64>("configured");
    QTest::addColumn<int>("selected");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("no");
    QTest::addColumn<QString>("name");
    QTest::newRow("configured shop third: keeps its values")
        << 4096LL << 2 << 4096LL << QStringLiteral("S001") << QStringLiteral("Main");
    QTest::newRow("configured shop second: keeps its values")
        << 2048LL << 1 << 2048LL << QStringLiteral("S001") << QStringLiteral("Main");
    QTest::newRow("configured shop first: values from the list")
        << 1024LL << 0 << 1024LL << QStringLiteral("A1") << QStringLiteral("First");
    QTest::newRow("configured shop not listed: the first shop")
        << 77LL << 0 << 1024LL << QStringLiteral("A1") << QStringLiteral("First");
}

void TestEngine::shopList()
{
    QFETCH(qint64, configured);
    QFETCH(int, selected);
    QFETCH(qint64, id);
    QFETCH(QString, no);
    QFETCH(QString, name);
    AppSettings s = Rig::defaults();
    s.Shop_id = configured;
    Rig rig(s);
    rig.api.reply(ShopPath,
                  QByteArray(R"({"s":0,"d":{"list":[{"org_id":1024,"org_code":"A1","org_cname":"First"},)"
                             R"({"org_id":2048,"org_code":"B2","org_cname":"Second, East"},)"
                             R"({"org_id":4096,"org_code":"C3","org_cname":"Third"}]}})"));
    QList<AppSettings> heard;
    rig.engine.setSettingsListener([&](const AppSettings& a) { heard.append(a); });
    rig.engine.LoadShopList();
    QCOMPARE(rig.engine.shopList().selected, selected);
    QCOMPARE(rig.engine.settings().Shop_id, id);
    QCOMPARE(rig.engine.settings().Shop_No, no);
    QCOMPARE(rig.engine.settings().Shop_Name, name);

    // Picking another entry changes the three values at once, for the next request too.
    rig.engine.cbbShopListClick(1);
    QCOMPARE(rig.engine.settings().Shop_id, 2048);
    QCOMPARE(rig.engine.settings().Shop_No, QStringLiteral("B2"));
    QCOMPARE(rig.engine.settings().Shop_Name, QStringLiteral("Second"));
    QCOMPARE(heard.last().Shop_id, 2048);
    rig.engine.btnGetOrderDataClick();
    QCOMPARE(rig.orderBodies().last()["org_id"].get<qint64>(), 2048);
    rig.engine.cbbShopListClick(-1);
    QCOMPARE(rig.engine.settings().Shop_id, 0);
    QVERIFY(rig.engine.settings().Shop_Name.isEmpty());
}

void TestEngine::shopListFailureKeepsConfiguredShop()
{
    Rig rig;
    rig.api.reply(ShopPath, QByteArray(R"({"s":2,"m":"refused"})"));
    rig.engine.LoadShopList();
    QVERIFY(rig.engine.shopList().items.isEmpty());
    QCOMPARE(rig.engine.shopList().selected, -1);
    QCOMPARE(rig.engine.settings().Shop_id, 1024);
    QCOMPARE(rig.engine.settings().Shop_Name, QStringLiteral("Main"));
}

namespace {
// One engine with its fakes on a thread of its own, driven only by queued calls as
// the program drives it. Before start(): set replies, pause and composer hooks.
struct ThreadedRig
{
    ThreadedRig()
    {
        api.reply(GoodsPath, GoodsReply);
        engine = new Engine(clock, log, api, Rig::defaults(), QStringLiteral("/tmp"), &composer);
        composer.engine = engine;
        engine->setPause([](int) {});
        engine->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, engine, &QObject::deleteLater);
    }
    ~ThreadedRig()
    {
        if (onStop)
            onStop();
        thread.quit();
        thread.wait(5000);
    }
    void start() { thread.start(); }
    // Runs work on the engine's thread and waits for it (also for everything queued before).
    template <typename F> void onEngine(F&& work)
    {
        QMetaObject::invokeMethod(engine, std::forward<F>(work), Qt::BlockingQueuedConnection);
    }

    SystemClock clock;
    RunLog log{clock, QString(), QStringLiteral("pc")};
    FakeOpenApi api;
    RecordingComposer composer;
    QThread thread;
    Engine* engine = nullptr;
    std::function<void()> onStop; // what lets a blocked engine go on before the thread ends
};
} // namespace

void TestEngine::runsOnItsOwnThread()
{
    // Driven through queued slots only; the table comes back as a copy by signal.
    ThreadedRig rig;
    rig.api.reply(OrderPath, listReply({order(1), order(2)}));
    Engine* engine = rig.engine;
    rig.start();

    QThread* composedOn = nullptr;
    rig.composer.onCompose = [&](const ReceiptRequest&) { composedOn = QThread::currentThread(); };
    // Watched from this thread: the signals arrive queued.
    QObject watcher;
    QList<OrderTable> tables;
    QList<QStringList> printed;
    connect(engine, &Engine::ordersChanged, &watcher, [&](const OrderTable& t) { tables.append(t); });
    connect(engine, &Engine::printedOrdersChanged, &watcher,
            [&](const QStringList& l) { printed.append(l); });
    QMetaObject::invokeMethod(engine, "PollOrderList", Qt::QueuedConnection, Q_ARG(bool, true));
    QTRY_COMPARE(tables.size(), 1);
    QCOMPARE(printed.size(), 2);
    QCOMPARE(printed.last(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    QCOMPARE(ids(tables.first()), (QList<qint32>{1, 2}));
    QCOMPARE(composedOn, &rig.thread);

    // Settings travel both ways by queued calls too.
    QList<AppSettings> heard;
    connect(engine, &Engine::settingsChanged, &watcher, [&](const AppSettings& s) { heard.append(s); });
    AppSettings changed = Rig::defaults();
    changed.Shop_Name = QStringLiteral("Renamed");
    QMetaObject::invokeMethod(engine, "setSettings", Qt::QueuedConnection, Q_ARG(kova::AppSettings, changed));
    QTRY_COMPARE(heard.size(), 1);
    QCOMPARE(heard.first().Shop_Name, QStringLiteral("Renamed"));
}

void TestEngine::requestsByIdActOnThatOrderAcrossAPoll()
{
    // The window names the order it shows selected. A view and a print of order 2,
    // sent while a poll that puts a new order in front of it is under way, act on
    // order 2, not on whatever stands on its old row when they run.
    ThreadedRig rig;
    rig.api.reply(OrderPath, listReply({order(1), order(2)}));
    Engine* engine = rig.engine;
    QSemaphore inPause, goOn;
    engine->setPause([&](int) {
        inPause.release();
        goOn.acquire();
    });
    rig.onStop = [&] { goOn.release(10); };
    rig.start();

    QMetaObject::invokeMethod(
        engine, [engine] { engine->btnGetOrderDataClick(); }, Qt::QueuedConnection);
    QVERIFY(inPause.tryAcquire(1, 5000));
    goOn.release();
    // Once the poll has ended, the window's copy has order 2 on row 1.
    rig.onEngine([] {});

    rig.api.reply(OrderPath, listReply({order(3), order(1), order(2)}));
    QMetaObject::invokeMethod(
        engine, [engine] { engine->btnGetOrderDataClick(); }, Qt::QueuedConnection);
    QVERIFY(inPause.tryAcquire(1, 5000)); // the poll is under way
    QMetaObject::invokeMethod(
        engine, [engine] { engine->viewOrder(2); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        engine, [engine] { engine->printOrder(2); }, Qt::QueuedConnection);
    goOn.release();
    rig.onEngine([] {}); // queued after both requests: once it has run, they have

    const RecordingComposer& composer = rig.composer;
    QCOMPARE(composer.orderIds(), (QList<qint64>{2, 2}));
    QVERIFY(!composer.handOvers.at(0).print);
    QVERIFY(composer.handOvers.at(1).print);
    QCOMPARE(composer.handOvers.at(1).currentRow, 2); // where order 2 stands after the poll
    // An order no longer listed: nothing is composed.
    rig.onEngine([engine] { engine->printOrder(99); });
    QCOMPARE(composer.handOvers.size(), 2);
}

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
