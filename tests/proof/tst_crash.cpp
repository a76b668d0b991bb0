// Crash safety of the running monitor: the real executable, offscreen, against the
// simulator (new orders made by its generator while it runs), killed with SIGKILL at
// random moments and started again, many times; printing to the PDF printer, to a
// CUPS queue (cups-pdf on the local scheduler), to an ESC/POS printer (the printer
// simulator on loopback), and with the slips routed by category to two ESC/POS
// printers ("Kitchen", "Bar") beside the receipt on the PDF printer. Then:
// - the day file parses after every kill (whole lines of order ids, nothing half
//   written);
// - every paid order of the day was printed and is recorded;
// - nothing was printed twice. On the PDF printer an order's receipts are counted by
//   the order they name. On the CUPS queue every job the scheduler completed is
//   counted by its name ("<order id> <kind> <token>"): no name twice (a job resent
//   after a restart keeps its name), and no order's receipt or slip of one kind
//   twice (a job planned afresh gets a new token).
//   On an ESC/POS printer a ticket is known by its dots: the copies of one job are
//   the same picture, a copy sent again after its proof was lost with the reprint
//   mark above it. No picture may come out twice without the mark, and there are as
//   many pictures as jobs: receipts, one per order, on the receipt printer; on the
//   routed printers one slip per order with goods of the printer's category (read
//   from the order's receipt).
//
// KOVA_CRASH_KILLS sets the number of kills of each printer (default 12 with the PDF
// printer and the CUPS queue, 8 with the ESC/POS printers, so that the test run stays
// short; the full proof runs 200), KOVA_CRASH_SEED the random seed.
#include "EscPosSim.h"
#include "printing/escpos/EscPosCodec.h"
#include "printing/escpos/EscPosPrinter.h"
#include "proof/MonitorRig.h"
#include "support/CloudSimProcess.h"
#include "support/CupsQueue.h"
#include "support/SimShop.h"

#include <cups/cups.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <tuple>

using namespace kova;
using namespace kova::proof;
using kova::test::QueueJobs;
using kova::test::RunTool;

namespace {

const QString CrashQueue = QStringLiteral("KovaProofCrash");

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

// The jobs of this run on the CUPS queue, as the scheduler reports them. The
// scheduler forgets the oldest finished jobs beyond its history limit, so every
// finished job is noted as soon as it is seen.
class QueueLedger
{
public:
    struct Job
    {
        QString name;
        ipp_jstate_t state = IPP_JSTATE_PENDING;
    };

    explicit QueueLedger(const QString& queue) : m_queue(queue.toUtf8())
    {
        const QList<int> before = QueueJobs(queue, QStringLiteral("all"));
        m_after = before.isEmpty() ? 0 : before.last();
    }

    // Reads the queue's jobs again; false when the scheduler does not answer.
    bool refresh()
    {
        cups_job_t* jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, m_queue.constData(), 0, CUPS_WHICHJOBS_ALL);
        if (n < 0)
            return false;
        m_unfinished = 0;
        m_held = 0;
        for (int i = 0; i < n; ++i) {
            if (jobs[i].id <= m_after)
                continue;
            Job& job = m_jobs[jobs[i].id];
            job.name = QString::fromUtf8(jobs[i].title ? jobs[i].title : "");
            job.state = jobs[i].state;
            if (job.state < IPP_JSTATE_STOPPED)
                ++m_unfinished;
            if (job.state == IPP_JSTATE_HELD)
                ++m_held;
        }
        cupsFreeJobs(n, jobs);
        return true;
    }
    // Jobs of this run not finished yet (pending, held, processing), as last read.
    int unfinished() const { return m_unfinished; }
    // Of them held: nobody holds a job here, so these are jobs whose document never
    // came (a submission cut short); the scheduler keeps them for many minutes.
    int held() const { return m_held; }
    const QMap<int, Job>& jobs() const { return m_jobs; }

private:
    QByteArray m_queue;
    int m_after = 0;
    int m_unfinished = 0;
    int m_held = 0;
    QMap<int, Job> m_jobs; // by job id
};

