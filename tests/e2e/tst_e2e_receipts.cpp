// The engine against the cloud simulator, printing on a recording printer: new
// paid orders give their receipt and the kitchen slips of their categories, are
// recorded in the day file and never print again, also after a restart; member,
// refunded and non-member orders, odd quantities and unknown goods; the headings of
// the language; a failing printer; the summary from the button and the command port.
#include "app/engine/AppPaths.h"
#include "app/engine/CommandPort.h"
#include "app/engine/DayFile.h"
#include "app/engine/Engine.h"
#include "app/engine/ReceiptPrinting.h"
#include "logging/RunLog.h"
#include "openapi/OpenApiClient.h"
#include "printing/RecordingCanvas.h"
#include "support/CloudSimProcess.h"

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kova;

namespace {

// The simulator's day (initTestCase hands it over) and the date inside every order code and in the
// day file's path; the manual clock stands at noon on it and never moves.
const QDate Today(2024, 5, 6);
const QString Printer = QStringLiteral("Kitchen");

// One print job as it reached the recording printer.
struct Job
{
    QString kind;       // "receipt" or "slip <code>"
    bool ended = false; // handed to the printer (else aborted)
    QString text;       // every text drawn, one per line
};

// For example 900001 gives "NO20240506900001"; the prefix must stay in step with Today, because
// jobsOf finds an order's jobs by this text.
QString Code(qint64 orderId)
{
    return QStringLiteral("NO20240506") + QString::number(orderId);
}

} // namespace

class TestE2eReceipts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newOrdersPrintOnceAcrossRestart();
    void orderKinds();
    void memberOrderWithoutGoodsLinesListsItsItems();
    void headingsOfTheLanguage_data();
    void headingsOfTheLanguage();
    void failingPrinterLeavesOrderForNextPoll();
    void summaryFromButtonAndCommandPort();

private:
    AppSettings settings(int lang = 437) const;
    void start(const AppSettings& s);
    void restart();
    QList<Job> takeJobs();
    static QList<Job> jobsOf(const QList<Job>& jobs, qint64 orderId);
    QStringList requestBodies(const QString& path) const;

    CloudSimProcess m_sim;
    ManualClock m_clock{QDateTime(Today, QTime(12, 0))};
    RunLog m_log{m_clock, QString(), QStringLiteral("e2e")};
    std::unique_ptr<OpenApiClient> m_api;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RecordingBackend> m_printers;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<ReceiptDesk> m_desk;
    AppSettings m_settings;
};

// The tests expect a slip attempt for each of the three categories in PrintGoodsNo, which is
// written with uneven spacing; CommandPortAllowFrom is left at its default.
AppSettings TestE2eReceipts::settings(int lang) const
{
    AppSettings s;
    s.LangCodePage = lang;
    s.Shop_id = 1024;
    s.Shop_No = QStringLiteral("S001");
    s.Shop_Name = QStringLiteral("Test Shop");
    s.MoneyUnit = QStringLiteral("$");
    s.PrintBill = 1;
    s.PrintPosBill = 1;
    s.PrintDevID = 0;
    s.PrintGoods = 1;
    s.PrintGoodsNo = QStringLiteral("10, 20,30");
    s.BillPrintName = Printer;
    return s;
}

// One simulator and one API client serve every test; init resets the simulator's state between
// tests.
void TestE2eReceipts::initTestCase()
{
    CloudSimProcess::Options o;
    o.today = Today;
    QVERIFY(m_sim.start(o));
    m_api = std::make_unique<OpenApiClient>(m_log, m_clock, m_sim.config());
}

// Every test starts with a fresh simulator, an empty request record, a new temporary folder (so no
// day file yet) and a new recording printer, so request counts and jobs belong to this test alone.
void TestE2eReceipts::init()
{
    QVERIFY(m_sim.reset());
    QVERIFY(m_sim.clearRequests());
    m_dir = std::make_unique<QTemporaryDir>();
    m_printers = std::make_unique<RecordingBackend>(QStringList{Printer});
}

// The desk is built on the engine, so it goes first.
void TestE2eReceipts::cleanup()
{
    m_desk.reset();
    m_engine.reset();
}

void TestE2eReceipts::start(const AppSettings& s)
{
    m_settings = s;
    m_engine = std::make_unique<Engine>(m_clock, m_log, *m_api, s, m_dir->path());
    // The engine's pause is replaced by one that returns at once, so a poll runs without waiting.
    m_engine->setPause([](int) {});
    m_desk = std::make_unique<ReceiptDesk>(*m_engine, m_clock, m_log, *m_api, m_printers.get());
}

