// The order receipt and the daily summary composed against a fake service: the
// document rows and texts, the requests sent and in which cases, the detail pane,
// the placeholders, and what stops a composition.
#include "documents/GoodsSummary.h"
#include "documents/OrderReceipt.h"
#include "i18n/Lang.h"
#include "logging/Clock.h"
#include "logging/Error.h"
#include "printing/RecordingCanvas.h"
#include "printing/Renderers.h"
#include "unit/engine/FakeOpenApi.h"

#include <QTest>

using namespace kova;
using kova::test::FakeOpenApi;

namespace {

const QString GoodsPath = QStringLiteral("order-goods-info");
const QString MemberPath = QStringLiteral("simple-info");
const QString ItemsPath = QStringLiteral("order-info");
const QString GoodsListPath = QStringLiteral("order-report/area-goods-list");
const QString PayListPath = QStringLiteral("order-report/area-pay-type-list");

// The order's pay time, written into the row as epoch seconds; receiptRows expects it back in the
// header as the date "06-05-24" and the time "08:05:42", so the document shows it day first, with
// a two-digit year.
const QDateTime PayTime(QDate(2024, 5, 6), QTime(8, 5, 42));
// Blanks spelled out in the expected body rows, so that the padding of the code column can be
// counted, e.g. "H001" plus Sp(16) fills 20 columns.
QString Sp(int n)
{
    return QString(n, QLatin1Char(' '));
}
// The receipt separator as Rows prints it: position 1, a dotted td1, an empty td2 and an empty
// td3, since the trailing "||" means td3 is present.
const QString Sep = QStringLiteral("1|.........................||");

// Code page 437 gives the English texts (see headingsByLanguage). Shop_id is sent as org_id,
// Shop_No comes back as org_code, and MoneyUnit prefixes the balance. PrintDevID 7 differs from
// the order's dev_id 3, so receiptRows can tell which one ends up as the device.
AppSettings Settings(int lang = 437)
{
    AppSettings s;
    s.LangCodePage = lang;
    s.Shop_id = 1024;
    s.Shop_No = QStringLiteral("S001");
    s.Shop_Name = QStringLiteral("Main Street");
    s.MoneyUnit = QStringLiteral("RM");
    s.PrintDevID = 7;
    return s;
}

// Three known goods, read by the tests as id, code, name, unit and price: for 101 the detail pane
// shows "101  H001  宫保鸡丁  3  份  32". Goods 102 is left out of the "morning" catalogue in
// goodsMissingFromTheCatalogue.
GoodsCatalogue Catalogue()
{
    GoodsCatalogue c;
    c.replace({{101, QStringLiteral("H001"), QStringLiteral("宫保鸡丁"), QStringLiteral("份"), 32},
               {102, QStringLiteral("H002"), QStringLiteral("Beef Noodles"), QStringLiteral("bowl"), 26.5},
               {301, QStringLiteral("D001"), QStringLiteral("Lemon Tea"), QStringLiteral("cup"), 9.5}});
    return c;
}

struct OrderFields
{
    QString backStatus = QStringLiteral("0");
    QString moneyAmt = QStringLiteral("44.5");
    QString feeAmt;
    QString payTime = QString::number(PayTime.toSecsSinceEpoch());
};

// A complete order row. from_id 6 and dev_id 3 come back as fromId and device of the composed
// receipt, and add_time appears in the detail pane as 时间=....
OrderRow Order(const OrderFields& f = {})
{
    OrderRow r;
    r.setText(OrderCol::order_id, QStringLiteral("900001"));
    r.setText(OrderCol::order_code, QStringLiteral("NO1"));
    r.setText(OrderCol::pay_back_ok_time, f.payTime);
    r.setText(OrderCol::money_amt, f.moneyAmt);
    r.setText(OrderCol::fee_amt, f.feeAmt);
    r.setText(OrderCol::type_cname, QStringLiteral("Scan"));
    r.setText(OrderCol::back_status, f.backStatus);
    r.setText(OrderCol::r_money_amt, QStringLiteral("44.5"));
    r.setText(OrderCol::from_id, QStringLiteral("6"));
    r.setText(OrderCol::dev_id, QStringLiteral("3"));
    r.setText(OrderCol::add_time, QStringLiteral("2024-05-06 08:05:12"));
    return r;
}

// An order-goods reply with status 0. The default lines are 101×1 and 301×2: two items, a quantity
// of 3, and amounts 32 and 19. note becomes the remark. The pieces are joined as raw text, so
// lines and note must already be valid JSON fragments. order_id matches the order; with an empty
// order_id nothing is composed (see nothingComposed).
QByteArray GoodsReply(const QByteArray& lines = R"([{"goods_id":101,"goods_qty":"1","dir_code":"10"},)"
                                                R"({"goods_id":301,"goods_qty":"2","dir_code":"30"}])",
                      const QByteArray& note = "less spicy")
{
    return R"({"s":0,"m":"","d":{"order_id":900001,"number":2,"table_number":"A3","meal_code":"001",)"
           R"("dining_type":"for_here","note":")" +
           note + R"(","data":)" + lines + "}}";
}
// The card number and balance 120.5 print as "88001234" and "RM 120.5". coin_qty1 10 and coin_qty2
// "5", one a number and one a text, add up to 币余额=15 in the detail pane.
const QByteArray MemberReply =
    R"({"s":0,"d":{"card_no":"88001234","fee_amt":120.5,"coin_qty1":10,"coin_qty2":"5"}})";

// One composition with its fakes.
struct Rig
{
    explicit Rig(AppSettings s = Settings()) : settings(std::move(s)) {}
    // Wires the fakes into one composition. The pause callback records each delay and how many
    // requests had been sent before it, which shows where the pause falls. The detail callback
    // keeps the last lines shown in the pane. memberId 0 composes a non-member receipt. The order
    // id 900001 and org 1024 are passed beside the row.
    ComposedReceipt compose(qint64 memberId = 0, const OrderRow& row = Order())
    {
        ReceiptSources src{api,
                           clock,
                           settings,
                           goods,
                           [this](int ms) {
                               pauses.append(ms);
                               calledBeforePause.append(int(api.calls.size()));
                           },
                           [this](const QStringList& lines) { detail = lines; },
                           goodsMissing};
        return ComposeOrderReceipt(row, 900001, memberId, 1024, src);
    }
    // The requested paths, in the order the requests were sent.
    QStringList paths() const
    {
        QStringList out;
        for (const auto& c : api.calls)
            out << c.path;
        return out;
    }

