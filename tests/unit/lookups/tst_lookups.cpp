// The goods catalogue and the shop list against a fake service.
#include "i18n/Lang.h"
#include "logging/RunLog.h"
#include "lookups/GoodsCatalogue.h"
#include "lookups/ShopList.h"
#include "unit/engine/FakeOpenApi.h"

#include <QTest>

using namespace kova;
using kova::test::FakeOpenApi;

namespace {
// Service paths that FakeOpenApi is told to answer for goods and shops.
const QString GoodsPath = QStringLiteral("goods/a2-list");
const QString ShopPath = QStringLiteral("get-org-list");

// Wraps entry text in a successful reply, with status s 0, a message m and the entries under
// d.list.
QByteArray shops(const char* list) { return QByteArray(R"({"s":0,"m":"ok","d":{"list":[)") + list + "]}}"; }
// One org_id is a string, one name holds a comma and one name is non-ASCII.
const char* ThreeShops = R"({"org_id":1024,"org_code":"S001","org_cname":"Main Street"},)"
                         R"({"org_id":"2048","org_code":"S002","org_cname":"East, Gate"},)"
                         R"({"org_id":4096,"org_code":"S003","org_cname":"北门店"})";
} // namespace

class TestLookups : public QObject
{
    Q_OBJECT
private slots:
    void goodsRequest();
    void goodsLoad();
    void goodsSkipsBadEntries();
    void goodsRefusedOrBroken_data();
    void goodsRefusedOrBroken();
    void shopListItems();
    void shopListFailures_data();
    void shopListFailures();
    void shopSelection_data();
    void shopSelection();
    void shopValues_data();
    void shopValues();
};

void TestLookups::goodsRequest()
{
    // The request body is fixed apart from org_id: empty filters, type_id 6, the first page and at
    // most 2000 entries.
    QCOMPARE(GoodsListRequestBody(77),
             QByteArray(R"({"org_id":77,"goods_status":"","date_fr":"","date_to":"","rn_id":"","group_id":"",)"
                        R"("auth_flag":"","dir_id":"","type_id":6,"page":1,"limit":2000})"));
}

void TestLookups::goodsLoad()
{
    ManualClock clock;
    RunLog log(clock, QString(), QStringLiteral("pc"));
    FakeOpenApi api;
    GoodsCatalogue goods;
    QVERIFY(!goods.isOpen());
    // Each U+9762 counts as two columns, so 60 of them make 120 columns.
    const QString longName = QString(60, QChar(0x9762)); // 120 columns
    // Two replies, served in turn to the two loads below; prices come as a string or a number, and
    // id 2 comes as a string.
    api.reply(GoodsPath,
              {QByteArray(R"({"s":0,"m":"done","d":{"list":[)"
                          R"({"goods_id":1,"goods_code":"A1","goods_cname":"Tea","unit_cname":"cup","goods_price":"3.5"},)"
                          R"({"goods_id":"2","goods_cname":")") +
                   longName.toUtf8() +
                   R"(","goods_price":12},)"
                   R"({"goods_id":1,"goods_code":"dup","goods_price":9}]}})",
               QByteArray(R"({"s":0,"m":"again","d":{"list":[{"goods_id":2,"goods_cname":"Rice","goods_price":"4"}]}})")});

    // A successful load returns true and opens the catalogue.
    QVERIFY(LoadGoodsCatalogue(api, 77, LangEN, goods, log));
    QVERIFY(goods.isOpen());
    QCOMPARE(api.callsTo(GoodsPath).size(), 1);
    QVERIFY(api.calls.first().body.contains("\"org_id\":77"));
    // Three rows: the duplicate id 1 entry is kept as its own row, while find(1) returns the first
    // one, Tea.
    QCOMPARE(goods.rowCount(), 3);
    QCOMPARE(*goods.find(1), (GoodsItem{1, QStringLiteral("A1"), QStringLiteral("Tea"), QStringLiteral("cup"), 3.5}));
    // A missing code is empty, not the previous entry's; a long name is cut to 100 columns.
    QCOMPARE(goods.find(2)->goods_code, QString());
    // The 100-column limit leaves 50 of the two-column characters.
    QCOMPARE(goods.find(2)->goods_cname, QString(50, QChar(0x9762)));
    QCOMPARE(goods.find(2)->goods_price, 12.0);
    QCOMPARE(goods.find(3), nullptr);
    // A successful load logs a fixed success text followed by the reply's m; the second load's
    // text follows its other language argument.
    QCOMPARE(log.memoLines(), QStringList{QStringLiteral("Get Data success! done")});

    // A second load replaces the whole content.
    QVERIFY(LoadGoodsCatalogue(api, 77, LangGB, goods, log));
    QCOMPARE(goods.rowCount(), 1);
    QCOMPARE(goods.find(2)->goods_cname, QStringLiteral("Rice"));
    QCOMPARE(goods.find(1), nullptr);
    QCOMPARE(log.memoLines().last(), QStringLiteral("获取成功！ again"));
}

