// Kitchen slips routed by category to printers of their own, all real: the receipt
// on a cups-pdf queue of the local scheduler, category 10 on the "Kitchen" ESC/POS
// printer and category 20 on the "Bar" one (two printer simulators on loopback),
// orders from the cloud simulator. Every job comes out once, on its own printer; a
// kitchen printer out of paper holds only its own slips; after the fallback's delay
// its slips come out of the bar's printer with the mark, once, and nothing comes
// out of the kitchen's printer when it is back. Skips where the scheduler cannot run.

#include "EscPosSim.h"
#include "app/engine/DayFile.h"
#include "app/engine/Engine.h"
#include "app/engine/ReceiptPrinting.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "openapi/OpenApiClient.h"
#include "printing/cups/CupsPrinter.h"
#include "printing/escpos/EscPosCodec.h"
#include "printing/escpos/EscPosPrinter.h"
#include "support/CloudSimProcess.h"
#include "support/CupsQueue.h"
#include "support/SimShop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace kova;
using kova::test::QueueJobs;
using kova::test::RunTool;
using kova::test::SetUpQueue;
using kova::test::WaitForQueueEmpty;

namespace {

const QString Queue = QStringLiteral("KovaProofRouting");

escpos::PrinterConfig SimPrinter(const QString& name, escpossim::EscPosSim& sim)
{
    escpos::PrinterConfig config;
    QString why;
    if (!sim.listen() ||
        !escpos::ParsePrinterConfig(name, QStringLiteral("tcp://127.0.0.1:%1").arg(sim.port()), config, &why))
        qFatal("cannot set up the printer %s: %s", qPrintable(name), qPrintable(why));
    return config;
}

struct Rig
{
    QTemporaryDir dir;
    SystemClock clock;
    RunLog log;
    escpossim::EscPosSim kitchenSim;
    escpossim::EscPosSim barSim;
    CupsPrinterBackend cups;
    EscPosBackend printers;
    OpenApiClient api;
    Engine engine;
    ReceiptDesk desk;

    static AppSettings SettingsFor(const CloudSimProcess& sim)
    {
        AppSettings s = kova::test::SimShopSettings(sim, Queue);
        s.PrintGoods = 1;
        s.PrintGoodsNo = QStringLiteral("10,20");
        s.SlipPrinters = {
            SlipRoute{QStringLiteral("10"), QStringLiteral("Kitchen"), QStringLiteral("Bar"), 2},
            SlipRoute{QStringLiteral("20"), QStringLiteral("Bar"), QString(), 120}};
        return s;
    }
    explicit Rig(const CloudSimProcess& sim)
        : log(clock, QDir(dir.path()).filePath(QStringLiteral("DavarOzav.log")), QStringLiteral("proof")),
          printers(
              {SimPrinter(QStringLiteral("Kitchen"), kitchenSim), SimPrinter(QStringLiteral("Bar"), barSim)},
              &cups),
          api(log, clock, sim.config()), engine(clock, log, api, SettingsFor(sim), dir.path()),
          desk(engine, clock, log, api, &printers)
    {
        engine.setPause([](int) {});
    }
    // The ledger's slips of the orders that ended on a printer, by category and mark.
    int printedSlips(const QString& printer, const QString& code, bool marked)
    {
        int n = 0;
        for (const qint64 id : ids) {
            const JobLedger::Order* order = desk.receipts().ledger().find(id);
            if (!order)
                continue;
            for (const JobLedger::Job& job : order->jobs)
                if (job.slipCode() == code && job.printer == printer &&
                    job.stage == JobLedger::Stage::Printed && job.meantFor.isEmpty() != marked)
                    ++n;
        }
        return n;
    }
    QList<qint64> ids;
    void add(const Json& made)
    {
        for (const Json& order : made)
            ids << order.at("order_id").get<qint64>();
    }
};

} // namespace

class TestSlipRouting : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void eachPrinterItsOwnJobsOnceWithFallback();

private:
    CloudSimProcess m_sim;
};