    // Fixed at noon on the pay day; the document's "timestamp" must equal this, not the pay time.
    ManualClock clock{QDateTime(QDate(2024, 5, 6), QTime(12, 0))};
    AppSettings settings;
    GoodsCatalogue goods = Catalogue();
    FakeOpenApi api;
    QList<int> pauses;
    QList<int> calledBeforePause;
    QStringList detail;
    // Empty unless a test sets it. goodsMissingFromTheCatalogue counts how often it is called when
    // a goods id is not found.
    std::function<void()> goodsMissing;
};

// A document's rows of one list as "pos|td1|td2[|td3][|#td4]".
QStringList Rows(const QString& doc, const char* list)
{
    // Each row gives "pos" as a number and td1/td2 as texts. td3 and td4 are added only when
    // present, and td4 gets a '#' so that an empty td4 ("|#") can be told apart from an empty td3.
    const Json j = Json::parse(doc.toStdString());
    QStringList out;
    for (const Json& r : j["data"][list]) {
        QString s = QString::number(r["pos"].get<int>()) + QLatin1Char('|') +
                    QString::fromStdString(r["td1"].get<std::string>()) + QLatin1Char('|') +
                    QString::fromStdString(r["td2"].get<std::string>());
        if (r.contains("td3"))
            s += QLatin1Char('|') + QString::fromStdString(r["td3"].get<std::string>());
        if (r.contains("td4"))
            s += QStringLiteral("|#") + QString::fromStdString(r["td4"].get<std::string>());
        out << s;
    }
    return out;
}
QString Footer(const QString& doc, const QString& label)
{
    for (const QString& row : Rows(doc, "footer")) {
        const QStringList parts = row.split(QLatin1Char('|'));
        if (parts.value(1) == label)
            return parts.value(2);
    }
    return QStringLiteral("<none>");
}

} // namespace

// Slots with a _data partner run once for each row that partner adds, and the QFETCH names must
// match its column names.
class TestDocuments : public QObject
{
    Q_OBJECT
private slots:
    // Order receipt
    void receiptRows();
    void refundMarks_data();
    void refundMarks();
    void paidAmount_data();
    void paidAmount();
    void goodsLineRule();
    void placeholdersAreEscaped();
    void requestsByOrderKind_data();
    void requestsByOrderKind();
    void orderItemsWithOwnNames();
    void orderItemsFailureIgnored_data();
    void orderItemsFailureIgnored();
    void compositionStops_data();
    void compositionStops();
    void headingsByLanguage_data();
    void headingsByLanguage();
    void detailPane();
    void nothingComposed();
    void goodsMissingFromTheCatalogue_data();
    void goodsMissingFromTheCatalogue();
    void languagesPrintAlike();
    // Daily summary
    void summaryRows();
    void summaryOnPaper();
    void dayWithoutSales();
    void exactlyHundredPayTypes();
    void longListsAreBounded();
    void fetchFailureKeepsEarlierLines();
    void summaryRequests();
};

// Header, body and footer rows come in pairs with positions 1 to 3. for_here prints as "Dine in",
// meal_code as "Pickup NO." and number as "People". A body row carries the name, the code padded
// to 20 columns plus the price part, the amount (32*1=32, 9.5*2=19) and the goods line's dir_code
// as td4.
void TestDocuments::receiptRows()
{
    Rig rig;
    rig.api.reply(GoodsPath, GoodsReply());
    const ComposedReceipt r = rig.compose();
    QCOMPARE(r.fromId, 6);
    QCOMPARE(r.device, qint64(3)); // the order's own till, not the PrintDevID setting (7)

    const Json doc = Json::parse(r.text.toStdString());
    QCOMPARE(doc["cmd"].get<int>(), 17);
    QCOMPARE(QString::fromStdString(doc["titlehead"].get<std::string>()), QStringLiteral("      INVOICE "));
    QCOMPARE(QString::fromStdString(doc["titleend"].get<std::string>()),
             QStringLiteral("        Thank you!"));
    QCOMPARE(doc["timestamp"].get<qint64>(), rig.clock.now().toSecsSinceEpoch());
    QCOMPARE(doc["org_id"].get<qint64>(), 1024);
    QCOMPARE(QString::fromStdString(doc["org_code"].get<std::string>()), QStringLiteral("S001"));

    QCOMPARE(Rows(r.text, "header"),
             (QStringList{Sep, QStringLiteral("1|Table NO.: |A3"), QStringLiteral("2|People: |2"),
                          QStringLiteral("1|Dining Type: |Dine in"), QStringLiteral("2|Pickup NO.: |001"),
                          QStringLiteral("1|Invoice NO.: |NO1"), QStringLiteral("3|- |06-05-24"),
                          QStringLiteral("1|Shop: |Main Street"), QStringLiteral("3|- |08:05:42"), Sep}));
    QCOMPARE(Rows(r.text, "body"),
             (QStringList{QStringLiteral("1|- - Name|            Price Qty|      Amount   - -"), Sep,
                          QStringLiteral("1|宫保鸡丁|H001") + Sp(16) + QStringLiteral("    32*1|32|#10"),
                          QStringLiteral("1|Lemon Tea|D001") + Sp(16) + QStringLiteral("    9.5*2|19|#30")}));
    QCOMPARE(Rows(r.text, "footer"),
             (QStringList{Sep, QStringLiteral("1|Total Item: |2"), QStringLiteral("3|   Paid-in: |44.5"),
                          QStringLiteral("1|  Total Qty: |3"), QStringLiteral("3|Payment: |Scan"), Sep,
                          QStringLiteral("1|Remark: |less spicy"), Sep}));
}

// Back status "1" marks the table with "(Refund)", replaces the dining type and adds the refund
// mark as remark. Empty and "0" both leave the order as sold. The goods reply carries no note, so
// only a refund gives a remark.
void TestDocuments::refundMarks_data()
{
    QTest::addColumn<QString>("backStatus");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("dining");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("paidRow");
    const QString dine = QStringLiteral("Dine in");
    const QString refund = QStringLiteral("***Refund***");
    QTest::newRow("empty") << QString() << "A3" << dine << "<none>"
                           << "3|   Paid-in: |44.5";
    QTest::newRow("0 counts as empty") << "0"
                                       << "A3" << dine << "<none>"
                                       << "3|   Paid-in: |44.5";
    QTest::newRow("refunded") << "1"
                              << "A3(Refund)" << refund << refund << "3|Back: |44.5";
    // Blanks only: not refunded, yet the back row (the row looks at the untrimmed value).
    QTest::newRow("blanks") << "  "
                            << "A3" << dine << "<none>"
                            << "3|Back: |44.5";
}

