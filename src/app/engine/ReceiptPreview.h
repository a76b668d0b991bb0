#pragma once
// The receipt preview beside the order detail: viewing an order (the view button, a
// double click on the grid) composes its receipt as printing would and hands the
// document on to be drawn as the printer would print it. Printing requests go to the
// real composer unchanged.

#include "app/engine/Engine.h"

#include <functional>

namespace kova {

class Clock;
class OpenApi;

class ReceiptPreviewComposer final : public OrderReceiptComposer
{
public:
    // viewed: called on the engine's thread with the document text of every viewed
    // order ("" when nothing could be composed).
    ReceiptPreviewComposer(OrderReceiptComposer& printing, OpenApi& api, const Clock& clock,
                           std::function<void(const QString&)> viewed);

    ReceiptOutcome ComposeOrderReceipt(const ReceiptRequest& request, ReceiptContext& context) override;

private:
    OrderReceiptComposer& m_printing;
    OpenApi& m_api;
    const Clock& m_clock;
    std::function<void(const QString&)> m_viewed;
};

} // namespace kova
