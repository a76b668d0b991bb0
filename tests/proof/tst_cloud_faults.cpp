// The monitor's engine, its open-API client, the receipt printing and the day file,
// against the simulator's fault injection over loopback, printing to the PDF
// printer. For each fault, on the order list or on an order's goods: the poll that
// meets it loses nothing and prints nothing twice, the run log says what happened,
// and the next poll prints every order exactly once.
#include "app/engine/Engine.h"
#include "app/engine/ReceiptPrinting.h"
#include "logging/RunLog.h"
#include "openapi/OpenApiClient.h"
#include "proof/MonitorRig.h"
#include "support/CloudSimProcess.h"
#include "support/SimShop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace kova;
using namespace kova::proof;

namespace {

QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestCloudFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void faultThenRecovery_data();
    void faultThenRecovery();

private:
    CloudSimProcess m_sim;
};

void TestCloudFaults::initTestCase()
{
    QVERIFY(kova::test::StartProofShop(m_sim));
}

void TestCloudFaults::faultThenRecovery_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("extra");      // the fault's options as JSON
    QTest::addColumn<bool>("printedAtOnce"); // the fault does not keep the orders from printing
    QTest::addColumn<QString>("says");       // what the run log file says (a part of it)

    const QString list = QStringLiteral("order-food-list");
    const QString goods = QStringLiteral("order-goods-info");
    QTest::newRow("list stalls") << list << QStringLiteral("stall") << QStringLiteral("{\"delay_ms\":7000}")
                                 << false << QStringLiteral("Read timed out: no data for 5000 ms");
    QTest::newRow("list 500") << list << QStringLiteral("http500") << QStringLiteral("{}") << false
                              << QStringLiteral("returned error: 500");
    QTest::newRow("list not JSON") << list << QStringLiteral("not-json") << QStringLiteral("{}") << false
                                   << QStringLiteral("order-food-list: the reply is not JSON");
    QTest::newRow("list half sent") << list << QStringLiteral("truncate") << QStringLiteral("{}") << false
                                    << QStringLiteral("order-food-list: the reply is not JSON");
    QTest::newRow("list bad escape") << list << QStringLiteral("bad-escape") << QStringLiteral("{}") << false
                                     << QStringLiteral("'\\u4e2g' is not a valid hexadecimal escape");
    QTest::newRow("list unknown member")
        << list << QStringLiteral("unknown-member") << QStringLiteral("{}") << true << QString();
    // The order list is read as one JSON text: two objects back to back are not one.
    QTest::newRow("list busy object first")
        << list << QStringLiteral("two-objects") << QStringLiteral("{}") << false
        << QStringLiteral("order-food-list: the reply is not JSON");
    QTest::newRow("goods 500") << goods << QStringLiteral("http500") << QStringLiteral("{}") << false
                               << QStringLiteral("returned error: 500");
    QTest::newRow("goods not JSON") << goods << QStringLiteral("not-json") << QStringLiteral("{}") << false
                                    << QStringLiteral("not printed (try 1 of 5)");
    QTest::newRow("goods bad escape") << goods << QStringLiteral("bad-escape") << QStringLiteral("{}")
                                      << false << QStringLiteral("not printed (try 1 of 5)");
}

void TestCloudFaults::faultThenRecovery()
{
    QFETCH(QString, path);
    QFETCH(QString, fault);
    QFETCH(QString, extra);
    QFETCH(bool, printedAtOnce);
    QFETCH(QString, says);

    QVERIFY(m_sim.reset());
    const Json made = m_sim.generateOrders(3);
    QCOMPARE(made.size(), size_t(3));

    QTemporaryDir dir;
    SystemClock clock;
    RunLog log(clock, QDir(dir.path()).filePath(QStringLiteral("DavarOzav.log")), QStringLiteral("proof"));
    AppSettings settings = kova::test::SimShopSettings(m_sim, QStringLiteral("Receipt PDF"));
    settings.PrintGoods = 1;
    settings.PrintGoodsNo = QStringLiteral("10,20");
    OpenApiClient api(log, clock, m_sim.config());
    Engine engine(clock, log, api, settings, dir.path());
    engine.setPause([](int) {});
    ReceiptDesk desk(engine, clock, log, api, nullptr);
    MonitorRig files(dir.path());
    const QDate today = QDate::currentDate();

    // The goods fault must meet one order only: it is set for one request.
    QVERIFY(m_sim.setFault(path, fault, 1, Json::parse(extra.toStdString())));
    engine.PollOrderList(true);

    const QString logText = ReadText(log.logFilePath());
    if (!says.isEmpty())
        QVERIFY2(logText.contains(says), qPrintable(logText));
    const int afterFault = int(engine.printedOrders().size());
    if (printedAtOnce)
        QCOMPARE(afterFault, 3);
    else
        QVERIFY2(afterFault < 3, qPrintable(logText));
    QCOMPARE(int(files.receiptFiles(today).size()), afterFault);

    engine.PollOrderList(true);
    QCOMPARE(int(engine.printedOrders().size()), 3);
    QHash<qint64, int> receipts;
    for (const QString& file : files.receiptFiles(today))
        ++receipts[ReceiptOrderId(file)];
    for (const Json& order : made)
        QCOMPARE(receipts.value(order.at("order_id").get<qint64>()), 1);
    QCOMPARE(int(receipts.size()), 3);
}

QTEST_MAIN(TestCloudFaults)
#include "tst_cloud_faults.moc"