// header.at(1) is the table row and at(3) the dining-type row, in the order receiptRows shows.
// Footer row 2 is the paid row, labelled either Paid-in or Back.
void TestDocuments::refundMarks()
{
    QFETCH(QString, backStatus);
    QFETCH(QString, table);
    QFETCH(QString, dining);
    QFETCH(QString, remark);
    QFETCH(QString, paidRow);
    Rig rig;
    rig.api.reply(GoodsPath, GoodsReply(R"([{"goods_id":101,"goods_qty":"1"}])", ""));
    OrderFields f;
    f.backStatus = backStatus;
    const QString doc = rig.compose(0, Order(f)).text;
    const QStringList header = Rows(doc, "header");
    QCOMPARE(header.at(1), QStringLiteral("1|Table NO.: |") + table);
    QCOMPARE(header.at(3), QStringLiteral("1|Dining Type: |") + dining);
    QCOMPARE(Footer(doc, QStringLiteral("Remark: ")), remark);
    // The footer count: Sep, Total Item, paid row, Total Qty, Payment and Sep make 6. A remark
    // adds its row and one more separator, making 8.
    QCOMPARE(Rows(doc, "footer").at(2), paidRow);
    // The separator after the remark comes only with a remark (no member here).
    QCOMPARE(Rows(doc, "footer").size(), remark == QStringLiteral("<none>") ? 6 : 8);
}

void TestDocuments::paidAmount_data()
{
    QTest::addColumn<QString>("moneyAmt");
    QTest::addColumn<QString>("feeAmt");
    QTest::addColumn<QString>("paid");
    QTest::newRow("money") << "12.5"
                           << "3"
                           << "12.5";
    QTest::newRow("money 0") << "0"
                             << "30"
                             << "30";
    QTest::newRow("money empty") << QString() << "30.25"
                                 << "30.25";
    QTest::newRow("both empty") << QString() << QString() << QString();
}

void TestDocuments::paidAmount()
{
    QFETCH(QString, moneyAmt);
    QFETCH(QString, feeAmt);
    QFETCH(QString, paid);
    Rig rig;
    rig.api.reply(GoodsPath, GoodsReply());
    OrderFields f;
    f.moneyAmt = moneyAmt;
    f.feeAmt = feeAmt;
    QCOMPARE(Footer(rig.compose(0, Order(f)).text, QStringLiteral("   Paid-in: ")), paid);
}

// Goods id "301" given as text still finds the catalogue entry. A line without dir_code gets no
// td4, while an empty dir_code gives an empty td4. The price part is padded two blanks at a time
// to at least 8 columns: "32*3" (4) gets 4 blanks, "9.5*-1" (6) gets 2, "0*1" (3) gets 6 and
// reaches 9.
void TestDocuments::goodsLineRule()
{
    // Quantities 3 and -1, and a goods id the catalogue does not know.
    Rig rig;
    rig.api.reply(GoodsPath, GoodsReply(R"([{"goods_id":101,"goods_qty":"3","dir_code":"10"},)"
                                        R"({"goods_id":"301","goods_qty":"-1"},)"
                                        R"({"goods_id":999,"goods_qty":"1","dir_code":""}])"));
    const QString doc = rig.compose().text;
    const QStringList body = Rows(doc, "body");
    QCOMPARE(body.size(), 5);
    QCOMPARE(body.at(2), QStringLiteral("1|宫保鸡丁|H001") + Sp(16) + QStringLiteral("    32*3|96|#10"));
    QCOMPARE(body.at(3), QStringLiteral("1|Lemon Tea|D001") + Sp(16) + QStringLiteral("  9.5*-1|-9.5"));
    // Not in the catalogue: no name, no code, price 0; the price part grows by two blanks at a time.
    QCOMPARE(body.at(4), QStringLiteral("1||") + Sp(20) + QStringLiteral("      0*1|0|#"));
    QCOMPARE(Footer(doc, QStringLiteral("Total Item: ")), QStringLiteral("1")); // +1 -1 +1
    // Total Qty adds the quantities as they stand: 3 - 1 + 1 = 3.
    QCOMPARE(Footer(doc, QStringLiteral("  Total Qty: ")), QStringLiteral("3"));
    // The pane has 16 lines before the goods (15 order lines and the column heading, as in
    // detailPane). The unknown goods 999 keeps its blank-joined empty fields.
    QCOMPARE(rig.detail.mid(16), (QStringList{QStringLiteral("101  H001  宫保鸡丁  3  份  32"),
                                              QStringLiteral("301  D001  Lemon Tea  -1  cup  9.5"),
                                              QStringLiteral("999      1    0")}));

    // A code of 20 or more columns and a long price part are not cut.
    GoodsCatalogue wide;
    wide.replace({{5, QStringLiteral("汉字编码ABCDEFGHIJKLMNOP"), QStringLiteral("N"), QString(), 1234.25}});
    rig.goods = wide;
    rig.api.reply(GoodsPath, GoodsReply(R"([{"goods_id":5,"goods_qty":"10"}])"));
    // "1234.25*10" is 10 columns, so it gets no blanks; the amount is 1234.25 × 10 = 12342.5.
    QCOMPARE(Rows(rig.compose().text, "body").at(2),
             QStringLiteral("1|N|汉字编码ABCDEFGHIJKLMNOP1234.25*10|12342.5"));
}

// The quote and backslash in the card number come back intact after the document is parsed as
// JSON, so the value was escaped when put in.
void TestDocuments::placeholdersAreEscaped()
{
    // A card number with a quote, a backslash and a placeholder's name in it.
    Rig rig;
    rig.settings.MoneyUnit = QString();
    rig.api.reply(GoodsPath, GoodsReply());
    rig.api.reply(MemberPath, R"({"s":0,"d":{"card_no":"8\"8\\0@Balance","fee_amt":"12\"5"}})");
    const QString doc = rig.compose(501).text;
    QCOMPARE(Footer(doc, QStringLiteral("Card NO.: ")), QStringLiteral("8\"8\\0@Balance"));
    // An empty currency text: the balance starts with the blank.
    QCOMPARE(Footer(doc, QStringLiteral("Balance: ")), QStringLiteral(" 12\"5"));
    QCOMPARE(Footer(doc, QStringLiteral("Total Item: ")), QStringLiteral("2"));

    // Placeholders are found in the text as composed, never inside a value put in.
    QCOMPARE(FillReceiptPlaceholders(
                 QStringLiteral(R"({"a":"@Card_No","b":"@Balance","c":"@Goods_Qty @Goods_Qty"})"), 1, 2,
                 QStringLiteral("@Goods_Qty"), QStringLiteral("x")),
             QStringLiteral(R"({"a":"@Goods_Qty","b":"x","c":"2 @Goods_Qty"})"));
}

