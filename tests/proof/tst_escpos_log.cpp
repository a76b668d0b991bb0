// The run log of an ESC/POS printer's faults, end to end: the monitor's engine and
// receipt printing against the printer simulator on loopback, orders from the cloud
// simulator, in each of the three languages. The printer runs out of paper, has its
// cover opened, goes offline and stops answering, each time put right again: every
// change is one line of the run log, word for word, and its recovery one more; the
// polls in between add none, and the orders that waited print once it is back.

#include "EscPosSim.h"
#include "app/engine/Engine.h"
#include "app/engine/ReceiptPrinting.h"
#include "i18n/Lang.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "openapi/OpenApiClient.h"
#include "printing/escpos/EscPosCodec.h"
#include "printing/escpos/EscPosPrinter.h"
#include "support/CloudSimProcess.h"
#include "support/SimShop.h"

#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace kova;

namespace {

struct Rig
{
    QTemporaryDir dir;
    SystemClock clock;
    RunLog log;
    escpossim::EscPosSim sim;
    EscPosBackend printers;
    OpenApiClient api;
    Engine engine;
    ReceiptDesk desk;

    static escpos::PrinterConfig Counter(escpossim::EscPosSim& sim)
    {
        escpos::PrinterConfig config;
        QString why;
        if (!sim.listen() ||
            !escpos::ParsePrinterConfig(QStringLiteral("Counter"),
                                        QStringLiteral("tcp://127.0.0.1:%1").arg(sim.port()), config, &why))
            qFatal("cannot set up the printer: %s", qPrintable(why));
        return config;
    }
    static AppSettings SettingsFor(const CloudSimProcess& cloud, int cp)
    {
        return kova::test::SimShopSettings(cloud, QStringLiteral("Counter"), cp);
    }
    Rig(const CloudSimProcess& cloud, int cp)
        : log(clock, QDir(dir.path()).filePath(QStringLiteral("DavarOzav.log")), QStringLiteral("proof")),
          printers({Counter(sim)}, nullptr), api(log, clock, cloud.config()),
          engine(clock, log, api, SettingsFor(cloud, cp), dir.path()),
          desk(engine, clock, log, api, &printers)
    {
        engine.setPause([](int) {});
    }

