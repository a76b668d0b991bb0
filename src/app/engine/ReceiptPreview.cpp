#include "app/engine/ReceiptPreview.h"

#include "documents/OrderReceipt.h"

namespace kova {

ReceiptPreviewComposer::ReceiptPreviewComposer(OrderReceiptComposer& printing, OpenApi& api,
                                               const Clock& clock, std::function<void(const QString&)> viewed)
    : m_printing(printing), m_api(api), m_clock(clock), m_viewed(std::move(viewed))
{
}

ReceiptOutcome ReceiptPreviewComposer::ComposeOrderReceipt(const ReceiptRequest& request,
                                                           ReceiptContext& context)
{
    if (request.print)
        return m_printing.ComposeOrderReceipt(request, context);
    // Viewing composes exactly as printing does (same requests, same detail lines),
    // prints nothing and records nothing; an error goes up as it would there.
    ReceiptSources sources{m_api,
                           m_clock,
                           context.settings,
                           context.goods,
                           context.pause,
                           context.setDetailLines,
                           context.goodsMissing};
    const ComposedReceipt receipt =
        kova::ComposeOrderReceipt(request.row, request.orderId, request.memberId, request.shopId, sources);
    if (m_viewed)
        m_viewed(receipt.text);
    return ReceiptOutcome::NotPrinted;
}

} // namespace kova