// The order-info request goes out only for a member whose goods reply has no lines. A non-member
// never triggers a member or order-info request, whatever the goods reply holds.
void TestDocuments::requestsByOrderKind_data()
{
    QTest::addColumn<qint64>("memberId");
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("cardRows");
    const QByteArray one = R"([{"goods_id":101,"goods_qty":"1"}])";
    QTest::newRow("member with goods lines")
        << qint64(501) << one << QStringList{GoodsPath, MemberPath} << true;
    QTest::newRow("member without goods lines")
        << qint64(501) << QByteArray("[]") << QStringList{GoodsPath, MemberPath, ItemsPath} << true;
    QTest::newRow("non-member") << qint64(0) << one << QStringList{GoodsPath} << false;
    QTest::newRow("non-member without goods lines")
        << qint64(0) << QByteArray("[]") << QStringList{GoodsPath} << false;
}

void TestDocuments::requestsByOrderKind()
{
    QFETCH(qint64, memberId);
    QFETCH(QByteArray, lines);
    QFETCH(QStringList, paths);
    QFETCH(bool, cardRows);
    Rig rig;
    rig.api.reply(GoodsPath, GoodsReply(lines));
    rig.api.reply(MemberPath, MemberReply);
    rig.api.reply(ItemsPath, R"({"s":0,"d":{"order_item":[]}})");
    const QString doc = rig.compose(memberId).text;
    QCOMPARE(rig.paths(), paths);
    const Json goodsBody = Json::parse(rig.api.calls.at(0).body.toStdString());
    QCOMPARE(QString::fromStdString(goodsBody.dump()),
             QStringLiteral(R"({"org_id":1024,"order_id":900001})"));
    if (memberId != 0) {
        // The 200 ms pause comes right before the member request.
        QCOMPARE(rig.pauses, QList<int>{200});
        // One request, the goods request, was sent before the pause.
        QCOMPARE(rig.calledBeforePause, QList<int>{1});
        QCOMPARE(QString::fromUtf8(rig.api.calls.at(1).body),
                 QStringLiteral(R"({"org_id":1024,"member_id":501})"));
        QCOMPARE(Footer(doc, QStringLiteral("Card NO.: ")), QStringLiteral("88001234"));
        QCOMPARE(Footer(doc, QStringLiteral("Balance: ")), QStringLiteral("RM 120.5"));
    } else {
        QVERIFY(rig.pauses.isEmpty());
    }
    QCOMPARE(Footer(doc, QStringLiteral("Card NO.: ")) != QStringLiteral("<none>"), cardRows);
}

// Names come from the order items (牛肉面, Tea). The code and price still come from the catalogue:
// 102 gives H002 at 26.5, and 26.5*2 = 53. goods_qty works as a number as well as a text. The
// detail pane holds 16 + 2 = 18 lines.
void TestDocuments::orderItemsWithOwnNames()
{
    Rig rig;
    rig.api.reply(GoodsPath, GoodsReply("[]"));
    rig.api.reply(MemberPath, R"({"s":0,"d":{"fee_amt":0}})");
    rig.api.reply(
        ItemsPath,
        R"({"s":0,"d":{"order_item":[{"goods_id":102,"goods_cname":"牛肉面","goods_qty":2,"dir_code":"10"},)"
        R"({"goods_id":301,"goods_cname":"Tea","goods_qty":1}]}})");
    OrderRow row = Order();
    row.setText(OrderCol::order_code, QStringLiteral("单NO1"));
    const QString doc = rig.compose(502, row).text;

    // The body is sent with its non-ASCII text escaped.
    QCOMPARE(QString::fromUtf8(rig.api.callsTo(ItemsPath).at(0).body),
             QStringLiteral(R"({"member_id":502,"order_code":"\u5355NO1","org_id":1024})"));
    const QStringList body = Rows(doc, "body");
    QCOMPARE(body.mid(2),
             (QStringList{QStringLiteral("1|牛肉面|H002") + Sp(16) + QStringLiteral("  26.5*2|53|#10"),
                          QStringLiteral("1|Tea|D001") + Sp(16) + QStringLiteral("    9.5*1|9.5")}));
    QCOMPARE(Footer(doc, QStringLiteral("Total Item: ")), QStringLiteral("2"));
    QCOMPARE(Footer(doc, QStringLiteral("  Total Qty: ")), QStringLiteral("3"));
    // No card number in the reply: the member id stands for it.
    QCOMPARE(Footer(doc, QStringLiteral("Card NO.: ")), QStringLiteral("502"));
    QCOMPARE(rig.detail.size(), 18);
    QCOMPARE(rig.detail.last(), QStringLiteral("301  D001  Tea  1  cup  9.5"));
}

// A refused reply adds a failure line with the server's message to the pane. Other bad replies
// leave the column heading as the last line. None of them stops the receipt.
void TestDocuments::orderItemsFailureIgnored_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("lastDetailLine");
    const QString heading = QStringLiteral("商品ID  商品名称      数量  单价 金额");
    QTest::newRow("refused") << QByteArray(R"({"s":1,"m":"订单不存在"})")
                             << QStringLiteral("获取订单状态失败！ 订单不存在");
    QTest::newRow("not JSON") << QByteArray("<html>") << heading;
    QTest::newRow("no status") << QByteArray(R"({"d":{"order_item":[{"goods_id":101,"goods_qty":1}]}})")
                               << heading;
    QTest::newRow("bad quantity") << QByteArray(
                                         R"({"s":0,"d":{"order_item":[{"goods_id":101,"goods_qty":"x"}]}})")
                                  << heading;
    QTest::newRow("empty") << QByteArray() << heading;
}

void TestDocuments::orderItemsFailureIgnored()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, lastDetailLine);
    Rig rig;
    rig.api.reply(GoodsPath, GoodsReply("[]"));
    rig.api.reply(MemberPath, MemberReply);
    rig.api.reply(ItemsPath, reply);
    const QString doc = rig.compose(501).text;
    // The document of the goods reply stands: heading and separator, no goods.
    QCOMPARE(Rows(doc, "body").size(), 2);
    QCOMPARE(Footer(doc, QStringLiteral("Total Item: ")), QStringLiteral("0"));
    QCOMPARE(rig.detail.last(), lastDetailLine);
}