// "<order id> <kind> <token>" -> order id and kind ("receipt", "slip 10").
bool SplitJobName(const QString& name, qint64* order, QString* kind)
{
    const qsizetype first = name.indexOf(QLatin1Char(' '));
    const qsizetype last = name.lastIndexOf(QLatin1Char(' '));
    if (first <= 0 || last <= first)
        return false;
    bool ok = false;
    *order = name.left(first).toLongLong(&ok);
    *kind = name.mid(first + 1, last - first - 1);
    return ok;
}

// The tickets an ESC/POS printer printed, each known by its dots below the reprint
// mark: how many came out plain and how many marked, per picture.
struct Tickets
{
    struct Copies
    {
        int plain = 0;
        int marked = 0;
    };
    QHash<QByteArray, Copies> byPicture;
    int total = 0;

    void read(const QList<escpossim::PrintedJob>& jobs, const QImage& mark)
    {
        for (const escpossim::PrintedJob& job : jobs) {
            ++total;
            const QImage& t = job.image;
            const int rowBytes = t.width() / 8;
            bool marked = t.width() == mark.width() && t.height() > mark.height();
            for (int y = 0; marked && y < mark.height(); ++y)
                marked = memcmp(t.constScanLine(y), mark.constScanLine(y), size_t(rowBytes)) == 0;
            QCryptographicHash h(QCryptographicHash::Sha1);
            h.addData(QByteArray::number(t.width()));
            for (int y = marked ? mark.height() : 0; y < t.height(); ++y)
                h.addData(QByteArrayView(reinterpret_cast<const char*>(t.constScanLine(y)), rowBytes));
            Copies& c = byPicture[h.result()];
            ++(marked ? c.marked : c.plain);
        }
    }
    int twicePlain() const
    {
        int n = 0;
        for (const Copies& c : byPicture)
            n += c.plain > 1 ? 1 : 0;
        return n;
    }
    int markedCopies() const
    {
        int n = 0;
        for (const Copies& c : byPicture)
            n += c.marked;
        return n;
    }
};

// The goods categories of an order, from the goods its receipt lists (the crash
// scenario's: "Fried rice" and "Beef noodles" are 10, "Lemon tea" 20).
QSet<QString> CategoriesOnReceipt(const QString& pdfPath)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdfPath, QStringLiteral("-")});
    p.waitForFinished(30000);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QSet<QString> codes;
    if (text.contains(QLatin1String("Fried rice")) || text.contains(QLatin1String("Beef noodles")))
        codes << QStringLiteral("10");
    if (text.contains(QLatin1String("Lemon tea")))
        codes << QStringLiteral("20");
    return codes;
}

enum class Printer
{
    Pdf,
    Cups,
    EscPos, // the receipts on an ESC/POS printer
    Routed, // the receipts on the PDF printer, the slips of 10 and 20 on two ESC/POS printers
};

} // namespace

class TestCrash : public QObject
{
    Q_OBJECT
private slots:
    void killedAtRandomMomentsPrintsEveryOrderOnce_data();
    void killedAtRandomMomentsPrintsEveryOrderOnce();
};

void TestCrash::killedAtRandomMomentsPrintsEveryOrderOnce_data()
{
    QTest::addColumn<Printer>("printer");
    QTest::newRow("PDF printer") << Printer::Pdf;
    QTest::newRow("CUPS queue") << Printer::Cups;
    QTest::newRow("ESC/POS printer") << Printer::EscPos;
    QTest::newRow("slips routed to ESC/POS printers") << Printer::Routed;
}

