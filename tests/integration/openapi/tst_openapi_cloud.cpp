// The open-API client against the cloud simulator over loopback.
#include "logging/Error.h"
#include "openapi/OpenApiClient.h"
#include "support/CloudSimProcess.h"
#include "support/JsonTest.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace kova;

// Registers kova::Json with Qt's meta-type system so QTest::addColumn<Json> and QFETCH can carry
// Json values in the data-driven rows below.
Q_DECLARE_METATYPE(kova::Json)

namespace {

// The simulator is started with this day in initTestCase and m_clock reads noon of it, so the
// request windows built from it match the scenario's orders.
const QDate Today(2024, 5, 6);

// Unix seconds of 00:00 local time on d; a day's window runs from Midnight(d) up to
// Midnight(d.addDays(1)), as the order-list bodies use it.
qint64 Midnight(QDate d)
{
    return DateTimeToUnix(QDateTime(d, QTime(0, 0)));
}

// The request bytes are exactly what dump() produces, so everyPath can compare the body the
// simulator parsed against the same Json value.
QByteArray Body(const Json& j)
{
    return QByteArray::fromStdString(j.dump());
}

} // namespace

// All slots share one simulator process, started once in initTestCase; init clears its faults
// before each slot but keeps its recorded requests, so slots that count requests clear them first.
class TestOpenApiCloud : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void everyPath_data();
    void everyPath();
    void envelopeAsTheServiceSeesIt();
    void nonAsciiBodyTravelsEscaped();
    void wrongKeyIsRefused();
    void ordersChangeThroughControls();
    void replyFaults_data();
    void replyFaults();
    void malformedEscapeEndsTheCall();
    void transportFailures_data();
    void transportFailures();
    void refusedPort();
    void stalledReplyEndsAfterFiveSeconds_data();
    void stalledReplyEndsAfterFiveSeconds();
    void redirectIsFollowed();
    void httpDebugLines();
    void httpsWithTestCertificate();
    void httpsToHttpRedirectIsRefused();

private:
    // A fresh client from the simulator's own config per call, so a key, root or HTTP option
    // changed by one slot never reaches another; the reply comes back as CallOpenApi returns it,
    // empty on a transport failure.
    QByteArray call(const QString& path, const QByteArray& body);
    // The lambda captures the pointer and reads it on each call; a null pointer keeps the debug
    // lines off.
    OpenApiClient makeClient(const OpenApiConfig& cfg, bool* debug = nullptr);

    CloudSimProcess m_sim;
    ManualClock m_clock{QDateTime(Today, QTime(12, 0))};
    // Built from m_clock, so m_clock must stay declared above it: members are initialised in
    // declaration order.
    RunLog m_log{m_clock, QString(), QStringLiteral("test")};
};

void TestOpenApiCloud::initTestCase()
{
    CloudSimProcess::Options o;
    o.today = Today;
    QVERIFY(m_sim.start(o));
}

// Faults set with a count are dropped here in case a slot left one unused; requests are not
// cleared, which is why everyPath looks only at the last one.
void TestOpenApiCloud::init()
{
    QVERIFY(m_sim.isRunning());
    QVERIFY(m_sim.clearFaults());
}

OpenApiClient TestOpenApiCloud::makeClient(const OpenApiConfig& cfg, bool* debug)
{
    return OpenApiClient(m_log, m_clock, cfg, [debug] { return debug && *debug; });
}

QByteArray TestOpenApiCloud::call(const QString& path, const QByteArray& body)
{
    OpenApiClient client = makeClient(m_sim.config());
    return client.CallOpenApi(path, body);
}

