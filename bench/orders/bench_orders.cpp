// One order poll of a day of 1000 orders, as the engine runs it (reply parsed, the
// table emptied and refilled, unpaid and other-source orders removed, the copy for the
// window emitted), against a bare JSON parse of the same reply text. Prints the
// medians and their ratio. Times are the thread's CPU time, so that other work on the
// machine does not tilt the ratio.
//
//   bench_orders [runs]   (default 200)

#include "app/engine/Engine.h"
#include "logging/RunLog.h"
#include "unit/engine/FakeOpenApi.h"

#include <QCoreApplication>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <random>

using namespace kova;

namespace {

// A day's reply shaped like the service's: every member of the order table, the
// nested "com_member" and "order_food", Chinese names, unpaid and refunded orders.
QByteArray dayReply(int orders)
{
    std::mt19937 rng(7);
    auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    const char* names[] = {"王小明", "Alice Brook", "陈静", "李雷"};
    const char* types[] = {"现金", "扫码支付", "储值卡"};
    Json list = Json::array();
    const qint64 day = QDateTime(QDate(2024, 5, 6), QTime(0, 0)).toSecsSinceEpoch();
    for (int i = 0; i < orders; ++i) {
        const bool paid = pick(10) != 0;
        const bool member = pick(3) == 0;
        const double total = 5 + pick(20000) / 100.0;
        Json r;
        r["dev_id"] = 1;
        r["dev_cname"] = "收银台 1";
        r["from_cname"] = pick(3) ? "小程序" : "收银机";
        r["from_id"] = r["from_cname"] == "小程序" ? 6 : 1;
        r["member_id"] = member ? 500 + pick(4) : 0;
        r["order_id"] = 900000 + i;
        r["order_code"] = "NO20240506" + std::to_string(900000 + i);
        r["pay_back_ok_time"] = paid ? Json(day + 30000 + i * 40) : Json("");
        r["money_amt"] = total;
        r["pl_amt"] = 0;
        r["r_money_amt"] = 0.0;
        r["r_pl_amt"] = 0;
        r["tot_amt"] = total;
        r["tot_money_amt"] = total;
        r["type_id"] = 1 + pick(3);
        r["type_cname"] = types[pick(3)];
        r["user_cname"] = "店员甲";
        r["user_code"] = "U007";
        r["add_time"] = "2024-05-06 12:00:00";
        r["add_user"] = 7;
        r["auth_user"] = "";
        r["auth_user_cname"] = "";
        r["auth_user_code"] = "";
        r["order_id_from"] = 0;
        r["back_status"] = pick(20) ? "0" : "1";
        r["back_status_cname"] = "";
        r["order_cat"] = "food";
        r["fee_amt"] = 0.0;
        r["coin_amt"] = 0.0;
        r["r_fee_amt"] = 0.0;
        r["r_coin_amt"] = 0.0;
        if (member) {
            r["com_member"] = Json{{"card_no", "8800" + std::to_string(1000 + pick(9000))},
                                   {"member_id", 500 + pick(4)},
                                   {"member_mobile", "1380000000" + std::to_string(pick(10))},
                                   {"member_cname", names[pick(4)]}};
        }
        r["order_food"] = Json{{"dining_type", pick(2) ? "for_here" : "take_out"},
                               {"note", pick(3) ? "" : "少辣，不要香菜"},
                               {"table_number", "A" + std::to_string(1 + pick(20))},
                               {"number", std::to_string(1 + pick(6))},
                               {"meal_code", std::to_string(100 + pick(900))}};
        list.push_back(std::move(r));
    }
    Json reply{
        {"s", 0}, {"m", ""}, {"d", Json{{"list", list}, {"total", orders}, {"page", 1}, {"limit", 1000}}}};
    return QByteArray::fromStdString(reply.dump());
}

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(5, atoi(argv[1])) : 200;
    QTextStream out(stdout);

    const QByteArray reply = dayReply(1000);
    test::FakeOpenApi api;
    api.reply(QStringLiteral("order-food-list"), reply);
    ManualClock clock(QDateTime(QDate(2024, 5, 6), QTime(12, 0)));
    RunLog log(clock, QString(), QStringLiteral("bench"));
    AppSettings settings;
    settings.Shop_id = 1024;
    Engine engine(clock, log, api, settings, QString());
    engine.setPause([](int) {}); // the poll's fixed 300 ms wait is not work
    engine.setOrderFrom(SourceMiniProgram);
    int rows = 0;
    QObject::connect(&engine, &Engine::ordersChanged, [&rows](const OrderTable& t) { rows = t.rowCount(); });

    std::vector<double> poll, parse;
    size_t sink = 0;
    for (int i = 0; i < runs + 5; ++i) {
        double t = cpuMs();
        {
            const Json j = Json::parse(reply.constData(), reply.constData() + reply.size());
            sink += j["d"]["list"].size();
        } // freed inside the measure, as the poll frees its reply
        const double parseMs = cpuMs() - t;

        t = cpuMs();
        engine.btnGetOrderDataClick();
        const double pollMs = cpuMs() - t;
        if (i >= 5) { // warm-up runs left out
            parse.push_back(parseMs);
            poll.push_back(pollMs);
        }
    }
    if (log.LogEventCount() != 0 || rows == 0 || sink == 0) {
        out << "the poll did not work: " << log.memoLines().join(QLatin1Char('\n')) << Qt::endl;
        return 1;
    }
    const double p = median(poll), b = median(parse);
    out << "reply: " << reply.size() << " bytes, 1000 orders, " << rows
        << " rows kept (mini-program, paid)\n";
    out << "runs: " << runs << "\n";
    out << "bare JSON parse (median CPU): " << QString::number(b, 'f', 3) << " ms\n";
    out << "one poll (median CPU):        " << QString::number(p, 'f', 3) << " ms\n";
    out << "ratio poll / parse:       " << QString::number(p / b, 'f', 2) << " (goal at most 2.00)"
        << Qt::endl;
    return 0;
}
