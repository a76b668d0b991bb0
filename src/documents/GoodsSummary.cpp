/*
 * Fetches a day's goods totals and payment-type totals from two report calls of the open API into
 * fixed-size tables, then turns them into the text of a printable summary receipt.
 * ComposeGoodsSummary sets the order: the goods request, an optional pause, the payment-type
 * request, a plain detail line per goods row, and finally the receipt from GoodsSummaryDocument.
 * Each fetcher clears its table first. Readers of a table stop at the first row whose id is 0. A
 * fetcher reports a failure only as a false return. ComposeGoodsSummary ignores those results and
 * builds from whatever the tables hold.
 */
#include "documents/GoodsSummary.h"

#include "documents/ReplyData.h"
#include "i18n/GbkText.h"
#include "i18n/Lang.h"
#include "logging/Clock.h"
#include "logging/Error.h"
#include "lookups/JsonValueText.h"
#include "printing/PrintDoc.h"

namespace kova {

namespace {

// Column where a payment type's amount starts on the summary.
constexpr int PayAmountColumn = 24;

// A dashed line with empty second and third cells, placed between every section of the receipt.
PrintRow SeparatorRow()
{
    return PrintRow::Line(1, QStringLiteral("- - - - - - - - - - - - - - - - - - - - -"), QString(), QString());
}

// "d" of a report reply and its list, or nullopt when the reply carries no list.
// Throws when the reply or "d" is not JSON.
struct ReportList
{
    Json d;
    const Json* list = nullptr;
};

std::optional<ReportList> ReadReportList(OpenApi& api, const QString& path, const QByteArray& body,
                                         const SummaryDebugLine& debugLine)
{
    // Unicode escapes in the raw reply are decoded before parsing, and the debug line, when one is
    // set, receives the decoded text.
    const QByteArray decoded = DecodeUnicodeEscapes(api.CallOpenApi(path, body));
    if (debugLine)
        debugLine(QString::fromUtf8(decoded));
    const Json reply = ParseJsonText(decoded);
    if (!reply.is_object())
        throw KovaError(path + QStringLiteral(": the reply is not JSON"));
    ReportList r;
    r.d = HasMember(reply, "d") ? reply.at("d") : Json();
    // d may arrive as a JSON string that holds the real object; that string is parsed again, and a
    // result of null is an error.
    if (r.d.is_string()) {
        r.d = ParseJsonText(QByteArray::fromStdString(r.d.get<std::string>()));
        if (r.d.is_null())
            throw KovaError(path + QStringLiteral(": the reply's data is not JSON"));
    }
    // A list is accepted only when d has a non-empty limit and an array under list; otherwise the
    // caller gets nullopt and returns false.
    if (JsonMemberText(r.d, "limit").isEmpty() || !HasMember(r.d, "list") || !r.d.at("list").is_array())
        return std::nullopt;
    r.list = &r.d.at("list");
    return r;
}

// A member that holds a JSON object, or its JSON text. Throws when it is neither.
Json NestedObject(const Json& element, const char* member)
{
    // Both forms are accepted: an embedded object is returned as it is, and otherwise the member's
    // text is parsed as JSON.
    if (HasMember(element, member) && element.at(member).is_object())
        return element.at(member);
    const Json parsed = ParseJsonText(JsonMemberText(element, member).toUtf8());
    if (parsed.is_null())
        throw KovaError(QLatin1String(member) + QStringLiteral(" is not JSON"));
    return parsed;
}

// The day's id is the Unix time of its midnight, as DateTimeToUnix converts the QDateTime built
// from the date.
qint64 DayId(const QDate& day) { return DateTimeToUnix(QDateTime(day, QTime(0, 0))); }

} // namespace

// Area, device and user ids of 0 are left out of the body so they do not narrow the report; the
// shop, the day and a limit of 1000 are always sent.
QByteArray SummaryRequestBody(qint64 shopId, qint64 dayId, qint64 areaId, qint64 devId, qint64 userId)
{
    Json body = Json::object();
    body["org_id"] = shopId;
    body["date_id"] = dayId;
    if (areaId != 0)
        body["area_id"] = areaId;
    if (devId != 0)
        body["dev_id"] = devId;
    if (userId != 0)
        body["user_id"] = userId;
    body["limit"] = 1000;
    return BodyText(body);
}

bool FetchGoodsSummary(OpenApi& api, GoodsSummaryTable& table, qint64 shopId, qint64 dayId, qint64 areaId,
                       qint64 devId, qint64 userId, const SummaryDebugLine& debugLine)
{
    // The table is cleared first, so after a failure it holds only the rows stored before the
    // failure.
    for (int i = 0; i < GoodsSummaryLines; ++i)
        table[size_t(i)] = TGoodsSummary();
    try {
        const auto report = ReadReportList(api, QStringLiteral("order-report/area-goods-list"),
                                           SummaryRequestBody(shopId, dayId, areaId, devId, userId), debugLine);
        if (!report)
            return false;
        int i = 0;
        for (const Json& e : *report->list) {
            if (i >= GoodsSummaryLines)
                break; // further lines are dropped
            TGoodsSummary g;
            g.goods_id = IntegerMember(e, "goods_id");
            g.recv_qty = IntegerMember(e, "recv_qty");
            g.recv_price = FloatMember(e, "recv_price");
            g.recv_amt = FloatMember(e, "recv_amt");
            g.recv_fee = FloatMember(e, "recv_fee");
            g.recv_cost = FloatMember(e, "recv_cost");
            const Json goods = NestedObject(e, "com1_goods");
            g.goods_code = JsonMemberText(goods, "goods_code");
            g.goods_cname = JsonMemberText(goods, "goods_cname");
            // unit_cname is read only when the goods object has a unit member; otherwise it keeps
            // TGoodsSummary's default.
            if (HasMember(goods, "unit"))
                g.unit_cname = JsonMemberText(goods, "unit_cname");
            table[size_t(i++)] = g;
        }
        return true;
    } catch (const std::exception&) {
        return false; // what was stored before the failure stays
    }
}

bool FetchPayTypeSummary(OpenApi& api, PayTypeSummaryTable& table, qint64 shopId, qint64 dayId, qint64 areaId,
                         qint64 devId, qint64 userId, const SummaryDebugLine& debugLine)
{
    for (int i = 0; i < PayTypeSummaryLines; ++i)
        table[size_t(i)] = TPayTypeSummary();
    try {
        const auto report = ReadReportList(api, QStringLiteral("order-report/area-pay-type-list"),
                                           SummaryRequestBody(shopId, dayId, areaId, devId, userId), debugLine);
        if (!report)
            return false;
        // The grand total is read from the total member inside d's total object, and is 0 when d
        // has no total.
        const double grandTotal =
            HasMember(report->d, "total") ? FloatMember(report->d.at("total"), "total") : 0;
        int i = 0;
        for (const Json& e : *report->list) {
            if (i >= PayTypeSummaryLines)
                break; // further lines are dropped
            TPayTypeSummary p;
            p.type_id = IntegerMember(e, "type_id");
            p.money_amt = FloatMember(e, "money_amt");
            p.type_cname = JsonMemberText(NestedObject(e, "com1_pay_type"), "type_cname");
            table[size_t(i++)] = p;
        }
        // The Total row goes right after the rows that were read, e.g. at index 3 after three
        // payment types.
        table[size_t(i)] = TPayTypeSummary{TotalPayTypeId, QStringLiteral("Total"), grandTotal};
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString GoodsSummaryDocument(const GoodsSummaryTables& tables, const QDate& day, const AppSettings& s,
                             const Clock& clock)
{
    const int lang = s.LangCodePage;
    auto L = [lang](const QString& zh, const QString& en) { return LangText(lang, zh, en); };

    PrintDoc doc;
    doc.cmd = 17;
    doc.titlehead = L(QStringLiteral("商品汇总"), QStringLiteral("Goods Summary of Day"));
    doc.titleend = L(QStringLiteral("- - - - === 完成 === - - - -"), QStringLiteral("- - - - === Finish === - - - -"));
    // The timestamp comes from the program's clock, so tests with a set clock get a fixed value.
    doc.timestamp = UnixTimeNow(clock);
    doc.org_id = s.Shop_id;
    doc.org_code = s.Shop_No;
    doc.header = QList<PrintRow>{
        SeparatorRow(),
        PrintRow::Line(1, L(QStringLiteral("日期："), QStringLiteral("Date: ")), day.toString(QStringLiteral("yyyy-MM-dd"))),
        PrintRow::Line(1, L(QStringLiteral("门店："), QStringLiteral("Store: ")), s.Shop_Name),
        PrintRow::Line(1, L(QStringLiteral("打印时间："), QStringLiteral("Print time: ")),
                       clock.now().date().toString(QStringLiteral("yyyy-MM-dd"))),
        SeparatorRow(),
    };

    QList<PrintRow> body;
    // The English column heads are used only for LangEN; every other code page gets the Chinese
    // heads.
    body.append(lang == LangEN
                    ? PrintRow::Line(1, QStringLiteral("Name"), QStringLiteral("Qty"), QStringLiteral("Price"))
                    : PrintRow::Line(1, QStringLiteral("品名"), QStringLiteral("数量"), QStringLiteral("单价")));
    body.append(SeparatorRow());
    qint64 count = 0;
    qint64 qty = 0;
    double amount = 0;
    // Rows are read until the first goods_id of 0 or the end of the table, and they are counted
    // and summed as they go.
    for (int i = 0; i < GoodsSummaryLines && tables.goods[size_t(i)].goods_id != 0; ++i) {
        const TGoodsSummary& g = tables.goods[size_t(i)];
        // The second cell is the code padded to 10 columns by GbkPadRight, then "  <", the unit,
        // ">  ", the price, "*" and the quantity.
        body.append(PrintRow::Line(1, g.goods_cname,
                                   GbkPadRight(g.goods_code, 10) + QStringLiteral("  <") + g.unit_cname +
                                       QStringLiteral(">  ") + FloatText(g.recv_price) + QLatin1Char('*') +
                                       QString::number(g.recv_qty),
                                   // The receipt puts the currency before every priced amount itself;
                                   // with it here too the line read "RM   RM 96".
                                   QStringLiteral("  ") + FloatText(g.recv_amt)));
        ++count;
        qty += g.recv_qty;
        amount += g.recv_amt;
    }
    body.append(SeparatorRow());
    // Each total sits alone in the first cell, and its label is aligned by leading spaces.
    body.append(PrintRow::Line(1, L(QStringLiteral("       商品数:"), QStringLiteral("      Total Item:")) +
                                      QString::number(count), QString(), QString()));
    body.append(PrintRow::Line(1, L(QStringLiteral("       总数量:"), QStringLiteral("       Total Qty:")) +
                                      QString::number(qty), QString(), QString()));
    // Only the total amount carries the currency unit, with a space before the figure.
    body.append(PrintRow::Line(1, L(QStringLiteral("       总金额:"), QStringLiteral("    Total Amount:")) +
                                      s.MoneyUnit + QLatin1Char(' ') + FloatText(amount), QString(), QString()));
    doc.body = body;

    QList<PrintRow> footer{
        SeparatorRow(),
        PrintRow::Line(1, QStringLiteral("-- ") + L(QStringLiteral("支付方式汇总"), QStringLiteral("Payment type summary")),
                       QString()),
        SeparatorRow(),
    };
    for (int i = 0; i < PayTypeSummaryLines && tables.payTypes[size_t(i)].type_id != 0; ++i) {
        const TPayTypeSummary& p = tables.payTypes[size_t(i)];
        // The receipt prints only "td1" and "td2" of a footer row, so the amount goes
        // into "td2", set off in a column; "td3" keeps it for any other reader.
        const QString amount = FloatText(p.money_amt);
        footer.append(PrintRow::Line(1, p.type_cname,
                                     QString(qMax(2, PayAmountColumn - GbkWidth(p.type_cname)), QLatin1Char(' ')) +
                                         amount,
                                     amount));
    }
    footer.append(SeparatorRow());
    footer.append(PrintRow::Line(1, L(QStringLiteral("备注："), QStringLiteral("Remark: ")),
                                 L(QStringLiteral("手动打印"), QStringLiteral("Print By Manual"))));
    footer.append(SeparatorRow());
    doc.footer = footer;
    return doc.toText();
}

// The user id passed is 0, so user_id is left out of both requests.
ComposedSummary ComposeGoodsSummary(const QDate& day, GoodsSummaryTables& tables, SummarySources& src)
{
    const AppSettings& s = src.settings;
    const qint64 dayId = DayId(day);
    FetchGoodsSummary(src.api, tables.goods, s.Shop_id, dayId, s.Area_id, s.Dev_id, 0, src.debugLine);
    // The pause between the two report calls runs only when a pause function is given.
    if (src.pause)
        src.pause(SummaryRequestPauseMs);
    FetchPayTypeSummary(src.api, tables.payTypes, s.Shop_id, dayId, s.Area_id, s.Dev_id, 0, src.debugLine);

    ComposedSummary out;
    for (int i = 0; i < GoodsSummaryLines && tables.goods[size_t(i)].goods_id != 0; ++i) {
        const TGoodsSummary& g = tables.goods[size_t(i)];
        // Each detail line holds one goods row without padding: the code, name, unit, price*qty
        // and amount, separated by spaces.
        out.detailLines.append(g.goods_code + QLatin1Char(' ') + g.goods_cname + QLatin1Char(' ') + g.unit_cname +
                               QLatin1Char(' ') + FloatText(g.recv_price) + QLatin1Char('*') +
                               QString::number(g.recv_qty) + QLatin1Char(' ') + FloatText(g.recv_amt));
    }
    out.text = GoodsSummaryDocument(tables, day, s, src.clock);
    return out;
}

} // namespace kova
