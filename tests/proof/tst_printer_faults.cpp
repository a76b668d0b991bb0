// Printer faults on a real CUPS queue (cups-pdf on the local scheduler, set up by
// tests/integration/printing/cups-pdf-queue.sh): the queue stopped and started
// again, a queue rejecting jobs, and the queue removed while the monitor runs. The
// monitor's engine, receipt printing and day file print to it, the orders coming
// from the simulator over loopback. In every case the polls go on, for longer than
// the failed tries of an order would allow, each order waiting for the printer is
// logged once, and once the printer is back every order has come out exactly once.
// Skips where the scheduler cannot run (not root).
#include "app/engine/Engine.h"
#include "app/engine/ReceiptPrinting.h"
#include "logging/RunLog.h"
#include "openapi/OpenApiClient.h"
#include "printing/cups/CupsPrinter.h"
#include "proof/MonitorRig.h"
#include "support/CloudSimProcess.h"
#include "support/CupsQueue.h"
#include "support/SimShop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace kova;
using kova::test::QueueJobs;
using kova::test::RunTool;
using kova::test::SetUpQueue;
using kova::test::SpooledFile;
using kova::test::WaitForQueueEmpty;
using namespace kova::proof;

namespace {

const QString Queue = QStringLiteral("KovaProofFaults");

QString Admin(const QString& tool)
{
    return QFile::exists(QStringLiteral("/usr/sbin/") + tool) ? QStringLiteral("/usr/sbin/") + tool : tool;
}

// The orders of the receipts among the queue's completed jobs: job id -> order id.
QHash<qint64, int> CompletedReceipts(const QList<int>& before)
{
    QHash<qint64, int> counts;
    for (const int job : QueueJobs(Queue, QStringLiteral("completed"))) {
        if (before.contains(job))
            continue;
        const QString spooled = SpooledFile(job);
        const QString text = RunTool(QStringLiteral("pdftotext"), {spooled, QStringLiteral("-")});
        if (!text.contains(QStringLiteral("INVOICE")))
            continue; // a kitchen slip
        static const QRegularExpression code(QStringLiteral("NO\\d{8}(\\d+)"));
        const QRegularExpressionMatch m = code.match(text);
        ++counts[m.hasMatch() ? m.captured(1).toLongLong() : -1];
    }
    return counts;
}

struct Rig
{
    QTemporaryDir dir;
    SystemClock clock;
    RunLog log;
    AppSettings settings;
    OpenApiClient api;
    Engine engine;
    CupsPrinterBackend cups;
    ReceiptDesk desk;