// The folder, printer and settings are kept; only the engine and desk are rebuilt, so whatever
// survives a restart comes from files in m_dir.
void TestE2eReceipts::restart()
{
    m_desk.reset();
    m_engine.reset();
    start(m_settings);
}

// A "begin" call opens a job named by its kind, each "text" adds a line to the latest job, and
// "end" marks it ended; a job with no "end" was aborted. Clearing the canvas means the next call
// sees only new jobs.
QList<Job> TestE2eReceipts::takeJobs()
{
    RecordingCanvas& canvas = m_printers->canvas(Printer);
    QList<Job> jobs;
    for (const RecordingCanvas::Call& c : canvas.calls()) {
        if (c.kind == QLatin1String("begin"))
            jobs.append({c.job.kind == PrintJob::Kind::Receipt ? QStringLiteral("receipt")
                                                               : QStringLiteral("slip ") + c.job.category});
        else if (c.kind == QLatin1String("text") && !jobs.isEmpty())
            jobs.last().text += c.text + QLatin1Char('\n');
        else if (c.kind == QLatin1String("end"))
            jobs.last().ended = true;
    }
    canvas.clear();
    return jobs;
}

// Matches on the order code in the drawn text, so summaries and other orders' jobs drop out; the
// jobs keep their printing order.
QList<Job> TestE2eReceipts::jobsOf(const QList<Job>& jobs, qint64 orderId)
{
    QList<Job> out;
    for (const Job& j : jobs) {
        if (j.text.contains(Code(orderId)))
            out.append(j);
    }
    return out;
}

// The bodies are compact JSON text, which is why tests can search for fragments like
// "\"member_id\":502".
QStringList TestE2eReceipts::requestBodies(const QString& path) const
{
    QStringList out;
    for (const Json& r : m_sim.requestsFor(path))
        out << QString::fromStdString(r["body"].dump());
    return out;
}

void TestE2eReceipts::newOrdersPrintOnceAcrossRestart()
{
    start(settings());
    m_engine->PollOrderList(true);
    const QList<Job> jobs = takeJobs();

    // The day's paid orders of the shop, in the list's order; not the unpaid one, not
    // yesterday's, not the other shop's.
    QStringList printed;
    // 900009 belongs to shop 1025 (see failingPrinterLeavesOrderForNextPoll); the other ids
    // missing here are the unpaid and yesterday's orders.
    for (const char* id : {"900001", "900002", "900004", "900005", "900006", "900007", "900010"})
        printed << QLatin1String(id);
    // The engine's memory and the day file on disk must both hold the same ids in the same order.
    QCOMPARE(m_engine->printedOrders(), printed);
    QCOMPARE(DayFile::ReadIds(DayFilePath(m_dir->path(), Today)), printed);

    // A receipt, and a slip for each configured category holding that category's
    // goods: 宫保鸡丁 is of category 10, 柠檬茶 of 30; nothing of 20, so no slip comes out.
    const QList<Job> first = jobsOf(jobs, 900001);
    QStringList kinds;
    for (const Job& j : first)
        kinds << j.kind + (j.ended ? QStringLiteral("+") : QStringLiteral("-"));
    // Category 20 has no goods in this order, so its slip is begun and drawn (it carries the order
    // code) but aborted: the expected list is receipt, ended slip 10, aborted slip 20, ended slip
    // 30.
    QCOMPARE(kinds, (QStringList{QStringLiteral("receipt+"), QStringLiteral("slip 10+"),
                                 QStringLiteral("slip 20-"), QStringLiteral("slip 30+")}));
    QVERIFY(first.at(0).text.contains(QStringLiteral("宫保鸡丁")) &&
            first.at(0).text.contains(QStringLiteral("柠檬茶")));
    QVERIFY(first.at(1).text.contains(QStringLiteral("宫保鸡丁")) &&
            !first.at(1).text.contains(QStringLiteral("柠檬茶")));
    QVERIFY(first.at(3).text.contains(QStringLiteral("柠檬茶")) &&
            !first.at(3).text.contains(QStringLiteral("宫保鸡丁")));

    // Restarted on the same day: the day file keeps every order from printing again.
    const int goodsRequests = int(m_sim.requestsFor(QStringLiteral("order-goods-info")).size());
    restart();
    QCOMPARE(m_engine->printedOrders(), printed);
    m_engine->PollOrderList(true);
    QVERIFY(takeJobs().isEmpty());
    QCOMPARE(int(m_sim.requestsFor(QStringLiteral("order-goods-info")).size()), goodsRequests);

    // A new order prints, once.
    QVERIFY(!m_sim
                 .addOrder(Json{{"order_id", 900030},
                                {"time", "12:30:00"},
                                {"lines", {{{"goods_id", 201}, {"qty", 1}}}}})
                 .is_null());
    // Two polls: the second must add nothing, so the four jobs are the new order's receipt and
    // three slips, the slip of category 20 again aborted.
    m_engine->PollOrderList(true);
    m_engine->PollOrderList(true);
    const QList<Job> late = takeJobs();
    QCOMPARE(late.size(), 4);
    QCOMPARE(jobsOf(late, 900030).size(), 4);
    QCOMPARE(m_engine->printedOrders().last(), QStringLiteral("900030"));
}

