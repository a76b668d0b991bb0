#pragma once
// Small helpers for the printing tests: documents from JSON fragments and
// renders on the recording canvas.

#include "i18n/GbkText.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "printing/RecordingCanvas.h"
#include "printing/Renderers.h"

#include <QString>
#include <QStringList>

namespace kova::test {

inline QString B(int n)
{
    return QString(n, QLatin1Char(' '));
}

// A title as texts() shows it: centred by its drawn width (half the size in points
// per column) on the printable width.
inline QString Title(double y, int sizePt, const QString& text, double printableMm = 72)
{
    const double widthMm = GbkWidth(text) * sizePt / 2.0 * 25.4 / 72;
    return QStringLiteral("%1|%2|%3|%4").arg(y).arg((printableMm - widthMm) / 2).arg(sizePt).arg(text);
}

// "- - - - " eight times and a point: what a row of 25 points prints as.
inline QString Dashed25()
{
    return QStringLiteral("- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - .");
}

// A document from the insides of its three arrays; a null fragment leaves the
// array out.
inline QString Doc(const QString& header, const QString& body, const QString& footer,
                   const QString& title = QStringLiteral("T"))
{
    QStringList lists;
    if (!header.isNull())
        lists << QStringLiteral("\"header\":[") + header + QLatin1Char(']');
    if (!body.isNull())
        lists << QStringLiteral("\"body\":[") + body + QLatin1Char(']');
    if (!footer.isNull())
        lists << QStringLiteral("\"footer\":[") + footer + QLatin1Char(']');
    return QStringLiteral("{\"cmd\":17,\"titlehead\":\"") + title +
           QStringLiteral("\",\"titleend\":\"E\",\"timestamp\":0,\"data\":{") + lists.join(QLatin1Char(',')) +
           QStringLiteral("}}");
}

inline const QString Heading =
    QStringLiteral(R"({"td1":"- - 品名","td2":"            单价*数量","td3":"      金额     - -"})");
inline const QString Points =
    QStringLiteral(R"({"pos":1,"td1":".........................","td2":"","td3":""})");

// An order receipt as the composer writes it, on 6 May 2024.
inline QString OrderDoc()
{
    const QString header =
        Points +
        QStringLiteral(
            R"(,{"pos":1,"td1":"台号：","td2":"A8"},{"pos":2,"td1":"人数：","td2":"3"},)"
            R"({"pos":1,"td1":"就餐方式：","td2":"堂食"},{"pos":2,"td1":"取餐号：","td2":"17"},)"
            R"({"pos":1,"td1":"订单号：","td2":"20240506000123"},{"pos":3,"td1":"- ","td2":"06-05-24"},)"
            R"({"pos":1,"td1":"门店：","td2":"Harbour"},{"pos":3,"td1":"- ","td2":"12:00:00"},)") +
        Points;
    // Goods rows: the code padded to 20 columns, then the price part "price*quantity"
    // brought to 8 columns by pairs of blanks.
    const QString body =
        Heading + QLatin1Char(',') + Points + QStringLiteral(R"(,{"pos":1,"td1":"Fried rice","td2":"G001)") +
        B(20) + QStringLiteral(R"(15*2","td3":"30","td4":"30"},{"pos":1,"td1":"Tea","td2":"G002)") + B(22) +
        QStringLiteral(R"(5*1","td3":"5","td4":"31"},{"pos":1,"td1":"30 Noodles","td2":"*3","td3":"36"})");
    const QString footer =
        Points +
        QStringLiteral(
            R"(,{"pos":1,"td1":"商品种类：","td2":"3"},{"pos":3,"td1":"实收：","td2":"71"},)"
            R"({"pos":1,"td1":"商品数量：","td2":"6"},{"pos":3,"td1":"支付方式：","td2":"WeChat"},)") +
        Points + QStringLiteral(R"(,{"pos":1,"td1":"备注：","td2":"no chilli"},)") + Points;
    return Doc(header, body, footer, QStringLiteral("      餐饮收据 "));
}

struct Rendered
{
    JobOutcome outcome = JobOutcome::Failed;
    QStringList texts; // "y|x|size|text"
    QStringList lines; // every call
    QStringList log;
    QList<RecordingCanvas::Call> calls;
};

// Renders a receipt (code empty) or a slip on a fresh recording canvas whose
// paper is A4, on 6 May 2024.
inline Rendered Render(const QString& doc, int lang, const QString& moneyUnit,
                       const QString& slipCode = QString(), const QString& programDir = QString(),
                       int dpi = 203, TraditionalRegion region = TraditionalRegion::Taiwan)
{
    RecordingCanvas canvas(QStringLiteral("R"), dpi, QSize(2100, 2970));
    PaperMemory paper;
    ManualClock clock;
    RunLog log(clock, QString(), QStringLiteral("test"));
    const RenderSettings settings{lang, moneyUnit, programDir, QDate(2024, 5, 6), region};
    Rendered r;
    r.outcome = (slipCode.isNull() ? Print80_draw(canvas, paper, doc, settings, &log)
                                   : Print80_slip(canvas, paper, doc, slipCode, settings, &log))
                    .outcome;
    r.texts = canvas.texts();
    r.lines = canvas.lines();
    r.calls = canvas.calls();
    r.log = log.memoLines();
    return r;
}

} // namespace kova::test