// Each row names a path, the request body, a JSON pointer into the parsed reply and the value
// expected there.
void TestOpenApiCloud::everyPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Json>("body");
    QTest::addColumn<QString>("pointer"); // into the reply
    QTest::addColumn<Json>("expected");

    const qint64 day = Midnight(Today);
    // Today's window, first page, at most 1000 orders.
    const Json orderList{{"org_id", 1024}, {"from_time", day}, {"to_time", Midnight(Today.addDays(1))},
                         {"last_time", 0}, {"page", 1},        {"limit", 1000}};
    // Eight counts the unpaid order too: the list path returns orders whatever their pay state.
    QTest::newRow("order list: the day's orders, paid or not, both sources")
        << "order-food-list" << orderList << "/d/total" << Json(8);
    // Index 4 is the fifth order in the list; its nested member object is compared whole.
    QTest::newRow("order list: member and food details")
        << "order-food-list" << orderList << "/d/list/4/com_member"
        << Json{{"card_no", "88001234"},
                {"member_id", 501},
                {"member_mobile", "13800000001"},
                {"member_cname", "王小明"}};
    // An unpaid order carries an empty string here, not null or zero.
    QTest::newRow("order list: unpaid order has an empty pay time")
        << "order-food-list" << orderList << "/d/list/2/pay_back_ok_time" << Json("");
    QTest::newRow("order list: refunded order")
        << "order-food-list" << orderList << "/d/list/3/back_status" << Json("1");
    // The same body moved five days back: with no orders, d is an empty array rather than an
    // object with an empty list.
    Json emptyDay = orderList;
    emptyDay["from_time"] = Midnight(Today.addDays(-5));
    emptyDay["to_time"] = Midnight(Today.addDays(-4));
    QTest::newRow("order list: a day without orders")
        << "order-food-list" << emptyDay << "/d" << Json::array();

    // Quantities travel as strings and prices as numbers; both lines carry their category code.
    QTest::newRow("goods of an order with category codes")
        << "order-goods-info" << Json{{"org_id", 1024}, {"order_id", 900001}} << "/d/data"
        << Json::array(
               {Json{{"goods_id", 101}, {"goods_qty", "1"}, {"goods_price", 32.0}, {"dir_code", "10"}},
                Json{{"goods_id", 301}, {"goods_qty", "2"}, {"goods_price", 9.5}, {"dir_code", "30"}}});
    QTest::newRow("goods reply without lines for a member order")
        << "order-goods-info" << Json{{"org_id", 1024}, {"order_id", 900006}} << "/d/data" << Json::array();
    QTest::newRow("member card and balances")
        << "simple-info" << Json{{"org_id", 1024}, {"member_id", 501}} << "/d/coin_qty1" << Json(10);
    QTest::newRow("order items by order code")
        << "order-info" << Json{{"member_id", 502}, {"order_code", "NO20240506900006"}, {"org_id", 1024}}
        << "/d/order_item/0/goods_cname" << Json("Beef Noodles");
    // The expected total is written out term by term, with one 9.5 taken back off: 32 + 19 + 26.5
    // + 1 + 32 + 12 + 6 + 53 + 9.5 + 96 - 9.5 + 2 = 279.5.
    QTest::newRow("goods summary of the day: paid, not refunded")
        << "order-report/area-goods-list" << Json{{"org_id", 1024}, {"date_id", day}, {"limit", 1000}}
        << "/d/total/total" << Json(32.0 + 19 + 26.5 + 1 + 32 + 12 + 6 + 53 + 9.5 + 96 - 9.5 + 2);
    // The expected object has no unit member, so the fifth goods entry must carry none either.
    QTest::newRow("goods summary: unit only where the goods has one")
        << "order-report/area-goods-list" << Json{{"org_id", 1024}, {"date_id", day}, {"limit", 1000}}
        << "/d/list/4/com1_goods" << Json{{"goods_id", 401}, {"goods_code", "S001"}, {"goods_cname", "米饭"}};
    // With device 2 nothing matches, and the whole d object is compared, including the zero total.
    QTest::newRow("payment summary filtered by device")
        << "order-report/area-pay-type-list"
        << Json{{"org_id", 1024}, {"date_id", day}, {"dev_id", 2}, {"limit", 1000}} << "/d"
        << Json{{"page", 1}, {"limit", 1000}, {"list", Json::array()}, {"total", {{"total", 0.0}}}};
    QTest::newRow("payment summary: stored value")
        << "order-report/area-pay-type-list" << Json{{"org_id", 1024}, {"date_id", day}, {"limit", 1000}}
        << "/d/list/2"
        << Json{{"type_id", 3},
                {"money_amt", 50.0},
                {"order_count", 1},
                {"com1_pay_type", {{"type_id", 3}, {"type_cname", "储值卡"}}}};
    // The shop name holds a comma; the engine's shop list in the orders test keeps only the part
    // before it when a shop is picked.
    QTest::newRow("shop list") << "get-org-list"
                               << Json{{"page", 1}, {"limit", 200}, {"lng", ""}, {"lat", ""}}
                               << "/d/list/2/org_cname" << Json("测试三店, 东门");
    QTest::newRow("goods catalogue of a shop")
        << "goods/a2-list" << Json{{"org_id", 1025}, {"goods_status", ""}, {"date_fr", ""},   {"date_to", ""},
                                   {"rn_id", ""},    {"group_id", ""},     {"auth_flag", ""}, {"dir_id", ""},
                                   {"type_id", 6},   {"page", 1},          {"limit", 2000}}
        << "/d/total" << Json(7);
    // A body missing members this path needs gets status 10006 in s instead of data.
    QTest::newRow("a request without a member the path needs")
        << "goods/a2-list" << Json{{"org_id", 1024}, {"page", 1}, {"limit", 2000}} << "/s" << Json(10006);
}

