// The order receipt composed from the service's replies, then dispatched to a
// recording printer. The first byte chooses the language, the currency text, the
// member and the order; the rest holds the replies of "order-goods-info",
// "simple-info" and "order-info", and optionally an order list of its own, parted
// by the byte 0x1E. Whatever the replies, the composition either throws KovaError
// (nothing composed) or gives a document that parses, whose placeholders are
// filled, and that the dispatch prints without an error escaping it.

#include "FuzzSupport.h"

#include "documents/OrderReceipt.h"
#include "logging/Error.h"
#include "lookups/GoodsCatalogue.h"
#include "orders/OrderList.h"
#include "printing/PrintDoc.h"
#include "printing/PrintService.h"
#include "printing/RecordingCanvas.h"

#include <QHash>

using namespace kova;

namespace {

// A day of two orders as the simulator serves them: a member order with its table
// and a cash-register order without one.
const QByteArray DefaultOrders =
    R"({"s":0,"m":"ok","d":{"list":[{"dev_id":1,"dev_cname":"\u524d\u53f0","from_cname":"\u5c0f\u7a0b\u5e8f",)"
    R"("from_id":6,"member_id":501,"order_id":100001,"order_code":"NO20240506100001","pay_back_ok_time":1714968030,)"
    R"("money_amt":"32.00","pl_amt":0,"r_money_amt":0,"tot_amt":"32","type_id":1,"type_cname":"\u73b0\u91d1",)"
    R"("add_time":"2024-05-06 12:00:00","back_status":"0","fee_amt":"5","coin_amt":0,)"
    R"("com_member":{"card_no":"88001234","member_id":501,"member_cname":"\u5f20\u4e09"},)"
    R"("order_food":{"dining_type":"for_here","note":"\u5c11\u8fa3","table_number":"A8","number":"3","meal_code":"17"}},)"
    R"({"dev_id":2,"from_id":1,"member_id":0,"order_id":100002,"order_code":"NO20240506100002",)"
    R"("pay_back_ok_time":1714968090,"money_amt":"12.5","type_id":2,"type_cname":"Card","back_status":"1",)"
    R"("r_money_amt":"12.5","add_time":"2024-05-06 12:01:30"}],"total":2,"page":1,"limit":1000}})";

const QByteArray Catalogue =
    R"({"s":0,"m":"ok","d":{"list":[{"goods_id":101,"goods_code":"H001","goods_cname":"\u626c\u5dde\u7092\u996d",)"
    R"("unit_cname":"\u4efd","goods_price":"15.00","dir_code":"10"},{"goods_id":102,"goods_code":"H002",)"
    R"("goods_cname":"Tea","unit_cname":"cup","goods_price":5,"dir_code":"20"}],"total":2}})";

// Answers each path with its own text, cut and decoded as the real client does.
class PathApi final : public OpenApi
{
public:
    QByteArray CallOpenApi(const QString& apiPath, const QByteArray&) override
    {
        return DecodeUnicodeEscapes(CutReplyToFirstBrace(replies.value(apiPath)));
    }
    QHash<QString, QByteArray> replies;
};

const GoodsCatalogue& Goods()
{
    static const GoodsCatalogue goods = [] {
        fuzz::ReplyApi api(Catalogue);
        GoodsCatalogue g;
        KOVA_FUZZ_CHECK(LoadGoodsCatalogue(api, 1024, 936, g, fuzz::Log()));
        return g;
    }();
    return goods;
}

bool ReadOrders(const QByteArray& replyText, OrderTable& table)
{
    try {
        const OrderListReply reply = ReadOrderListReply(DecodeUnicodeEscapes(CutReplyToFirstBrace(replyText)));
        if (reply.noOrders)
            return false;
        JsonListToDataSet(reply.list, table, &fuzz::Log());
    } catch (const KovaError&) {
        return false;
    }
    return table.rowCount() > 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const QList<QByteArray> parts = fuzz::Bytes(data + 1, size - 1).split('\x1e');

    OrderTable orders;
    if (!(parts.size() > 3 && ReadOrders(parts.at(3), orders)))
        KOVA_FUZZ_CHECK(ReadOrders(DefaultOrders, orders));
    const OrderRow& row = orders.row(int(mode >> 4) % orders.rowCount());

    PathApi api;
    static const char* const paths[] = {"order-goods-info", "simple-info", "order-info"};
    for (qsizetype i = 0; i < 3 && i < parts.size(); ++i)
        api.replies.insert(QLatin1String(paths[i]), parts.at(i));

    AppSettings settings;
    static const int langs[] = {936, 950, 437, 0};
    settings.LangCodePage = langs[mode & 3];
    settings.MoneyUnit = (mode & 4) ? QStringLiteral("RM") : QStringLiteral("¥");
    settings.Shop_id = 1024;
    settings.Shop_No = QStringLiteral("S001");
    settings.Shop_Name = QStringLiteral("Main Street");
    ManualClock clock(QDateTime(QDate(2024, 5, 6), QTime(12, 30)));
    QStringList detail;
    ReceiptSources sources{api, clock, settings, Goods(), [](int) {}, [&](const QStringList& l) { detail = l; }};
    const qint64 memberId = (mode & 8) ? row.integer(OrderCol::member_id).value_or(0) : 0;

    ComposedReceipt receipt;
    try {
        receipt = ComposeOrderReceipt(row, row.integer(OrderCol::order_id).value_or(0), memberId, 1024, sources);
    } catch (const KovaError&) {
        return 0;
    }
    if (receipt.text.isEmpty())
        return 0;

    // A composed document always parses, and every placeholder the layout holds was
    // filled (a value from the service may still carry such a text: it is only
    // looked for where the layout put it).
    const PrintDoc doc = PrintDoc::fromText(receipt.text);
    KOVA_FUZZ_CHECK(doc.hasRowLists());
    const QByteArray input = fuzz::Bytes(data + 1, size - 1).toLower();
    if (!input.contains('@') && !input.contains("u0040")) {
        for (const char* placeholder : {"@Goods_Count", "@Goods_Qty", "@Card_No", "@Balance"})
            KOVA_FUZZ_CHECK(!receipt.text.contains(QLatin1String(placeholder)));
    }

    RecordingBackend backend({QStringLiteral("Kitchen")});
    PrintService service(clock, fuzz::Log(), &backend);
    PrintOptions options;
    options.PrintBill = true;
    options.PrintPosBill = true;
    options.PrintDevID = receipt.device;
    options.PrintGoods = 1;
    options.PrintGoodsNo = QStringLiteral("10,20");
    options.MoneyUnit = settings.MoneyUnit;
    options.LangCodePage = settings.LangCodePage;
    options.printerIndex = 0;
    options.printerName = QStringLiteral("Kitchen");
    service.PrintDocument(receipt.text, receipt.fromId, receipt.device, options);
    const RecordingCanvas& canvas = backend.canvas(QStringLiteral("Kitchen"));
    int begun = 0;
    for (const RecordingCanvas::Call& call : canvas.calls())
        begun += call.kind == QLatin1String("begin") ? 1 : 0;
    KOVA_FUZZ_CHECK(begun == canvas.jobsEnded() + canvas.jobsAborted());
    return 0;
}
