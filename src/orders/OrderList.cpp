/*
 * Turns the service's order-list JSON into OrderTable rows, filters rows by payment and source,
 * and builds and reads the "order-food-list" request and reply. rowOf walks the members of one
 * order object. It sends "com_member" and "order_food" through copyNested, the named integer
 * members through storeInteger, and every other member that has a column through
 * OrderRow::setText. Any ConversionError abandons that whole element. JsonListToDataSet appends
 * each finished row, or logs why the element was skipped. ReadOrderListReply unwraps "d", which
 * may arrive as a JSON text, into a list that the Json overload of JsonListToDataSet accepts.
 */
#include "orders/OrderList.h"

#include "i18n/ParseText.h"
#include "logging/RunLog.h"
#include "lookups/JsonValueText.h"

#include <QDateTime>

#include <cmath>
#include <string>
#include <unordered_map>

namespace kova {

namespace {

// Column by lower-case member name; -1 when none.
int columnOfLower(const std::string& lower)
{
    // Built once, on the first call, from OrderColumns. The names there are all lower case, so a
    // lookup only succeeds with a key already lowered by lowerAscii.
    static const std::unordered_map<std::string, int> byName = [] {
        std::unordered_map<std::string, int> m;
        for (int i = 0; i < OrderCol::Count; ++i)
            m.emplace(OrderColumns[size_t(i)].name, i);
        return m;
    }();
    const auto it = byName.find(lower);
    return it == byName.end() ? -1 : it->second;
}

// rowOf asks this only after columnOfLower has found a column, so a name here takes effect only
// when OrderColumns also holds it. Other integer columns, such as from_id, reach setText and are
// parsed from their text form.
bool isIntegerMember(const std::string& lowerName)
{
    return lowerName == "member_coin" || lowerName == "member_score" || lowerName == "nomember_tick" ||
           lowerName == "member_tick" || lowerName == "order_id" || lowerName == "order_id_from";
}

bool isFloatMember(const std::string& lowerName)
{
    return lowerName == "price" || lowerName == "member_price";
}

// Only A to Z are changed; every other byte, including the bytes of UTF-8 characters, is left as
// it is.
std::string lowerAscii(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return s;
}

// The message quotes the member name as the service spelled it (not lowered) and the value's text
// form.
[[noreturn]] void notConvertible(const std::string& member, const Json& value)
{
    throw ConversionError(QStringLiteral("member \"") + QString::fromStdString(member) +
                          QStringLiteral("\": \"") + JsonValueText(value) +
                          QStringLiteral("\" cannot be stored"));
}

// A member stored "as an integer": numbers and texts of whole numbers.
void storeInteger(OrderRow& row, int col, const std::string& member, const Json& value)
{
    if (value.is_null()) {
        row.setNull(col);
    } else if (value.is_number_integer()) {
        // get<qint64> would not keep the value of an unsigned above the qint64 maximum, so such a
        // value is refused here. Anything else outside 32 bits is then refused by setInteger, e.g.
        // 3000000000.
        if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            notConvertible(member, value);
        row.setInteger(col, value.get<qint64>());
    } else if (value.is_number_float()) {
        // In an integer column setFloat stores 12.0 as 12 and throws for 12.5, NaN or an infinity.
        row.setFloat(col, value.get<double>()); // a fraction is a conversion error there
    } else if (value.is_string()) {
        // The empty text stores null; any other text must pass WholeNumber32, or the whole element
        // is skipped.
        const QString text = JsonValueText(value);
        if (text.isEmpty())
            row.setNull(col);
        else if (const auto v = WholeNumber32(text))
            row.setInteger(col, *v);
        else
            notConvertible(member, value);
    } else {
        // Booleans, arrays and objects have no whole-number form.
        notConvertible(member, value);
    }
}

void storeFloat(OrderRow& row, int col, const std::string& member, const Json& value)
{
    if (value.is_null()) {
        row.setNull(col);
    } else if (value.is_number()) {
        row.setFloat(col, value.get<double>());
    } else if (value.is_string()) {
        const QString text = JsonValueText(value);
        if (text.isEmpty())
            row.setNull(col);
        else if (const auto v = DecimalNumber(text))
            row.setFloat(col, *v);
        else
            notConvertible(member, value);
    } else {
        notConvertible(member, value);
    }
}

// The members of "com_member" / "order_food" taken as text into their columns; a
// member the object lacks gives the empty text. A null object is no member at all.
void copyNested(OrderRow& row, const Json& value, std::initializer_list<int> cols, const char* what)
{
    // A string, number or array here fails the whole element. A null goes on to JsonMemberText
    // like an object lacking every member. setText of the empty text then leaves the integer
    // columns member_id and number null.
    if (!value.is_null() && !value.is_object())
        throw ConversionError(QStringLiteral("member \"") + QLatin1String(what) +
                              QStringLiteral("\" is not an object"));
    // Each nested member is stored under the column of the same name. For example,
    // "order_food"."meal_code" goes to meal_code, cut to 20 GBK columns by setText.
    for (int col : cols)
        row.setText(col, JsonMemberText(value, OrderColumns[size_t(col)].name));
}

OrderRow rowOf(const Json& element)
{
    if (!element.is_object())
        throw ConversionError(QStringLiteral("the element is not an object"));
    // The row is built completely before it is returned, so a failure on any member leaves no
    // partial row in the table.
    OrderRow row;
    for (auto it = element.begin(); it != element.end(); ++it) {
        const std::string& key = it.key();
        const Json& value = it.value();
        // These two keys are compared in their exact case, before lowering. A top-level member
        // with the name of a nested one, such as "note", overwrites the nested value or is
        // overwritten by it, depending on which is stored later.
        if (key == "com_member") {
            copyNested(
                row, value,
                {OrderCol::card_no, OrderCol::member_id, OrderCol::member_mobile, OrderCol::member_cname},
                "com_member");
            continue;
        }
        if (key == "order_food") {
            copyNested(row, value,
                       {OrderCol::dining_type, OrderCol::note, OrderCol::table_number, OrderCol::number,
                        OrderCol::meal_code},
                       "order_food");
            continue;
        }
        const std::string lower = lowerAscii(key); // member names match columns in any letter case
        const int col = columnOfLower(lower);
        if (col < 0)
            continue; // a field this table does not keep
        if (isIntegerMember(lower)) {
            storeInteger(row, col, key, value);
        } else if (isFloatMember(lower)) {
            storeFloat(row, col, key, value);
        } else if (value.is_null()) {
            row.setNull(col);
        } else {
            // JsonValueText and setText can both throw. Either error is replaced by one that names
            // the member, so the log line says which field failed.
            try {
                row.setText(col, JsonValueText(value));
            } catch (const ConversionError&) {
                notConvertible(key, value);
            }
        }
    }
    return row;
}

} // namespace

bool JsonListToDataSet(const Json& list, OrderTable& table, RunLog* log)
{
    // A non-array returns false before the table is touched. Otherwise rows are appended after any
    // rows already there; the table is never cleared here.
    if (!list.is_array())
        return false;
    bool all = true;
    table.reserve(table.rowCount() + int(list.size()));
    int position = 0;
    for (const Json& element : list) {
        // position counts from 1, so a third element without an order_id text is logged as "#3".
        ++position;
        try {
            // rowOf throws before append, so a bad element adds nothing, and the loop goes on with
            // the next element.
            table.append(rowOf(element));
        } catch (const ConversionError& e) {
            all = false;
            if (log) {
                QString order = JsonMemberText(element, "order_id");
                if (order.isEmpty())
                    order = QStringLiteral("#") + QString::number(position);
                log->WriteLog(2,
                              QStringLiteral("Order ") + order +
                                  QStringLiteral(" skipped in the order list: ") + e.message(),
                              true);
            }
        }
    }
    return all;
}

bool JsonListToDataSet(const QByteArray& listText, OrderTable& table, RunLog* log)
{
    // Whatever ParseJsonText gives that is not an array makes the call return false with nothing
    // stored.
    const Json list = ParseJsonText(listText);
    return JsonListToDataSet(list, table, log);
}

bool PassesOrderFilter(const OrderRow& row, int orderFrom)
{
    // An unpaid order is dropped whatever source is chosen.
    if (row.text(OrderCol::pay_back_ok_time).isEmpty())
        return false;
    switch (orderFrom) {
    case SourceMiniProgram:
        // integer() is empty for a null or non-integer from_id. An empty optional never equals 6,
        // so such a row fails the mini-program test and passes the cash-register test.
        return row.integer(OrderCol::from_id) == MiniProgramSource;
    case SourceCashRegister:
        return row.integer(OrderCol::from_id) != MiniProgramSource;
    default:
        // Any other orderFrom, SourceAll included, keeps every paid row.
        return true;
    }
}

void FilterOrderList(OrderTable& table, int orderFrom)
{
    table.removeIf([orderFrom](const OrderRow& row) { return !PassesOrderFilter(row, orderFrom); });
}

QByteArray OrderListRequestBody(qint64 shopId, const QDate& day, int page)
{
    Json body = Json::object();
    body["org_id"] = shopId;
    body["from_time"] = DateTimeToUnix(QDateTime(day, QTime(0, 0)));
    // The end is the next day's midnight, found with addDays rather than from_time plus 86400, so
    // a day with a daylight-saving change spans its real 23 or 25 hours.
    body["to_time"] = DateTimeToUnix(QDateTime(day.addDays(1), QTime(0, 0)));
    body["last_time"] = 0;
    body["page"] = page;
    body["limit"] = OrderListPageLimit;
    return QByteArray::fromStdString(body.dump());
}

OrderListReply ReadOrderListReply(const QByteArray& replyText)
{
    Json reply = ParseJsonText(replyText);
    // A null parse result is reported as an empty reply or as non-JSON, only by whether replyText
    // was empty.
    if (reply.is_null())
        throw KovaError(replyText.isEmpty() ? QStringLiteral("order-food-list: empty reply")
                                            : QStringLiteral("order-food-list: the reply is not JSON"));
    // At most the first 200 bytes of the reply go into the message.
    if (!reply.is_object() || !reply.contains("d"))
        throw KovaError(QStringLiteral("order-food-list: the reply carries no data: ") +
                        QString::fromUtf8(replyText.left(200)));
    OrderListReply out;
    Json d = std::move(reply["d"]); // moved, not copied: a day's list is large
    if (d.is_string()) {
        // Data sent as a JSON text: read what it holds.
        const QByteArray text = QByteArray::fromStdString(d.get<std::string>());
        // An empty text counts as no orders, the same as a null "d".
        if (text.isEmpty()) {
            out.noOrders = true;
            return out;
        }
        d = ParseJsonText(text);
        if (d.is_null())
            throw KovaError(QStringLiteral("order-food-list: the data is not JSON"));
    }
    // "d": null, "d": [] and "d": "[]" all end here with noOrders set.
    if (d.is_null() || (d.is_array() && d.empty())) {
        out.noOrders = true;
        return out;
    }
    // A non-empty array or a scalar "d" returns with noOrders false and list null.
    if (d.is_object()) {
        if (const auto it = d.find("list"); it != d.end()) {
            out.list = std::move(*it);
            if (out.list.is_string()) // a list sent as a JSON text
                out.list = ParseJsonText(QByteArray::fromStdString(out.list.get<std::string>()));
        }
        if (const auto it = d.find("total"); it != d.end()) {
            // A total that is neither a JSON integer nor a text that WholeNumber32 accepts leaves
            // total unset.
            if (it->is_number_integer())
                out.total = it->get<qint64>();
            else if (const auto v = WholeNumber32(JsonValueText(*it)))
                out.total = *v;
        }
    }
    return out;
}

} // namespace kova