// Checks the reply at the row's pointer, then that the simulator parsed the same body the test
// sent.
void TestOpenApiCloud::everyPath()
{
    QFETCH(QString, path);
    QFETCH(Json, body);
    QFETCH(QString, pointer);
    QFETCH(Json, expected);

    const QByteArray reply = call(path, Body(body));
    QVERIFY2(!reply.isEmpty(), "no reply");
    QVERIFY2(!reply.contains("\\u"), reply.constData()); // escapes decoded to UTF-8
    const Json j = ParseJsonText(reply);
    QVERIFY2(j.is_object(), reply.constData());
    // contains is checked first so a missing member fails with the whole reply printed instead of
    // inside the lookup.
    const Json::json_pointer ptr(pointer.toStdString());
    QVERIFY2(j.contains(ptr), reply.constData());
    KOVA_COMPARE_JSON(j[ptr], expected);

    // requestsFor accumulates over rows because init keeps requests; the last one is this row's
    // request.
    const QList<Json> seen = m_sim.requestsFor(path);
    QVERIFY(!seen.isEmpty());
    KOVA_COMPARE_JSON(seen.last()["body"], body);
}

// Clearing first makes this call the only recorded request, so its verdict, signature check, id
// and time describe it alone.
void TestOpenApiCloud::envelopeAsTheServiceSeesIt()
{
    QVERIFY(m_sim.clearRequests());
    const QByteArray body = R"({"page":1,"limit":200,"lng":"","lat":""})";
    QVERIFY(!call(QStringLiteral("get-org-list"), body).isEmpty());
    const QList<Json> seen = m_sim.requests();
    QCOMPARE(seen.size(), 1);
    const Json& r = seen.first();
    KOVA_COMPARE_JSON(r["path"], Json("get-org-list"));
    KOVA_COMPARE_JSON(r["verdict"], Json("ok"));
    KOVA_COMPARE_JSON(r["sign_ok"], Json(true));
    KOVA_COMPARE_JSON(r["app_id"], Json("10000")); // the id travels as a string
    // The envelope's time comes from the injected ManualClock, so it is noon of Today in Unix
    // seconds, not the wall time.
    KOVA_COMPARE_JSON(r["time"], Json(DateTimeToUnix(m_clock.now())));
    QCOMPARE(QByteArray::fromStdString(r["raw_body"].get<std::string>()), body); // sent as given
}

// The client sends the escaped body byte for byte, and the simulator decodes the escapes back into
// the original characters; the call's reply is not used.
void TestOpenApiCloud::nonAsciiBodyTravelsEscaped()
{
    QVERIFY(m_sim.clearRequests());
    const QByteArray body = EncodeUnicodeEscapes(R"({"member_id":502,"order_code":"单号·7"})");
    call(QStringLiteral("order-info"), body);
    const QList<Json> seen = m_sim.requests();
    QCOMPARE(seen.size(), 1);
    KOVA_COMPARE_JSON(seen.first()["raw_body"],
                      Json(R"({"member_id":502,"order_code":"\u5355\u53f7\u00b77"})"));
    KOVA_COMPARE_JSON(seen.first()["body"]["order_code"], Json("单号·7"));
}

// Only the key is wrong: the service still answers with a parsed envelope carrying a non-zero s
// and a message but no d, so a refusal is a reply and not a transport failure.
void TestOpenApiCloud::wrongKeyIsRefused()
{
    OpenApiConfig cfg = m_sim.config();
    cfg.appKey = QStringLiteral("not-the-key");
    OpenApiClient client = makeClient(cfg);
    const ApiEnvelope e = ReadEnvelope(client.CallOpenApi(QStringLiteral("get-org-list"), "{}"));
    QVERIFY(e.parsed);
    QVERIFY(e.hasStatus);
    QVERIFY(e.s != 0);
    QVERIFY(!e.m.isEmpty());
    QVERIFY(!e.hasData);
    KOVA_COMPARE_JSON(m_sim.requests().last()["verdict"], Json("bad signature"));
}