void TestLookups::goodsSkipsBadEntries()
{
    ManualClock clock;
    RunLog log(clock, QString(), QStringLiteral("pc"));
    FakeOpenApi api;
    GoodsCatalogue goods;
    // Entries with an empty price, a non-numeric id, a fractional id or no id are skipped; ids 1
    // and 6 remain, in reply order.
    api.reply(GoodsPath, QByteArray(R"({"s":0,"m":"","d":{"list":[)"
                                    R"({"goods_id":1,"goods_price":"1"},)"
                                    R"({"goods_id":2,"goods_price":""},)"
                                    R"({"goods_id":"x3","goods_price":"1"},)"
                                    R"({"goods_id":4.5,"goods_price":"1"},)"
                                    R"({"goods_price":"1"},)"
                                    R"({"goods_id":6,"goods_price":"2.25"}]}})"));
    QVERIFY(LoadGoodsCatalogue(api, 1, LangEN, goods, log));
    QCOMPARE(goods.rowCount(), 2);
    QCOMPARE(goods.items().at(0).goods_id, 1);
    QCOMPARE(goods.items().at(1).goods_id, 6);
    QCOMPARE(goods.items().at(1).goods_price, 2.25);
    QCOMPARE(log.LogEventCount(), 4); // one counted line per skipped entry
}

void TestLookups::goodsRefusedOrBroken_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("memo");
    // Only a refusal that carries a status writes to the memo, as a fixed failure text plus m; the
    // other rows write nothing.
    QTest::newRow("refused") << QByteArray(R"({"s":1,"m":"no such shop"})")
                             << QStringList{QStringLiteral("获取失败！ no such shop")};
    QTest::newRow("no status") << QByteArray(R"({"d":{"list":[]}})") << QStringList{};
    QTest::newRow("transport failure") << QByteArray() << QStringList{};
    QTest::newRow("not JSON") << QByteArray("oops") << QStringList{};
    QTest::newRow("malformed escape") << QByteArray("!throw") << QStringList{};
}

void TestLookups::goodsRefusedOrBroken()
{
    // The catalogue keeps what it held, and stays closed when it never was loaded.
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, memo);
    ManualClock clock;
    RunLog log(clock, QString(), QStringLiteral("pc"));
    FakeOpenApi api;
    GoodsCatalogue goods;
    api.reply(GoodsPath, reply);
    // Failing on a catalogue that was never loaded returns false and leaves it closed.
    QVERIFY(!LoadGoodsCatalogue(api, 1, LangEN, goods, log));
    QVERIFY(!goods.isOpen());

    // With content in place, the same failure leaves that content untouched; the memo gets the
    // row's lines once per load.
    goods.replace({GoodsItem{9, QStringLiteral("K"), QStringLiteral("Kept"), QString(), 1}});
    QVERIFY(!LoadGoodsCatalogue(api, 1, LangEN, goods, log));
    QCOMPARE(goods.rowCount(), 1);
    QCOMPARE(goods.find(9)->goods_cname, QStringLiteral("Kept"));
    QCOMPARE(log.memoLines(), memo + memo);
}

void TestLookups::shopListItems()
{
    FakeOpenApi api;
    api.reply(ShopPath, shops(ThreeShops));
    const ShopList list = FetchShopList(api);
    // Each item is id, code and name joined with commas, unescaped, so a comma in the name stays;
    // values holds the id text, and nothing is selected yet.
    QCOMPARE(list.items, (QStringList{QStringLiteral("1024,S001,Main Street"), QStringLiteral("2048,S002,East, Gate"),
                                      QStringLiteral("4096,S003,北门店")}));
    QCOMPARE(list.values, (QStringList{QStringLiteral("1024"), QStringLiteral("2048"), QStringLiteral("4096")}));
    QCOMPARE(list.selected, -1);
    // The shop request body carries no caller data.
    QCOMPARE(api.calls.first().body, QByteArray(R"({"page":1,"limit":200,"lng":"","lat":""})"));

    // Two objects back to back: the second one counts.
    api.reply(ShopPath, QByteArray(R"({"s":1,"m":"first"}{"s":0,"d":{"list":[{"org_id":5,"org_code":"B","org_cname":"Back"}]}})"));
    QCOMPARE(FetchShopList(api).items, QStringList{QStringLiteral("5,B,Back")});
}

