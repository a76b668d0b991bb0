// Benchmark: memory over a simulated week. The engine's scheduler is driven tick by
// tick on a manual clock for seven days (a working tick every 15.625 ms, a poll
// about every 8.2 s, the date moving at midnight), while a stand-in for the service
// adds a new paid order every few minutes of the shop's day (10:00 to 22:00). Every
// order is composed, printed by the PDF printer (receipt and kitchen slip) and
// recorded in the day file; the run log writes its memo and its file all along.
// Prints the resident memory at the end of each day and the growth from the end of
// the first day to the end of the last.
//
//   bench_week [days] [minutes between orders]
#include "app/engine/Engine.h"
#include "app/engine/ReceiptPrinting.h"
#include "logging/RunLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <malloc.h>

using namespace kova;

namespace {

long RssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

int PdfCount(const QString& programDir)
{
    int n = 0;
    const QDir receipts(QDir(programDir).filePath(QStringLiteral("receipts")));
    for (const QString& day : receipts.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        n += int(QDir(receipts.filePath(day)).entryList(QDir::Files).size());
    return n;
}

// The service: the day's orders so far, their goods, one member. Keeps no record of
// the calls, so that it does not grow with them.
class WeekApi final : public OpenApi
{
public:
    void addOrder(const QDateTime& at)
    {
        const qint64 id = ++m_lastId;
        const bool member = id % 4 == 0;
        Json o = Json::object();
        o["dev_id"] = 1;
        o["dev_cname"] = "前台";
        o["from_cname"] = "小程序";
        o["from_id"] = 6;
        o["member_id"] = member ? 501 : 0;
        o["order_id"] = id;
        o["order_code"] = "NO" + at.toString(QStringLiteral("yyyyMMdd")).toStdString() + std::to_string(id);
        o["pay_back_ok_time"] = at.toSecsSinceEpoch() + 30;
        o["money_amt"] = member ? 0 : 47;
        o["fee_amt"] = member ? 47 : 0;
        o["coin_amt"] = 0;
        o["tot_amt"] = 47;
        o["type_id"] = 1;
        o["type_cname"] = "现金";
        o["add_time"] = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        o["back_status"] = "0";
        if (member)
            o["com_member"] = {{"card_no", "88001234"}, {"member_id", 501}, {"member_cname", "张三"}};
        o["order_food"] = {{"dining_type", "for_here"},
                           {"note", "少辣"},
                           {"table_number", "A8"},
                           {"number", "2"},
                           {"meal_code", std::to_string(id % 100)}};
        m_day.push_back(std::move(o));
        m_listText.clear();
    }
    qint64 ordersAdded() const { return m_lastId - 100000; }
    void newDay()
    {
        m_day = Json::array();
        m_listText.clear();
    }

    QByteArray CallOpenApi(const QString& apiPath, const QByteArray& body) override
    {
        if (apiPath == QLatin1String("order-food-list")) {
            if (m_listText.isEmpty()) {
                Json reply = {{"s", 0}, {"m", "ok"}};
                reply["d"] = {{"list", m_day}, {"total", m_day.size()}, {"page", 1}, {"limit", 1000}};
                m_listText = QByteArray::fromStdString(reply.dump());
            }
            return m_listText;
        }
        if (apiPath == QLatin1String("order-goods-info")) {
            const Json req = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
            const qint64 id = req.is_object() ? req.value("order_id", qint64(0)) : 0;
            Json d = {{"order_id", id},    {"order_code", "NO" + std::to_string(id)},
                      {"number", 2},       {"table_number", "A8"},
                      {"meal_code", "17"}, {"dining_type", "for_here"},
                      {"note", "少辣"}};
            d["data"] = Json::array(
                {{{"goods_id", 101}, {"goods_qty", "2"}, {"goods_price", "15"}, {"dir_code", "10"}},
                 {{"goods_id", 201}, {"goods_qty", "1"}, {"goods_price", "17"}, {"dir_code", "20"}}});
            return QByteArray::fromStdString(Json({{"s", 0}, {"m", "ok"}, {"d", d}}).dump());
        }
        if (apiPath == QLatin1String("simple-info"))
            return QByteArrayLiteral(
                R"({"s":0,"m":"ok","d":{"card_no":"88001234","fee_amt":120.5,"coin_qty1":10,"coin_qty2":5}})");
        if (apiPath == QLatin1String("goods/a2-list"))
            return QByteArrayLiteral(
                R"({"s":0,"m":"ok","d":{"list":[{"goods_id":101,"goods_code":"H001","goods_cname":"扬州炒饭","unit_cname":"份","goods_price":"15"},{"goods_id":201,"goods_code":"H002","goods_cname":"冻柠檬茶","unit_cname":"杯","goods_price":"17"}]}})");
        return QByteArrayLiteral(R"({"s":1,"m":"unknown"})");
    }

private:
    Json m_day = Json::array();
    QByteArray m_listText;
    qint64 m_lastId = 100000;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int days = argc > 1 ? std::max(2, atoi(argv[1])) : 7;
    const int orderEveryMin = argc > 2 ? std::max(1, atoi(argv[2])) : 4;
    QTextStream out(stdout);

    QTemporaryDir dir;
    const QDate first(2024, 5, 6);
    ManualClock clock(QDateTime(first, QTime(0, 0, 1)));
    RunLog log(clock, QDir(dir.path()).filePath(QStringLiteral("DavarOzav.log")), QStringLiteral("bench"));
    AppSettings settings;
    settings.Shop_id = 1024;
    settings.PrintBill = 1;
    settings.PrintGoods = 1;
    settings.PrintGoodsNo = QStringLiteral("10,20");
    settings.FromTime = QTime(0, 0);
    settings.ToTime = QTime(23, 59, 59);
    WeekApi api;
    Engine engine(clock, log, api, settings, dir.path());
    engine.setPause([](int) {});
    ReceiptDesk desk(engine, clock, log, api, nullptr);
    engine.setTimer1Enabled(true);

    QElapsedTimer wall;
    wall.start();
    const QDateTime start = clock.now();
    qint64 tick = 0;
    long firstDayKb = 0, lastKb = 0;
    int printedTotal = 0;
    QObject::connect(&engine, &Engine::printedOrdersChanged,
                     [&printedTotal](const QStringList& ids) { printedTotal = int(ids.size()); });
    for (int day = 0; day < days; ++day) {
        const QDate date = first.addDays(day);
        if (day > 0)
            api.newDay();
        QDateTime nextOrder(date, QTime(10, 0));
        const QDateTime dayEnd(date.addDays(1), QTime(0, 0));
        for (;;) {
            ++tick;
            const QDateTime now = start.addMSecs(tick * Engine::TickMicroseconds / 1000);
            if (now >= dayEnd)
                break;
            clock.set(now);
            if (now >= nextOrder && now.time() < QTime(22, 0)) {
                api.addOrder(nextOrder);
                nextOrder = nextOrder.addSecs(60 * orderEveryMin);
            }
            engine.Timer1Elapsed();
        }
        malloc_trim(0); // what the allocator keeps cached is not growth
        const long kb = RssKb();
        if (day == 0)
            firstDayKb = kb;
        lastKb = kb;
        out << "day " << (day + 1) << ": " << printedTotal << " orders printed, resident " << kb
            << " kB, memo " << log.memoLines().size() << " lines, "
            << QString::number(wall.elapsed() / 1000.0, 'f', 1) << " s" << Qt::endl;
    }
    out << "growth from the end of day 1 to the end of day " << days << ": " << (lastKb - firstDayKb)
        << " kB (" << QString::number((lastKb - firstDayKb) / 1024.0, 'f', 2) << " MB); " << api.ordersAdded()
        << " orders, " << PdfCount(dir.path()) << " PDF files; log file "
        << QFileInfo(log.logFilePath()).size() / 1024 << " kB" << Qt::endl;
    return 0;
}
