#pragma once
// The order table virtabSave: the orders of the queried day, 39 typed columns, every
// cell may be empty (null). Text sizes count GBK columns (GbkText.h); a longer text
// is cut without splitting a character. Integer columns are 32-bit, float columns
// double precision.
//
// A plain value type (implicitly shared rows), so that the engine can hand a copy of
// the whole table to the window after every change without locking anything.

#include "logging/Error.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <array>
#include <optional>

namespace kova {

enum class OrderColumnType
{
    Text,
    Integer,
    Float
};

struct OrderColumnDef
{
    const char* name;
    OrderColumnType type;
    int size; // GBK columns of a text column; 0 otherwise
};

// Column positions, in table order.
namespace OrderCol {
enum : int
{
    card_no,
    dev_id,
    dev_cname,
    from_cname,
    from_id,
    member_id,
    member_mobile,
    member_cname,
    order_id,
    order_code,
    pay_back_ok_time,
    money_amt,
    pl_amt,
    r_money_amt,
    r_pl_amt,
    tot_amt,
    tot_money_amt,
    type_id,
    type_cname,
    user_cname,
    user_code,
    add_time,
    add_user,
    auth_user,
    auth_user_cname,
    auth_user_code,
    order_id_from,
    back_status,
    back_status_cname,
    order_cat,
    fee_amt,
    coin_amt,
    r_fee_amt,
    r_coin_amt,
    number,
    table_number,
    meal_code,
    dining_type,
    note,
    Count
};
} // namespace OrderCol

extern const std::array<OrderColumnDef, OrderCol::Count> OrderColumns;

// Column of a name, letter case ignored; -1 when no column has that name.
int OrderColumnIndex(QStringView name);

// The source of an order from_id: 6 is the mini-program, anything else the cash register.
inline constexpr qint32 MiniProgramSource = 6;

// Where the order came from, as chosen in the source box (cbbOrderFrom).
enum OrderSource : int
{
    SourceAll = 0,
    SourceMiniProgram = 1,
    SourceCashRegister = 2
};

// How far the receipt of an order has got; shown beside the order in the grid.
enum class OrderPrintState : quint8
{
    None,      // not handed over (manual poll, or not reached yet)
    Printed,   // in the printed-order list
    Pending,   // handed over, not printed; the next automatic poll tries again
    Failed,    // given up; printed only by hand
    AtPrinter, // its jobs are with the printer, which has not finished them yet
};
// Stored as ints: new states only ever go after the existing ones.
static_assert(int(OrderPrintState::Failed) == 3 && int(OrderPrintState::AtPrinter) == 4);
inline constexpr int OrderPrintStateCount = int(OrderPrintState::AtPrinter) + 1;

class OrderRow
{
public:
    // A null QVariant when the cell is empty; otherwise QString, qint32 or double.
    const QVariant& cell(int col) const { return m_cells[size_t(col)]; }
    bool isNull(int col) const { return m_cells[size_t(col)].isNull(); }

    // Text form of a cell: "" for null, integers in decimal, floats in the shortest
    // general form (at most 15 significant digits).
    QString text(int col) const;
    std::optional<qint32> integer(int col) const;
    std::optional<double> number(int col) const;

    // Stores a text, converted to the column's type: the empty text stores null in a
    // number column; a text that is not a number there throws ConversionError. Texts
    // longer than the column are cut.
    void setText(int col, const QString& text);
    // Stores a number (a text column gets its decimal text). Throws ConversionError
    // when the value does not fit the column (a fraction or more than 32 bits for an
    // integer column).
    void setInteger(int col, qint64 value);
    void setFloat(int col, double value);
    void setNull(int col) { m_cells[size_t(col)] = QVariant(); }

    // Not a column of the table: what became of the order's receipt.
    OrderPrintState printState = OrderPrintState::None;

    bool operator==(const OrderRow& other) const = default;

private:
    std::array<QVariant, OrderCol::Count> m_cells;
};

// The footer row of the grid: count of rows, the sums of three amounts (empty cells
// count as 0) and how many orders stand in each print state.
struct OrderFooter
{
    int count = 0;
    double money_amt = 0;
    double fee_amt = 0;
    double coin_amt = 0;
    std::array<int, OrderPrintStateCount> byState{}; // indexed by OrderPrintState

    int inState(OrderPrintState state) const { return byState[size_t(state)]; }
    bool operator==(const OrderFooter&) const = default;
};

class OrderTable
{
public:
    int rowCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const OrderRow& row(int i) const { return m_rows.at(i); }
    OrderRow& row(int i) { return m_rows[i]; }
    const QList<OrderRow>& rows() const { return m_rows; }

    void clear() { m_rows.clear(); }
    void append(OrderRow row) { m_rows.append(std::move(row)); }
    template <typename Pred> void removeIf(Pred pred) { m_rows.removeIf(pred); }
    void reserve(int n) { m_rows.reserve(n); }

    OrderFooter footer() const;

private:
    QList<OrderRow> m_rows;
};

// Display text of pay_back_ok_time: "" for an empty cell or 0, otherwise the local
// date and time "yyyy-MM-dd HH:mm:ss " (only the date and the blank at exactly
// midnight). Throws ConversionError for a text that is not a 32-bit whole number.
QString virtabSavepay_back_ok_timeGetText(const QString& cellText);

} // namespace kova

Q_DECLARE_METATYPE(kova::OrderTable)