// Each row must throw KovaError before the order-info request. The goods reply failing, a member
// reply without "d", a coin count that is not a whole number, and a pay time that is not epoch
// seconds all stop it. In contrast, a quantity of "x" in order items is only ignored.
void TestDocuments::compositionStops_data()
{
    QTest::addColumn<QByteArray>("goodsReply");
    QTest::addColumn<QByteArray>("memberReply");
    QTest::addColumn<QString>("payTime");
    const QString pay = QString::number(PayTime.toSecsSinceEpoch());
    const QByteArray good = GoodsReply();
    QTest::newRow("no goods reply") << QByteArray() << MemberReply << pay;
    QTest::newRow("goods reply not JSON") << QByteArray("<html>") << MemberReply << pay;
    QTest::newRow("goods reply refused") << QByteArray(R"({"s":1,"m":"订单不存在"})") << MemberReply << pay;
    QTest::newRow("goods d null") << QByteArray(R"({"s":0,"d":null})") << MemberReply << pay;
    QTest::newRow("goods d text not JSON") << QByteArray(R"({"s":0,"d":"{oops"})") << MemberReply << pay;
    QTest::newRow("goods quantity not whole")
        << GoodsReply(R"([{"goods_id":101,"goods_qty":"1.5"}])") << MemberReply << pay;
    QTest::newRow("goods quantity missing") << GoodsReply(R"([{"goods_id":101}])") << MemberReply << pay;
    QTest::newRow("member reply without d") << good << QByteArray(R"({"s":1,"m":"会员不存在"})") << pay;
    QTest::newRow("coin not whole") << good << QByteArray(R"({"s":0,"d":{"coin_qty1":"abc"}})") << pay;
    QTest::newRow("pay time empty") << good << MemberReply << QString();
    QTest::newRow("pay time not whole") << good << MemberReply << QStringLiteral("2024-05-06");
}

void TestDocuments::compositionStops()
{
    QFETCH(QByteArray, goodsReply);
    QFETCH(QByteArray, memberReply);
    QFETCH(QString, payTime);
    Rig rig;
    rig.api.reply(GoodsPath, goodsReply);
    rig.api.reply(MemberPath, memberReply);
    OrderFields f;
    f.payTime = payTime;
    QVERIFY_THROWS_EXCEPTION(KovaError, rig.compose(501, Order(f)));
    QVERIFY(rig.api.callsTo(ItemsPath).isEmpty());
}

// 437 gives English, 936 GB texts, and 950 the Big5 forms produced by LangText. Any other code
// page gets English labels and title but the GB column heading.
void TestDocuments::headingsByLanguage_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("tableLabel");
    QTest::addColumn<QString>("title");
    const QString gb = QStringLiteral("1|- - 品名|            单价*数量|      金额     - -");
    QTest::newRow("EN") << 437 << QStringLiteral("1|- - Name|            Price Qty|      Amount   - -")
                        << QStringLiteral("Table NO.: ") << QStringLiteral("      INVOICE ");
    QTest::newRow("GB") << 936 << gb << QStringLiteral("台号：") << QStringLiteral("      餐饮收据 ");
    // Big5: the traditional form of the texts, the GB column heading as it stands.
    QTest::newRow("Big5") << 950 << gb << LangText(950, QStringLiteral("台号："), QString())
                          << LangText(950, QStringLiteral("      餐饮收据 "), QString());
    // Another code page gives English texts, yet the GB column heading.
    QTest::newRow("other") << 1252 << gb << QStringLiteral("Table NO.: ") << QStringLiteral("      INVOICE ");
}

void TestDocuments::headingsByLanguage()
{
    QFETCH(int, lang);
    QFETCH(QString, heading);
    QFETCH(QString, tableLabel);
    QFETCH(QString, title);
    Rig rig(Settings(lang));
    rig.api.reply(GoodsPath, GoodsReply());
    const QString doc = rig.compose().text;
    QCOMPARE(Rows(doc, "body").at(0), heading);
    QVERIFY(Rows(doc, "header").at(1).startsWith(QStringLiteral("1|") + tableLabel + QLatin1Char('|')));
    QCOMPARE(QString::fromStdString(Json::parse(doc.toStdString())["titlehead"].get<std::string>()), title);
}

// Labels stay Chinese even under 936. 币余额=15 is coin_qty1 10 plus coin_qty2 5, and 退单状态 shows the
// raw back status.
void TestDocuments::detailPane()
{
    Rig rig(Settings(936));
    rig.api.reply(GoodsPath, GoodsReply(R"([{"goods_id":101,"goods_qty":"1"}])"));
    rig.api.reply(MemberPath, MemberReply);
    OrderFields f;
    f.backStatus = QStringLiteral("1");
    rig.compose(501, Order(f));
    // Chinese in every language; the pane shows the marks of a refunded order.
    QCOMPARE(rig.detail, (QStringList{QStringLiteral("获取订单明细成功！ "), QString(),
                                      QStringLiteral("时间=2024-05-06 08:05:12"), QStringLiteral("单号=NO1"),
                                      QStringLiteral("台号=A3(退单)"), QStringLiteral("人数=2"),
                                      QStringLiteral("就餐方式=***退单***"), QStringLiteral("取餐号=001"),
                                      QStringLiteral("卡号=88001234"), QStringLiteral("预存余额=RM 120.5"),
                                      QStringLiteral("币余额=15"), QString(), QStringLiteral("金额=44.5"),
                                      QStringLiteral("退单状态=1"), QString(),
                                      QStringLiteral("商品ID  商品名称      数量  单价 金额"),
                                      QStringLiteral("101  H001  宫保鸡丁  1  份  32")}));
}

void TestDocuments::nothingComposed()
{
    // The goods reply does not carry the order: no lines, device 0, nothing composed.
    Rig rig;
    // order_id is empty instead of 900001.
    rig.api.reply(GoodsPath, R"({"s":0,"d":{"order_id":"","data":[{"goods_id":101,"goods_qty":"1"}]}})");
    const ComposedReceipt r = rig.compose();
    QVERIFY(r.text.isEmpty());
    QCOMPARE(r.device, qint64(0));
    QVERIFY(rig.detail.isEmpty());
}

// Each row states how often the reload callback is called and which body row goods 102 must get
// after the reload.
void TestDocuments::goodsMissingFromTheCatalogue_data()
{
    QTest::addColumn<QByteArray>("goodsReply");
    QTest::addColumn<qint64>("memberId");
    QTest::addColumn<QByteArray>("itemsReply");
    QTest::addColumn<int>("asked");   // times the owner is asked to load the catalogue again
    QTest::addColumn<QString>("row"); // the body row of goods 102 (Beef Noodles, 26.5)
    const QByteArray none;
    QTest::newRow("every goods known") << GoodsReply() << qint64(0) << none << 0 << QString();
    QTest::newRow("goods added today")
        << GoodsReply(R"([{"goods_id":101,"goods_qty":"1"},{"goods_id":102,"goods_qty":"2"}])") << qint64(0)
        << none << 1 << QStringLiteral("1|Beef Noodles|H002") + Sp(16) + QStringLiteral("  26.5*2|53");
    // Goods 103 is in neither catalogue, yet the callback runs once for the composition, not once
    // for each unknown id.
    QTest::newRow("two new goods: asked once")
        << GoodsReply(R"([{"goods_id":102,"goods_qty":"1"},{"goods_id":103,"goods_qty":"1"}])") << qint64(0)
        << none << 1 << QStringLiteral("1|Beef Noodles|H002") + Sp(16) + QStringLiteral("  26.5*1|26.5");
    // Member orders listed from their order items price those the same way.
    QTest::newRow("order items")
        << GoodsReply("[]") << qint64(501)
        << QByteArray(
               R"({"s":0,"d":{"order_item":[{"goods_id":102,"goods_cname":"Noodles","goods_qty":"1"}]}})")
        << 1 << QStringLiteral("1|Noodles|H002") + Sp(16) + QStringLiteral("  26.5*1|26.5");
}

