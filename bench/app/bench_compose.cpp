// Benchmark: one order receipt from the order row to the printer: composed from
// the service's replies (a goods reply of 20 lines and a member reply, answered
// from memory, so that no transport time counts), then rendered, on the recording
// canvas (the renderer alone) and by the PDF printer (painting and writing the
// file). Prints the median per receipt of each step.
//
//   bench_compose [iterations]   (default 200)
#include "documents/OrderReceipt.h"
#include "logging/RunLog.h"
#include "orders/OrderList.h"
#include "printing/PdfPrinter.h"
#include "printing/RecordingCanvas.h"
#include "printing/Renderers.h"
#include "unit/engine/FakeOpenApi.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

using namespace kova;

namespace {

// Takes the vector by value, so sorting leaves the caller's samples alone, and returns the element
// at size/2. For an even count that is the upper middle: 200 samples give index 100. The loop
// always feeds it at least five samples.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Builds the service's envelope {"s":0,"m":"ok","d":...} around `lines` goods lines whose ids
// cycle through the catalogue's 101 to 103. For example, i = 4 gives goods 102, quantity "2" and
// dir_code "20", and i = 1 gives goods 102, quantity "2" and dir_code "10".
QByteArray GoodsReply(int lines)
{
    Json data = Json::array();
    for (int i = 0; i < lines; ++i)
        data.push_back({{"goods_id", 101 + i % 3},
                        {"goods_qty", std::to_string(1 + i % 3)},
                        {"goods_price", "15"},
                        {"dir_code", i % 2 ? "10" : "20"}});
    const Json d = {{"order_id", 100001},
                    {"order_code", "NO20240506100001"},
                    {"number", 3},
                    {"table_number", "A8"},
                    {"meal_code", "17"},
                    {"dining_type", "for_here"},
                    {"note", "少辣，多加香菜"},
                    {"data", data}};
    return QByteArray::fromStdString(Json({{"s", 0}, {"m", "ok"}, {"d", d}}).dump());
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so any such argument and any count below 5
    // becomes 5.
    const int runs = argc > 1 ? std::max(5, atoi(argv[1])) : 200;
    QTextStream out(stdout);

    // A fixed clock, with render.today set to the same date, keeps every composed receipt
    // identical from run to run.
    ManualClock clock(QDateTime(QDate(2024, 5, 6), QTime(12, 0)));
    RunLog log(clock, QString(), QStringLiteral("bench"));
    AppSettings settings;
    settings.LangCodePage = 936;
    settings.Shop_id = 1024;
    settings.Shop_Name = QStringLiteral("海港面馆");
    GoodsCatalogue goods;
    goods.replace({{101, QStringLiteral("H001"), QStringLiteral("扬州炒饭"), QStringLiteral("份"), 15},
                   {102, QStringLiteral("H002"), QStringLiteral("冻柠檬茶"), QStringLiteral("杯"), 5},
                   {103, QStringLiteral("H003"), QStringLiteral("红烧牛肉面"), QStringLiteral("碗"), 12}});
    test::FakeOpenApi api;
    // The goods reply's order id 100001 matches both the loaded row and the id passed to
    // ComposeOrderReceipt.
    api.reply(QStringLiteral("order-goods-info"), GoodsReply(20));
    api.reply(
        QStringLiteral("simple-info"),
        QByteArrayLiteral(
            R"({"s":0,"m":"ok","d":{"card_no":"88001234","fee_amt":120.5,"coin_qty1":10,"coin_qty2":5}})"));

    OrderTable table;
    const QByteArray record = QByteArrayLiteral(
        R"([{"from_id":6,"member_id":501,"order_id":100001,"order_code":"NO20240506100001","pay_back_ok_time":1714968030,)"
        R"("money_amt":0,"fee_amt":300,"coin_amt":0,"tot_amt":300,"type_id":1,"type_cname":"储值","add_time":"2024-05-06 12:00:00",)"
        R"("back_status":"0","com_member":{"card_no":"88001234","member_id":501,"member_cname":"张三"},)"
        R"("order_food":{"dining_type":"for_here","note":"少辣","table_number":"A8","number":"3","meal_code":"17"}}])");
    // The loaded order row must be the table's only row, because the loop always composes from row
    // 0.
    if (!JsonListToDataSet(record, table, &log) || table.rowCount() != 1) {
        out << "the order row did not load" << Qt::endl;
        return 1;
    }
    // Both callbacks do nothing, so only composing is timed.
    ReceiptSources sources{api, clock, settings, goods, [](int) {}, [](const QStringList&) {}};

    QTemporaryDir dir;
    RenderSettings render;
    render.langCodePage = 936;
    render.today = QDate(2024, 5, 6);
    render.programDir = dir.path();
    PdfPrinter pdf(clock);
    pdf.setProgramDir(dir.path());
    RecordingCanvas recorder;
    PaperMemory paper;

    std::vector<double> compose, record_, toPdf;
    for (int i = 0; i < runs + 5; ++i) {
        // The fake's call record is emptied each pass, so it stays the same size over hundreds of
        // compositions.
        api.calls.clear();
        QElapsedTimer t;
        t.start();
        const ComposedReceipt receipt = ComposeOrderReceipt(table.row(0), 100001, 501, 1024, sources);
        const double c = double(t.nsecsElapsed()) / 1e6;
        // The recorder starts each pass empty, so it does not pile up drawing over the run.
        recorder.clear();
        t.start();
        // The same text and the same paper state go to both printers, so the two timings differ
        // only by the canvas.
        const JobOutcome r1 = Print80_draw(recorder, paper, receipt.text, render, &log).outcome;
        const double r = double(t.nsecsElapsed()) / 1e6;
        t.start();
        const JobOutcome r2 = Print80_draw(pdf, paper, receipt.text, render, &log).outcome;
        const double p = double(t.nsecsElapsed()) / 1e6;
        // Every pass is checked, not just the first: an empty text or any job not Printed ends the
        // run with code 1 and the log's memo.
        if (receipt.text.isEmpty() || r1 != JobOutcome::Printed || r2 != JobOutcome::Printed) {
            out << "the receipt did not print: " << log.memoLines().join(QLatin1Char('\n')) << Qt::endl;
            return 1;
        }
        if (i >= 5) {
            compose.push_back(c);
            record_.push_back(r);
            toPdf.push_back(p);
        }
    }
    const double c = Median(compose), r = Median(record_), p = Median(toPdf);
    // Compose plus PDF is the cost of one receipt from the order row to a written file.
    out << "receipt of 20 goods lines, median of " << runs << ": compose " << QString::number(c, 'f', 3)
        << " ms, render to the recording canvas " << QString::number(r, 'f', 3) << " ms, to the PDF printer "
        << QString::number(p, 'f', 3) << " ms; compose + PDF " << QString::number(c + p, 'f', 3) << " ms"
        << Qt::endl;
    return 0;
}
