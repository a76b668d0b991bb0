// Benchmark: what the running monitor costs while nothing happens. The real
// executable runs offscreen against the simulator (a day with a few orders, all
// printed by the PDF printer during a warm-up), then its CPU time (user + system,
// from /proc) is read over a quiet period (default 60 s) of polls that find
// nothing new. Also its resident memory at the start and the end of that period.
//
//   bench_idle [seconds]
#include "proof/MonitorRig.h"
#include "support/CloudSimProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <unistd.h>

using namespace kova;
using namespace kova::proof;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;
    QTextStream out(stdout);

    CloudSimProcess sim;
    CloudSimProcess::Options o;
    o.scenario = QStringLiteral(KOVA_SOURCE_DIR "/tests/proof/crash-scenario.json");
    o.today = QDate::currentDate();
    if (!sim.start(o) || sim.generateOrders(5).size() != 5) {
        out << "cannot start the simulator" << Qt::endl;
        return 1;
    }
    QTemporaryDir dir;
    MonitorRig rig(dir.path());
    rig.writeSettings({
        {QStringLiteral("KovaCloud"), QStringLiteral("open_app_id"), sim.appId()},
        {QStringLiteral("KovaCloud"), QStringLiteral("open_app_key"), sim.appKey()},
        {QStringLiteral("KovaCloud"), QStringLiteral("open_app_root"), sim.apiRoot()},
        {QStringLiteral("KovaCloud"), QStringLiteral("Shop_id"), QStringLiteral("1024")},
        {QStringLiteral("Format"), QStringLiteral("PrintBill"), QStringLiteral("1")},
        {QStringLiteral("Format"), QStringLiteral("PrintPosBill"), QStringLiteral("1")},
        {QStringLiteral("Format"), QStringLiteral("PrintDevID"), QStringLiteral("1")},
        {QStringLiteral("Format"), QStringLiteral("FromTime"), QStringLiteral("00:00:00")},
        {QStringLiteral("Format"), QStringLiteral("ToTime"), QStringLiteral("23:59:59")},
        {QStringLiteral("Config"), QStringLiteral("BillPrintName"), QStringLiteral("Receipt PDF")},
        {QStringLiteral("CommandPort"), QStringLiteral("AllowFrom"), QStringLiteral("127.0.0.1")},
    });
    if (!rig.start()) {
        out << "cannot start the monitor" << Qt::endl;
        return 1;
    }
    // Warm-up: the first polls print the day's orders.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000 && rig.receiptFiles(QDate::currentDate()).size() < 5)
        QThread::msleep(200);
    QThread::sleep(3);
    const int printed = int(rig.receiptFiles(QDate::currentDate()).size());
    const int polls0 = int(sim.requestsFor(QStringLiteral("order-food-list")).size());

    const long hz = sysconf(_SC_CLK_TCK);
    const qint64 rss0 = rig.rssKb();
    const qint64 cpu0 = rig.cpuTicks();
    t.start();
    QThread::sleep(unsigned(seconds));
    const qint64 cpu1 = rig.cpuTicks();
    const double wall = double(t.elapsed()) / 1000.0;
    const qint64 rss1 = rig.rssKb();
    const int polls = int(sim.requestsFor(QStringLiteral("order-food-list")).size()) - polls0;
    rig.terminate();
    if (printed < 5 || cpu0 < 0 || cpu1 < 0) {
        out << "the monitor did not work: " << printed << " receipts" << Qt::endl << rig.output().right(3000)
            << Qt::endl;
        return 1;
    }
    const double cpuS = double(cpu1 - cpu0) / double(hz);
    out << "idle monitor over " << QString::number(wall, 'f', 1) << " s: " << QString::number(cpuS, 'f', 2)
        << " s of CPU = " << QString::number(100.0 * cpuS / wall, 'f', 2) << " % of a core; " << polls
        << " polls; resident " << rss0 << " kB -> " << rss1 << " kB" << Qt::endl;
    return 0;
}
