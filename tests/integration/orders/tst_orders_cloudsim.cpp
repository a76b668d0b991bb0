// The engine against the cloud simulator over loopback: the day's orders listed and
// filtered, each new paid order handed over once, the goods catalogue, broken replies
// and the shop list.
#include "app/engine/Engine.h"
#include "logging/RunLog.h"
#include "openapi/OpenApiClient.h"
#include "support/CloudSimProcess.h"
#include "unit/engine/RecordingComposer.h"

#include <QTest>

using namespace kova;
using kova::test::RecordingComposer;

namespace {

const QDate Today(2024, 5, 6); // the day of the scenario's orders
// The two paths whose recorded requests the slots count.
const QString OrderPath = QStringLiteral("order-food-list");
const QString GoodsPath = QStringLiteral("goods/a2-list");

// Shop 1024's paid orders of the day in the scenario (tests/data/cloudsim/basic.json):
// 900003 is unpaid, 900008 of the day before, 900009 of another shop.
const QList<qint64> PaidAll{900001, 900002, 900004, 900005, 900006, 900007, 900010};
// Together the two lists hold all seven of PaidAll, in the same order the table lists them for
// each source.
const QList<qint64> PaidMiniProgram{900001, 900004, 900005, 900006, 900010};
const QList<qint64> PaidCashRegister{900002, 900007};

// Order ids in table order; a row without an integer id shows as -1 so the comparison fails
// visibly.
QList<qint64> ids(const OrderTable& table)
{
    QList<qint64> out;
    for (const OrderRow& r : table.rows())
        out.append(r.integer(OrderCol::order_id).value_or(-1));
    return out;
}

// First row with that id, or null; the pointer stays valid only while the table is unchanged.
const OrderRow* findRow(const OrderTable& table, qint32 id)
{
    for (const OrderRow& r : table.rows()) {
        if (r.integer(OrderCol::order_id) == id)
            return &r;
    }
    return nullptr;
}

// One engine talking to the simulator through the real client, on the test's thread.
struct Rig
{
    // Members are built in declaration order, so api gets the finished log and clock, and engine
    // gets them plus the composer; the pause is replaced with one that returns at once, and the
    // composer is handed the engine after it exists.
    explicit Rig(CloudSimProcess& sim, qint64 shopId = 1024)
        : api(log, clock, sim.config()),
          engine(clock, log, api, settingsFor(shopId), QStringLiteral("/tmp"), &composer)
    {
        engine.setPause([](int) {});
        composer.engine = &engine;
    }
    // The placeholders "CFG" and "Configured" show whether loading the shop list overwrote the
    // configured shop.
    static AppSettings settingsFor(qint64 shopId)
    {
        AppSettings s;
        s.Shop_id = shopId;
        s.Shop_No = QStringLiteral("CFG");
        s.Shop_Name = QStringLiteral("Configured");
        return s;
    }
    // Noon of Today, so the engine's day window matches the scenario's orders.
    ManualClock clock{QDateTime(Today, QTime(12, 0))};
    RunLog log{clock, QString(), QStringLiteral("pc")};
    OpenApiClient api;
    RecordingComposer composer;
    Engine engine;
};

} // namespace

class TestOrdersCloud : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void dayFilteredBySource_data();
    void dayFilteredBySource();
    void newOrdersHandedOverOnce();
    void unknownMembers();
    void brokenRepliesKeepTheTable_data();
    void brokenRepliesKeepTheTable();
    void moreThanOnePage();
    void shopList_data();
    void shopList();
    void shopListFailures_data();
    void shopListFailures();

private:
    // One simulator for every slot; init restores its scenario orders and clears its requests, so
    // each Rig starts from the same data.
    CloudSimProcess m_sim;
};

void TestOrdersCloud::initTestCase()
{
    CloudSimProcess::Options o;
    o.today = Today;
    QVERIFY(m_sim.start(o));
}

void TestOrdersCloud::init()
{
    QVERIFY(m_sim.reset());
    QVERIFY(m_sim.clearRequests());
}

void TestOrdersCloud::dayFilteredBySource_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QList<qint64>>("listed");
    QTest::newRow("all") << int(SourceAll) << PaidAll;
    QTest::newRow("mini-program") << int(SourceMiniProgram) << PaidMiniProgram;
    QTest::newRow("cash register") << int(SourceCashRegister) << PaidCashRegister;
}