void TestE2eReceipts::orderKinds()
{
    start(settings());
    m_engine->PollOrderList(true);
    const QList<Job> jobs = takeJobs();
    // The first job of an order is its receipt; an empty text when nothing printed makes the
    // checks below fail instead of crashing.
    auto receipt = [&](qint64 id) {
        const QList<Job> js = jobsOf(jobs, id);
        return js.isEmpty() ? QString() : js.first().text;
    };

    // Non-member, back_status "0": paid-in row, no card rows.
    const QString plain = receipt(900001);
    QVERIFY(plain.contains(QStringLiteral("Paid-in")));
    QVERIFY(!plain.contains(QStringLiteral("Card NO.")));
    QVERIFY(!plain.contains(QStringLiteral("Back: ")));

    // Refunded.
    const QString refund = receipt(900004);
    QVERIFY2(refund.contains(QStringLiteral("A2(Refund)")), qPrintable(refund));
    QCOMPARE(refund.count(QStringLiteral("***Refund***")), 2); // dining type and remark
    QVERIFY(refund.contains(QStringLiteral("Back: ")));
    QVERIFY(!refund.contains(QStringLiteral("Paid-in")));

    // Member with goods lines: card and balance, and no order-items request.
    const QString member = receipt(900005);
    QVERIFY2(member.contains(QStringLiteral("Card NO.: 88001234")), qPrintable(member));
    QVERIFY(member.contains(QStringLiteral("Balance: $ 120.5")));
    QCOMPARE(requestBodies(QStringLiteral("simple-info")).size(), 2); // members 501 and 502 only
    const QStringList items = requestBodies(QStringLiteral("order-info"));
    // Exactly one items request was made, and it names member 502, so the member order checked
    // above was printed from its own goods lines.
    QCOMPARE(items.size(), 1);
    QVERIFY(items.at(0).contains(QStringLiteral("\"member_id\":502")));

    // Quantities 3 and -1 and a goods id the catalogue lacks: count 1, quantity 3, a
    // negative amount, and a line without name or code priced 0.
    const QString odd = receipt(900007);
    QVERIFY2(odd.contains(QStringLiteral("Total Item: 1")), qPrintable(odd));
    QVERIFY(odd.contains(QStringLiteral("Total Qty: 3")));
    QVERIFY(odd.contains(QStringLiteral("-9.5")));
}

void TestE2eReceipts::memberOrderWithoutGoodsLinesListsItsItems()
{
    // The order is added before start so that the first poll already sees it.
    QVERIFY(!m_sim
                 .addOrder(Json{{"order_id", 900040},
                                {"member_id", 503},
                                {"goods_reply_lines", false},
                                {"time", "12:10:00"},
                                {"lines",
                                 {{{"goods_id", 102}, {"qty", 2}, {"goods_cname", "Chef's Noodles"}},
                                  {{"goods_id", 301}, {"qty", 1}, {"goods_cname", "House Tea"}}}}})
                 .is_null());
    AppSettings s = settings();
    // No slips, so the order gives exactly one job, its receipt.
    s.PrintGoods = 0;
    start(s);
    m_engine->PollOrderList(true);
    const QList<Job> jobs = jobsOf(takeJobs(), 900040);
    QCOMPARE(jobs.size(), 1);
    QVERIFY2(jobs.at(0).text.contains(QStringLiteral("Chef's Noodles")), qPrintable(jobs.at(0).text));
    QVERIFY(jobs.at(0).text.contains(QStringLiteral("House Tea")));
    QVERIFY(jobs.at(0).text.contains(QStringLiteral("Card NO.: 88001236")));
    // The items must come from an order-info request for this order, found below by its order code
    // in a request body.
    QVERIFY(m_engine->isPrinted(QStringLiteral("900040")));
    bool asked = false;
    for (const QString& body : requestBodies(QStringLiteral("order-info")))
        asked |= body.contains(QStringLiteral("\"order_code\":\"NO20240506900040\""));
    QVERIFY(asked);
}

