#pragma once
// The order receipt: one paid order of the shop composed into the customer
// receipt's print document, asking the service for the order's goods, the
// member's card and balance and, for member orders whose goods reply lists no
// goods, the order items. On the way it writes the order detail pane's lines.
// Printing and recording are the caller's.

#include "lookups/GoodsCatalogue.h"
#include "openapi/OpenApi.h"
#include "orders/OrderTable.h"
#include "settings/AppSettings.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kova {

class Clock;

// What a composition reads besides the order row; all valid during the call.
struct ReceiptSources
{
    OpenApi& api;
    const Clock& clock;
    const AppSettings& settings;
    const GoodsCatalogue& goods;                            // virtabGoods: prices the goods lines
    std::function<void(int ms)> pause;                      // the blocking pause before the member request
    std::function<void(const QStringList&)> setDetailLines; // the order detail pane (mmoDetail)
    // Called once, before the goods lines are priced, when a line names a goods id
    // the catalogue lacks (goods added since it was loaded); the owner may load the
    // catalogue again. Optional.
    std::function<void()> goodsMissing = {};
};

struct ComposedReceipt
{
    QString text;     // the serialised document, placeholders filled; empty when nothing was composed
    int fromId = 0;   // the order's source, for the dispatch
    qint64 device = 0; // the order's dev_id (its till) when the goods reply carried the order, else 0
};

// Pause before the member request.
inline constexpr int MemberRequestPauseMs = 200;

// Composes the receipt of the order in row. memberId 0: no member. orgId goes to
// the order-items request only (callers pass Shop_id). Throws KovaError (or
// ConversionError) when the goods or member reply is unusable, or when the pay
// time, a goods quantity or a coin value is not a whole number; nothing is then
// composed. Anything going wrong with the order-items request is ignored.
ComposedReceipt ComposeOrderReceipt(const OrderRow& row, qint64 orderId, qint64 memberId, qint64 orgId,
                                    ReceiptSources& sources);

// Fills the first "@Goods_Count", "@Goods_Qty", "@Card_No" and "@Balance" of a
// serialised receipt, each found in the text as composed (a value inserted earlier
// is never taken for a placeholder), the values escaped for a JSON string.
QString FillReceiptPlaceholders(const QString& documentText, qint64 goodsCount, qint64 goodsQty,
                                const QString& cardNo, const QString& balance);

} // namespace kova
