#pragma once
// Stand-ins for what the engine hands orders to: a receipt composer that records every
// hand-over and answers as told, and a printed-order store that records every save.

#include "app/engine/Engine.h"
#include "logging/Error.h"

#include <QHash>
#include <QList>

#include <functional>

namespace kova::test {

// The receipt composer's stand-in: records every hand-over and answers as told.
class RecordingComposer final : public OrderReceiptComposer
{
public:
    struct HandOver
    {
        qint64 orderId, memberId, shopId;
        bool print;
        bool goodsOpen;
        int currentRow;
    };
    ReceiptOutcome ComposeOrderReceipt(const ReceiptRequest& request, ReceiptContext& context) override
    {
        handOvers.append({request.orderId, request.memberId, request.shopId, request.print,
                          context.goods.isOpen(), engine ? engine->currentRow() : -1});
        context.setDetailLines({QStringLiteral("order ") + QString::number(request.orderId)});
        if (onCompose)
            onCompose(request);
        if (request.orderId == throwFor)
            throw KovaError(QStringLiteral("printer on fire"));
        return outcomes.value(request.orderId, ReceiptOutcome::Printed);
    }
    QList<qint64> orderIds() const
    {
        QList<qint64> out;
        for (const HandOver& h : handOvers)
            out.append(h.orderId);
        return out;
    }
    QList<HandOver> handOvers;
    QHash<qint64, ReceiptOutcome> outcomes;
    qint64 throwFor = -1;
    Engine* engine = nullptr;
    std::function<void(const ReceiptRequest&)> onCompose;
};

class RecordingStore final : public PrintedOrderStore
{
public:
    void savePrintedOrders(const QStringList& ids) override { saves.append(ids); }
    QList<QStringList> saves;
};

} // namespace kova::test
