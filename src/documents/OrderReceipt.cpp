#include "documents/OrderReceipt.h"

#include "documents/ReplyData.h"
#include "i18n/GbkText.h"
#include "i18n/ParseText.h"
#include "i18n/Lang.h"
#include "logging/Clock.h"
#include "logging/Error.h"
#include "lookups/JsonValueText.h"
#include "printing/PrintDoc.h"
#include "printing/ReceiptLabels.h"

#include <algorithm>
#include <array>

namespace kova {

namespace {

const QString Separator = QStringLiteral(".........................");

PrintRow SeparatorRow() { return PrintRow::Line(1, Separator, QString(), QString()); }

PrintRow ColumnHeading(int lang)
{
    if (lang == LangEN)
        return PrintRow::Line(1, QStringLiteral("- - Name"), QStringLiteral("            Price Qty"),
                              QStringLiteral("      Amount   - -"));
    return PrintRow::Line(1, QStringLiteral("- - 品名"), QStringLiteral("            单价*数量"),
                          QStringLiteral("      金额     - -"));
}

// Running totals of the goods lines.
struct GoodsTotals
{
    qint64 count = 0; // +1 per line of quantity 0 or more, -1 per negative line
    qint64 qty = 0;
};

// The goods line rule: one body row and one detail pane line. name: the row's name
// when given (order items), else the catalogue's.
void AddGoodsLine(const Json& line, const GoodsCatalogue& goods, const QString* ownName, QList<PrintRow>& body,
                  QStringList& detail, GoodsTotals& totals)
{
    const QString goodsIdText = JsonMemberText(line, "goods_id");
    const GoodsItem* item = nullptr;
    if (const auto id = WholeNumber32(goodsIdText))
        item = goods.find(*id);
    const QString code = item ? item->goods_code : QString();
    const QString catalogueName = item ? item->goods_cname : QString();
    const QString unit = item ? item->unit_cname : QString();
    const double price = item ? item->goods_price : 0;

    const QString qtyText = JsonMemberText(line, "goods_qty");
    const qint64 qty = WholeNumberOrThrow(qtyText);
    const QString name = ownName ? *ownName : catalogueName;

    QString pricePart = FloatText(price) + QLatin1Char('*') + qtyText;
    while (GbkWidth(pricePart) < 8)
        pricePart.prepend(QStringLiteral("  "));
    PrintRow row = PrintRow::Line(1, name, GbkPadRight(code, 20) + pricePart, FloatText(double(qty) * price));
    if (HasMember(line, "dir_code"))
        row.td4 = JsonMemberText(line, "dir_code");
    body.append(row);

    totals.count += qty >= 0 ? 1 : -1;
    totals.qty += qty;
    detail.append(QStringList{goodsIdText, code, name, qtyText, unit, FloatText(price)}.join(QStringLiteral("  ")));
}

// Whether a goods line names a goods id that the catalogue lacks.
bool NamesMissingGoods(const Json& lines, const GoodsCatalogue& goods)
{
    for (const Json& line : lines) {
        const auto id = WholeNumber32(JsonMemberText(line, "goods_id"));
        if (id && !goods.find(*id))
            return true;
    }
    return false;
}

QString JsonStringBody(const QString& value)
{
    const std::string quoted = Json(value.toStdString()).dump();
    return QString::fromUtf8(quoted.data() + 1, qsizetype(quoted.size()) - 2);
}

} // namespace

QString FillReceiptPlaceholders(const QString& documentText, qint64 goodsCount, qint64 goodsQty, const QString& cardNo,
                                const QString& balance)
{
    struct Fill
    {
        qsizetype at;
        qsizetype length;
        QString value;
    };
    const std::array<std::pair<QString, QString>, 4> placeholders{{
        {QStringLiteral("@Goods_Count"), QString::number(goodsCount)},
        {QStringLiteral("@Goods_Qty"), QString::number(goodsQty)},
        {QStringLiteral("@Card_No"), JsonStringBody(cardNo)},
        {QStringLiteral("@Balance"), JsonStringBody(balance)},
    }};
    QList<Fill> fills;
    for (const auto& [name, value] : placeholders) {
        const qsizetype at = documentText.indexOf(name);
        if (at >= 0)
            fills.append({at, name.size(), value});
    }
    // From the back, so that the positions found in the composed text stay right.
    std::sort(fills.begin(), fills.end(), [](const Fill& a, const Fill& b) { return a.at > b.at; });
    QString text = documentText;
    for (const Fill& f : fills)
        text.replace(f.at, f.length, f.value);
    return text;
}

ComposedReceipt ComposeOrderReceipt(const OrderRow& row, qint64 orderId, qint64 memberId, qint64 orgId,
                                    ReceiptSources& src)
{
    const AppSettings& s = src.settings;
    const int lang = s.LangCodePage;
    auto L = [lang](const QString& zh, const QString& en) { return LangText(lang, zh, en); };
    // Once per composition: goods added to the menu since the catalogue was loaded.
    bool askedForGoods = false;
    auto priceable = [&](const Json& lines) {
        if (!askedForGoods && src.goodsMissing && NamesMissingGoods(lines, src.goods)) {
            askedForGoods = true;
            src.goodsMissing();
        }
    };

    // 1. The order row.
    const QString orderCode = row.text(OrderCol::order_code);
    const QDateTime paid = UnixToDateTime(WholeNumberOrThrow(row.text(OrderCol::pay_back_ok_time)));
    const QString payDate = paid.toString(QStringLiteral("dd-MM-yy"));
    const QString payTime = paid.toString(QStringLiteral("HH:mm:ss"));
    const QString moneyAmt = row.text(OrderCol::money_amt);
    QString backStatus = row.text(OrderCol::back_status);
    const QString backStatusStored = backStatus;
    if (backStatus == QStringLiteral("0"))
        backStatus.clear();
    const bool refunded = !backStatus.trimmed().isEmpty();
    const QString paidAmount =
        moneyAmt.isEmpty() || moneyAmt == QStringLiteral("0") ? row.text(OrderCol::fee_amt) : moneyAmt;

    ComposedReceipt result;
    result.fromId = row.integer(OrderCol::from_id).value_or(0);

    // 2. and 3. The order's goods.
    Json goodsBody = Json::object();
    goodsBody["org_id"] = s.Shop_id;
    goodsBody["order_id"] = orderId;
    const Json d = ReplyDataObject(QStringLiteral("order-goods-info"),
                                   src.api.CallOpenApi(QStringLiteral("order-goods-info"), BodyText(goodsBody)));
    QString people, tableNumber, pickup, dining, remark;
    const Json* goodsLines = nullptr;
    if (!JsonMemberText(d, "order_id").isEmpty()) {
        people = QString::number(IntegerMember(d, "number"));
        tableNumber = JsonMemberText(d, "table_number");
        pickup = JsonMemberText(d, "meal_code");
        remark = JsonMemberText(d, "note");
        if (HasMember(d, "data") && d.at("data").is_array())
            goodsLines = &d.at("data");
        result.device = row.integer(OrderCol::dev_id).value_or(0);
        const QString diningType = JsonMemberText(d, "dining_type");
        if (diningType == QStringLiteral("for_here"))
            dining = L(QStringLiteral("堂食"), QStringLiteral("Dine in"));
        else if (diningType == QStringLiteral("take_out"))
            dining = L(QStringLiteral("打包"), QStringLiteral("Take Away"));
    }

    // 4. Refund marks.
    if (refunded) {
        tableNumber += L(QStringLiteral("(退单)"), QStringLiteral("(Refund)"));
        dining = L(QStringLiteral("***退单***"), QStringLiteral("***Refund***"));
        remark = dining;
    }

    // 5. The document.
    PrintDoc doc;
    doc.cmd = 17;
    doc.titlehead = L(QStringLiteral("      餐饮收据 "), QStringLiteral("      INVOICE "));
    doc.titleend = L(QStringLiteral("        谢谢惠顾"), QStringLiteral("        Thank you!"));
    doc.timestamp = UnixTimeNow(src.clock);
    doc.org_id = s.Shop_id;
    doc.org_code = s.Shop_No;
    doc.header = QList<PrintRow>{
        SeparatorRow(),
        PrintRow::Line(1, Label(lang, labels::Table), tableNumber),
        PrintRow::Line(2, L(QStringLiteral("人数："), QStringLiteral("People: ")), people),
        PrintRow::Line(1, L(QStringLiteral("就餐方式："), QStringLiteral("Dining Type: ")), dining),
        PrintRow::Line(2, L(QStringLiteral("取餐号："), QStringLiteral("Pickup NO.: ")), pickup),
        PrintRow::Line(1, L(QStringLiteral("订单号："), QStringLiteral("Invoice NO.: ")), orderCode),
        PrintRow::Line(3, QStringLiteral("- "), payDate),
        PrintRow::Line(1, Label(lang, labels::Shop), s.Shop_Name),
        PrintRow::Line(3, QStringLiteral("- "), payTime),
        SeparatorRow(),
    };
    QList<PrintRow> body{ColumnHeading(lang), SeparatorRow()};
    QList<PrintRow> footer{
        SeparatorRow(),
        PrintRow::Line(1, L(QStringLiteral("商品种类："), QStringLiteral("Total Item: ")),
                       QStringLiteral("@Goods_Count")),
        backStatus.isEmpty() ? PrintRow::Line(3, Label(lang, labels::PaidIn), paidAmount)
                             : PrintRow::Line(3, L(QStringLiteral("实退："), QStringLiteral("Back: ")),
                                              row.text(OrderCol::r_money_amt)),
        PrintRow::Line(1, L(QStringLiteral("商品数量："), QStringLiteral("  Total Qty: ")),
                       QStringLiteral("@Goods_Qty")),
        PrintRow::Line(3, Label(lang, labels::Payment), row.text(OrderCol::type_cname)),
        SeparatorRow(),
    };
    if (memberId != 0) {
        footer.append(PrintRow::Line(1, L(QStringLiteral("卡号："), QStringLiteral("Card NO.: ")), QStringLiteral("@Card_No")));
        footer.append(PrintRow::Line(2, L(QStringLiteral("余额："), QStringLiteral("Balance: ")), QStringLiteral("@Balance")));
    }
    if (!remark.isEmpty())
        footer.append(PrintRow::Line(1, L(QStringLiteral("备注："), QStringLiteral("Remark: ")), remark));
    if (memberId != 0 || !remark.isEmpty())
        footer.append(SeparatorRow());
    doc.footer = footer;

    // 6. The member's card and balance.
    QString cardNo, storedValue, coinBalance;
    if (memberId != 0) {
        if (src.pause)
            src.pause(MemberRequestPauseMs);
        Json memberBody = Json::object();
        memberBody["org_id"] = s.Shop_id;
        memberBody["member_id"] = memberId;
        const Json m = ReplyDataObject(QStringLiteral("simple-info"),
                                       src.api.CallOpenApi(QStringLiteral("simple-info"), BodyText(memberBody)));
        cardNo = HasMember(m, "card_no") ? JsonMemberText(m, "card_no") : QString::number(memberId);
        if (HasMember(m, "fee_amt"))
            storedValue = JsonMemberText(m, "fee_amt");
        qint64 coins = 0;
        for (const char* key : {"coin_qty1", "coin_qty2"}) {
            const QString coin = HasMember(m, key) ? JsonMemberText(m, key) : QString();
            coins += coin.isEmpty() ? 0 : WholeNumberOrThrow(coin);
        }
        coinBalance = QString::number(coins);
    }
    const QString balance = s.MoneyUnit + QLatin1Char(' ') + storedValue;

    auto serialise = [&](const QList<PrintRow>& rows, const GoodsTotals& totals) {
        doc.body = rows;
        return FillReceiptPlaceholders(doc.toText(), totals.count, totals.qty, cardNo, balance);
    };

    // 7. The goods lines of the goods reply. The pane is rebuilt for every order, so
    // that it never shows the lines of the order before.
    QStringList detail;
    qint64 itemsMember = memberId;
    if (goodsLines) {
        if (!goodsLines->empty())
            itemsMember = 0;
        detail = QStringList{
            QStringLiteral("获取订单明细成功！ "),
            QString(),
            QStringLiteral("时间=") + row.text(OrderCol::add_time),
            QStringLiteral("单号=") + orderCode,
            QStringLiteral("台号=") + tableNumber,
            QStringLiteral("人数=") + people,
            QStringLiteral("就餐方式=") + dining,
            QStringLiteral("取餐号=") + pickup,
            QStringLiteral("卡号=") + cardNo,
            QStringLiteral("预存余额=") + s.MoneyUnit + QLatin1Char(' ') + storedValue,
            QStringLiteral("币余额=") + coinBalance,
            QString(),
            QStringLiteral("金额=") + moneyAmt,
            QStringLiteral("退单状态=") + backStatusStored,
            QString(),
            QStringLiteral("商品ID  商品名称      数量  单价 金额"),
        };
        GoodsTotals totals;
        priceable(*goodsLines);
        for (const Json& line : *goodsLines)
            AddGoodsLine(line, src.goods, nullptr, body, detail, totals);
        if (src.setDetailLines)
            src.setDetailLines(detail);
        result.text = serialise(body, totals);
    }

    // 8. Member orders without goods lines: the order items, with their own names.
    if (itemsMember != 0) {
        try {
            Json itemsBody = Json::object();
            itemsBody["member_id"] = itemsMember;
            if (!orderCode.isEmpty())
                itemsBody["order_code"] = orderCode.toStdString();
            if (orgId != 0)
                itemsBody["org_id"] = orgId;
            const ApiEnvelope reply = ReadEnvelope(ParseReply(src.api.CallOpenApi(
                QStringLiteral("order-info"), EncodeUnicodeEscapes(BodyText(itemsBody)))));
            if (reply.hasStatus && reply.s != 0) {
                detail.append(QStringLiteral("获取订单状态失败！ ") + reply.m);
                if (src.setDetailLines)
                    src.setDetailLines(detail);
            } else if (reply.hasStatus) {
                Json data = reply.d;
                if (data.is_string())
                    data = ParseJsonText(QByteArray::fromStdString(data.get<std::string>()));
                if (HasMember(data, "order_item") && data.at("order_item").is_array()) {
                    QList<PrintRow> rows = body;
                    QStringList lines = detail;
                    GoodsTotals totals;
                    priceable(data.at("order_item"));
                    for (const Json& item : data.at("order_item")) {
                        const QString name = JsonMemberText(item, "goods_cname");
                        AddGoodsLine(item, src.goods, &name, rows, lines, totals);
                    }
                    result.text = serialise(rows, totals);
                    if (src.setDetailLines)
                        src.setDetailLines(lines);
                }
            }
        } catch (...) {
            // The order items only complete the receipt; what was composed stands.
        }
    }
    return result;
}

} // namespace kova