void TestSlipRouting::initTestCase()
{
    QString why;
    if (!SetUpQueue(Queue, &why))
        QSKIP(qPrintable(QStringLiteral("no CUPS scheduler on this machine: ") + why.trimmed()));
    QVERIFY(kova::test::StartProofShop(m_sim));
}

void TestSlipRouting::cleanupTestCase()
{
    RunTool(QFile::exists(QStringLiteral("/usr/sbin/lpadmin")) ? QStringLiteral("/usr/sbin/lpadmin")
                                                               : QStringLiteral("lpadmin"),
            {QStringLiteral("-x"), Queue});
}

void TestSlipRouting::eachPrinterItsOwnJobsOnceWithFallback()
{
    Rig rig(m_sim);
    // The slips as the printers printed them, to look at: <build>/artifacts/routing/.
    const QString pictures = QStringLiteral(KOVA_BINARY_DIR "/artifacts/routing");
    QDir(pictures).removeRecursively();
    rig.kitchenSim.setOutputDir(pictures + QStringLiteral("/kitchen"));
    rig.barSim.setOutputDir(pictures + QStringLiteral("/bar"));
    QVERIFY(WaitForQueueEmpty(Queue, 60000));
    const qsizetype before = QueueJobs(Queue, QStringLiteral("all")).size();

    // Every job on its own printer, once.
    rig.add(m_sim.generateOrders(3));
    rig.engine.PollOrderList(true);
    QCOMPARE(int(rig.engine.printedOrders().size()), 3);
    QVERIFY(WaitForQueueEmpty(Queue, 60000));
    rig.engine.PollOrderList(true);
    QCOMPARE(int(QueueJobs(Queue, QStringLiteral("completed")).size() - before), 3); // the receipts
    const int kitchen = rig.printedSlips(QStringLiteral("Kitchen"), QStringLiteral("10"), false);
    const int bar = rig.printedSlips(QStringLiteral("Bar"), QStringLiteral("20"), false);
    QVERIFY(kitchen + bar > 0);
    QCOMPARE(int(rig.kitchenSim.jobs().size()), kitchen);
    QCOMPARE(int(rig.barSim.jobs().size()), bar);
    for (const qint64 id : rig.ids)
        QCOMPARE(rig.engine.printState(QString::number(id)), OrderPrintState::Printed);

    // The kitchen's printer runs out of paper: only its slips are held.
    rig.kitchenSim.paperOut = true;
    const Json more = m_sim.generateOrders(4);
    rig.add(more);
    rig.engine.PollOrderList(true);
    QVERIFY(WaitForQueueEmpty(Queue, 60000));
    QCOMPARE(int(QueueJobs(Queue, QStringLiteral("completed")).size() - before), 7);
    QCOMPARE(int(rig.kitchenSim.jobs().size()), kitchen);
    const int barNow = rig.printedSlips(QStringLiteral("Bar"), QStringLiteral("20"), false);
    QCOMPARE(int(rig.barSim.jobs().size()), barNow);
    QVERIFY(
        rig.log.memoLines().join(QLatin1Char('\n')).contains(QStringLiteral("Printer Kitchen: paper out")));

    // After the fallback's delay the held slips come out of the bar's printer, marked.
    QTest::qWait(2500);
    rig.engine.PollOrderList(true);
    const int fallen = rig.printedSlips(QStringLiteral("Bar"), QStringLiteral("10"), true);
    QCOMPARE(int(rig.barSim.jobs().size()), barNow + fallen);
    QCOMPARE(int(rig.engine.printedOrders().size()), 7);

    // Paper again: nothing of these orders comes out of the kitchen's printer.
    rig.kitchenSim.paperOut = false;
    rig.engine.PollOrderList(true);
    rig.engine.PollOrderList(true);
    QCOMPARE(int(rig.kitchenSim.jobs().size()), kitchen);
    QCOMPARE(int(rig.barSim.jobs().size()), barNow + fallen);
    for (const qint64 id : rig.ids)
        QCOMPARE(rig.engine.printState(QString::number(id)), OrderPrintState::Printed);
    qInfo("kitchen %d, bar %d, held and printed on the bar's printer %d", kitchen, barNow, fallen);
}

QTEST_MAIN(TestSlipRouting)
#include "tst_slip_routing.moc"