// Uses the day after Today, which the scenario leaves empty, and drives the simulator's controls
// step by step: add unpaid, pay, refund, generate, reset.
void TestOpenApiCloud::ordersChangeThroughControls()
{
    const Json day{{"org_id", 1024},
                   {"from_time", Midnight(Today.addDays(1))},
                   {"to_time", Midnight(Today.addDays(2))},
                   {"last_time", 0},
                   {"page", 1},
                   {"limit", 1000}};
    // Lists afresh on every use and keeps only d, so each check sees the simulator's state after
    // the previous control call.
    auto listed = [&] { return ParseJsonText(call(QStringLiteral("order-food-list"), Body(day)))["d"]; };
    KOVA_COMPARE_JSON(listed(), Json::array());

    // With day 1 the order lands on the day after Today, inside the listed window.
    const Json added = m_sim.addOrder(Json{{"day", 1},
                                           {"time", "09:00:00"},
                                           {"paid", false},
                                           {"member_id", 503},
                                           {"lines", Json::array({Json{{"goods_id", 101}, {"qty", 2}}})}});
    QVERIFY(added.is_object());
    const qint64 id = added["order_id"].get<qint64>();
    KOVA_COMPARE_JSON(listed()["list"][0]["pay_back_ok_time"], "");
    KOVA_COMPARE_JSON(listed()["list"][0]["com_member"]["card_no"], "88001236");

    // 09:01:00 of that day, one minute after the order's time, so the list must show exactly this
    // value.
    const qint64 paidAt = Midnight(Today.addDays(1)) + 9 * 3600 + 60;
    QVERIFY(m_sim.payOrder(id, paidAt).is_object());
    KOVA_COMPARE_JSON(listed()["list"][0]["pay_back_ok_time"], paidAt);
    QVERIFY(m_sim.refundOrder(id).is_object());
    KOVA_COMPARE_JSON(listed()["list"][0]["back_status"], "1");
    // The whole order comes back: two of goods 101 at the 32.0 the goods row above gives it, 2 ×
    // 32.0 = 64.0.
    KOVA_COMPARE_JSON(listed()["list"][0]["r_money_amt"], 64.0);

    // Three more orders in the same window, so the total becomes 3 + 1 = 4.
    const Json made = m_sim.generateOrders(3, paidAt + 60);
    QCOMPARE(made.size(), size_t(3));
    KOVA_COMPARE_JSON(listed()["total"], 4);

    // Reset removes the orders added here; init clears only faults, so without it they would stay
    // for later slots.
    QVERIFY(m_sim.reset());
    KOVA_COMPARE_JSON(listed(), Json::array());
}

// Each fault changes one get-org-list reply; the columns give the start of what CallOpenApi
// returns and the s that LastObjectRule then reads.
void TestOpenApiCloud::replyFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<Json>("extra");
    QTest::addColumn<QByteArray>("expectedStart"); // of the reply CallOpenApi returns
    QTest::addColumn<int>("lastObjectStatus");     // "s" by the last-object rule; -2: no object

    // 300 ms is far under the five-second limit that stalledReplyEndsAfterFiveSeconds checks, so
    // the reply still arrives whole.
    QTest::newRow("delay") << "delay" << Json{{"delay_ms", 300}} << QByteArray(R"({"s":0,)") << 0;
    QTest::newRow("byte-order mark before the object")
        << "prefix" << Json::object() << QByteArray(R"({"s":0,)") << 0;
    QTest::newRow("any text before the object")
        << "prefix" << Json{{"text", "jsonp_callback("}} << QByteArray(R"({"s":0,)") << 0;
    // CallOpenApi returns both objects as received; the last-object rule picks the second one,
    // whose s is 0.
    QTest::newRow("two objects back to back")
        << "two-objects" << Json::object() << QByteArray(R"({"s":1,"m":"busy"}{"s":0,)") << 0;
    QTest::newRow("not JSON stays as it is")
        << "not-json" << Json::object() << QByteArray("<html><body>502 Bad Gateway</body></html>") << -2;
    QTest::newRow("refusal") << "refuse" << Json{{"text", "账户已停用"}}
                             << QByteArray(R"({"s":1,"m":"账户已停用"})") << 1;
    QTest::newRow("member the monitor does not know")
        << "unknown-member" << Json{{"member", "org_id"}} << QByteArray(R"({"s":0,)") << 0;
}

