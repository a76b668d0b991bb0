#pragma once
// Print documents composed as the program composes them, from the simulator's demo
// day (tools/cloudsim/scenarios/demo.json on 6 May 2024, main shop): the receipts of
// its paid orders and the day's goods summary, in the language and currency asked.

#include "settings/AppSettings.h"
#include "documents/GoodsSummary.h"
#include "documents/OrderReceipt.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "lookups/GoodsCatalogue.h"
#include "openapi/OpenApiClient.h"
#include "orders/OrderList.h"
#include "support/CloudSimProcess.h"

#include <memory>

namespace kova::demo {

inline const QDate Day(2024, 5, 6);
inline constexpr qint64 Shop = 1024;

class DemoDay
{
public:
    // Starts the simulator; false when it does not come up.
    bool start()
    {
        CloudSimProcess::Options o;
        o.scenario = CloudSimProcess::demoScenario();
        o.today = Day;
        // The demo places its day before the simulator's start: a fixed start keeps
        // the pictures the same at any hour.
        o.startTime = QDateTime(Day, QTime(12, 0));
        if (!m_sim.start(o))
            return false;
        m_api = std::make_unique<OpenApiClient>(m_log, m_clock, m_sim.config());
        return true;
    }

    // The paid orders of the day, both sources, in time order.
    QList<OrderRow> paidOrders()
    {
        OrderTable table;
        const OrderListReply reply = ReadOrderListReply(
            m_api->CallOpenApi(QStringLiteral("order-food-list"), OrderListRequestBody(Shop, Day)));
        JsonListToDataSet(reply.list, table, &m_log);
        QList<OrderRow> rows;
        for (const OrderRow& r : table.rows())
            if (PassesOrderFilter(r, 6) || PassesOrderFilter(r, 1))
                rows << r;
        return rows;
    }

    // The receipt document of one order, empty when nothing was composed.
    QString receipt(const OrderRow& row, int lang, const QString& moneyUnit)
    {
        const AppSettings s = settings(lang, moneyUnit);
        GoodsCatalogue goods;
        if (!LoadGoodsCatalogue(*m_api, Shop, lang, goods, m_log))
            return QString();
        ReceiptSources sources{*m_api, m_clock, s, goods, [](int) {}, [](const QStringList&) {}};
        return ComposeOrderReceipt(row, row.integer(OrderCol::order_id).value_or(0),
                                   row.integer(OrderCol::member_id).value_or(0), Shop, sources)
            .text;
    }

    // The receipt of the day's order with that id.
    QString receipt(qint64 orderId, int lang, const QString& moneyUnit)
    {
        for (const OrderRow& r : paidOrders())
            if (r.integer(OrderCol::order_id).value_or(0) == orderId)
                return receipt(r, lang, moneyUnit);
        return QString();
    }

    QString summary(int lang, const QString& moneyUnit)
    {
        const AppSettings s = settings(lang, moneyUnit);
        auto tables = std::make_unique<GoodsSummaryTables>();
        SummarySources sources{*m_api, m_clock, s, [](int) {}, {}};
        return ComposeGoodsSummary(Day, *tables, sources).text;
    }

    const Clock& clock() const { return m_clock; }

private:
    static AppSettings settings(int lang, const QString& moneyUnit)
    {
        AppSettings s;
        s.LangCodePage = lang;
        s.MoneyUnit = moneyUnit;
        s.Shop_id = Shop;
        return s;
    }

    CloudSimProcess m_sim;
    ManualClock m_clock{QDateTime(Day, QTime(15, 30, 12))};
    RunLog m_log{m_clock, QString(), QStringLiteral("test")};
    std::unique_ptr<OpenApiClient> m_api;
};

} // namespace kova::demo
