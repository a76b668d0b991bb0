// Crash safety of the running monitor: the real executable, offscreen, against the
// simulator (new orders made by its generator while it runs) and the PDF printer,
// killed with SIGKILL at random moments and started again, many times. Then:
// - the day file parses after every kill (whole lines of order ids, nothing half
//   written);
// - every paid order of the day was printed at least once and is recorded;
// - no order was printed twice, except an order whose receipt was out while the
//   kill left it unrecorded (the kill fell between the job and its recording):
//   those are counted and reported.
//
// KOVA_CRASH_KILLS sets the number of kills (default 12, so that the test run stays
// short; the full proof runs 200), KOVA_CRASH_SEED the random seed.
#include "proof/MonitorRig.h"
#include "support/CloudSimProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace kova;
using namespace kova::proof;

namespace {

int EnvInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

// The ids of a day file; false when a line is not a whole decimal id.
bool ReadDayFile(const QString& path, QSet<qint64>* ids, QString* why)
{
    QFile f(path);
    if (!f.exists())
        return true; // nothing recorded yet
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read ") + path;
        return false;
    }
    const QByteArray bytes = f.readAll();
    static const QRegularExpression id(QStringLiteral("^\\d+$"));
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() && i == lines.size() - 1)
            break;
        if (!id.match(QString::fromLatin1(line)).hasMatch()) {
            *why = QStringLiteral("line %1 of %2 is \"%3\"").arg(i + 1).arg(path, QString::fromLatin1(line));
            return false;
        }
        ids->insert(line.toLongLong());
    }
    return true;
}

} // namespace

class TestCrash : public QObject
{
    Q_OBJECT
private slots:
    void killedAtRandomMomentsPrintsEveryOrderOnce();
};