// A count of 1 applies the fault to the next request only, which the closing call proves by
// getting s 0 again.
void TestOpenApiCloud::replyFaults()
{
    QFETCH(QString, fault);
    QFETCH(Json, extra);
    QFETCH(QByteArray, expectedStart);
    QFETCH(int, lastObjectStatus);

    QVERIFY(m_sim.setFault(QStringLiteral("get-org-list"), fault, 1, extra));
    const QByteArray reply =
        call(QStringLiteral("get-org-list"), R"({"page":1,"limit":200,"lng":"","lat":""})");
    QVERIFY2(reply.startsWith(expectedStart), reply.constData());
    const ApiEnvelope e = ReadEnvelope(LastObjectRule(reply));
    // -2 stands for a reply in which no object could be read, as the not-JSON row gives.
    QCOMPARE(e.parsed ? int(e.s) : -2, lastObjectStatus);
    if (fault == QLatin1String("unknown-member"))
        KOVA_COMPARE_JSON(e.d["list"][0]["org_id"], Json(1));
    // The fault was for one request only.
    QVERIFY(
        ReadEnvelope(call(QStringLiteral("get-org-list"), R"({"page":1,"limit":200,"lng":"","lat":""})")).s ==
        0);
}

// A bad escape in the reply makes the call throw ConversionError, unlike the transport failures
// below, which return empty bytes.
void TestOpenApiCloud::malformedEscapeEndsTheCall()
{
    QVERIFY(m_sim.setFault(QStringLiteral("order-food-list"), QStringLiteral("bad-escape"), 1));
    QVERIFY_THROWS_EXCEPTION(ConversionError, call(QStringLiteral("order-food-list"), "{}"));
}

// The http500 fault also takes another status and body, so the 404 row fails even though its body
// is JSON.
void TestOpenApiCloud::transportFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<Json>("extra");
    QTest::addColumn<QString>("logged"); // part of the level-3 line

    QTest::newRow("500 with a JSON body") << "http500" << Json::object() << "500";
    QTest::newRow("404") << "http500" << Json{{"status", 404}, {"text", R"({"s":404,"m":"x"})"}} << "404";
    // Port 1 on loopback, where the followed redirect finds nothing to connect to.
    QTest::newRow("redirect to nowhere")
        << "redirect" << Json{{"location", "http://127.0.0.1:1/open/get-org-list"}, {"status", 307}}
        << "127.0.0.1";
}

// A failed exchange returns empty bytes and writes exactly one memo line naming the status or
// host, without adding to LogEventCount.
void TestOpenApiCloud::transportFailures()
{
    QFETCH(QString, fault);
    QFETCH(Json, extra);
    QFETCH(QString, logged);

    QVERIFY(m_sim.setFault(QStringLiteral("get-org-list"), fault, 1, extra));
    const qsizetype before = m_log.memoLines().size();
    const qint32 events = m_log.LogEventCount();
    QCOMPARE(call(QStringLiteral("get-org-list"), "{}"), QByteArray());
    QCOMPARE(m_log.memoLines().size(), before + 1);
    QVERIFY2(m_log.memoLines().last().contains(logged), qPrintable(m_log.memoLines().last()));
    QCOMPARE(m_log.LogEventCount(), events); // not counted
}

// Listening on port 0 lets the system pick a free port; closing the server leaves it free, so the
// connection is refused.
void TestOpenApiCloud::refusedPort()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close(); // nobody listens there now

    OpenApiConfig cfg = m_sim.config();
    cfg.apiRoot = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    OpenApiClient client = makeClient(cfg);
    const qsizetype before = m_log.memoLines().size();
    QCOMPARE(client.CallOpenApi(QStringLiteral("get-org-list"), "{}"), QByteArray());
    QCOMPARE(m_log.memoLines().size(), before + 1);
    // The memo line must name the refused port.
    QVERIFY2(m_log.memoLines().last().contains(QString::number(port)), qPrintable(m_log.memoLines().last()));
}