// A manual listing for one source: the right paid orders in order, no hand-over, no events, and
// one request with shop 1024 and the day's window.
void TestOrdersCloud::dayFilteredBySource()
{
    QFETCH(int, source);
    QFETCH(QList<qint64>, listed);
    Rig rig(m_sim);
    rig.engine.setOrderFrom(source);
    rig.engine.btnGetOrderDataClick();
    QCOMPARE(ids(rig.engine.orders()), listed);
    QVERIFY(rig.composer.handOvers.isEmpty()); // a manual poll hands nothing over
    QCOMPARE(rig.log.LogEventCount(), 0);

    const QList<Json> requests = m_sim.requestsFor(OrderPath);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first()["verdict"].get<std::string>(), "ok");
    const Json& body = requests.first()["body"];
    QCOMPARE(body["org_id"].get<qint64>(), 1024);
    // Computed with toSecsSinceEpoch, independent of the engine, from midnight of Today to
    // midnight of the next day.
    QCOMPARE(body["from_time"].get<qint64>(), QDateTime(Today, QTime(0, 0)).toSecsSinceEpoch());
    QCOMPARE(body["to_time"].get<qint64>(), QDateTime(Today.addDays(1), QTime(0, 0)).toSecsSinceEpoch());

    // The columns as the service filled them, nested members included.
    if (listed.contains(900005)) {
        const OrderRow* r = findRow(rig.engine.orders(), 900005);
        QVERIFY(r);
        QCOMPARE(r->text(OrderCol::card_no), QStringLiteral("88001234"));
        QCOMPARE(r->text(OrderCol::member_cname), QStringLiteral("王小明"));
        QCOMPARE(r->integer(OrderCol::member_id), 501);
        QCOMPARE(r->integer(OrderCol::number), 3);
        QCOMPARE(r->text(OrderCol::table_number), QStringLiteral("A5"));
        QVERIFY(r->number(OrderCol::fee_amt).value_or(0) > 0);
        // The display text ends with a space, and the comparison requires it.
        QCOMPARE(virtabSavepay_back_ok_timeGetText(r->text(OrderCol::pay_back_ok_time)),
                 QStringLiteral("2024-05-06 10:02:30 "));
    }
    // The all and cash-register rows list 900002, an order without a member.
    if (listed.contains(900002)) {
        const OrderRow* r = findRow(rig.engine.orders(), 900002);
        QVERIFY(r);
        QVERIFY(r->isNull(OrderCol::card_no)); // no "com_member": no member
        QCOMPARE(r->text(OrderCol::dining_type), QStringLiteral("take_out"));
    }
}

// 900002 counts as printed, so the first poll hands over the other six paid orders in table order.
void TestOrdersCloud::newOrdersHandedOverOnce()
{
    Rig rig(m_sim);
    rig.engine.setPrintedOrders({QStringLiteral("900002")}); // printed before a restart
    int requestsBeforeFirstHandOver = -1;
    // Records how many requests the simulator had seen when the first receipt was composed.
    rig.composer.onCompose = [&](const ReceiptRequest&) {
        if (requestsBeforeFirstHandOver < 0)
            requestsBeforeFirstHandOver = int(m_sim.requests().size());
    };
    rig.engine.PollOrderList(true);
    QList<qint64> expected = PaidAll;
    expected.removeOne(900002);
    QCOMPARE(rig.composer.orderIds(), expected);
    // 900005 sits at index 2 of expected once 900002 is removed.
    QCOMPARE(rig.composer.handOvers.at(expected.indexOf(900005)).memberId, 501);
    QCOMPARE(rig.composer.handOvers.first().shopId, 1024);
    // The catalogue was loaded before the first hand-over, and only then.
    QCOMPARE(requestsBeforeFirstHandOver, 2);
    QCOMPARE(m_sim.requests().at(1)["path"].get<std::string>(), GoodsPath.toStdString());
    QVERIFY(rig.composer.handOvers.first().goodsOpen);
    QCOMPARE(rig.engine.goods().find(101)->goods_cname, QStringLiteral("宫保鸡丁"));

    // Nothing again on the next poll; a new paid order once; an unpaid one only when paid.
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.composer.handOvers.size(), expected.size());
    // Added without a paid member, and handed over below, so it counts as paid.
    const Json added = m_sim.addOrder(Json{{"order_id", 910001},
                                           {"from_id", 6},
                                           {"time", "12:30:00"},
                                           {"lines", Json::array({Json{{"goods_id", 301}, {"qty", 1}}})}});
    QVERIFY(!added.is_null());
    const Json unpaid =
        m_sim.addOrder(Json{{"order_id", 910002}, {"from_id", 1}, {"time", "12:31:00"}, {"paid", false}});
    QVERIFY(!unpaid.is_null());
    rig.engine.PollOrderList(true);
    rig.engine.PollOrderList(true);
    // Two polls, one hand-over: 910001 appears once, and the unpaid 910002 not yet.
    QCOMPARE(rig.composer.orderIds().mid(expected.size()), QList<qint64>{910001});
    QVERIFY(!m_sim.payOrder(910002).is_null());
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.composer.orderIds().mid(expected.size()), (QList<qint64>{910001, 910002}));
    QCOMPARE(m_sim.requestsFor(GoodsPath).size(), 1);
    // Seven printed ids, 900002 included, plus 910001 and 910002: 7 + 2 = 9.
    QCOMPARE(rig.engine.printedOrders().size(), PaidAll.size() + 2);
}

