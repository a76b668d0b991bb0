// The order table: filling from the service's list, the source filter, the
// order-list reply, the pay-time text, the footer and the grid model.
#include "logging/RunLog.h"
#include "orders/OrderList.h"
#include "orders/OrderTableModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace kova;

namespace {
// Lets tests hand JsonListToDataSet an already parsed Json list, where other tests pass it raw
// bytes.
Json parse(const char* text)
{
    return Json::parse(text);
}
} // namespace

// These tests rely on the local zone being UTC+8 wherever Unix seconds are turned into days or
// text.
class TestOrders : public QObject
{
    Q_OBJECT
private slots:
    void columns();
    void fill_data();
    void fill();
    void fillSkipsBadElements();
    void fillCutsTexts();
    void filter_data();
    void filter();
    void reply_data();
    void reply();
    void requestBody();
    void payTimeText_data();
    void payTimeText();
    void footerAndModel();
};

void TestOrders::columns()
{
    // OrderColumns has 39 entries, and name lookup ignores case. "note" is the last entry, at 38.
    // A name not in the table gives -1, which is why org_id is passed over when filling.
    QCOMPARE(int(OrderColumns.size()), 39);
    QCOMPARE(OrderColumnIndex(u"ORDER_ID"), int(OrderCol::order_id));
    QCOMPARE(OrderColumnIndex(u"note"), 38);
    QCOMPARE(OrderColumnIndex(u"org_id"), -1);
}

void TestOrders::fill_data()
{
    // Each row fills one element and checks one cell. Nested order_food and com_member members
    // land in top-level columns, and member names match in any case. Integer and float columns
    // accept numbers or numeric text. Text columns receive a number's or an object's JSON text.
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("stored");

    QTest::newRow("order_food table number")
        << QByteArray(R"({"order_food":{"table_number":"A3","number":"2"}})") << int(OrderCol::table_number)
        << QVariant(QStringLiteral("A3"));
    QTest::newRow("order_food number text becomes integer")
        << QByteArray(R"({"order_food":{"table_number":"A3","number":"2"}})") << int(OrderCol::number)
        << QVariant(qint32(2));
    // A present order_food without the member stores an empty string, while a missing or null
    // com_member leaves its cells null.
    QTest::newRow("order_food missing member is empty")
        << QByteArray(R"({"order_food":{"table_number":"A3"}})") << int(OrderCol::meal_code)
        << QVariant(QString());
    QTest::newRow("com_member card") << QByteArray(R"({"com_member":{"card_no":"C-1","member_id":88}})")
                                     << int(OrderCol::card_no) << QVariant(QStringLiteral("C-1"));
    QTest::newRow("com_member id from number")
        << QByteArray(R"({"com_member":{"card_no":"C-1","member_id":88}})") << int(OrderCol::member_id)
        << QVariant(qint32(88));
    QTest::newRow("no com_member leaves member empty")
        << QByteArray(R"({"order_id":1})") << int(OrderCol::member_cname) << QVariant();
    QTest::newRow("null com_member is no member")
        << QByteArray(R"({"com_member":null,"order_id":1})") << int(OrderCol::member_id) << QVariant();
    QTest::newRow("member name in other case") << QByteArray(R"({"Order_Code":"X9"})")
                                               << int(OrderCol::order_code) << QVariant(QStringLiteral("X9"));
    QTest::newRow("order_id from text")
        << QByteArray(R"({"order_id":"123"})") << int(OrderCol::order_id) << QVariant(qint32(123));
    QTest::newRow("integer column from number")
        << QByteArray(R"({"from_id":6})") << int(OrderCol::from_id) << QVariant(qint32(6));
    // Empty text in an integer column is stored as null, not 0.
    QTest::newRow("empty text in integer column is null")
        << QByteArray(R"({"from_id":""})") << int(OrderCol::from_id) << QVariant();
    QTest::newRow("float column from text")
        << QByteArray(R"({"money_amt":"12.50"})") << int(OrderCol::money_amt) << QVariant(12.5);
    QTest::newRow("float column from number")
        << QByteArray(R"({"fee_amt":3})") << int(OrderCol::fee_amt) << QVariant(3.0);
    QTest::newRow("number into text column")
        << QByteArray(R"({"pay_back_ok_time":1715000000})") << int(OrderCol::pay_back_ok_time)
        << QVariant(QStringLiteral("1715000000"));
    QTest::newRow("float into text column") << QByteArray(R"({"back_status":0.1})")
                                            << int(OrderCol::back_status) << QVariant(QStringLiteral("0.1"));
    QTest::newRow("object into text column")
        << QByteArray(R"({"note":{"a":1}})") << int(OrderCol::note) << QVariant(QStringLiteral("{\"a\":1}"));
    QTest::newRow("null stays empty")
        << QByteArray(R"({"type_cname":null})") << int(OrderCol::type_cname) << QVariant();
    // When a column is set twice, the member that comes later in the object wins. Here the nested
    // card_no overrides the top-level one.
    QTest::newRow("later member wins") << QByteArray(R"({"card_no":"top","com_member":{"card_no":"nested"}})")
                                       << int(OrderCol::card_no) << QVariant(QStringLiteral("nested"));
}