void TestDocuments::goodsMissingFromTheCatalogue()
{
    QFETCH(QByteArray, goodsReply);
    QFETCH(qint64, memberId);
    QFETCH(QByteArray, itemsReply);
    QFETCH(int, asked);
    QFETCH(QString, row);
    Rig rig;
    // The catalogue as loaded this morning: without goods 102.
    GoodsCatalogue morning;
    morning.replace({{101, QStringLiteral("H001"), QStringLiteral("宫保鸡丁"), QStringLiteral("份"), 32},
                     {301, QStringLiteral("D001"), QStringLiteral("Lemon Tea"), QStringLiteral("cup"), 9.5}});
    rig.goods = morning;
    int times = 0;
    // The row can show 102's price only if the composition looks goods up again, after this
    // callback, in the same rig.goods object.
    rig.goodsMissing = [&] {
        ++times;
        rig.goods = Catalogue(); // loaded again: goods 102 is there now
    };
    rig.api.reply(GoodsPath, goodsReply);
    rig.api.reply(MemberPath, MemberReply);
    // A null itemsReply registers no order-info reply; the non-member rows never ask for one.
    if (!itemsReply.isNull())
        rig.api.reply(ItemsPath, itemsReply);
    const QString doc = rig.compose(memberId).text;
    QCOMPARE(times, asked);
    if (!row.isEmpty())
        QVERIFY2(Rows(doc, "body").contains(row), qPrintable(Rows(doc, "body").join(QLatin1Char('\n'))));
}

void TestDocuments::languagesPrintAlike()
{
    // One order composed and drawn in each language. The slip leaves out the same
    // rows in every language (shop, paid-in, payment), and the receipt's paid-in
    // row carries the currency text in every language.
    struct Sheet
    {
        QList<double> ys;  // where the lines are drawn
        QStringList texts; // what they say
    };
    // Only "text" calls are kept, with their heights, so the sheets can be compared line by line.
    auto sheet = [](const RecordingCanvas& canvas) {
        Sheet s;
        for (const RecordingCanvas::Call& c : canvas.calls())
            if (c.kind == QLatin1String("text")) {
                s.ys << c.y;
                s.texts << c.text;
            }
        return s;
    };
    const QMap<int, QString> paidIn{
        {LangGB, QStringLiteral("实收:  RM 44.5")},
        {LangBig5, QStringLiteral("實收:  RM 44.5")},
        {LangEN, QStringLiteral("   Paid-in:  RM  44.5")}}; // the label's own blank stays
    QMap<int, Sheet> receipts;
    QMap<int, Sheet> slips;
    for (int lang : {int(LangGB), int(LangBig5), int(LangEN)}) {
        Rig rig(Settings(lang));
        rig.api.reply(GoodsPath, GoodsReply());
        const QString doc = rig.compose().text;
        const RenderSettings render{lang, QStringLiteral("RM"), QString(), QDate(2024, 5, 6)};
        RecordingCanvas receipt;
        RecordingCanvas slip;
        PaperMemory paper;
        QCOMPARE(Print80_draw(receipt, paper, doc, render, nullptr).outcome, JobOutcome::Printed);
        QCOMPARE(Print80_slip(slip, paper, doc, QStringLiteral("30"), render, nullptr).outcome, JobOutcome::Printed);
        receipts[lang] = sheet(receipt);
        slips[lang] = sheet(slip);

        const QString all = receipts[lang].texts.join(QLatin1Char('\n'));
        QVERIFY2(receipts[lang].texts.contains(paidIn[lang]), qPrintable(all));
        QCOMPARE(all.count(QStringLiteral("44.5")), 1);
        const QString slipText = slips[lang].texts.join(QLatin1Char('\n'));
        for (const char* leftOut : {"Main Street", "44.5", "Scan"})
            QVERIFY2(!slipText.contains(QString::fromUtf8(leftOut)), qPrintable(slipText));
        QVERIFY2(slipText.contains(QStringLiteral("Lemon Tea")) && slipText.contains(QStringLiteral("A3")),
                 qPrintable(slipText));
    }
    // Row for row the same sheets: the same lines at the same heights.
    for (int lang : {int(LangBig5), int(LangEN)}) {
        QCOMPARE(receipts[lang].ys, receipts[LangGB].ys);
        QCOMPARE(slips[lang].ys, slips[LangGB].ys);
    }
}

// ---- Daily summary -------------------------------------------------------------