void TestOrdersCloud::unknownMembers()
{
    // A member the table does not know is passed over; an order whose value a column
    // cannot take is left out with a run-log line naming it, and the others stay.
    QVERIFY(!m_sim
                 .addOrder(Json{{"order_id", 910003},
                                {"from_id", 6},
                                {"time", "13:00:00"},
                                {"extra", Json{{"dev_id", "counter-3"}}}})
                 .is_null());
    // The fault adds a member named delivery_partner to the next order-list reply, which the
    // engine must pass over.
    QVERIFY(
        m_sim.setFault(OrderPath, QStringLiteral("unknown-member"), 1, Json{{"member", "delivery_partner"}}));
    Rig rig(m_sim);
    rig.engine.PollOrderList(true);
    QCOMPARE(ids(rig.engine.orders()), PaidAll);
    QCOMPARE(rig.composer.orderIds(), PaidAll);
    // One event: the skipped order 910003 whose dev_id the column could not take.
    QCOMPARE(rig.log.LogEventCount(), 1);
    QVERIFY(rig.log.memoLines().filter(QStringLiteral("Order 910003 skipped")).size() == 1);
    // The first order request is the one the fault hit.
    QCOMPARE(m_sim.requestsFor(OrderPath).first()["fault"].get<std::string>(), "unknown-member");
}

void TestOrdersCloud::brokenRepliesKeepTheTable_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("not JSON") << QStringLiteral("not-json");
    QTest::newRow("refusal without data") << QStringLiteral("refuse");
    QTest::newRow("cut short") << QStringLiteral("truncate");
    QTest::newRow("HTTP 500") << QStringLiteral("http500");
    QTest::newRow("malformed escape") << QStringLiteral("bad-escape");
}

// The cash-register listing fills the table, then a broken reply to the all-sources poll must
// leave that table, hand nothing over, log one exception line and leave polling ready to run
// again.
void TestOrdersCloud::brokenRepliesKeepTheTable()
{
    QFETCH(QString, fault);
    Rig rig(m_sim);
    rig.engine.setOrderFrom(SourceCashRegister);
    rig.engine.btnGetOrderDataClick();
    QCOMPARE(ids(rig.engine.orders()), PaidCashRegister);
    rig.engine.setOrderFrom(SourceAll);
    QVERIFY(m_sim.setFault(OrderPath, fault, 1));
    rig.engine.PollOrderList(true);
    QCOMPARE(ids(rig.engine.orders()), PaidCashRegister);
    QVERIFY(rig.composer.handOvers.isEmpty());
    QCOMPARE(rig.log.memoLines().filter(QStringLiteral("ApplicationEvents1Exception ")).size(), 1);
    QVERIFY(rig.engine.isTimer1Enabled());
    QVERIFY(!rig.engine.isPollBusy());
    // The fault was for one request: the next poll works.
    rig.engine.PollOrderList(true);
    // All seven are handed over now, since the manual listing handed none over.
    QCOMPARE(rig.composer.orderIds(), PaidAll);
}

