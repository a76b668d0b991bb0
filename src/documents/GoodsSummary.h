#pragma once
// The day's goods and payment summary: two report lists of the service kept in
// two fixed tables, listed in the detail pane and composed into the "Goods
// Summary of Day" print document. Printing is the caller's.

#include "openapi/OpenApi.h"
#include "settings/AppSettings.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace kova {

class Clock;

struct TGoodsSummary
{
    qint64 goods_id = 0; // 0 ends the table
    QString goods_code;
    QString goods_cname;
    QString unit_cname;
    double recv_price = 0;
    qint64 recv_qty = 0;
    double recv_amt = 0;
    double recv_fee = 0;
    double recv_cost = 0;
};

struct TPayTypeSummary
{
    qint64 type_id = 0; // 0 ends the table; TotalPayTypeId marks the total row
    QString type_cname;
    double money_amt = 0;
};

inline constexpr int GoodsSummaryLines = 200;   // goods lines kept and printed at most
inline constexpr int PayTypeSummaryLines = 100; // payment types kept and printed at most
inline constexpr qint64 TotalPayTypeId = 10000;
inline constexpr int SummaryRequestPauseMs = 300;

// Further lines of a reply are dropped. The goods table's last entry is never
// written; the payment table's last entry can only hold the total row.
using GoodsSummaryTable = std::array<TGoodsSummary, GoodsSummaryLines + 1>;
using PayTypeSummaryTable = std::array<TPayTypeSummary, PayTypeSummaryLines + 1>;

struct GoodsSummaryTables
{
    GoodsSummaryTable goods;
    PayTypeSummaryTable payTypes;
};

// Receives the decoded reply text of each request when the detail debug switch is on.
using SummaryDebugLine = std::function<void(const QString&)>;

// The body of both report requests; area, device and user are sent when not 0.
QByteArray SummaryRequestBody(qint64 shopId, qint64 dayId, qint64 areaId, qint64 devId, qint64 userId);

// Each clears its table, asks the service and fills the table from the reply's
// list in order. Returns true when the reply carried a list ("d" with a "limit"
// that is not empty, and a "list"). A failure while reading (no reply, a text
// that is not JSON, an element whose "com1_goods" / "com1_pay_type" is not JSON)
// ends the fetch silently with what was stored before it, and gives false.
// The payment list ends with the total row {10000, "Total", "d"."total"."total"}.
bool FetchGoodsSummary(OpenApi& api, GoodsSummaryTable& table, qint64 shopId, qint64 dayId, qint64 areaId,
                       qint64 devId, qint64 userId, const SummaryDebugLine& debugLine = {});
bool FetchPayTypeSummary(OpenApi& api, PayTypeSummaryTable& table, qint64 shopId, qint64 dayId, qint64 areaId,
                         qint64 devId, qint64 userId, const SummaryDebugLine& debugLine = {});

struct SummarySources
{
    OpenApi& api;
    const Clock& clock;
    const AppSettings& settings;
    std::function<void(int ms)> pause; // between the two requests
    SummaryDebugLine debugLine;        // empty: the debug switch is off
};

struct ComposedSummary
{
    QString text;            // the serialised document
    QStringList detailLines; // one per goods line, for the detail pane
};

// Fetches both lists of the day (the pause between them) into tables and composes
// the document from them.
ComposedSummary ComposeGoodsSummary(const QDate& day, GoodsSummaryTables& tables, SummarySources& sources);

// The document of what the tables hold, for the day, printed today (the clock's date).
QString GoodsSummaryDocument(const GoodsSummaryTables& tables, const QDate& day, const AppSettings& settings,
                             const Clock& clock);

} // namespace kova