void TestOrders::fill()
{
    QFETCH(QByteArray, element);
    QFETCH(int, column);
    QFETCH(QVariant, stored);
    OrderTable table;
    // The element is wrapped in brackets because JsonListToDataSet expects a list. The null log
    // pointer is allowed.
    QVERIFY(JsonListToDataSet(QByteArray("[") + element + "]", table, nullptr));
    QCOMPARE(table.rowCount(), 1);
    const QVariant& cell = table.row(0).cell(column);
    // Nullness is compared first. For a non-null cell the exact type must also match, so fee_amt 3
    // must come back as a double, not an int.
    QCOMPARE(cell.isNull(), stored.isNull());
    if (!stored.isNull()) {
        QCOMPARE(cell.typeId(), stored.typeId());
        QCOMPARE(cell, stored);
    }
}

void TestOrders::fillSkipsBadElements()
{
    // A member the table does not know is passed over; an element whose value cannot be
    // converted is dropped on its own, with a run-log line naming its order, and the
    // elements after it are still stored.
    ManualClock clock;
    RunLog log(clock, QString(), QStringLiteral("pc"));
    OrderTable table;
    // Only orders 1 and 5 survive. Order 2 has money_amt "twelve", and the bare string is not an
    // object, so it is named by position, #3. Order 3 has dev_id "1.5", which is not an integer,
    // and order 4 has order_id_from 2147483648, one past the qint32 maximum.
    const bool all = JsonListToDataSet(parse(R"([
        {"order_id":1,"org_id":5,"brand_new_field":{"x":1},"pay_back_ok_time":"100"},
        {"order_id":2,"money_amt":"twelve"},
        "not an object",
        {"order_id":3,"dev_id":"1.5"},
        {"order_id":4,"order_id_from":2147483648},
        {"order_id":5}
    ])"),
                                       table, &log);
    // The result is false as soon as any element is dropped, even though the other rows are
    // stored.
    QVERIFY(!all);
    QCOMPARE(table.rowCount(), 2);
    QCOMPARE(table.row(0).integer(OrderCol::order_id), 1);
    QCOMPARE(table.row(0).text(OrderCol::pay_back_ok_time), QStringLiteral("100"));
    QCOMPARE(table.row(1).integer(OrderCol::order_id), 5);
    QCOMPARE(log.memoLines().size(), 4);
    QVERIFY(log.memoLines().at(0).contains(QStringLiteral("Order 2 ")));
    QVERIFY(log.memoLines().at(0).contains(QStringLiteral("twelve")));
    QVERIFY(log.memoLines().at(1).contains(QStringLiteral("Order #3 ")));
    QVERIFY(log.memoLines().at(2).contains(QStringLiteral("Order 3 ")));
    QVERIFY(log.memoLines().at(3).contains(QStringLiteral("Order 4 ")));
    // Each dropped element adds exactly one memo line and one logged event.
    QCOMPARE(log.LogEventCount(), 4);

    OrderTable none;
    // An object instead of a list, and empty bytes, both return false and add no rows.
    QVERIFY(!JsonListToDataSet(QByteArray(R"({"list":[]})"), none, nullptr));
    QVERIFY(!JsonListToDataSet(QByteArray(), none, nullptr));
    QCOMPARE(none.rowCount(), 0);
}