// stall sends nothing at all; stall-body sends half the body and then goes silent.
void TestOpenApiCloud::stalledReplyEndsAfterFiveSeconds_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("nothing sent") << "stall";
    QTest::newRow("half the body, then silence") << "stall-body";
}

// The client must give up near five seconds: 4500 to 8500 ms leaves room for timer slack, and the
// upper bound stays under the 9000 ms delay, so a call that waited for the reply fails.
void TestOpenApiCloud::stalledReplyEndsAfterFiveSeconds()
{
    QFETCH(QString, fault);
    // The simulator stays silent for 9 s: a reply would come after that.
    QVERIFY(m_sim.setFault(QStringLiteral("order-food-list"), fault, 1, Json{{"delay_ms", 9000}}));
    const qsizetype before = m_log.memoLines().size();
    QElapsedTimer t;
    t.start();
    QCOMPARE(call(QStringLiteral("order-food-list"), "{}"), QByteArray());
    const qint64 ms = t.elapsed();
    QVERIFY2(ms >= 4500 && ms < 8500, qPrintable(QString::number(ms)));
    QCOMPARE(m_log.memoLines().size(), before + 1);
}

// The order-list call is sent to get-org-list with the shop-list body; total 3 is the shop list's
// count, not the order list's 8, so the redirect target answered that body.
void TestOpenApiCloud::redirectIsFollowed()
{
    // 307 keeps the POST and its body.
    const Json extra{{"location", m_sim.apiRoot().toStdString() + "open/get-org-list"}, {"status", 307}};
    QVERIFY(m_sim.setFault(QStringLiteral("order-food-list"), QStringLiteral("redirect"), 1, extra));
    const ApiEnvelope e =
        ReadEnvelope(call(QStringLiteral("order-food-list"), R"({"page":1,"limit":200,"lng":"","lat":""})"));
    QCOMPARE(e.s, 0);
    KOVA_COMPARE_JSON(e.d["total"], Json(3));
}

// Debug lines go only to the memo: with a log file given, the file must stay absent and no event
// is counted.
void TestOpenApiCloud::httpDebugLines()
{
    QTemporaryDir dir;
    const QString logFile = dir.filePath(QStringLiteral("DavarOzav.log"));
    RunLog log(m_clock, logFile, QStringLiteral("test"));
    bool debug = false;
    OpenApiClient client(log, m_clock, m_sim.config(), [&debug] { return debug; });
    const QByteArray body = R"({"org_id":1024,"member_id":501})";

    client.CallOpenApi(QStringLiteral("simple-info"), body);
    QCOMPARE(log.memoLines().size(), 0); // off: nothing

    debug = true; // read on every call
    QVERIFY(m_sim.setFault(QStringLiteral("simple-info"), QStringLiteral("prefix"), 1, Json{{"text", "xx"}}));
    const QByteArray reply = client.CallOpenApi(QStringLiteral("simple-info"), body);
    const QStringList lines = log.memoLines();
    // Seven lines in a fixed order: a blank line, the body, its Base64 form, the URL, the envelope
    // sent, the raw reply and the decoded reply.
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines[0], QString());
    QCOMPARE(lines[1], QStringLiteral("data=") + QString::fromUtf8(body));
    QCOMPARE(lines[2], QStringLiteral("Base64=") + QString::fromLatin1(body.toBase64()));
    // The URL is the root, which ends in a slash, followed by "open/" and the path.
    QCOMPARE(lines[3], m_sim.apiRoot().prepend(QStringLiteral("URL=")) + QStringLiteral("open/simple-info"));
    QVERIFY(lines[4].startsWith(QStringLiteral("Http Send:{\"app_id\":\"10000\",\"body\":\"")));
    QVERIFY2(lines[5].startsWith(QStringLiteral("Http Reply:{\"s\":0,")), qPrintable(lines[5])); // cut
    QVERIFY(lines[5].contains(QStringLiteral("\\u738b"))); // 王, still escaped
    // The decoded line holds exactly the bytes CallOpenApi returned.
    QCOMPARE(lines[6], QStringLiteral("Http Reply decode:") + QString::fromUtf8(reply));
    QVERIFY(lines[6].contains(QStringLiteral("王小明")));
    QVERIFY(!QFileInfo::exists(logFile)); // nothing to the file
    QCOMPARE(log.LogEventCount(), 0);
}

