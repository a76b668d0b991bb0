// The simulator's day: the demo scenario places its day's orders before the moment the
// simulator starts, on that day and in the scenario's order, whatever the hour; a
// scenario with fixed hours keeps them.
#include "support/CloudSimProcess.h"
#include "support/JsonTest.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <map>

using namespace kova;

namespace {

const QDate Day(2024, 5, 6);

// An order of the scenario as written: its id, its clock time and its day offset.
struct WrittenOrder
{
    qint64 id = 0;
    QTime time;
    int day = 0;
};

// The demo scenario's orders placed by clock time ("time", optionally "day"), in the
// order of their written times on each day.
QList<WrittenOrder> demoOrders()
{
    QFile f(CloudSimProcess::demoScenario());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const Json scenario = ParseJsonText(f.readAll());
    QList<WrittenOrder> out;
    for (const Json& o : scenario.value("orders", Json::array())) {
        if (o.contains("add_time") || o.contains("date") || !o.contains("time"))
            continue;
        out.append({o.at("order_id").get<qint64>(),
                    QTime::fromString(QString::fromStdString(o.at("time").get<std::string>()), Qt::ISODate),
                    o.value("day", 0)});
    }
    std::stable_sort(out.begin(), out.end(), [](const WrittenOrder& a, const WrittenOrder& b) {
        return a.day != b.day ? a.day < b.day : a.time < b.time;
    });
    return out;
}

struct Placed
{
    QDateTime added;
    QDateTime paid; // invalid: unpaid
};

// Every order of the simulator's state by id, as its order record gives it.
std::map<qint64, Placed> placedOrders(const Json& state)
{
    std::map<qint64, Placed> out;
    for (const Json& o : state.value("orders", Json::array())) {
        const Json& r = o.at("record");
        Placed p;
        p.added = QDateTime::fromString(QString::fromStdString(r.at("add_time").get<std::string>()),
                                        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (r.at("pay_back_ok_time").is_number())
            p.paid = QDateTime::fromSecsSinceEpoch(r.at("pay_back_ok_time").get<qint64>());
        out[r.at("order_id").get<qint64>()] = p;
    }
    return out;
}

} // namespace

class TestCloudSimDay : public QObject
{
    Q_OBJECT
private slots:
    void demoDayLiesBeforeTheStart_data();
    void demoDayLiesBeforeTheStart();
    void fixedHoursStayFixed();
};

void TestCloudSimDay::demoDayLiesBeforeTheStart_data()
{
    QTest::addColumn<QTime>("start");
    QTest::addColumn<bool>("spacingKept"); // false: the day so far is shorter than the scenario's hours
    QTest::newRow("morning, before the written hours") << QTime(7, 0) << true;
    QTest::newRow("amid the written hours") << QTime(9, 45) << true;
    QTest::newRow("late evening") << QTime(23, 0) << true;
    QTest::newRow("just after midnight") << QTime(0, 30) << false;
}

void TestCloudSimDay::demoDayLiesBeforeTheStart()
{
    QFETCH(QTime, start);
    QFETCH(bool, spacingKept);
    const QList<WrittenOrder> written = demoOrders();
    QVERIFY(written.size() > 3);

    CloudSimProcess sim;
    CloudSimProcess::Options o;
    o.scenario = CloudSimProcess::demoScenario();
    o.startTime = QDateTime(Day, start);
    QVERIFY(sim.start(o));
    const Json state = sim.state();
    KOVA_COMPARE_JSON(state.value("today", Json()), Json(Day.toString(Qt::ISODate).toStdString()));
    const std::map<qint64, Placed> placed = placedOrders(state);

    QDateTime latest;
    const WrittenOrder* previous = nullptr;
    for (const WrittenOrder& w : written) {
        QVERIFY2(placed.count(w.id), qPrintable(QString::number(w.id)));
        const Placed& p = placed.at(w.id);
        if (w.day != 0) {
            // Another day's order keeps its written day and time.
            QCOMPARE(p.added, QDateTime(Day.addDays(w.day), w.time));
            continue;
        }
        QCOMPARE(p.added.date(), Day);
        QVERIFY2(p.added < o.startTime, qPrintable(p.added.toString(Qt::ISODate)));
        const QDateTime last = p.paid.isValid() ? p.paid : p.added;
        QVERIFY2(last < o.startTime, qPrintable(last.toString(Qt::ISODate)));
        QVERIFY(last >= p.added);
        if (!latest.isValid() || last > latest)
            latest = last;
        if (previous) {
            const Placed& before = placed.at(previous->id);
            QVERIFY2(before.added < p.added,
                     qPrintable(QStringLiteral("%1 after %2").arg(w.id).arg(previous->id)));
            if (spacingKept)
                QCOMPARE(before.added.secsTo(p.added), previous->time.secsTo(w.time));
        }
        previous = &w;
    }
    // The day leads up to the start.
    QVERIFY2(latest.secsTo(o.startTime) <= 5 * 60, qPrintable(latest.toString(Qt::ISODate)));
}

void TestCloudSimDay::fixedHoursStayFixed()
{
    // The tests' scenario writes its hours without "relative_to_start": a start earlier
    // than them moves nothing, and a reset brings the same hours back.
    CloudSimProcess sim;
    CloudSimProcess::Options o;
    o.today = Day;
    o.startTime = QDateTime(Day, QTime(7, 0));
    QVERIFY(sim.start(o));
    for (int pass = 0; pass < 2; ++pass) {
        const std::map<qint64, Placed> placed = placedOrders(sim.state());
        QVERIFY(placed.count(900001) && placed.count(900010));
        QCOMPARE(placed.at(900001).added, QDateTime(Day, QTime(8, 5, 12)));
        QCOMPARE(placed.at(900010).added, QDateTime(Day, QTime(23, 59, 50)));
        QVERIFY(sim.reset());
    }
}

QTEST_GUILESS_MAIN(TestCloudSimDay)
#include "tst_cloudsim_day.moc"
