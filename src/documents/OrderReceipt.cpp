#include "documents/OrderReceipt.h"

#include "documents/ReplyData.h"
#include "i18n/GbkText.h"
#include "i18n/Lang.h"
#include "i18n/ParseText.h"
#include "logging/Clock.h"
#include "logging/Error.h"
#include "lookups/JsonValueText.h"
#include "printing/PrintDoc.h"
#include "printing/ReceiptLabels.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kova {

namespace {

const QString Separator = QStringLiteral(".........................");

PrintRow SeparatorRow()
{
    return PrintRow::Line(1, Separator, QString(), QString());
}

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
void AddGoodsLine(const Json& line, const GoodsCatalogue& goods, const QString* ownName,
                  QList<PrintRow>& body, QStringList& detail, GoodsTotals& totals)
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
    detail.append(
        QStringList{goodsIdText, code, name, qtyText, unit, FloatText(price)}.join(QStringLiteral("  ")));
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

QString FillReceiptPlaceholders(const QString& documentText, qint64 goodsCount, qint64 goodsQty,
                                const QString& cardNo, const QString& balance)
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

namespace {

// What the order row says.
struct OrderFacts
{
    QString orderCode;
    QString payDate;
    QString payTime;
    QString moneyAmt;
    QString backStatusStored; // as the row holds it, for the detail pane
    QString backStatus;       // "0" taken as none: a refund's amount row instead of the paid one
    bool refunded = false;    // a back status that is not blank: the refund marks
    QString paidAmount;
};

// Throws when the pay time is not a whole number.
OrderFacts ReadOrderRow(const OrderRow& row)
{
    OrderFacts o;
    o.orderCode = row.text(OrderCol::order_code);
    const QDateTime paid = UnixToDateTime(WholeNumberOrThrow(row.text(OrderCol::pay_back_ok_time)));
    o.payDate = paid.toString(QStringLiteral("dd-MM-yy"));
    o.payTime = paid.toString(QStringLiteral("HH:mm:ss"));
    o.moneyAmt = row.text(OrderCol::money_amt);
    o.backStatusStored = row.text(OrderCol::back_status);
    o.backStatus = o.backStatusStored == QStringLiteral("0") ? QString() : o.backStatusStored;
    o.refunded = !o.backStatus.trimmed().isEmpty();
    o.paidAmount =
        o.moneyAmt.isEmpty() || o.moneyAmt == QStringLiteral("0") ? row.text(OrderCol::fee_amt) : o.moneyAmt;
    return o;
}

// What the order's goods reply (order-goods-info) says.
struct OrderGoods
{
    Json reply;
    bool found = false; // the reply carried the order
    QString people;
    QString tableNumber;
    QString pickup;
    QString dining;
    QString remark;