    // The run log's lines about the printer's condition from line `from` on, without
    // their time stamps.
    // Lines of an order waiting for the printer ("Order N waits…", in any language).
    int waitLines(qsizetype from) const
    {
        int n = 0;
        const QStringList memo = log.memoLines();
        for (qsizetype i = from; i < memo.size(); ++i)
            if (memo.at(i).contains(QLatin1String("waits for the printer")) ||
                memo.at(i).contains(QStringLiteral("等待打印机")) ||
                memo.at(i).contains(QStringLiteral("等待打印機")))
                ++n;
        return n;
    }
    QStringList printerLines(qsizetype from) const
    {
        static const QRegularExpression stamp(
            QStringLiteral("^\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
        QStringList out;
        const QStringList memo = log.memoLines();
        for (qsizetype i = from; i < memo.size(); ++i) {
            QString line = memo.at(i);
            line.remove(stamp);
            if (line.contains(QLatin1String("Counter")) && !line.contains(QLatin1String("Order")) &&
                !line.contains(QStringLiteral("订单")) && !line.contains(QStringLiteral("訂單")))
                out << line;
        }
        return out;
    }
};

} // namespace

class TestEscPosLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void eachFaultOneLineAndOneOnRecovery_data();
    void eachFaultOneLineAndOneOnRecovery();

private:
    CloudSimProcess m_cloud;
};

void TestEscPosLog::initTestCase()
{
    QVERIFY(kova::test::StartProofShop(m_cloud));
}

void TestEscPosLog::eachFaultOneLineAndOneOnRecovery_data()
{
    QTest::addColumn<int>("cp");
    QTest::addColumn<QStringList>("faults"); // paper out, cover open, offline, error, no answer
    QTest::addColumn<QString>("recovered");
    QTest::addColumn<QString>("paperLow");

    QTest::newRow("936") << int(LangGB)
                         << QStringList{QStringLiteral("打印机 Counter：缺纸 (paper-end,offline)"),
                                        QStringLiteral("打印机 Counter：纸仓盖打开 (cover-open,offline)"),
                                        QStringLiteral("打印机 Counter：脱机 (offline)"),
                                        QStringLiteral("打印机 Counter：故障 (error,offline)"),
                                        QStringLiteral("打印机 Counter：无响应 (no answer)")}
                         << QStringLiteral("打印机 Counter 已恢复：就绪")
                         << QStringLiteral("打印机 Counter：纸将用完 (paper-near-end)");
    QTest::newRow("950") << int(LangBig5)
                         << QStringList{QStringLiteral("打印機 Counter：缺紙 (paper-end,offline)"),
                                        QStringLiteral("打印機 Counter：紙倉蓋打開 (cover-open,offline)"),
                                        QStringLiteral("打印機 Counter：脫機 (offline)"),
                                        QStringLiteral("打印機 Counter：故障 (error,offline)"),
                                        QStringLiteral("打印機 Counter：無響應 (no answer)")}
                         << QStringLiteral("打印機 Counter 已恢復：就緒")
                         << QStringLiteral("打印機 Counter：紙將用完 (paper-near-end)");
    QTest::newRow("437") << int(LangEN)
                         << QStringList{QStringLiteral("Printer Counter: paper out (paper-end,offline)"),
                                        QStringLiteral("Printer Counter: cover open (cover-open,offline)"),
                                        QStringLiteral("Printer Counter: offline (offline)"),
                                        QStringLiteral("Printer Counter: error (error,offline)"),
                                        QStringLiteral("Printer Counter: not answering (no answer)")}
                         << QStringLiteral("Printer Counter is back: ready")
                         << QStringLiteral("Printer Counter: paper low (paper-near-end)");
}

void TestEscPosLog::eachFaultOneLineAndOneOnRecovery()
{
    QFETCH(int, cp);
    QFETCH(QStringList, faults);
    QFETCH(QString, recovered);
    QFETCH(QString, paperLow);
    Rig rig(m_cloud, cp);
    rig.engine.PollOrderList(true); // the day's orders so far, the printer ready
    const qsizetype start = rig.log.memoLines().size();
    int printed = int(rig.engine.printedOrders().size());
    int tickets = int(rig.sim.jobs().size());

    std::atomic<bool>* const switches[] = {&rig.sim.paperOut, &rig.sim.coverOpen, &rig.sim.offline,
                                           &rig.sim.error, &rig.sim.silent};
    QStringList expected;
    for (int i = 0; i < 5; ++i) {
        *switches[i] = true;
        const Json made = m_cloud.generateOrders(1);
        rig.engine.PollOrderList(true);
        rig.engine.PollOrderList(true); // still away: no second line
        QCOMPARE(int(rig.engine.printedOrders().size()), printed);
        QCOMPARE(int(rig.sim.jobs().size()), tickets);
        *switches[i] = false;
        rig.engine.PollOrderList(true);
        rig.engine.PollOrderList(true); // ready still: no second line
        // The order that waited printed, once.
        QCOMPARE(int(rig.engine.printedOrders().size()), printed + 1);
        QCOMPARE(int(rig.sim.jobs().size()), tickets + 1);
        QVERIFY(
            rig.engine.printedOrders().contains(QString::number(made.at(0).at("order_id").get<qint64>())));
        ++printed;
        ++tickets;
        expected << faults.at(i) << recovered;
        QCOMPARE(rig.printerLines(start), expected);
    }
    // Paper near its end is a warning: one line, and the order prints.
    rig.sim.paperLow = true;
    m_cloud.generateOrders(1);
    rig.engine.PollOrderList(true);
    rig.engine.PollOrderList(true);
    QCOMPARE(int(rig.sim.jobs().size()), tickets + 1);
    expected << paperLow;
    QCOMPARE(rig.printerLines(start), expected);
    // The faults' lines were the only ones: no order logged a line of its own.
    QCOMPARE(rig.waitLines(start), 0);

    // The run log file holds the same lines.
    QFile file(QDir(rig.dir.path()).filePath(QStringLiteral("DavarOzav.log")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    for (const QString& line : expected)
        QVERIFY2(bytes.contains(line.toUtf8()), qPrintable(line));
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv); // fonts for the tickets
    TestEscPosLog test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_escpos_log.moc"