void TestOrders::fillCutsTexts()
{
    // Sizes count GBK columns: 20 for table_number, so ten Chinese characters; an odd
    // limit never splits one.
    OrderTable table;
    const QString tableNo = QString(12, QChar(0x684C)); // 24 columns
    // This name is 1 + 60 = 61 columns. The cut keeps the 'a' and 24 characters, 49 columns,
    // because a 25th would cross the limit and is dropped whole rather than split.
    const QString odd = QStringLiteral("a") + QString(30, QChar(0x4E2D));
    Json list = Json::array({Json{{"order_food", {{"table_number", tableNo.toStdString()}}},
                                  {"member_cname", odd.toStdString()}}});
    QVERIFY(JsonListToDataSet(list, table, nullptr));
    QCOMPARE(table.row(0).text(OrderCol::table_number), QString(10, QChar(0x684C)));
    QCOMPARE(table.row(0).text(OrderCol::member_cname), QStringLiteral("a") + QString(24, QChar(0x4E2D)));
}

void TestOrders::filter_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QList<int>>("kept");
    // Orders with pay_back_ok_time missing or empty are unpaid, so 3 and 5 are removed in every
    // mode. from_id 6 is kept as mini-program and 1 as cash register, and an order without from_id
    // counts as cash register.
    QTest::newRow("all: paid only") << int(SourceAll) << QList<int>{1, 2, 4};
    QTest::newRow("mini-program") << int(SourceMiniProgram) << QList<int>{1};
    QTest::newRow("cash register, also without source") << int(SourceCashRegister) << QList<int>{2, 4};
}

void TestOrders::filter()
{
    QFETCH(int, source);
    QFETCH(QList<int>, kept);
    OrderTable table;
    QVERIFY(JsonListToDataSet(parse(R"([
        {"order_id":1,"from_id":6,"pay_back_ok_time":"1715000000"},
        {"order_id":2,"from_id":1,"pay_back_ok_time":"1715000001"},
        {"order_id":3,"from_id":6,"pay_back_ok_time":""},
        {"order_id":4,"pay_back_ok_time":"1715000002"},
        {"order_id":5,"from_id":1}
    ])"),
                              table, nullptr));
    // Filtering removes rows from the table in place and keeps the remaining rows in their order.
    FilterOrderList(table, source);
    QList<int> ids;
    for (const OrderRow& r : table.rows())
        ids.append(*r.integer(OrderCol::order_id));
    QCOMPARE(ids, kept);
}