    // The goods lines; none when the reply carried no order or no list of lines.
    const Json* lines() const
    {
        return found && HasMember(reply, "data") && reply.at("data").is_array() ? &reply.at("data") : nullptr;
    }
};

// Throws when the reply is unusable.
OrderGoods AskOrderGoods(ReceiptSources& src, qint64 orderId)
{
    const int lang = src.settings.LangCodePage;
    Json body = Json::object();
    body["org_id"] = src.settings.Shop_id;
    body["order_id"] = orderId;
    OrderGoods g;
    g.reply = ReplyDataObject(QStringLiteral("order-goods-info"),
                              src.api.CallOpenApi(QStringLiteral("order-goods-info"), BodyText(body)));
    if (JsonMemberText(g.reply, "order_id").isEmpty())
        return g;
    g.found = true;
    g.people = QString::number(IntegerMember(g.reply, "number"));
    g.tableNumber = JsonMemberText(g.reply, "table_number");
    g.pickup = JsonMemberText(g.reply, "meal_code");
    g.remark = JsonMemberText(g.reply, "note");
    const QString diningType = JsonMemberText(g.reply, "dining_type");
    if (diningType == QStringLiteral("for_here"))
        g.dining = LangText(lang, QStringLiteral("堂食"), QStringLiteral("Dine in"));
    else if (diningType == QStringLiteral("take_out"))
        g.dining = LangText(lang, QStringLiteral("打包"), QStringLiteral("Take Away"));
    return g;
}

void MarkRefund(OrderGoods& g, int lang)
{
    g.tableNumber += LangText(lang, QStringLiteral("(退单)"), QStringLiteral("(Refund)"));
    g.dining = LangText(lang, QStringLiteral("***退单***"), QStringLiteral("***Refund***"));
    g.remark = g.dining;
}

QList<PrintRow> ReceiptHeader(const OrderFacts& o, const OrderGoods& g, const AppSettings& s)
{
    const int lang = s.LangCodePage;
    auto L = [lang](const QString& zh, const QString& en) { return LangText(lang, zh, en); };
    return {
        SeparatorRow(),
        PrintRow::Line(1, Label(lang, labels::Table), g.tableNumber),
        PrintRow::Line(2, L(QStringLiteral("人数："), QStringLiteral("People: ")), g.people),
        PrintRow::Line(1, L(QStringLiteral("就餐方式："), QStringLiteral("Dining Type: ")), g.dining),
        PrintRow::Line(2, L(QStringLiteral("取餐号："), QStringLiteral("Pickup NO.: ")), g.pickup),
        PrintRow::Line(1, L(QStringLiteral("订单号："), QStringLiteral("Invoice NO.: ")), o.orderCode),
        PrintRow::Line(3, QStringLiteral("- "), o.payDate),
        PrintRow::Line(1, Label(lang, labels::Shop), s.Shop_Name),
        PrintRow::Line(3, QStringLiteral("- "), o.payTime),
        SeparatorRow(),
    };
}

// The totals, the amount paid or given back, the payment; then the member's card
// and balance and the remark when there are.
QList<PrintRow> ReceiptFooter(const OrderRow& row, const OrderFacts& o, const OrderGoods& g, qint64 memberId,
                              int lang)
{
    auto L = [lang](const QString& zh, const QString& en) { return LangText(lang, zh, en); };
    QList<PrintRow> footer{
        SeparatorRow(),
        PrintRow::Line(1, L(QStringLiteral("商品种类："), QStringLiteral("Total Item: ")),
                       QStringLiteral("@Goods_Count")),
        o.backStatus.isEmpty() ? PrintRow::Line(3, Label(lang, labels::PaidIn), o.paidAmount)
                               : PrintRow::Line(3, L(QStringLiteral("实退："), QStringLiteral("Back: ")),
                                                row.text(OrderCol::r_money_amt)),
        PrintRow::Line(1, L(QStringLiteral("商品数量："), QStringLiteral("  Total Qty: ")),
                       QStringLiteral("@Goods_Qty")),
        PrintRow::Line(3, Label(lang, labels::Payment), row.text(OrderCol::type_cname)),
        SeparatorRow(),
    };
    if (memberId != 0) {
        footer.append(PrintRow::Line(1, L(QStringLiteral("卡号："), QStringLiteral("Card NO.: ")),
                                     QStringLiteral("@Card_No")));
        footer.append(PrintRow::Line(2, L(QStringLiteral("余额："), QStringLiteral("Balance: ")),
                                     QStringLiteral("@Balance")));
    }
    if (!g.remark.isEmpty())
        footer.append(PrintRow::Line(1, L(QStringLiteral("备注："), QStringLiteral("Remark: ")), g.remark));
    if (memberId != 0 || !g.remark.isEmpty())
        footer.append(SeparatorRow());
    return footer;
}

PrintDoc ReceiptDocument(const OrderRow& row, const OrderFacts& o, const OrderGoods& g, qint64 memberId,
                         ReceiptSources& src)
{
    const AppSettings& s = src.settings;
    PrintDoc doc;
    doc.cmd = 17;
    doc.titlehead =
        LangText(s.LangCodePage, QStringLiteral("      餐饮收据 "), QStringLiteral("      INVOICE "));
    doc.titleend =
        LangText(s.LangCodePage, QStringLiteral("        谢谢惠顾"), QStringLiteral("        Thank you!"));
    doc.timestamp = UnixTimeNow(src.clock);
    doc.org_id = s.Shop_id;
    doc.org_code = s.Shop_No;
    doc.header = ReceiptHeader(o, g, s);
    doc.footer = ReceiptFooter(row, o, g, memberId, s.LangCodePage);
    return doc;
}

// The member's card and balance (simple-info); all empty without a member.
struct MemberCard
{
    QString cardNo;
    QString storedValue;
    QString coinBalance;
};

// Throws when the reply is unusable or a coin value is not a whole number.
MemberCard AskMemberCard(ReceiptSources& src, qint64 memberId)
{
    MemberCard card;
    if (memberId == 0)
        return card;
    if (src.pause)
        src.pause(MemberRequestPauseMs);
    Json body = Json::object();
    body["org_id"] = src.settings.Shop_id;
    body["member_id"] = memberId;
    const Json m = ReplyDataObject(QStringLiteral("simple-info"),
                                   src.api.CallOpenApi(QStringLiteral("simple-info"), BodyText(body)));
    card.cardNo = HasMember(m, "card_no") ? JsonMemberText(m, "card_no") : QString::number(memberId);
    if (HasMember(m, "fee_amt"))
        card.storedValue = JsonMemberText(m, "fee_amt");
    qint64 coins = 0;
    for (const char* key : {"coin_qty1", "coin_qty2"}) {
        const QString coin = HasMember(m, key) ? JsonMemberText(m, key) : QString();
        coins += coin.isEmpty() ? 0 : WholeNumberOrThrow(coin);
    }
    card.coinBalance = QString::number(coins);
    return card;
}

// The detail pane's lines above the goods lines.
QStringList DetailHeading(const OrderRow& row, const OrderFacts& o, const OrderGoods& g,
                          const MemberCard& card, const QString& moneyUnit)
{
    return {
        QStringLiteral("获取订单明细成功！ "),
        QString(),
        QStringLiteral("时间=") + row.text(OrderCol::add_time),
        QStringLiteral("单号=") + o.orderCode,
        QStringLiteral("台号=") + g.tableNumber,
        QStringLiteral("人数=") + g.people,
        QStringLiteral("就餐方式=") + g.dining,
        QStringLiteral("取餐号=") + g.pickup,
        QStringLiteral("卡号=") + card.cardNo,
        QStringLiteral("预存余额=") + moneyUnit + QLatin1Char(' ') + card.storedValue,
        QStringLiteral("币余额=") + card.coinBalance,
        QString(),
        QStringLiteral("金额=") + o.moneyAmt,
        QStringLiteral("退单状态=") + o.backStatusStored,
        QString(),
        QStringLiteral("商品ID  商品名称      数量  单价 金额"),
    };
}

// The receipt as far as it is composed: the document without its goods lines, the
// rows and pane lines so far, and the values of the placeholders.
struct ReceiptDraft
{
    PrintDoc doc;
    QList<PrintRow> body;
    QStringList detail;
    QString cardNo;
    QString balance;
    // Once per composition: goods added to the menu since the catalogue was loaded.
    bool askedForGoods = false;