// 1100 generated orders plus the scenario's seven, 1107 in all, need two pages of the list, all
// handed over once.
void TestOrdersCloud::moreThanOnePage()
{
    const Json made = m_sim.generateOrders(1100, QDateTime(Today, QTime(14, 0)).toSecsSinceEpoch());
    QCOMPARE(int(made.size()), 1100);
    Rig rig(m_sim);
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.engine.orders().rowCount(), PaidAll.size() + 1100);
    QCOMPARE(rig.composer.handOvers.size(), PaidAll.size() + 1100);
    const QList<Json> requests = m_sim.requestsFor(OrderPath);
    QCOMPARE(requests.size(), 2);
    // The second request asks for page 2.
    QCOMPARE(requests.at(1)["body"]["page"].get<int>(), 2);
}

// Index 0, reached by configuration or as fallback, writes the first entry's number and name into
// the settings; indexes 1 and 2 keep the configured number and name.
void TestOrdersCloud::shopList_data()
{
    QTest::addColumn<qint64>("configured");
    QTest::addColumn<int>("selected");
    QTest::addColumn<qint64>("shopId");
    QTest::addColumn<QString>("shopNo");
    QTest::addColumn<QString>("shopName");
    QTest::newRow("third shop configured")
        << 1026LL << 2 << 1026LL << QStringLiteral("CFG") << QStringLiteral("Configured");
    QTest::newRow("second shop configured")
        << 1025LL << 1 << 1025LL << QStringLiteral("CFG") << QStringLiteral("Configured");
    QTest::newRow("first shop configured")
        << 1024LL << 0 << 1024LL << QStringLiteral("S001") << QStringLiteral("测试一店");
    QTest::newRow("shop not in the list")
        << 5555LL << 0 << 1024LL << QStringLiteral("S001") << QStringLiteral("测试一店");
}

// Entries read "id,number,name", and the name may hold a comma of its own.
void TestOrdersCloud::shopList()
{
    QFETCH(qint64, configured);
    QFETCH(int, selected);
    QFETCH(qint64, shopId);
    QFETCH(QString, shopNo);
    QFETCH(QString, shopName);
    Rig rig(m_sim, configured);
    rig.engine.LoadShopList();
    const ShopList& list = rig.engine.shopList();
    QCOMPARE(list.items,
             (QStringList{QStringLiteral("1024,S001,测试一店"), QStringLiteral("1025,S002,Test Shop Two"),
                          QStringLiteral("1026,S003,测试三店, 东门")}));
    QCOMPARE(list.selected, selected);
    QCOMPARE(rig.engine.settings().Shop_id, shopId);
    QCOMPARE(rig.engine.settings().Shop_No, shopNo);
    QCOMPARE(rig.engine.settings().Shop_Name, shopName);

    // Picking the third shop: its name up to the comma.
    rig.engine.cbbShopListClick(2);
    // Picking index 2 sets id 1026, number S003 and only the name's part before the comma.
    QCOMPARE(rig.engine.settings().Shop_id, 1026);
    QCOMPARE(rig.engine.settings().Shop_No, QStringLiteral("S003"));
    QCOMPARE(rig.engine.settings().Shop_Name, QStringLiteral("测试三店"));
}

void TestOrdersCloud::shopListFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("entries");
    QTest::newRow("two objects back to back: the second counts") << QStringLiteral("two-objects") << 3;
    QTest::newRow("refused") << QStringLiteral("refuse") << 0;
    QTest::newRow("not JSON") << QStringLiteral("not-json") << 0;
    QTest::newRow("HTTP 500") << QStringLiteral("http500") << 0;
}

void TestOrdersCloud::shopListFailures()
{
    // A failed list leaves the configured shop in force and no entry selected.
    QFETCH(QString, fault);
    // Only two-objects yields entries, three from its second object, with 1025 at index 1
    // selected; the others leave none and -1.
    QFETCH(int, entries);
    QVERIFY(m_sim.setFault(QStringLiteral("get-org-list"), fault, 1));
    Rig rig(m_sim, 1025);
    rig.engine.LoadShopList();
    QCOMPARE(rig.engine.shopList().items.size(), entries);
    QCOMPARE(rig.engine.shopList().selected, entries ? 1 : -1);
    QCOMPARE(rig.engine.settings().Shop_id, 1025);
    QCOMPARE(rig.engine.settings().Shop_Name, QStringLiteral("Configured"));
    // None of these failures counts as an event.
    QCOMPARE(rig.log.LogEventCount(), 0);
}

QTEST_GUILESS_MAIN(TestOrdersCloud)
#include "tst_orders_cloudsim.moc"