void TestOrders::reply_data()
{
    // noOrders is set when "d" is an empty list, null or empty text. Text in "d" is parsed as JSON
    // a second time. The status is ignored. The reply throws only when "d" is missing, the reply
    // is not JSON, or the text in "d" fails to parse. total is read from a number or numeric text.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("throws");
    QTest::addColumn<bool>("noOrders");
    QTest::addColumn<int>("listSize");
    QTest::addColumn<qint64>("total"); // -1: none

    QTest::newRow("day without orders")
        << QByteArray(R"({"s":0,"m":"","d":[]})") << false << true << 0 << -1LL;
    QTest::newRow("null data") << QByteArray(R"({"s":0,"d":null})") << false << true << 0 << -1LL;
    QTest::newRow("data as empty text") << QByteArray(R"({"d":""})") << false << true << 0 << -1LL;
    QTest::newRow("list with total") << QByteArray(R"({"s":0,"d":{"list":[{"order_id":1}],"total":1500}})")
                                     << false << false << 1 << 1500LL;
    QTest::newRow("total as text") << QByteArray(R"({"d":{"list":[],"total":"7"}})") << false << false << 0
                                   << 7LL;
    QTest::newRow("data as JSON text")
        << QByteArray(R"({"d":"{\"list\":[{\"order_id\":1}]}"})") << false << false << 1 << -1LL;
    QTest::newRow("status is not looked at")
        << QByteArray(R"({"s":5,"d":{"list":[{}]}})") << false << false << 1 << -1LL;
    QTest::newRow("refusal without data")
        << QByteArray(R"({"s":1,"m":"sign error"})") << true << false << 0 << -1LL;
    QTest::newRow("empty reply") << QByteArray() << true << false << 0 << -1LL;
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << true << false << 0 << -1LL;
    QTest::newRow("data text that is not JSON")
        << QByteArray(R"({"d":"{broken"})") << true << false << 0 << -1LL;
}

void TestOrders::reply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, throws);
    QFETCH(bool, noOrders);
    QFETCH(int, listSize);
    QFETCH(qint64, total);
    if (throws) {
        QVERIFY_THROWS_EXCEPTION(KovaError, ReadOrderListReply(reply));
        return;
    }
    const OrderListReply r = ReadOrderListReply(reply);
    QCOMPARE(r.noOrders, noOrders);
    // A missing list counts as size 0, so the empty-day rows compare without needing an array.
    QCOMPARE(r.list.is_array() ? int(r.list.size()) : 0, listSize);
    QCOMPARE(r.total.value_or(-1), total);
}

void TestOrders::requestBody()
{
    // Local midnights of the day (tests run in Asia/Shanghai, UTC+8).
    QCOMPARE(OrderListRequestBody(1024, QDate(2024, 5, 6)),
             QByteArray(R"({"org_id":1024,"from_time":1714924800,"to_time":1715011200,)"
                        R"("last_time":0,"page":1,"limit":1000})"));
    // The third argument replaces the default page number.
    QVERIFY(OrderListRequestBody(7, QDate(2024, 5, 6), 3).contains("\"page\":3,"));
}

void TestOrders::payTimeText_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("throws");
    QTest::newRow("empty") << QString() << QString() << false;
    // Zero and empty text both give empty text. 1714986245 is 61445 s after local midnight, which
    // is 17:04:05.
    QTest::newRow("zero") << QStringLiteral("0") << QString() << false;
    QTest::newRow("afternoon") << QStringLiteral("1714986245") << QStringLiteral("2024-05-06 17:04:05 ")
                               << false;
    QTest::newRow("local midnight") << QStringLiteral("1714924800") << QStringLiteral("2024-05-06 ") << false;
    QTest::newRow("not a number") << QStringLiteral("soon") << QString() << true;
}

void TestOrders::payTimeText()
{
    QFETCH(QString, cell);
    QFETCH(QString, shown);
    QFETCH(bool, throws);
    if (throws) {
        // Text that is not a number makes the pay-time text function throw ConversionError.
        QVERIFY_THROWS_EXCEPTION(ConversionError, virtabSavepay_back_ok_timeGetText(cell));
        return;
    }
    QCOMPARE(virtabSavepay_back_ok_timeGetText(cell), shown);
}