    static AppSettings SettingsFor(const CloudSimProcess& sim)
    {
        return kova::test::SimShopSettings(sim, Queue);
    }
    explicit Rig(const CloudSimProcess& sim)
        : log(clock, QDir(dir.path()).filePath(QStringLiteral("DavarOzav.log")), QStringLiteral("proof")),
          settings(SettingsFor(sim)), api(log, clock, sim.config()),
          engine(clock, log, api, settings, dir.path()), desk(engine, clock, log, api, &cups)
    {
        engine.setPause([](int) {});
    }
    QString logText() const
    {
        QFile f(log.logFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Lines of the run log file that name the order as not printed (waiting, failed
    // or given up).
    int failureLines(qint64 id) const
    {
        const QString text = logText();
        return int(text.count(QStringLiteral("Order %1 waits for the printer").arg(id)) +
                   text.count(QStringLiteral("of order %1 was not printed").arg(id)) +
                   text.count(QStringLiteral("of order %1 failed to print").arg(id)));
    }
    // Polls more often than an order's failed tries would allow; nothing is printed,
    // the printer's condition is logged once and no order on its own.
    void pollWhileAway(const Json& made, const QString& condition)
    {
        for (int poll = 1; poll <= ReceiptPrinting::MaxFailedTries + 2; ++poll) {
            engine.PollOrderList(true);
            QVERIFY2(engine.printedOrders().isEmpty(), qPrintable(logText()));
        }
        QCOMPARE(logText().count(QStringLiteral("Printer %1: %2").arg(Queue, condition)), 1);
        QCOMPARE(desk.receipts().printerStatus().condition == PrinterCondition::Ready, false);
        for (const Json& order : made) {
            const qint64 id = order.at("order_id").get<qint64>();
            QCOMPARE(failureLines(id), 0);
            QCOMPARE(engine.printState(QString::number(id)), OrderPrintState::Pending);
        }
    }
};

} // namespace

class TestPrinterFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void stoppedQueueHoldsJobsUntilStarted();
    void rejectingQueueIsRetriedUntilItAccepts();
    void removedQueueIsRetriedUntilItIsBack();

private:
    CloudSimProcess m_sim;
};

void TestPrinterFaults::initTestCase()
{
    QString why;
    if (!SetUpQueue(Queue, &why))
        QSKIP(qPrintable(QStringLiteral("no CUPS scheduler on this machine: ") + why.trimmed()));
    QVERIFY(kova::test::StartProofShop(m_sim));
}

void TestPrinterFaults::init()
{
    QString why;
    QVERIFY2(SetUpQueue(Queue, &why), qPrintable(why));
    QVERIFY(WaitForQueueEmpty(Queue, 60000));
    QVERIFY(m_sim.reset());
}

void TestPrinterFaults::cleanupTestCase()
{
    QString why;
    SetUpQueue(Queue, &why); // leave the queue as it was found: there and working
}

void TestPrinterFaults::stoppedQueueHoldsJobsUntilStarted()
{
    Rig rig(m_sim);
    const QList<int> before = QueueJobs(Queue, QStringLiteral("all"));
    RunTool(Admin(QStringLiteral("cupsdisable")), {Queue});
    const Json made = m_sim.generateOrders(2);
    QCOMPARE(made.size(), size_t(2));

    // A stopped queue still takes jobs: they wait in it, the orders are recorded (never
    // sent again) and shown at the printer, and the printer as stopped.
    rig.engine.PollOrderList(true);
    QCOMPARE(int(rig.engine.printedOrders().size()), 2);
    QTest::qWait(1000);
    rig.engine.PollOrderList(true);
    QVERIFY(CompletedReceipts(before).isEmpty());
    QCOMPARE(rig.desk.receipts().printerStatus().condition, PrinterCondition::Stopped);
    QCOMPARE(rig.logText().count(QStringLiteral("Printer %1: stopped").arg(Queue)), 1);
    for (const Json& order : made)
        QCOMPARE(rig.engine.printState(QString::number(order.at("order_id").get<qint64>())),
                 OrderPrintState::AtPrinter);

    RunTool(Admin(QStringLiteral("cupsenable")), {Queue});
    QVERIFY(WaitForQueueEmpty(Queue, 60000));
    rig.engine.PollOrderList(true); // nothing new: nothing printed again; the jobs followed to the end
    QVERIFY(WaitForQueueEmpty(Queue, 60000));
    QCOMPARE(rig.logText().count(QStringLiteral("Printer %1 is back: ready").arg(Queue)), 1);
    for (const Json& order : made)
        QCOMPARE(rig.engine.printState(QString::number(order.at("order_id").get<qint64>())),
                 OrderPrintState::Printed);
    const QHash<qint64, int> receipts = CompletedReceipts(before);
    QCOMPARE(int(receipts.size()), 2);
    for (const Json& order : made)
        QCOMPARE(receipts.value(order.at("order_id").get<qint64>()), 1);
}

void TestPrinterFaults::rejectingQueueIsRetriedUntilItAccepts()
{
    Rig rig(m_sim);
    const QList<int> before = QueueJobs(Queue, QStringLiteral("all"));
    RunTool(Admin(QStringLiteral("cupsreject")), {Queue});
    const Json made = m_sim.generateOrders(2);

    rig.pollWhileAway(made, QStringLiteral("not accepting jobs"));
    if (QTest::currentTestFailed())
        return;

    RunTool(Admin(QStringLiteral("cupsaccept")), {Queue});
    rig.engine.PollOrderList(true);
    QCOMPARE(int(rig.engine.printedOrders().size()), 2);
    QVERIFY(WaitForQueueEmpty(Queue, 60000));
    const QHash<qint64, int> receipts = CompletedReceipts(before);
    QCOMPARE(int(receipts.size()), 2);
    for (const Json& order : made)
        QCOMPARE(receipts.value(order.at("order_id").get<qint64>()), 1);
}

void TestPrinterFaults::removedQueueIsRetriedUntilItIsBack()
{
    Rig rig(m_sim);
    const QList<int> before = QueueJobs(Queue, QStringLiteral("all"));
    RunTool(Admin(QStringLiteral("lpadmin")), {QStringLiteral("-x"), Queue});
    const Json made = m_sim.generateOrders(2);

    rig.pollWhileAway(made, QStringLiteral("not installed"));
    if (QTest::currentTestFailed())
        return;

    QString why;
    QVERIFY2(SetUpQueue(Queue, &why), qPrintable(why));
    rig.engine.PollOrderList(true);
    QVERIFY2(rig.engine.printedOrders().size() == 2, qPrintable(rig.logText()));
    QVERIFY(WaitForQueueEmpty(Queue, 60000));
    const QHash<qint64, int> receipts = CompletedReceipts(before);
    QCOMPARE(int(receipts.size()), 2);
    for (const Json& order : made)
        QCOMPARE(receipts.value(order.at("order_id").get<qint64>()), 1);
}

QTEST_MAIN(TestPrinterFaults)
#include "tst_printer_faults.moc"