void TestCrash::killedAtRandomMomentsPrintsEveryOrderOnce()
{
    QFETCH(Printer, printer);
    const bool cups = printer == Printer::Cups;
    const bool escpos = printer == Printer::EscPos || printer == Printer::Routed;
    std::unique_ptr<QueueLedger> queue;
    if (cups) {
        int rc = -1;
        const QString why =
            RunTool(QStringLiteral(KOVA_SOURCE_DIR "/tests/integration/printing/cups-pdf-queue.sh"),
                    {CrashQueue}, &rc);
        if (rc == 2)
            QSKIP(qPrintable(QStringLiteral("no CUPS scheduler on this machine: ") + why.trimmed()));
        QVERIFY2(rc == 0, qPrintable(why));
        queue = std::make_unique<QueueLedger>(CrashQueue);
    }
    const int kills = EnvInt("KOVA_CRASH_KILLS", escpos ? 8 : 12);
    const quint32 seed = quint32(EnvInt("KOVA_CRASH_SEED", 9));
    QRandomGenerator rng(seed);
    qInfo("kills: %d, seed: %u", kills, seed);

    const QDate today = QDate::currentDate();
    if (QTime::currentTime() > QTime(23, 40))
        QSKIP("too close to midnight: the day file would change under the test");

    CloudSimProcess sim;
    QVERIFY(kova::test::StartProofShop(sim, today));
    // Some orders are there before the first start.
    QCOMPARE(sim.generateOrders(3).size(), size_t(3));

    // The ESC/POS printers: the receipt printer, or the kitchen's and the bar's.
    escpossim::EscPosSim counter, kitchen, bar;
    std::vector<IniEntry> printers;
    const auto add = [&printers](const QString& name, escpossim::EscPosSim& sim) {
        if (!sim.listen())
            return false;
        printers.push_back(
            {QStringLiteral("EscPosPrinters"), name, QStringLiteral("tcp://127.0.0.1:%1").arg(sim.port())});
        return true;
    };
    QString receiptPrinter = QStringLiteral("Receipt PDF");
    if (cups)
        receiptPrinter = CrashQueue;
    if (printer == Printer::EscPos) {
        QVERIFY(add(QStringLiteral("Counter"), counter));
        receiptPrinter = QStringLiteral("Counter");
    }
    if (printer == Printer::Routed) {
        QVERIFY(add(QStringLiteral("Kitchen"), kitchen));
        QVERIFY(add(QStringLiteral("Bar"), bar));
        printers.push_back({QStringLiteral("SlipPrinters"), QStringLiteral("10"), QStringLiteral("Kitchen")});
        printers.push_back({QStringLiteral("SlipPrinters"), QStringLiteral("20"), QStringLiteral("Bar")});
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MonitorRig rig(dir.path());
    std::vector<IniEntry> settings{
        {QStringLiteral("Language"), QStringLiteral("Lang"), QStringLiteral("437")},
        {QStringLiteral("KovaCloud"), QStringLiteral("open_app_id"), sim.appId()},
        {QStringLiteral("KovaCloud"), QStringLiteral("open_app_key"), sim.appKey()},
        {QStringLiteral("KovaCloud"), QStringLiteral("open_app_root"), sim.apiRoot()},
        {QStringLiteral("KovaCloud"), QStringLiteral("Shop_id"), QStringLiteral("1024")},
        {QStringLiteral("KovaCloud"), QStringLiteral("Shop_No"), QStringLiteral("S001")},
        {QStringLiteral("KovaCloud"), QStringLiteral("Shop_Name"), QStringLiteral("Harbour Noodles")},
        // On the one ESC/POS printer only receipts: its tickets are told apart by
        // their pictures, and there the number of jobs is the number of orders.
        {QStringLiteral("Format"), QStringLiteral("PrintGoods"),
         printer == Printer::EscPos ? QStringLiteral("0") : QStringLiteral("1")},
        {QStringLiteral("Format"), QStringLiteral("PrintBill"), QStringLiteral("1")},
        {QStringLiteral("Format"), QStringLiteral("PrintPosBill"), QStringLiteral("1")},
        {QStringLiteral("Format"), QStringLiteral("PrintGoodsNo"), QStringLiteral("10,20")},
        {QStringLiteral("Format"), QStringLiteral("PrintDevID"), QStringLiteral("1")},
        {QStringLiteral("Format"), QStringLiteral("FromTime"), QStringLiteral("00:00:00")},
        {QStringLiteral("Format"), QStringLiteral("ToTime"), QStringLiteral("23:59:59")},
        {QStringLiteral("Config"), QStringLiteral("BillPrintName"), receiptPrinter},
        {QStringLiteral("CommandPort"), QStringLiteral("AllowFrom"), QStringLiteral("127.0.0.1")},
    };
    settings.insert(settings.end(), printers.begin(), printers.end());
    QVERIFY(rig.writeSettings(settings));

    // Orders with a job out so far (a receipt file, or a job of any state in the queue).
    QHash<QString, qint64> receiptIds; // file -> order id, read once
    auto printedOrders = [&] {
        QSet<qint64> ids;
        if (queue) {
            queue->refresh();
            for (const QueueLedger::Job& job : queue->jobs()) {
                qint64 order = 0;
                QString kind;
                if (SplitJobName(job.name, &order, &kind))
                    ids.insert(order);
            }
            return ids;
        }
        if (printer == Printer::EscPos)
            return ids; // the tickets name no order that the test can read
        for (const QString& file : rig.receiptFiles(today)) {
            auto it = receiptIds.find(file);
            if (it == receiptIds.end())
                it = receiptIds.insert(file, ReceiptOrderId(file));
            ids.insert(*it);
        }
        return ids;
    };

    const QImage mark = escpos::ToMonoRaster(EscPosPrinter::ReprintMark(437, 576));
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
            QTRY_VERIFY_WITH_TIMEOUT(sim.requestsFor(QStringLiteral("order-food-list")).size() > polls,
                                     20000);
            QTest::qWait(int(rng.bounded(0, 400)));
        }
        rig.kill();
        qInfo("run %d: %d new orders, killed after %lld ms", k + 1, made, lived.elapsed());

        QSet<qint64> recorded;
        QString why;
        QVERIFY2(ReadDayFile(rig.dayFilePath(today), &recorded, &why), qPrintable(why));
        // Did the kill leave an order at the printer but not recorded? Such an order is
        // the one a restart could print again.
        bool fellBetween = false;
        for (const qint64 id : printedOrders()) {
            if (!recorded.contains(id) && !unrecordedAtKill.contains(id)) {
                unrecordedAtKill.insert(id);
                fellBetween = true;
            }
        }
        if (printer == Printer::EscPos) {
            // More receipts out than orders recorded: one came out, its record did not.
            Tickets t;
            t.read(counter.jobs(), mark);
            fellBetween = t.byPicture.size() > recorded.size();
        }
        killsBetweenJobAndRecord += fellBetween ? 1 : 0;
    }

    // The last start runs until every order of the day is recorded and, on the CUPS
    // queue, until the scheduler has finished every job.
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
    QElapsedTimer onlyHeld; // since when only held jobs are left
    for (;;) {
        recorded.clear();
        QString why;
        QVERIFY2(ReadDayFile(rig.dayFilePath(today), &recorded, &why), qPrintable(why));
        if (queue)
            QVERIFY(queue->refresh());
        const bool drained = !queue || queue->unfinished() == 0;
        // cups-pdf takes a while per job: the queue may still hold many of them. Held
        // jobs would wait for the scheduler's timeout (15 minutes): a minute is enough.
        const bool stuck = queue && queue->unfinished() > 0 && queue->unfinished() == queue->held();
        if (!stuck)
            onlyHeld.invalidate();
        else if (!onlyHeld.isValid())
            onlyHeld.start();
        if (recorded.contains(expected) && (drained || (stuck && onlyHeld.elapsed() > 60000)))
            break;
        if (waited.elapsed() > (queue ? 600000 : 120000))
            break;
        QTest::qWait(1000);
    }
    QVERIFY(rig.terminate());
    QVERIFY2(recorded.contains(expected), rig.output().right(4000).constData());

    // Printed, per order and kind of job: receipts on the PDF printer, every completed
    // job on the CUPS queue.
    QHash<qint64, QHash<QString, int>> printed;
    QStringList problems;
    int jobs = 0;
    int twice = 0;
    if (queue) {
        QHash<QString, int> byName;
        QStringList unfinished;
        for (auto it = queue->jobs().cbegin(); it != queue->jobs().cend(); ++it) {
            const QueueLedger::Job& job = it.value();
            if (job.state < IPP_JSTATE_STOPPED)
                unfinished
                    << QStringLiteral("%1 \"%2\" (state %3)").arg(it.key()).arg(job.name).arg(int(job.state));
            if (job.state != IPP_JSTATE_COMPLETED)
                continue;
            qint64 order = 0;
            QString kind;
            if (!SplitJobName(job.name, &order, &kind)) {
                // Not an order's job: the goods summary (asked on the command port,
                // which is the machine's one fixed port).
                qInfo("not an order's job: %d \"%s\"", it.key(), qPrintable(job.name));
                continue;
            }
            ++jobs;
            if (++byName[job.name] == 2)
                problems << QStringLiteral("job \"%1\" completed twice").arg(job.name);
            ++printed[order][kind];
        }
        if (!unfinished.isEmpty())
            problems << QStringLiteral("jobs never finished (state 4: held, its document never came): ") +
                            unfinished.join(QStringLiteral(", "));
    } else if (printer != Printer::EscPos) {
        for (const QString& file : rig.receiptFiles(today)) {
            ++jobs;
            ++printed[ReceiptOrderId(file)][QStringLiteral("receipt")];
        }
        if (printed.contains(-1))
            problems << QStringLiteral("a receipt names no order");
    }
    QString ticketsSeen;
    if (escpos) {
        // The tickets expected on each printer, and the printer's simulator.
        QList<std::tuple<QString, escpossim::EscPosSim*, int>> tickets;
        if (printer == Printer::EscPos) {
            tickets.append({QStringLiteral("Counter"), &counter, int(expected.size())});
        } else {
            int kitchenSlips = 0, barSlips = 0;
            for (const QString& file : rig.receiptFiles(today)) {
                const QSet<QString> codes = CategoriesOnReceipt(file);
                kitchenSlips += codes.contains(QStringLiteral("10")) ? 1 : 0;
                barSlips += codes.contains(QStringLiteral("20")) ? 1 : 0;
            }
            tickets.append({QStringLiteral("Kitchen"), &kitchen, kitchenSlips});
            tickets.append({QStringLiteral("Bar"), &bar, barSlips});
        }
        for (const auto& [name, sim, want] : tickets) {
            Tickets t;
            t.read(sim->jobs(), mark);
            jobs += t.total;
            twice += t.twicePlain();
            if (t.twicePlain() > 0)
                problems << QStringLiteral("%1: %2 tickets came out twice without the reprint mark")
                                .arg(name)
                                .arg(t.twicePlain());
            // A goods summary asked on the machine's command port by someone else
            // would be one more picture on the receipt printer: fewer is a loss.
            if (int(t.byPicture.size()) < want ||
                (printer == Printer::Routed && int(t.byPicture.size()) != want))
                problems << QStringLiteral("%1: %2 different tickets, %3 jobs")
                                .arg(name)
                                .arg(t.byPicture.size())
                                .arg(want);
            ticketsSeen += QStringLiteral("; %1: %2 tickets of %3 jobs (%4 expected), %5 marked copies")
                               .arg(name)
                               .arg(t.total)
                               .arg(t.byPicture.size())
                               .arg(want)
                               .arg(t.markedCopies());
        }
    }
    for (const qint64 id : expected) {
        if (printer != Printer::EscPos && printed.value(id).value(QStringLiteral("receipt")) == 0)
            problems << QStringLiteral("order %1: no receipt came out").arg(id);
        const QHash<QString, int> kinds = printed.value(id);
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
            if (it.value() > 1) {
                ++twice;
                problems
                    << QStringLiteral("order %1: %2 printed %3 times").arg(id).arg(it.key()).arg(it.value());
            }
        }
    }
    qInfo("%s: orders: %lld, jobs printed: %d, printed more than once (unmarked): %d; kills that left an "
          "order at the printer but not recorded: %d of %d%s",
          QTest::currentDataTag(), qint64(expected.size()), jobs, twice, killsBetweenJobAndRecord, kills,
          qPrintable(ticketsSeen));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

int main(int argc, char** argv)
{
    // The full proof (200 kills) runs for about 20 minutes in one test function,
    // beyond Qt Test's own 5-minute limit per function.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "7200000");
    // Painting the reprint mark to compare with the tickets needs fonts.
    QGuiApplication app(argc, argv);
    TestCrash test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_crash.moc"