void TestOrders::footerAndModel()
{
    OrderTable table;
    QVERIFY(JsonListToDataSet(parse(R"([
        {"order_id":1,"money_amt":"10.5","fee_amt":"","coin_amt":2,"pay_back_ok_time":"1714924800","dining_type":"take_out"},
        {"order_id":2,"money_amt":"0.25","fee_amt":"4","pay_back_ok_time":"oops"}
    ])"),
                              table, nullptr));
    // The footer counts 2 orders. money_amt sums 10.5 + 0.25 = 10.75. fee_amt "" adds nothing, so
    // the total is 4.0. coin_amt comes only from the first row, 2.0. The last member holds one
    // count per print state, with both new rows in the first slot.
    QCOMPARE(table.footer(), (OrderFooter{2, 10.75, 4.0, 2.0, {2, 0, 0, 0, 0}}));
    // Orders counted by print state.
    OrderTable states = table;
    states.append(table.row(0));
    states.row(0).printState = OrderPrintState::Printed;
    states.row(1).printState = OrderPrintState::AtPrinter;
    states.row(2).printState = OrderPrintState::Printed;
    const OrderFooter f = states.footer();
    QCOMPARE(f.inState(OrderPrintState::Printed), 2);
    QCOMPARE(f.inState(OrderPrintState::AtPrinter), 1);
    QCOMPARE(f.inState(OrderPrintState::None), 0);
    QCOMPARE(f.inState(OrderPrintState::Failed), 0);

    OrderTableModel model;
    QSignalSpy footers(&model, &OrderTableModel::footerChanged);
    model.setTable(table);
    QCOMPARE(footers.size(), 1);
    QCOMPARE(model.rowCount(), 2);
    // The model shows one column more than the 39 in OrderColumns.
    QCOMPARE(model.columnCount(), 40);
    QCOMPARE(model.footerText(OrderCol::order_id), QStringLiteral("2"));
    QCOMPARE(model.footerText(OrderCol::money_amt), QStringLiteral("10.75"));
    QCOMPARE(model.footerText(OrderCol::card_no), QString());
    const auto cell = [&](int row, int col, int role = Qt::DisplayRole) {
        return model.index(row, col).data(role);
    };
    QCOMPARE(cell(0, OrderCol::pay_back_ok_time).toString(), QStringLiteral("2024-05-06 "));
    // For the display, the model falls back to the raw cell text where the pay-time text function
    // would throw.
    QCOMPARE(cell(1, OrderCol::pay_back_ok_time).toString(),
             QStringLiteral("oops")); // never throws out of the view
    QCOMPARE(cell(0, OrderCol::money_amt).toString(), QStringLiteral("10.5"));
    // EditRole returns the stored typed value, so the empty fee_amt reads as null while
    // DisplayRole gives text.
    QCOMPARE(cell(0, OrderCol::money_amt, Qt::EditRole), QVariant(10.5));
    QVERIFY(cell(0, OrderCol::fee_amt, Qt::EditRole).isNull());
    QCOMPARE(cell(0, OrderCol::dining_type).toString(), QStringLiteral("take_out"));
    QVERIFY(model.setHeaderData(OrderCol::order_id, Qt::Horizontal, QStringLiteral("订单ID")));
    QCOMPARE(model.headerData(OrderCol::order_id, Qt::Horizontal).toString(), QStringLiteral("订单ID"));
    // The grid order differs from the table order: it begins with the pay time and ends with
    // member_id.
    QCOMPARE(OrderGridColumns.front().column, int(OrderCol::pay_back_ok_time));
    QCOMPARE(OrderGridColumns.back().column, int(OrderCol::member_id));

    // The same rows again (every poll sends the table): no footer signal, no reset.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Setting equal rows again must not reset the model or send footerChanged.
    model.setTable(table);
    QCOMPARE(footers.size(), 1);
    QCOMPARE(resets.size(), 0);
    // A row that changed only its print state is a change, and so are the footer's counts.
    table.row(1).printState = OrderPrintState::Pending;
    model.setTable(table);
    // A print-state change alone triggers a reset and a new footer, whose count now shows one
    // Pending order.
    QCOMPARE(resets.size(), 1);
    QCOMPARE(footers.size(), 2);
    QCOMPARE(model.footer().inState(OrderPrintState::Pending), 1);
}

QTEST_GUILESS_MAIN(TestOrders)
#include "tst_orders.moc"
