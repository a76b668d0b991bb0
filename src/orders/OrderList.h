#pragma once
// Filling the order table from the service's order list, the source filter, and the
// order-list request and reply.

#include "openapi/OpenApi.h"
#include "orders/OrderTable.h"

#include <QByteArray>
#include <QDate>

#include <optional>

namespace kova {

class RunLog;

// Fills the table from a JSON array of order objects, one row per element, in array
// order. "com_member" and "order_food" are objects whose named members go to the
// columns of the same names as text; any other member goes to the column of its name
// (letter case ignored): "order_id" and "order_id_from" (and the other integer
// members the service uses) as whole numbers, "price"/"member_price" as floats,
// everything else as its text form converted by the column. A JSON null leaves the
// cell empty.
// A member that names no column is skipped: the service may add fields at any time.
// An element that is not an object, or whose value a column cannot convert, is
// skipped as a whole with a level-2 run-log line naming its order; the elements after
// it are stored. Returns true when every element was stored (false also when list
// is not an array, which stores nothing).
bool JsonListToDataSet(const Json& list, OrderTable& table, RunLog* log);
bool JsonListToDataSet(const QByteArray& listText, OrderTable& table, RunLog* log);

// Whether a row stays in the table: paid (pay_back_ok_time not empty), and for the
// mini-program item from_id 6, for the cash-register item any other source (also an
// empty one).
bool PassesOrderFilter(const OrderRow& row, int orderFrom);
// Removes the rows that do not pass, keeping the order of the others.
void FilterOrderList(OrderTable& table, int orderFrom);

// The body of "order-food-list": the day's local midnights as Unix seconds, page as
// given, at most 1000 orders a page.
inline constexpr int OrderListPageLimit = 1000;
QByteArray OrderListRequestBody(qint64 shopId, const QDate& day, int page = 1);

// What one "order-food-list" reply says. The poll reads "d" and its "list" only (it
// does not look at "s" or "m").
struct OrderListReply
{
    bool noOrders = false; // "d" is null, empty or "[]": the day has no orders
    Json list;             // "d"."list" (null when "d" carries none)
    std::optional<qint64> total; // "d"."total" when it is a whole number
};
// Throws KovaError when the reply is not JSON, has no "d", or "d" is a text that is
// not JSON: the caller then leaves its table as it was.
OrderListReply ReadOrderListReply(const QByteArray& replyText);

} // namespace kova