namespace {

// A goods-list element with the goods record embedded as JSON text, and recv_amt = price × qty.
// Without unit, only unit_cname is sent, and summaryRows shows it as "<>", so the name counts only
// when "unit" is there.
QByteArray GoodsElement(int id, const QString& code, double price, int qty, bool unit = true)
{
    Json e = {{"goods_id", id},          {"recv_price", price}, {"recv_qty", qty},
              {"recv_amt", price * qty}, {"recv_fee", 0},       {"recv_cost", 1}};
    Json g = {
        {"goods_id", id}, {"goods_code", code.toStdString()}, {"goods_cname", "G" + std::to_string(id)}};
    if (unit) {
        g["unit"] = 1;
        g["unit_cname"] = "份";
    } else {
        g["unit_cname"] = "ignored without unit";
    }
    e["com1_goods"] = g.dump(); // sent as JSON text
    return QByteArray::fromStdString(e.dump());
}
// A pay-list element; its name "P<id>" is what the footer prints.
QByteArray PayElement(int id, double amount)
{
    Json e = {{"type_id", id},
              {"money_amt", amount},
              {"com1_pay_type", {{"type_id", id}, {"type_cname", "P" + std::to_string(id)}}}};
    return QByteArray::fromStdString(e.dump());
}
// Elements are joined with commas into "d.list". page and limit are added unless limit is false,
// and "total.total" only when given. fetchFailureKeepsEarlierLines shows that a reply without
// "limit" yields no list.
QByteArray ListReply(const QList<QByteArray>& elements, const QByteArray& total = QByteArray(),
                     bool limit = true)
{
    QByteArray list;
    for (const QByteArray& e : elements)
        list += (list.isEmpty() ? "" : ",") + e;
    return R"({"s":0,"m":"","d":{)" + QByteArray(limit ? R"("page":1,"limit":1000,)" : "") + R"("list":[)" +
           list + "]" + (total.isEmpty() ? QByteArray() : R"(,"total":{"total":)" + total + "}") + "}}";
}

struct SummaryRig
{
    // The tests read rig.tables after composing, so the composition fills these tables in place.
    // With debugOn the raw replies are collected, and otherwise an empty SummaryDebugLine is
    // passed.
    ComposedSummary compose(const QDate& day = QDate(2024, 5, 6))
    {
        SummarySources src{api, clock, settings,
                           [this](int ms) {
                               pauses.append(ms);
                               calledBeforePause.append(int(api.calls.size()));
                           },
                           debugOn ? SummaryDebugLine([this](const QString& l) { debug.append(l); })
                                   : SummaryDebugLine()};
        return ComposeGoodsSummary(day, tables, src);
    }
    // The next morning, so the "Print time" differs from the summarized day: 2024-05-07 against
    // 2024-05-06.
    ManualClock clock{QDateTime(QDate(2024, 5, 7), QTime(9, 30))};
    AppSettings settings = Settings();
    FakeOpenApi api;
    GoodsSummaryTables tables;
    QList<int> pauses;
    QList<int> calledBeforePause;
    bool debugOn = false;
    QStringList debug;
};

const QString SumSep = QStringLiteral("1|- - - - - - - - - - - - - - - - - - - - -||");

// A payment row: the amount stands in "td2" at column 24, since the receipt prints
// only "td1" and "td2" of a footer row, and stays in "td3".
QString PayRow(const char* name, const char* amount)
{
    // The name is padded to 24 columns before the amount: "P1" gets 22 blanks, "Total" 19.
    const QString n = QString::fromUtf8(name);
    return QStringLiteral("1|") + n + QLatin1Char('|') + QString(24 - n.size(), QLatin1Char(' ')) +
           QString::fromUtf8(amount) + QLatin1Char('|') + QString::fromUtf8(amount);
}

} // namespace

// In a goods row the code is padded to 10 columns and followed by two blanks, then "<unit>", two
// blanks and price*qty; td3 holds the amount with two leading blanks. "H001" gets 6 + 2 blanks,
// and the unitless 301 shows "<>" and, in its detail line, two blanks in a row.
void TestDocuments::summaryRows()
{
    SummaryRig rig;
    rig.api.reply(GoodsListPath, ListReply({GoodsElement(101, QStringLiteral("H001"), 32, 3),
                                            GoodsElement(301, QStringLiteral("D001"), 9.5, 2, false)}));
    rig.api.reply(PayListPath, ListReply({PayElement(1, 50), PayElement(2, 65)}, "115"));
    const ComposedSummary s = rig.compose();

    const Json doc = Json::parse(s.text.toStdString());
    QCOMPARE(QString::fromStdString(doc["titlehead"].get<std::string>()),
             QStringLiteral("Goods Summary of Day"));
    QCOMPARE(QString::fromStdString(doc["titleend"].get<std::string>()),
             QStringLiteral("- - - - === Finish === - - - -"));
    QCOMPARE(doc["timestamp"].get<qint64>(), rig.clock.now().toSecsSinceEpoch());
    QCOMPARE(Rows(s.text, "header"), (QStringList{SumSep, QStringLiteral("1|Date: |2024-05-06"),
                                                  QStringLiteral("1|Store: |Main Street"),
                                                  QStringLiteral("1|Print time: |2024-05-07"), SumSep}));
    QCOMPARE(Rows(s.text, "body"),
             (QStringList{QStringLiteral("1|Name|Qty|Price"), SumSep,
                          QStringLiteral("1|G101|H001        <份>  32*3|  96"),
                          QStringLiteral("1|G301|D001        <>  9.5*2|  19"), SumSep,
                          QStringLiteral("1|      Total Item:2||"), QStringLiteral("1|       Total Qty:5||"),
                          QStringLiteral("1|    Total Amount:RM 115||")}));
    QCOMPARE(Rows(s.text, "footer"),
             (QStringList{SumSep, QStringLiteral("1|-- Payment type summary|"), SumSep, PayRow("P1", "50"),
                          PayRow("P2", "65"), PayRow("Total", "115"), SumSep,
                          QStringLiteral("1|Remark: |Print By Manual"), SumSep}));
    QCOMPARE(s.detailLines,
             (QStringList{QStringLiteral("H001 G101 份 32*3 96"), QStringLiteral("D001 G301  9.5*2 19")}));
}

// Only td1 and td2 of a payment row reach the paper, so each line is the name padded to 24 columns
// plus the amount.
void TestDocuments::summaryOnPaper()
{
    // What the receipt renderer makes of the summary: every payment type with its
    // amount, and the currency once per goods line.
    SummaryRig rig;
    rig.api.reply(GoodsListPath, ListReply({GoodsElement(101, QStringLiteral("H001"), 32, 3)}));
    rig.api.reply(PayListPath, ListReply({PayElement(1, 50), PayElement(2, 46)}, "96"));
    const ComposedSummary s = rig.compose();

    RecordingCanvas canvas;
    PaperMemory paper;
    const RenderSettings render{437, QStringLiteral("RM"), QString(), QDate(2024, 5, 7)};
    QCOMPARE(Print80_draw(canvas, paper, s.text, render, nullptr).outcome, JobOutcome::Printed);
    QStringList printed;
    for (const RecordingCanvas::Call& c : canvas.calls())
        if (c.kind == QLatin1String("text"))
            printed << c.text;
    const QString all = printed.join(QLatin1Char('\n'));
    for (const char* line :
         {"P1                      50", "P2                      46", "Total                   96"})
        QVERIFY2(printed.contains(QString::fromUtf8(line)), qPrintable(all));
    QCOMPARE(all.count(QStringLiteral("RM")), 2); // the goods line and the total amount
}

// Empty lists under GB give the heading, two separators and three zero totals. The footer's Total
// row follows the three heading rows directly and shows 0 when the reply carries no total.
void TestDocuments::dayWithoutSales()
{
    SummaryRig rig;
    rig.settings.LangCodePage = 936;
    rig.api.reply(GoodsListPath, ListReply({}));
    rig.api.reply(PayListPath, ListReply({})); // no grand total: 0
    const ComposedSummary s = rig.compose();
    QCOMPARE(Rows(s.text, "body"),
             (QStringList{QStringLiteral("1|品名|数量|单价"), SumSep, SumSep,
                          QStringLiteral("1|       商品数:0||"), QStringLiteral("1|       总数量:0||"),
                          QStringLiteral("1|       总金额:RM 0||")}));
    QCOMPARE(Rows(s.text, "footer").mid(3, 2), (QStringList{PayRow("Total", "0"), SumSep}));
    QVERIFY(s.detailLines.isEmpty());
}

