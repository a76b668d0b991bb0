// Benchmark: what the running monitor costs while nothing happens. The real
// executable runs offscreen against the simulator (a day with a few orders, all
// printed during a warm-up), then its CPU time (user + system, from /proc) is read
// over a quiet period (default 60 s) of polls that find nothing new. Also its
// resident memory at the start and the end of that period.
//
// The printer is the PDF printer, or with "cups" a cups-pdf queue on the local
// scheduler: the printer's condition is then read from the scheduler before every
// poll, and the scheduler's own CPU time over the same period is shown beside.
//
//   bench_idle [seconds] [cups]
#include "proof/MonitorRig.h"
#include "support/CloudSimProcess.h"
#include "support/CupsQueue.h"

#include <QFile>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <unistd.h>

using namespace kova;
using namespace kova::proof;

namespace {

// utime + stime of the local CUPS scheduler in clock ticks, -1 when it does not run.
qint64 SchedulerTicks()
{
    QFile pidFile(QStringLiteral("/run/cups/cupsd.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return -1;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pidFile.readAll().trimmed().toLongLong()));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return f.size() > 12 ? f.at(11).toLongLong() + f.at(12).toLongLong() : -1;
}

int DayFileLines(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;
    const bool cups = argc > 2 && qstrcmp(argv[2], "cups") == 0;
    QTextStream out(stdout);
    const QString queue = QStringLiteral("KovaBenchIdle");
    if (cups) {
        int rc = -1;
        const QString why = kova::test::RunTool(
            QStringLiteral(KOVA_SOURCE_DIR "/tests/integration/printing/cups-pdf-queue.sh"), {queue}, &rc);
        if (rc != 0) {
            out << "no CUPS queue: " << why.trimmed() << Qt::endl;
            return 1;
        }
    }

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
        {QStringLiteral("Config"), QStringLiteral("BillPrintName"),
         cups ? queue : QStringLiteral("Receipt PDF")},
        {QStringLiteral("CommandPort"), QStringLiteral("AllowFrom"), QStringLiteral("127.0.0.1")},
    });
    if (!rig.start()) {
        out << "cannot start the monitor" << Qt::endl;
        return 1;
    }
    // Warm-up: the first polls print the day's orders.
    QElapsedTimer t;
    t.start();
    const QString dayFile = rig.dayFilePath(QDate::currentDate());
    while (t.elapsed() < 20000 && DayFileLines(dayFile) < 5)
        QThread::msleep(200);
    QThread::sleep(3);
    const int printed = DayFileLines(dayFile);
    const int polls0 = int(sim.requestsFor(QStringLiteral("order-food-list")).size());

    const long hz = sysconf(_SC_CLK_TCK);
    const qint64 rss0 = rig.rssKb();
    const qint64 cpu0 = rig.cpuTicks();
    const qint64 scheduler0 = SchedulerTicks();
    t.start();
    QThread::sleep(unsigned(seconds));
    const qint64 cpu1 = rig.cpuTicks();
    const qint64 scheduler1 = SchedulerTicks();
    const double wall = double(t.elapsed()) / 1000.0;
    const qint64 rss1 = rig.rssKb();
    const int polls = int(sim.requestsFor(QStringLiteral("order-food-list")).size()) - polls0;
    rig.terminate();
    if (printed < 5 || cpu0 < 0 || cpu1 < 0) {
        out << "the monitor did not work: " << printed << " orders recorded" << Qt::endl
            << rig.output().right(3000) << Qt::endl;
        return 1;
    }
    const double cpuS = double(cpu1 - cpu0) / double(hz);
    out << "idle monitor over " << QString::number(wall, 'f', 1) << " s: " << QString::number(cpuS, 'f', 2)
        << " s of CPU = " << QString::number(100.0 * cpuS / wall, 'f', 2) << " % of a core; " << polls
        << " polls; resident " << rss0 << " kB -> " << rss1 << " kB" << Qt::endl;
    if (cups && scheduler0 >= 0 && scheduler1 >= 0) {
        const double schedulerS = double(scheduler1 - scheduler0) / double(hz);
        out << "the CUPS scheduler over the same time: " << QString::number(schedulerS, 'f', 2)
            << " s of CPU = " << QString::number(100.0 * schedulerS / wall, 'f', 2) << " % of a core"
            << Qt::endl;
    }
    return 0;
}