void TestE2eReceipts::headingsOfTheLanguage_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("notHeading");
    // Each row checks that the receipt carries its own language's heading and not the other's.
    QTest::newRow("EN") << 437 << QStringLiteral("Name") << QStringLiteral("品名");
    QTest::newRow("GB") << 936 << QStringLiteral("品名") << QStringLiteral("Name");
}

void TestE2eReceipts::headingsOfTheLanguage()
{
    QFETCH(int, lang);
    QFETCH(QString, heading);
    QFETCH(QString, notHeading);
    AppSettings s = settings(lang);
    s.PrintGoods = 0;
    start(s);
    m_engine->PollOrderList(true);
    const QList<Job> jobs = jobsOf(takeJobs(), 900001);
    QCOMPARE(jobs.size(), 1);
    QVERIFY2(jobs.at(0).text.contains(heading), qPrintable(jobs.at(0).text));
    QVERIFY(!jobs.at(0).text.contains(notHeading));
}

void TestE2eReceipts::failingPrinterLeavesOrderForNextPoll()
{
    AppSettings s = settings();
    // This shop has one order, so every job below is 900009's.
    s.Shop_id = 1025; // one order: 900009
    start(s);
    // Only the next end fails: the receipt is begun and drawn but never handed over.
    m_printers->canvas(Printer).failNextEnd(QStringLiteral("printer offline"));
    m_engine->PollOrderList(true);
    QCOMPARE(takeJobs().first().ended, false);
    // The order stays Pending, outside the printed set and out of the day file, so the next poll
    // tries it again.
    QVERIFY(!m_engine->isPrinted(QStringLiteral("900009")));
    QCOMPARE(m_engine->printState(QStringLiteral("900009")), OrderPrintState::Pending);
    QVERIFY(DayFile::ReadIds(DayFilePath(m_dir->path(), Today)).isEmpty());
    QVERIFY(m_log.memoLines()
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral("Order 900009 waits for the printer")));

    // The printer works again: the next poll prints and records it.
    m_engine->PollOrderList(true);
    const QList<Job> jobs = takeJobs();
    QVERIFY(!jobs.isEmpty());
    // Slips may still be aborted (the empty category), but every receipt must now be ended.
    for (const Job& j : jobs)
        QVERIFY2(j.ended || j.kind != QLatin1String("receipt"), qPrintable(j.kind));
    QCOMPARE(DayFile::ReadIds(DayFilePath(m_dir->path(), Today)), QStringList{QStringLiteral("900009")});
    QCOMPARE(m_engine->printState(QStringLiteral("900009")), OrderPrintState::Printed);
}

void TestE2eReceipts::summaryFromButtonAndCommandPort()
{
    start(settings());
    m_engine->btnPrintGoodsSummaryClick();
    const QList<Job> jobs = takeJobs();
    // The summary is the only job, since no orders are polled here.
    QCOMPARE(jobs.size(), 1); // a receipt, no slips
    const QString summary = jobs.at(0).text;
    QVERIFY2(summary.contains(QStringLiteral("Goods Summary of Day")), qPrintable(summary));
    QVERIFY(summary.contains(QStringLiteral("宫保鸡丁")));
    QVERIFY(summary.contains(QStringLiteral("Total")));
    QVERIFY(!m_engine->detailLines().isEmpty());

    // The command on the local port prints the same summary.
    CommandPort port(m_clock, m_log, [this] { m_engine->btnPrintGoodsSummaryClick(); });
    port.setAllowFrom(m_settings.CommandPortAllowFrom);
    QVERIFY(port.open(0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port.serverPort());
    QVERIFY(client.waitForConnected(5000));
    // The bare command with no line end.
    client.write("PrintGoodsSummary");
    QVERIFY(client.waitForBytesWritten(5000));
    // Waits, handling events, until the port has read the command and the summary has been handed
    // to the printer.
    QTRY_COMPARE(m_printers->canvas(Printer).jobsEnded(), 1);
    const QList<Job> again = takeJobs();
    QCOMPARE(again.size(), 1);
    // The manual clock never moves and the data did not change, so both summaries must match to
    // the character.
    QCOMPARE(again.at(0).text, summary);
}

QTEST_MAIN(TestE2eReceipts)
#include "tst_e2e_receipts.moc"
