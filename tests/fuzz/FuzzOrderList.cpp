// The order list: the "order-food-list" reply read into the order table, the source
// filter, the footer and the cell texts the grid shows. Every text cell must stay
// within its column's width, a fully stored list must give one row per element, and
// the filter must keep exactly the rows that pass it.

#include "FuzzSupport.h"

#include "i18n/GbkText.h"
#include "logging/Error.h"
#include "orders/OrderList.h"

using namespace kova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray text;
    try {
        text = DecodeUnicodeEscapes(CutReplyToFirstBrace(fuzz::Bytes(data, size)));
    } catch (const ConversionError&) {
        return 0;
    }
    OrderListReply reply;
    try {
        reply = ReadOrderListReply(text);
    } catch (const KovaError&) {
        return 0; // the table stays as it was
    }
    if (reply.noOrders)
        return 0;

    OrderTable table;
    const bool all = JsonListToDataSet(reply.list, table, &fuzz::Log());
    if (all)
        KOVA_FUZZ_CHECK(reply.list.is_array() && size_t(table.rowCount()) == reply.list.size());
    KOVA_FUZZ_CHECK(!reply.list.is_array() || size_t(table.rowCount()) <= reply.list.size());

    for (const OrderRow& row : table.rows()) {
        for (int c = 0; c < OrderCol::Count; ++c) {
            const QString cell = row.text(c);
            if (OrderColumns[size_t(c)].type == OrderColumnType::Text)
                KOVA_FUZZ_CHECK(GbkWidth(cell) <= OrderColumns[size_t(c)].size);
        }
        try {
            (void)virtabSavepay_back_ok_timeGetText(row.text(OrderCol::pay_back_ok_time));
        } catch (const ConversionError&) {
        }
    }
    (void)table.footer();

    for (int source : {SourceAll, SourceMiniProgram, SourceCashRegister}) {
        OrderTable filtered = table;
        FilterOrderList(filtered, source);
        int passing = 0;
        for (const OrderRow& row : table.rows())
            passing += PassesOrderFilter(row, source) ? 1 : 0;
        KOVA_FUZZ_CHECK(filtered.rowCount() == passing);
    }
    return 0;
}