    // Gives the owner the chance to load the catalogue again before lines naming
    // goods it lacks are priced.
    void beforePricing(const Json& lines, ReceiptSources& src)
    {
        if (!askedForGoods && src.goodsMissing && NamesMissingGoods(lines, src.goods)) {
            askedForGoods = true;
            src.goodsMissing();
        }
    }
    QString text(const QList<PrintRow>& rows, const GoodsTotals& totals)
    {
        doc.body = rows;
        return FillReceiptPlaceholders(doc.toText(), totals.count, totals.qty, cardNo, balance);
    }
};

// The goods lines of the goods reply. The pane is rebuilt for every order, so that
// it never shows the lines of the order before. Throws when a quantity is not a
// whole number.
QString ComposeGoodsReplyLines(const Json& lines, QStringList heading, ReceiptDraft& draft,
                               ReceiptSources& src)
{
    draft.detail = std::move(heading);
    GoodsTotals totals;
    draft.beforePricing(lines, src);
    for (const Json& line : lines)
        AddGoodsLine(line, src.goods, nullptr, draft.body, draft.detail, totals);
    if (src.setDetailLines)
        src.setDetailLines(draft.detail);
    return draft.text(draft.body, totals);
}

// Member orders without goods lines: the order items (order-info), with their own
// names. The receipt's text, or none when the items do not come: anything going
// wrong here leaves the receipt as composed.
std::optional<QString> ComposeOrderItems(qint64 memberId, const QString& orderCode, qint64 orgId,
                                         ReceiptDraft& draft, ReceiptSources& src)
{
    try {
        Json body = Json::object();
        body["member_id"] = memberId;
        if (!orderCode.isEmpty())
            body["order_code"] = orderCode.toStdString();
        if (orgId != 0)
            body["org_id"] = orgId;
        const ApiEnvelope reply = ReadEnvelope(ParseReply(
            src.api.CallOpenApi(QStringLiteral("order-info"), EncodeUnicodeEscapes(BodyText(body)))));
        if (reply.hasStatus && reply.s != 0) {
            draft.detail.append(QStringLiteral("获取订单状态失败！ ") + reply.m);
            if (src.setDetailLines)
                src.setDetailLines(draft.detail);
            return std::nullopt;
        }
        if (!reply.hasStatus)
            return std::nullopt;
        Json data = reply.d;
        if (data.is_string())
            data = ParseJsonText(QByteArray::fromStdString(data.get<std::string>()));
        if (!HasMember(data, "order_item") || !data.at("order_item").is_array())
            return std::nullopt;
        QList<PrintRow> rows = draft.body;
        QStringList lines = draft.detail;
        GoodsTotals totals;
        draft.beforePricing(data.at("order_item"), src);
        for (const Json& item : data.at("order_item")) {
            const QString name = JsonMemberText(item, "goods_cname");
            AddGoodsLine(item, src.goods, &name, rows, lines, totals);
        }
        const QString text = draft.text(rows, totals);
        if (src.setDetailLines)
            src.setDetailLines(lines);
        return text;
    } catch (...) {
        // The order items only complete the receipt; what was composed stands.
        return std::nullopt;
    }
}

} // namespace

ComposedReceipt ComposeOrderReceipt(const OrderRow& row, qint64 orderId, qint64 memberId, qint64 orgId,
                                    ReceiptSources& src)
{
    const AppSettings& s = src.settings;
    const OrderFacts order = ReadOrderRow(row);
    ComposedReceipt result;
    result.fromId = row.integer(OrderCol::from_id).value_or(0);

    OrderGoods goods = AskOrderGoods(src, orderId);
    if (goods.found)
        result.device = row.integer(OrderCol::dev_id).value_or(0);
    if (order.refunded)
        MarkRefund(goods, s.LangCodePage);

    ReceiptDraft draft;
    draft.doc = ReceiptDocument(row, order, goods, memberId, src);
    draft.body = {ColumnHeading(s.LangCodePage), SeparatorRow()};
    const MemberCard card = AskMemberCard(src, memberId);
    draft.cardNo = card.cardNo;
    draft.balance = s.MoneyUnit + QLatin1Char(' ') + card.storedValue;

    qint64 itemsMember = memberId;
    if (const Json* lines = goods.lines()) {
        if (!lines->empty())
            itemsMember = 0;
        result.text =
            ComposeGoodsReplyLines(*lines, DetailHeading(row, order, goods, card, s.MoneyUnit), draft, src);
    }
    if (itemsMember != 0) {
        if (auto text = ComposeOrderItems(itemsMember, order.orderCode, orgId, draft, src))
            result.text = *text;
    }
    return result;
}

} // namespace kova