void TestLookups::shopListFailures_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("entries");
    // Any refusal or missing part gives empty lists; a non-object entry ends the reading and keeps
    // the entries before it, here one.
    QTest::newRow("refused") << QByteArray(R"({"s":3,"m":"sign","d":{"list":[{"org_id":1}]}})") << 0;
    QTest::newRow("no status") << QByteArray(R"({"d":{"list":[{"org_id":1}]}})") << 0;
    QTest::newRow("no list") << QByteArray(R"({"s":0,"d":{}})") << 0;
    QTest::newRow("no data") << QByteArray(R"({"s":0})") << 0;
    QTest::newRow("transport failure") << QByteArray() << 0;
    QTest::newRow("malformed escape") << QByteArray("!throw") << 0;
    QTest::newRow("stops at a broken entry") << shops(R"({"org_id":1},7,{"org_id":3})") << 1;
}

void TestLookups::shopListFailures()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, entries);
    FakeOpenApi api;
    api.reply(ShopPath, reply);
    const ShopList list = FetchShopList(api);
    // Both lists hold the same count in every row.
    QCOMPARE(list.items.size(), entries);
    QCOMPARE(list.values.size(), entries);
}

void TestLookups::shopSelection_data()
{
    QTest::addColumn<qint64>("configured");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("runClick");
    // index is the position of the configured org id, and an unlisted id falls back to 0; runClick
    // is set just where index is 0.
    QTest::newRow("configured shop third") << 4096LL << 2 << false;
    QTest::newRow("configured shop second") << 2048LL << 1 << false;
    QTest::newRow("configured shop first") << 1024LL << 0 << true;
    QTest::newRow("configured shop not listed") << 99LL << 0 << true;
}

void TestLookups::shopSelection()
{
    QFETCH(qint64, configured);
    QFETCH(int, index);
    QFETCH(bool, runClick);
    FakeOpenApi api;
    api.reply(ShopPath, shops(ThreeShops));
    const ShopSelection sel = ChooseShop(FetchShopList(api), configured);
    QCOMPARE(sel.index, index);
    QCOMPARE(sel.runClick, runClick);
    // An empty list gives -1 whatever is configured.
    QCOMPARE(ChooseShop(ShopList{}, configured).index, -1);
}

void TestLookups::shopValues_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("no");
    QTest::addColumn<QString>("name");
    // ShopValuesOf takes the id from values and the code and name from the comma-split item, so a
    // name holding a comma keeps only its first piece.
    QTest::newRow("plain") << QStringLiteral("1024,S001,Main Street") << QStringLiteral("1024") << 1024LL
                           << QStringLiteral("S001") << QStringLiteral("Main Street");
    QTest::newRow("comma in the name") << QStringLiteral("2048,S002,East, Gate") << QStringLiteral("2048") << 2048LL
                                       << QStringLiteral("S002") << QStringLiteral("East");
    QTest::newRow("empty code") << QStringLiteral("7,,Shop") << QStringLiteral("7") << 7LL << QString()
                                << QStringLiteral("Shop");
    QTest::newRow("chinese name") << QStringLiteral("9,S9,北门店") << QStringLiteral("9") << 9LL
                                  << QStringLiteral("S9") << QStringLiteral("北门店");
}

void TestLookups::shopValues()
{
    QFETCH(QString, item);
    QFETCH(QString, value);
    QFETCH(qint64, id);
    QFETCH(QString, no);
    QFETCH(QString, name);
    // Aggregate order: items, values, selected.
    const ShopList list{{item}, {value}, 0};
    QCOMPARE(ShopValuesOf(list, 0), (ShopValues{id, no, name}));
    // Index -1 gives default ShopValues; an id text that is not a number throws ConversionError.
    QCOMPARE(ShopValuesOf(list, -1), ShopValues{});
    QVERIFY_THROWS_EXCEPTION(ConversionError, ShopValuesOf(ShopList{{item}, {QStringLiteral("x1")}, 0}, 0));
}

QTEST_GUILESS_MAIN(TestLookups)
#include "tst_lookups.moc"