// The table holds 101 payment entries: 100 types, then the total at index 100. The footer shows 3
// heading rows, the 100 types, then Sep, Remark and Sep, with no Total row. Row 102 is 3 + 99, the
// 100th type.
void TestDocuments::exactlyHundredPayTypes()
{
    SummaryRig rig;
    QList<QByteArray> pay;
    for (int i = 1; i <= 100; ++i)
        pay << PayElement(i, i);
    rig.api.reply(GoodsListPath, ListReply({}));
    rig.api.reply(PayListPath, ListReply(pay, "5050"));
    const ComposedSummary s = rig.compose();
    // The total row is kept in the last entry but not printed.
    QCOMPARE(rig.tables.payTypes[100].type_id, TotalPayTypeId);
    QCOMPARE(rig.tables.payTypes[100].money_amt, 5050.0);
    const QStringList footer = Rows(s.text, "footer");
    QCOMPARE(footer.size(), 3 + 100 + 3);
    QCOMPARE(footer.at(102), PayRow("P100", "100"));
    QVERIFY(!s.text.contains(QStringLiteral("Total\"")));
}

// 250 goods and 150 payment types: only the first 200 goods and 100 types are kept, and index 100
// still takes the total. goods[200] keeps -7, so neither writing nor the clearing reaches index
// 200.
void TestDocuments::longListsAreBounded()
{
    // More lines than the tables hold: the extra lines are dropped, and a code of
    // 10 or more columns is neither padded nor cut.
    SummaryRig rig;
    QList<QByteArray> goods, pay;
    for (int i = 1; i <= 250; ++i)
        goods << GoodsElement(i, QStringLiteral("CODE%1").arg(i, 6, 10, QLatin1Char('0')), 1, 1);
    for (int i = 1; i <= 150; ++i)
        pay << PayElement(i, 1);
    rig.tables.goods[200].goods_id = -7; // never written
    rig.api.reply(GoodsListPath, ListReply(goods, "250"));
    rig.api.reply(PayListPath, ListReply(pay, "150"));
    const ComposedSummary s = rig.compose();
    QCOMPARE(rig.tables.goods[199].goods_id, 200);
    QCOMPARE(rig.tables.goods[200].goods_id, -7);
    QCOMPARE(rig.tables.payTypes[99].type_id, 100);
    QCOMPARE(rig.tables.payTypes[100].type_id, TotalPayTypeId);
    const QStringList body = Rows(s.text, "body");
    // The heading, Sep, the 200 goods, Sep and three total rows make 206 body rows.
    QCOMPARE(body.size(), 2 + 200 + 4);
    QCOMPARE(body.at(2), QStringLiteral("1|G1|CODE000001  <份>  1*1|  1"));
    QCOMPARE(body.at(203), QStringLiteral("1|      Total Item:200||"));
    QCOMPARE(Rows(s.text, "footer").size(), 3 + 100 + 3);
    QCOMPARE(s.detailLines.size(), 200);
}

// The bad embedded goods record at position 2 ends the goods list there: goods 1 stays and goods 3
// is dropped. The payment element whose com1_pay_type is a plain text ends that list the same way.
void TestDocuments::fetchFailureKeepsEarlierLines()
{
    SummaryRig rig;
    QByteArray broken = GoodsElement(2, QStringLiteral("B"), 1, 1);
    broken.replace(R"("com1_goods":"{)", R"("com1_goods":"{oops)");
    rig.api.reply(GoodsListPath, ListReply({GoodsElement(1, QStringLiteral("A"), 1, 1), broken,
                                            GoodsElement(3, QStringLiteral("C"), 1, 1)}));
    rig.api.reply(PayListPath,
                  ListReply({PayElement(1, 5), R"({"type_id":2,"money_amt":3,"com1_pay_type":"x"})"}, "8"));
    const ComposedSummary s = rig.compose();
    QCOMPARE(s.detailLines, QStringList{QStringLiteral("A G1 份 1*1 1")});
    // The payment list stops at the broken element, without the total row.
    QCOMPARE(Rows(s.text, "footer").mid(3, 2), (QStringList{PayRow("P1", "5"), SumSep}));

    // No "limit" in "d": no list, no total row; the tables are cleared first.
    rig.api.reply(GoodsListPath,
                  ListReply({GoodsElement(1, QStringLiteral("A"), 1, 1)}, QByteArray(), false));
    rig.api.reply(PayListPath, ListReply({PayElement(1, 5)}, "5", false));
    const ComposedSummary none = rig.compose();
    QCOMPARE(rig.tables.goods[0].goods_id, 0);
    QCOMPARE(rig.tables.payTypes[0].type_id, 0);
    // Three heading rows, Sep, Remark and Sep make 6; there is no Total row, unlike the 7 of
    // dayWithoutSales.
    QCOMPARE(Rows(none.text, "footer").size(), 6);
    QCOMPARE(Rows(none.text, "body").size(), 6);
}

// Both lists are asked for with the same body, in this order, with a 300 ms pause after the first
// one. The debug lines get each raw reply as received.
void TestDocuments::summaryRequests()
{
    SummaryRig rig;
    rig.debugOn = true;
    rig.settings.Area_id = 3;
    rig.api.reply(GoodsListPath, ListReply({}));
    rig.api.reply(PayListPath, ListReply({}, "0"));
    rig.compose(QDate(2024, 5, 5));
    QCOMPARE(rig.api.calls.size(), 2);
    QCOMPARE(rig.api.calls.at(0).path, GoodsListPath);
    QCOMPARE(rig.api.calls.at(1).path, PayListPath);
    // The day's local midnight; area only when not 0; no device, no user.
    const QString body = QStringLiteral(R"({"org_id":1024,"date_id":%1,"area_id":3,"limit":1000})")
                             .arg(QDateTime(QDate(2024, 5, 5), QTime(0, 0)).toSecsSinceEpoch());
    QCOMPARE(QString::fromUtf8(rig.api.calls.at(0).body), body);
    QCOMPARE(QString::fromUtf8(rig.api.calls.at(1).body), body);
    QCOMPARE(rig.pauses, QList<int>{300});
    QCOMPARE(rig.calledBeforePause, QList<int>{1});
    QCOMPARE(rig.debug,
             (QStringList{QString::fromUtf8(ListReply({})), QString::fromUtf8(ListReply({}, "0"))}));
}

QTEST_GUILESS_MAIN(TestDocuments)
#include "tst_documents.moc"