void TestCrash::killedAtRandomMomentsPrintsEveryOrderOnce()
{
    const int kills = EnvInt("KOVA_CRASH_KILLS", 12);
    const quint32 seed = quint32(EnvInt("KOVA_CRASH_SEED", 9));
    QRandomGenerator rng(seed);
    qInfo("kills: %d, seed: %u", kills, seed);

    const QDate today = QDate::currentDate();
    if (QTime::currentTime() > QTime(23, 40))
        QSKIP("too close to midnight: the day file would change under the test");

    CloudSimProcess sim;
    CloudSimProcess::Options o;
    o.scenario = QStringLiteral(KOVA_SOURCE_DIR "/tests/proof/crash-scenario.json");
    o.today = today;
    QVERIFY(sim.start(o));
    // Some orders are there before the first start.
    QCOMPARE(sim.generateOrders(3).size(), size_t(3));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MonitorRig rig(dir.path());
    QVERIFY(rig.writeSettings({
        {QStringLiteral("Language"), QStringLiteral("Lang"), QStringLiteral("437")},
        {QStringLiteral("KovaCloud"), QStringLiteral("open_app_id"), sim.appId()},
        {QStringLiteral("KovaCloud"), QStringLiteral("open_app_key"), sim.appKey()},
        {QStringLiteral("KovaCloud"), QStringLiteral("open_app_root"), sim.apiRoot()},
        {QStringLiteral("KovaCloud"), QStringLiteral("Shop_id"), QStringLiteral("1024")},
        {QStringLiteral("KovaCloud"), QStringLiteral("Shop_No"), QStringLiteral("S001")},
        {QStringLiteral("KovaCloud"), QStringLiteral("Shop_Name"), QStringLiteral("Harbour Noodles")},
        {QStringLiteral("Format"), QStringLiteral("PrintGoods"), QStringLiteral("1")},
        {QStringLiteral("Format"), QStringLiteral("PrintBill"), QStringLiteral("1")},
        {QStringLiteral("Format"), QStringLiteral("PrintPosBill"), QStringLiteral("1")},
        {QStringLiteral("Format"), QStringLiteral("PrintGoodsNo"), QStringLiteral("10,20")},
        {QStringLiteral("Format"), QStringLiteral("PrintDevID"), QStringLiteral("1")},
        {QStringLiteral("Format"), QStringLiteral("FromTime"), QStringLiteral("00:00:00")},
        {QStringLiteral("Format"), QStringLiteral("ToTime"), QStringLiteral("23:59:59")},
        {QStringLiteral("Config"), QStringLiteral("BillPrintName"), QStringLiteral("Receipt PDF")},
        {QStringLiteral("CommandPort"), QStringLiteral("AllowFrom"), QStringLiteral("127.0.0.1")},
    }));

    QHash<QString, qint64> receiptIds; // file -> order id, read once
    auto printedCounts = [&] {
        QHash<qint64, int> counts;
        for (const QString& file : rig.receiptFiles(today)) {
            auto it = receiptIds.find(file);
            if (it == receiptIds.end())
                it = receiptIds.insert(file, ReceiptOrderId(file));
            ++counts[*it];
        }
        return counts;
    };

    QSet<qint64> unrecordedAtKill; // printed, not recorded when a kill fell
    int killsBetweenJobAndRecord = 0;
    for (int k = 0; k < kills; ++k) {
        const int made = int(rng.bounded(0, 5));
        if (made > 0)
            QCOMPARE(sim.generateOrders(made).size(), size_t(made));
        const qsizetype polls = sim.requestsFor(QStringLiteral("order-food-list")).size();
        QVERIFY(rig.start());
        QElapsedTimer lived;
        lived.start();
        if (k % 2 == 0) {
            // A poll comes about 6 s after the start and then every 8.2 s: these kills
            // fall anywhere, before, during and between the polls.
            QTest::qWait(int(rng.bounded(200, 11000)));
        } else {
            // These fall in the few hundred milliseconds after the order list came,
            // while the new orders are composed, printed and recorded.
            QTRY_VERIFY_WITH_TIMEOUT(sim.requestsFor(QStringLiteral("order-food-list")).size() > polls, 20000);
            QTest::qWait(int(rng.bounded(0, 400)));
        }
        rig.kill();
        qInfo("run %d: %d new orders, killed after %lld ms", k + 1, made, lived.elapsed());

        QSet<qint64> recorded;
        QString why;
        QVERIFY2(ReadDayFile(rig.dayFilePath(today), &recorded, &why), qPrintable(why));
        bool fellBetween = false;
        const QHash<qint64, int> counts = printedCounts();
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (!recorded.contains(it.key()) && !unrecordedAtKill.contains(it.key())) {
                unrecordedAtKill.insert(it.key());
                fellBetween = true;
            }
        }
        killsBetweenJobAndRecord += fellBetween ? 1 : 0;
    }

    // The last start runs until every order of the day is recorded.
    QVERIFY(rig.start());
    QSet<qint64> expected;
    const Json state = sim.state();
    for (const Json& entry : state.at("orders")) {
        const Json& record = entry.at("record");
        if (record.value("pay_back_ok_time", Json()).is_number())
            expected.insert(record.at("order_id").get<qint64>());
    }
    QVERIFY(!expected.isEmpty());
    QSet<qint64> recorded;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        recorded.clear();
        QString why;
        QVERIFY2(ReadDayFile(rig.dayFilePath(today), &recorded, &why), qPrintable(why));
        if (recorded.contains(expected) || waited.elapsed() > 120000)
            break;
        QTest::qWait(1000);
    }
    QVERIFY(rig.terminate());
    QVERIFY2(recorded.contains(expected), rig.output().right(4000).constData());

    const QHash<qint64, int> counts = printedCounts();
    int twice = 0;
    QStringList unexplained;
    for (const qint64 id : expected) {
        QVERIFY2(counts.value(id) >= 1, qPrintable(QStringLiteral("order %1 was never printed").arg(id)));
        if (counts.value(id) > 1) {
            ++twice;
            if (!unrecordedAtKill.contains(id))
                unexplained << QString::number(id);
        }
    }
    QVERIFY2(!counts.contains(-1), "a receipt names no order");
    qInfo("orders: %lld, receipts: %lld, printed more than once: %d (all after a kill between the job and its "
          "recording), kills that fell there: %d of %d",
          qint64(expected.size()), qint64(rig.receiptFiles(today).size()), twice, killsBetweenJobAndRecord, kills);
    QVERIFY2(unexplained.isEmpty(), qPrintable(QStringLiteral("printed twice without a kill between job and "
                                                              "recording: ") + unexplained.join(QLatin1Char(' '))));
}

int main(int argc, char** argv)
{
    // The full proof (200 kills) runs for about 20 minutes in one test function,
    // beyond Qt Test's own 5-minute limit per function.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "7200000");
    QCoreApplication app(argc, argv);
    TestCrash test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_crash.moc"
