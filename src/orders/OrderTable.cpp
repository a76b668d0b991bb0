/*
 * Defines the 39 order columns and the typed cell storage of OrderRow. Each setter converts its
 * input to the column's type: text is cut to its GBK width, integers must fit 32 bits and doubles
 * must be finite. When a setter cannot convert, it throws ConversionError and leaves the cell
 * unchanged. setInteger and setFloat pass text columns on to setText, and setFloat passes whole
 * values for integer columns on to setInteger. OrderTable::footer sums three amounts and counts
 * print states, and virtabSavepay_back_ok_timeGetText turns the stored pay time into display text.
 */
#include "orders/OrderTable.h"

#include "i18n/GbkText.h"
#include "i18n/ParseText.h"
#include "lookups/JsonValueText.h"
#include "openapi/OpenApi.h"

#include <cmath>
#include <limits>

namespace kova {

using T = OrderColumnType;

// Entries must stay in OrderCol order, since both index the same cells. Names stay lower case
// because columnOfLower in OrderList.cpp matches lowered member names exactly.
const std::array<OrderColumnDef, OrderCol::Count> OrderColumns = {{
    {"card_no", T::Text, 50},         {"dev_id", T::Integer, 0},          {"dev_cname", T::Text, 100},
    {"from_cname", T::Text, 50},      {"from_id", T::Integer, 0},         {"member_id", T::Integer, 0},
    {"member_mobile", T::Text, 50},   {"member_cname", T::Text, 50},      {"order_id", T::Integer, 0},
    {"order_code", T::Text, 50},      {"pay_back_ok_time", T::Text, 50},  {"money_amt", T::Float, 0},
    {"pl_amt", T::Float, 0},          {"r_money_amt", T::Float, 0},       {"r_pl_amt", T::Float, 0},
    {"tot_amt", T::Float, 0},         {"tot_money_amt", T::Float, 0},     {"type_id", T::Integer, 0},
    {"type_cname", T::Text, 50},      {"user_cname", T::Text, 50},        {"user_code", T::Text, 50},
    {"add_time", T::Text, 50},        {"add_user", T::Integer, 0},        {"auth_user", T::Text, 50},
    {"auth_user_cname", T::Text, 50}, {"auth_user_code", T::Text, 50},    {"order_id_from", T::Integer, 0},
    {"back_status", T::Text, 50},     {"back_status_cname", T::Text, 50}, {"order_cat", T::Text, 50},
    {"fee_amt", T::Float, 0},         {"coin_amt", T::Float, 0},          {"r_fee_amt", T::Float, 0},
    {"r_coin_amt", T::Float, 0},      {"number", T::Integer, 0},          {"table_number", T::Text, 20},
    {"meal_code", T::Text, 20},       {"dining_type", T::Text, 20},       {"note", T::Text, 200},
}};

int OrderColumnIndex(QStringView name)
{
    for (int i = 0; i < OrderCol::Count; ++i) {
        // Linear search; the first match wins, e.g. "Order_ID" gives 8.
        if (name.compare(QLatin1String(OrderColumns[size_t(i)].name), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString OrderRow::text(int col) const
{
    const QVariant& v = cell(col);
    // A null cell has no type and gives the empty text. The setters store only QString, qint32 or
    // double, so the default branch serves text cells.
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::Int:
        return QString::number(v.toInt());
    case QMetaType::Double:
        return FloatText(v.toDouble());
    default:
        return v.toString();
    }
}

std::optional<qint32> OrderRow::integer(int col) const
{
    const QVariant& v = cell(col);
    // Only cells stored as integers answer; a Double cell gives no value even when it is whole,
    // e.g. 5.0.
    if (v.typeId() == QMetaType::Int)
        return v.toInt();
    return std::nullopt;
}

std::optional<double> OrderRow::number(int col) const
{
    const QVariant& v = cell(col);
    // Integer cells are widened to double, and text cells give no value, which footer counts as 0.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int)
        return v.toDouble();
    return std::nullopt;
}

namespace {
[[noreturn]] void cannotConvert(int col, const QString& what)
{
    // The wording follows the column type: "number" for a float column, "whole number" otherwise.
    throw ConversionError(QStringLiteral("\"") + what + QStringLiteral("\" is not a valid ") +
                          (OrderColumns[size_t(col)].type == T::Float ? QStringLiteral("number")
                                                                      : QStringLiteral("whole number")) +
                          QStringLiteral(" for ") + QLatin1String(OrderColumns[size_t(col)].name));
}
} // namespace

void OrderRow::setText(int col, const QString& text)
{
    const OrderColumnDef& def = OrderColumns[size_t(col)];
    QVariant& c = m_cells[size_t(col)];
    switch (def.type) {
    case T::Text:
        // A text wider than def.size GBK columns is cut by GbkLeft; e.g. a note 250 columns wide
        // keeps its first 200.
        c = GbkWidth(text) > def.size ? GbkLeft(text, def.size) : text;
        return;
    case T::Integer:
        // Empty text means null in number columns. A text that does not parse throws before c is
        // assigned, so the cell keeps its old value.
        if (text.isEmpty()) {
            c = QVariant();
        } else if (const auto v = WholeNumber32(text)) {
            c = *v;
        } else {
            cannotConvert(col, text);
        }
        return;
    case T::Float:
        if (text.isEmpty()) {
            c = QVariant();
        } else if (const auto v = DecimalNumber(text)) {
            c = *v;
        } else {
            cannotConvert(col, text);
        }
        return;
    }
}

void OrderRow::setInteger(int col, qint64 value)
{
    const OrderColumnDef& def = OrderColumns[size_t(col)];
    switch (def.type) {
    case T::Text:
        // The number goes through setText, so its decimal text is cut like any other text.
        setText(col, QString::number(value));
        return;
    case T::Integer:
        // e.g. 2147483648 throws, while -2147483648 is stored.
        if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
            cannotConvert(col, QString::number(value));
        m_cells[size_t(col)] = qint32(value);
        return;
    case T::Float:
        m_cells[size_t(col)] = double(value);
        return;
    }
}

void OrderRow::setFloat(int col, double value)
{
    const OrderColumnDef& def = OrderColumns[size_t(col)];
    switch (def.type) {
    case T::Text:
        setText(col, FloatText(value));
        return;
    case T::Integer:
        // 7.0 becomes the integer 7; 7.5, NaN and infinities throw. A whole value must still pass
        // setInteger's 32-bit check, so 1e10 throws there.
        if (!std::isfinite(value) || std::trunc(value) != value)
            cannotConvert(col, FloatText(value));
        setInteger(col, qint64(value));
        return;
    case T::Float:
        // Only NaN and infinities are refused; every other double is stored as it is.
        if (!std::isfinite(value))
            cannotConvert(col, FloatText(value));
        m_cells[size_t(col)] = value;
        return;
    }
}

OrderFooter OrderTable::footer() const
{
    OrderFooter f;
    f.count = rowCount();
    for (const OrderRow& r : m_rows) {
        // Empty cells add 0 to the sums.
        f.money_amt += r.number(OrderCol::money_amt).value_or(0);
        f.fee_amt += r.number(OrderCol::fee_amt).value_or(0);
        f.coin_amt += r.number(OrderCol::coin_amt).value_or(0);
        // A printState outside the array's range is not counted, rather than written past byState.
        if (const auto state = size_t(r.printState); state < f.byState.size())
            ++f.byState[state];
    }
    return f;
}

QString virtabSavepay_back_ok_timeGetText(const QString& cellText)
{
    if (cellText.isEmpty())
        return QString();
    // The cell text must be a 32-bit whole number, which UnixToLocalText turns into local
    // date-time text.
    const auto seconds = WholeNumber32(cellText);
    if (!seconds)
        throw ConversionError(QStringLiteral("\"") + cellText +
                              QStringLiteral("\" is not a valid integer value"));
    return UnixToLocalText(*seconds);
}

} // namespace kova