namespace {

// A throw-away certificate for 127.0.0.1, made at test time.
bool MakeCertificate(const QString& dir, QString& cert, QString& key)
{
    cert = dir + QStringLiteral("/cert.pem");
    key = dir + QStringLiteral("/key.pem");
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
             QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // True only when openssl ends within 60 s, exits normally and returns 0; if openssl cannot be
    // started, waitForFinished returns false.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// A second simulator serving TLS with the fresh certificate, checked first without and then with
// that certificate trusted.
void TestOpenApiCloud::httpsWithTestCertificate()
{
    QTemporaryDir dir;
    QString cert, key;
    QVERIFY2(MakeCertificate(dir.path(), cert, key), "openssl could not make a certificate");
    CloudSimProcess tlsSim;
    CloudSimProcess::Options o;
    o.today = Today;
    o.tlsCert = cert;
    o.tlsKey = key;
    QVERIFY(tlsSim.start(o));
    // Given a certificate and key, the simulator must offer an https root.
    QVERIFY(tlsSim.apiRoot().startsWith(QLatin1String("https://")));

    const QByteArray body = R"({"page":1,"limit":200,"lng":"","lat":""})";
    OpenApiConfig cfg = tlsSim.config();
    // The root's scheme in capitals is still https, and stays https.
    cfg.apiRoot.replace(QLatin1String("https://"), QLatin1String("HTTPS://"));
    OpenApiClient client = makeClient(cfg);

    // The system's store does not know the test certificate: the request fails.
    const qsizetype before = m_log.memoLines().size();
    // The failure must come from certificate checking: the memo line names it.
    QCOMPARE(client.CallOpenApi(QStringLiteral("get-org-list"), body), QByteArray());
    QCOMPARE(m_log.memoLines().size(), before + 1);
    QVERIFY2(m_log.memoLines().last().contains(QLatin1String("certificate"), Qt::CaseInsensitive),
             qPrintable(m_log.memoLines().last()));

    // Trusting it: the exchange goes through over TLS.
    client.setHttpOptions(HttpOptions{cert});
    const ApiEnvelope e = ReadEnvelope(client.CallOpenApi(QStringLiteral("get-org-list"), body));
    QCOMPARE(e.s, 0);
    KOVA_COMPARE_JSON(e.d["total"], Json(3));
    KOVA_COMPARE_JSON(tlsSim.requests().last()["sign_ok"], Json(true));
}

// A TLS root redirecting to the plain-http simulator must be refused before any request reaches
// it.
void TestOpenApiCloud::httpsToHttpRedirectIsRefused()
{
    QTemporaryDir dir;
    QString cert, key;
    QVERIFY(MakeCertificate(dir.path(), cert, key));
    CloudSimProcess tlsSim;
    CloudSimProcess::Options o;
    o.today = Today;
    o.tlsCert = cert;
    o.tlsKey = key;
    QVERIFY(tlsSim.start(o));

    // Clearing m_sim's requests makes the zero count below cover only this redirect.
    QVERIFY(m_sim.clearRequests());
    const Json extra{{"location", m_sim.apiRoot().toStdString() + "open/get-org-list"}, {"status", 307}};
    // Unlike the other slots the count is -1; tlsSim ends with the slot, taking the fault with it.
    QVERIFY(tlsSim.setFault(QStringLiteral("get-org-list"), QStringLiteral("redirect"), -1, extra));
    OpenApiClient client = makeClient(tlsSim.config());
    client.setHttpOptions(HttpOptions{cert});
    const qsizetype before = m_log.memoLines().size();
    QCOMPARE(
        client.CallOpenApi(QStringLiteral("get-org-list"), R"({"page":1,"limit":200,"lng":"","lat":""})"),
        QByteArray());
    QCOMPARE(m_log.memoLines().size(), before + 1);
    QCOMPARE(m_sim.requests().size(), 0); // nothing reached the plain-http server

    // The same redirect from a plain-http root is followed.
    QVERIFY(m_sim.setFault(QStringLiteral("order-food-list"), QStringLiteral("redirect"), 1, extra));
    QCOMPARE(
        ReadEnvelope(call(QStringLiteral("order-food-list"), R"({"page":1,"limit":200,"lng":"","lat":""})"))
            .s,
        0);
}

QTEST_GUILESS_MAIN(TestOpenApiCloud)
#include "tst_openapi_cloud.moc"
