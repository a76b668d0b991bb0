// Receipts wired to the engine and to printing, against a fake service and a
// recording printer: an order is recorded only when every job it asked for was
// handed to the printer, failed tries are bounded, the day file keeps the list,
// and the summary prints only when the receipt switch allows it.
#include "app/engine/AppPaths.h"
#include "app/engine/DayFile.h"
#include "app/engine/Engine.h"
#include "app/engine/ReceiptPrinting.h"
#include "logging/RunLog.h"
#include "printing/RecordingCanvas.h"
#include "unit/engine/FakeOpenApi.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace kova;
using kova::test::FakeOpenApi;

namespace {

const QString OrderPath = QStringLiteral("order-food-list");
const QString CataloguePath = QStringLiteral("goods/a2-list");
const QString GoodsPath = QStringLiteral("order-goods-info");
const QDate Day(2024, 5, 6);

QStringList Strs(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* t : texts)
        out << QString::fromUtf8(t);
    return out;
}

QByteArray OrderJson(int id, int source = 6, int till = 1)
{
    return QByteArray(R"({"order_id":)") + QByteArray::number(id) + R"(,"order_code":"NO)" +
           QByteArray::number(id) + R"(","from_id":)" + QByteArray::number(source) + R"(,"dev_id":)" +
           QByteArray::number(till) +
           R"(,"pay_back_ok_time":"1714953942","money_amt":"44.5","type_cname":"Scan",)"
           R"("back_status":"0","com_member":{"member_id":0}})";
}
QByteArray OrderList(const QList<int>& ids, int source = 6, const QList<int>& tills = {})
{
    QByteArray list;
    for (qsizetype i = 0; i < ids.size(); ++i)
        list += (list.isEmpty() ? "" : ",") + OrderJson(ids.at(i), source, tills.value(i, 1));
    return R"({"s":0,"m":"","d":{"list":[)" + list + "]}}";
}
QByteArray GoodsOf(int goodsId)
{
    return R"({"s":0,"d":{"order_id":1,"number":2,"table_number":"A3","meal_code":"001","dining_type":"for_here",)"
           R"("data":[{"goods_id":)" +
           QByteArray::number(goodsId) + R"(,"goods_qty":"1","dir_code":"10"}]}})";
}
const QByteArray Catalogue = R"({"s":0,"m":"ok","d":{"list":[{"goods_id":101,"goods_code":"H001",)"
                             R"("goods_cname":"Chicken","unit_cname":"dish","goods_price":32}]}})";
const QByteArray GoodsReply =
    R"({"s":0,"d":{"order_id":1,"number":2,"table_number":"A3","meal_code":"001",)"
    R"("dining_type":"for_here","data":[{"goods_id":101,"goods_qty":"1","dir_code":"10"}]}})";
const QByteArray NoOrderReply = R"({"s":0,"d":{"order_id":""}})";

AppSettings Settings(int printBill = 1, int printGoods = 1)
{
    AppSettings s;
    s.LangCodePage = 437;
    s.Shop_id = 1024;
    s.Shop_No = QStringLiteral("S001");
    s.Shop_Name = QStringLiteral("Main Street");
    s.PrintBill = printBill;
    s.PrintGoods = printGoods;
    s.PrintGoodsNo = QStringLiteral("10");
    s.BillPrintName = QStringLiteral("kitchen"); // printer names match without regard to case
    return s;
}

struct Rig
{
    explicit Rig(const AppSettings& s = Settings(), const QStringList& printers = {QStringLiteral("Kitchen")})
        : backend(printers), engine(clock, log, api, s, dir.path()), desk(engine, clock, log, api, &backend)
    {
        engine.setPause([](int) {});
        api.reply(CataloguePath, Catalogue);
        api.reply(OrderPath, OrderList({900001}));
        api.reply(GoodsPath, GoodsReply);
    }
    RecordingCanvas& kitchen() { return backend.canvas(QStringLiteral("Kitchen")); }
    // Jobs begun: "receipt" or "slip <code>", then "+" handed over or "-" aborted.
    QStringList takeJobs()
    {
        QStringList out;
        for (const RecordingCanvas::Call& c : kitchen().calls()) {
            if (c.kind == QLatin1String("begin"))
                out << (c.job.kind == PrintJob::Kind::Receipt ? QStringLiteral("receipt")
                                                              : QStringLiteral("slip ") + c.job.category);
            else if (c.kind == QLatin1String("end"))
                out.last() += QLatin1Char('+');
            else if (c.kind == QLatin1String("abort"))
                out.last() += QLatin1Char('-');
        }
        kitchen().clear();
        return out;
    }
    QStringList dayFile() const { return DayFile::ReadIds(DayFilePath(dir.path(), Day)); }
    QString logText() const { return log.memoLines().join(QLatin1Char('\n')); }

    ManualClock clock{QDateTime(Day, QTime(12, 0))};
    RunLog log{clock, QString(), QStringLiteral("pc")};
    FakeOpenApi api;
    QTemporaryDir dir;
    RecordingBackend backend;
    Engine engine;
    ReceiptDesk desk;
};

} // namespace

class TestReceiptPrinting : public QObject
{
    Q_OBJECT
private slots:
    void recording_data();
    void recording();
    void failedOrderPrintsAtNextPoll();
    void givesUpAfterFiveFailedTries();
    void compositionErrorsCountAsTries();
    void printerAwayIsWaitedForWithoutTries();
    void viewPrintsAndRecordsNothing();
    void cashRegisterReceiptsOfOneTill_data();
    void cashRegisterReceiptsOfOneTill();
    void goodsAddedTodayPrintWithNames();
    void summaryFollowsReceiptSwitch_data();
    void summaryFollowsReceiptSwitch();
    void receiptPrinterChoice_data();
    void receiptPrinterChoice();
    void dayFile();
    void jobsFollowedToTheEnd();
    void cancelledJobIsSentAgainAlone();
    void restartAsksThePrinterFirst_data();
    void restartAsksThePrinterFirst();
    void journalStaysSmallAndReadsBack();
    void workerPrintsBesideTheRequests();
    void stoppedWorkerLosesNothing();
    void slipsGoToTheirCategorysPrinter();
    void routedSlipFallsBackAfterTheDelay();
};

void TestReceiptPrinting::recording_data()
{
    QTest::addColumn<int>("printBill");
    QTest::addColumn<int>("printGoods");
    QTest::addColumn<QByteArray>("goodsReply");
    QTest::addColumn<QString>("fault"); // "draw": the receipt's drawing fails; "printer": it takes no job
    QTest::addColumn<QStringList>("jobs");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<QString>("logged");
    const QString none;
    QTest::newRow("every job handed over")
        << 1 << 1 << GoodsReply << none << Strs({"receipt+", "slip 10+"}) << true << none;
    QTest::newRow("receipt drawing failed, slip printed")
        << 1 << 1 << GoodsReply << "draw" << Strs({"receipt-", "slip 10+"}) << false
        << "The receipt of order 900001 was not printed (try 1 of 5)";
    QTest::newRow("printer took no job, the slips wait too")
        << 1 << 1 << GoodsReply << "printer" << Strs({"receipt-"}) << false
        << "Order 900001 waits for the printer and prints when it takes jobs again: paper out";
    QTest::newRow("options ask for nothing") << 0 << 0 << GoodsReply << none << QStringList() << true << none;
    QTest::newRow("nothing composed, slips asked for")
        << 0 << 1 << NoOrderReply << none << QStringList() << false << "nothing could be composed";
    QTest::newRow("nothing composed, receipt asked for")
        << 1 << 0 << NoOrderReply << none << QStringList() << false << "nothing could be composed";
    QTest::newRow("nothing composed, nothing asked for")
        << 0 << 0 << NoOrderReply << none << QStringList() << true << none;
}

void TestReceiptPrinting::recording()
{
    QFETCH(int, printBill);
    QFETCH(int, printGoods);
    QFETCH(QByteArray, goodsReply);
    QFETCH(QString, fault);
    QFETCH(QStringList, jobs);
    QFETCH(bool, recorded);
    QFETCH(QString, logged);
    Rig rig(Settings(printBill, printGoods));
    rig.api.reply(GoodsPath, goodsReply);
    if (fault == QLatin1String("draw"))
        rig.kitchen().failAtText(1, QStringLiteral("bad row"));
    else if (fault == QLatin1String("printer"))
        rig.kitchen().failNextEnd(QStringLiteral("paper out"));
    rig.engine.PollOrderList(true);

    QCOMPARE(rig.takeJobs(), jobs);
    QCOMPARE(rig.engine.isPrinted(QStringLiteral("900001")), recorded);
    QCOMPARE(rig.dayFile(), recorded ? QStringList{QStringLiteral("900001")} : QStringList());
    QCOMPARE(rig.engine.printState(QStringLiteral("900001")),
             recorded ? OrderPrintState::Printed : OrderPrintState::Pending);
    if (!logged.isEmpty())
        QVERIFY2(rig.logText().contains(logged), qPrintable(rig.logText()));
    else
        QVERIFY(!rig.logText().contains(QStringLiteral("not printed")));
}

void TestReceiptPrinting::failedOrderPrintsAtNextPoll()
{
    Rig rig;
    rig.kitchen().failNextEnd(QStringLiteral("paper out"));
    rig.engine.PollOrderList(true);
    QVERIFY(rig.logText().contains(QStringLiteral("paper out")));
    QVERIFY(rig.dayFile().isEmpty());
    rig.takeJobs();

    // The printer works again: the jobs not handed over are drawn from the document
    // the ledger keeps (the service is not asked again), and the order is recorded.
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.takeJobs(), (Strs({"receipt+", "slip 10+"})));
    QCOMPARE(rig.dayFile(), QStringList{QStringLiteral("900001")});
    QCOMPARE(rig.desk.receipts().failedTries(900001), 0);

    rig.engine.PollOrderList(true);
    QVERIFY(rig.takeJobs().isEmpty());
    QCOMPARE(rig.api.callsTo(GoodsPath).size(), 1);
}

void TestReceiptPrinting::givesUpAfterFiveFailedTries()
{
    // The receipt cannot be drawn (a fault of its own: an unreadable logo): only the
    // receipt is tried again; the slip that came out is never printed again.
    Rig rig(Settings(1, 1));
    QFile logo(QDir(rig.dir.path()).filePath(QStringLiteral("logo.bmp")));
    QVERIFY(logo.open(QIODevice::WriteOnly));
    logo.write("not a picture");
    logo.close();
    for (int i = 1; i <= ReceiptPrinting::MaxFailedTries; ++i) {
        rig.engine.PollOrderList(true);
        QCOMPARE(rig.takeJobs(), i == 1 ? Strs({"receipt-", "slip 10+"}) : Strs({"receipt-"}));
        QCOMPARE(rig.engine.printState(QStringLiteral("900001")),
                 i < ReceiptPrinting::MaxFailedTries ? OrderPrintState::Pending : OrderPrintState::Failed);
    }
    QVERIFY(rig.logText().contains(
        QStringLiteral("The receipt of order 900001 failed to print 5 times in a row")));
    QVERIFY(rig.logText().contains(QStringLiteral("Cannot read the picture")));
    QCOMPARE(rig.engine.orders().row(0).printState, OrderPrintState::Failed);

    // No longer handed over by itself ...
    rig.engine.PollOrderList(true);
    QVERIFY(rig.takeJobs().isEmpty());
    QCOMPARE(rig.api.callsTo(GoodsPath).size(), 1);
    QVERIFY(rig.dayFile().isEmpty());

    // ... but printed by hand, once the logo is mended.
    QVERIFY(logo.remove());
    rig.takeJobs();
    rig.engine.setCurrentRow(0);
    rig.engine.btnPrintOrderClick();
    QCOMPARE(rig.takeJobs(), Strs({"receipt+"}));
    QCOMPARE(rig.engine.printState(QStringLiteral("900001")), OrderPrintState::Printed);
    QCOMPARE(rig.dayFile(), QStringList{QStringLiteral("900001")});
    QVERIFY(rig.engine.isTimer1Enabled());
}

void TestReceiptPrinting::compositionErrorsCountAsTries()
{
    // The first order's goods reply is broken five times: each poll ends at it and the
    // second order waits, until the first is given up.
    Rig rig(Settings(1, 0));
    rig.api.reply(OrderPath, OrderList({900001, 900002}));
    rig.api.reply(GoodsPath, {"<html>", "<html>", "<html>", "<html>", "<html>", GoodsReply});
    for (int i = 1; i < ReceiptPrinting::MaxFailedTries; ++i) {
        rig.engine.PollOrderList(true);
        QCOMPARE(rig.engine.printState(QStringLiteral("900001")), OrderPrintState::Pending);
        QCOMPARE(rig.engine.printState(QStringLiteral("900002")), OrderPrintState::None);
    }
    QVERIFY(rig.logText().contains(
        QStringLiteral("ApplicationEvents1Exception order-goods-info: the reply is not JSON")));
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.engine.printState(QStringLiteral("900001")), OrderPrintState::Failed);
    QCOMPARE(rig.engine.printState(QStringLiteral("900002")), OrderPrintState::Printed);
    QCOMPARE(rig.dayFile(), QStringList{QStringLiteral("900002")});
}

void TestReceiptPrinting::printerAwayIsWaitedForWithoutTries()
{
    // The printer takes no job for longer than the tries would allow: the orders wait,
    // each logged once, the service is not asked for their documents, and they print
    // once when it is back.
    Rig rig;
    rig.api.reply(OrderPath, OrderList({900001, 900002}));
    rig.kitchen().setUnavailable(QStringLiteral("the printer is not accepting jobs"));
    const QString waits = QStringLiteral(
        "Order %1 waits for the printer and prints when it takes jobs again: not accepting jobs");
    const QString away =
        QStringLiteral("Printer Kitchen: not accepting jobs (the printer is not accepting jobs)");
    for (int poll = 1; poll <= ReceiptPrinting::MaxFailedTries + 2; ++poll) {
        rig.engine.PollOrderList(true);
        for (const qint64 id : {900001, 900002}) {
            QCOMPARE(rig.engine.printState(QString::number(id)), OrderPrintState::Pending);
            QCOMPARE(rig.desk.receipts().failedTries(id), 0);
            // The printer's condition says why, once for all orders.
            QCOMPARE(rig.logText().count(waits.arg(id)), 0);
        }
        QCOMPARE(rig.logText().count(away), 1);
    }
    QCOMPARE(rig.desk.receipts().printerStatus().condition, PrinterCondition::NotAccepting);
    QVERIFY(rig.api.callsTo(GoodsPath).isEmpty());
    QVERIFY(rig.takeJobs().isEmpty());
    QVERIFY(rig.dayFile().isEmpty());

    // Printed by hand while it is away: the staff are told every time.
    rig.engine.setCurrentRow(0);
    rig.engine.btnPrintOrderClick();
    QCOMPARE(rig.logText().count(waits.arg(900001)), 1);

    rig.kitchen().setUnavailable(QString());
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.logText().count(QStringLiteral("Printer Kitchen is back: ready")), 1);
    QCOMPARE(rig.takeJobs(), (Strs({"receipt+", "slip 10+", "receipt+", "slip 10+"})));
    QCOMPARE(rig.dayFile(), (QStringList{QStringLiteral("900001"), QStringLiteral("900002")}));
    rig.engine.PollOrderList(true);
    QVERIFY(rig.takeJobs().isEmpty());
    QVERIFY(!rig.logText().contains(QStringLiteral("not printed")));
}

void TestReceiptPrinting::viewPrintsAndRecordsNothing()
{
    Rig rig;
    rig.engine.btnGetOrderDataClick();
    rig.engine.setCurrentRow(0);
    rig.engine.btnViewOrderClick();
    QVERIFY(rig.engine.detailLines().contains(QStringLiteral("101  H001  Chicken  1  dish  32")));
    QVERIFY(rig.takeJobs().isEmpty());
    QVERIFY(!rig.engine.isPrinted(QStringLiteral("900001")));
    QVERIFY(!QFile::exists(DayFilePath(rig.dir.path(), Day)));
}

void TestReceiptPrinting::cashRegisterReceiptsOfOneTill_data()
{
    QTest::addColumn<qint64>("printDevId");
    QTest::addColumn<QStringList>("printed"); // invoice numbers of the receipts
    QTest::newRow("till 2") << qint64(2) << Strs({"Invoice NO.: NO900002"});
    QTest::newRow("till 1") << qint64(1) << Strs({"Invoice NO.: NO900001", "Invoice NO.: NO900003"});
    QTest::newRow("0: every till") << qint64(0)
                                   << Strs({"Invoice NO.: NO900001", "Invoice NO.: NO900002",
                                            "Invoice NO.: NO900003"});
}

void TestReceiptPrinting::cashRegisterReceiptsOfOneTill()
{
    // Cash-register orders of tills 1, 2 and 1: with cash-register receipts on, a
    // monitor prints those of its own till.
    QFETCH(qint64, printDevId);
    QFETCH(QStringList, printed);
    AppSettings s = Settings(0, 0);
    s.PrintPosBill = 1;
    s.PrintDevID = printDevId;
    Rig rig(s);
    rig.api.reply(OrderPath, OrderList({900001, 900002, 900003}, 1, {1, 2, 1}));
    rig.engine.PollOrderList(true);
    QStringList invoices;
    for (const QString& t : rig.kitchen().texts())
        if (t.contains(QStringLiteral("Invoice NO.: ")))
            invoices << t.section(QLatin1Char('|'), 3);
    QCOMPARE(invoices, printed);
    // The orders of other tills ask for nothing here: recorded all the same.
    QCOMPARE(rig.dayFile().size(), 3);
}

void TestReceiptPrinting::goodsAddedTodayPrintWithNames()
{
    // The catalogue is loaded at the first poll; goods 102 is added to the menu after.
    Rig rig;
    const QByteArray withNoodles = R"({"s":0,"m":"ok","d":{"list":[{"goods_id":101,"goods_code":"H001",)"
                                   R"("goods_cname":"Chicken","unit_cname":"dish","goods_price":32},)"
                                   R"({"goods_id":102,"goods_code":"H002","goods_cname":"Noodles",)"
                                   R"("unit_cname":"bowl","goods_price":12}]}})";
    rig.api.reply(CataloguePath, {Catalogue, withNoodles});
    rig.api.reply(GoodsPath, {GoodsOf(101), GoodsOf(102), GoodsOf(999), GoodsOf(999), GoodsOf(999)});
    auto pollWith = [&rig](const QList<int>& ids) {
        rig.api.reply(OrderPath, OrderList(ids));
        rig.engine.PollOrderList(true);
        return rig.api.callsTo(CataloguePath).size();
    };
    QCOMPARE(pollWith({900001}), 1);
    // An order with the new goods: the catalogue is loaded again before composing.
    QCOMPARE(pollWith({900001, 900002}), 2);
    QVERIFY2(rig.kitchen().texts().filter(QStringLiteral("|Noodles")).size() == 2, // receipt and slip
             qPrintable(rig.kitchen().texts().join(QLatin1Char('\n'))));
    // Goods the service does not list at all: loaded again at most once a minute.
    rig.clock.advanceMs(1000);
    QCOMPARE(pollWith({900001, 900002, 900003}), 2);
    rig.clock.advanceMs(58000);
    QCOMPARE(pollWith({900001, 900002, 900003, 900004}), 2);
    rig.clock.advanceMs(2000);
    QCOMPARE(pollWith({900001, 900002, 900003, 900004, 900005}), 3);
    QCOMPARE(rig.dayFile().size(), 5);
}

void TestReceiptPrinting::summaryFollowsReceiptSwitch_data()
{
    QTest::addColumn<int>("printBill");
    QTest::addColumn<QStringList>("jobs");
    QTest::newRow("receipts on") << 1 << Strs({"receipt+"});
    QTest::newRow("receipts off") << 0 << QStringList();
}

void TestReceiptPrinting::summaryFollowsReceiptSwitch()
{
    QFETCH(int, printBill);
    QFETCH(QStringList, jobs);
    Rig rig(Settings(printBill, 1)); // slips on: a summary never gives slips
    rig.api.reply(
        QStringLiteral("order-report/area-goods-list"),
        R"({"s":0,"d":{"limit":1000,"list":[{"goods_id":101,"recv_price":32,"recv_qty":2,"recv_amt":64,)"
        R"("com1_goods":{"goods_code":"H001","goods_cname":"Chicken"}}]}})");
    rig.api.reply(QStringLiteral("order-report/area-pay-type-list"),
                  R"({"s":0,"d":{"limit":1000,"list":[]}})");
    rig.engine.setDetailDebug(true);
    rig.engine.btnViewOrderClick(); // nothing to view: the pane stays empty
    rig.engine.btnPrintGoodsSummaryClick();
    rig.engine.btnPrintGoodsSummaryClick();

    // The pane is not cleared between summaries.
    QCOMPARE(rig.engine.detailLines(),
             (QStringList{QStringLiteral("H001 Chicken  32*2 64"), QStringLiteral("H001 Chicken  32*2 64")}));
    QCOMPARE(rig.takeJobs(), jobs + jobs);
    // The debug switch puts each reply in the run-log memo as it is.
    QCOMPARE(rig.log.memoLines().filter(QStringLiteral("\"limit\":1000")).size(), 4);
}

void TestReceiptPrinting::receiptPrinterChoice_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("installed") << "FRONT"
                               << "Front";
    QTest::newRow("not installed: no other printer takes its jobs") << "Gone"
                                                                    << "Gone";
    QTest::newRow("none: the system's default printer") << QString() << QString();
    QTest::newRow("the PDF printer") << "Receipt PDF"
                                     << "Receipt PDF";
}

void TestReceiptPrinting::receiptPrinterChoice()
{
    QFETCH(QString, configured);
    QFETCH(QString, chosen);
    ManualClock clock;
    RunLog log(clock, QString(), QStringLiteral("pc"));
    RecordingBackend backend({QStringLiteral("Kitchen"), QStringLiteral("Front")});
    PrintService service(clock, log, &backend);
    FakeOpenApi api;
    ReceiptPrinting printing(api, clock, log, service, QStringLiteral("/srv/kova"));
    AppSettings s;
    s.BillPrintName = configured;
    const PrintOptions o = printing.printOptions(s);
    QCOMPARE(o.printerName, chosen);
    if (chosen.isEmpty()) {
        QCOMPARE(o.printerIndex, -1);
        QCOMPARE(service.SelectPrinter(o).printerName(), QStringLiteral("Kitchen"));
        QCOMPARE(service.StatusOf(o).condition, PrinterCondition::Ready);
        // No default printer: nothing goes to the PDF printer instead.
        backend.setNoDefault(true);
        QCOMPARE(service.StatusOf(o).condition, PrinterCondition::NoPrinterChosen);
        QVERIFY_THROWS_EXCEPTION(KovaError, service.SelectPrinter(o));
    } else if (service.PrinterList().contains(chosen))
        QCOMPARE(service.PrinterList().at(o.printerIndex), chosen);
    else
        QVERIFY_THROWS_EXCEPTION(KovaError, service.SelectPrinter(o));
    QCOMPARE(o.programDir, QStringLiteral("/srv/kova"));
}

void TestReceiptPrinting::dayFile()
{
    QTemporaryDir dir;
    const QString path = DayFilePath(dir.path(), Day);
    // The folder is made; ids are kept once, in order.
    QCOMPARE(DayFile::WriteIds(path, {QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2")}),
             QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("3\n1\n2\n"));
    file.close();

    // Read back: blanks and CR around ids, empty lines and repeats dropped; the
    // temporary file of a save cut short is cleared away at loading.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(" 5\r\n\r\n6\n5\n");
    file.close();
    QFile leftover(path + QStringLiteral(".a1B2c3"));
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    ManualClock clock(QDateTime(Day, QTime(23, 59)));
    RunLog log(clock, QString(), QStringLiteral("pc"));
    DayFile day(clock, log, dir.path());
    QCOMPARE(day.loadToday(), (QStringList{QStringLiteral("5"), QStringLiteral("6")}));
    QVERIFY(!leftover.exists());
    QVERIFY(day.load(Day.addDays(1)).isEmpty());

    // Saved under the date of saving: after midnight a new day's file holds the list.
    clock.set(QDateTime(Day.addDays(1), QTime(0, 1)));
    day.savePrintedOrders({QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")});
    QCOMPARE(day.load(Day.addDays(1)), (Strs({"5", "6", "7"})));
    QCOMPARE(QDir(dir.path() + QStringLiteral("/log")).entryList(QDir::Files).size(), 2);

    // A folder that cannot be made: logged, nothing thrown.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DayFile broken(clock, log, blocker.fileName());
    broken.savePrintedOrders({QStringLiteral("1")});
    QVERIFY(log.memoLines().last().contains(QStringLiteral("Cannot save the printed-order list")));
}

void TestReceiptPrinting::jobsFollowedToTheEnd()
{
    // A printer with a queue: the jobs are submitted, the order is recorded at once
    // (never sent again) and shown at the printer until the printer says it is done.
    Rig rig;
    rig.kitchen().setQueues(true);
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.takeJobs(), (Strs({"receipt+", "slip 10+"})));
    QCOMPARE(rig.dayFile(), QStringList{QStringLiteral("900001")});
    QCOMPARE(rig.engine.printState(QStringLiteral("900001")), OrderPrintState::AtPrinter);
    // Each job carries a name its printer can find it by: order, kind, a token.
    const QStringList names = rig.kitchen().jobNames();
    QCOMPARE(names.size(), 2);
    QVERIFY2(names.at(0).startsWith(QStringLiteral("900001 receipt ")), qPrintable(names.at(0)));
    QVERIFY2(names.at(1).startsWith(QStringLiteral("900001 slip 10 ")), qPrintable(names.at(1)));

    rig.kitchen().setJobState(1, PrinterJobState::Completed);
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.engine.printState(QStringLiteral("900001")), OrderPrintState::AtPrinter);
    // Viewing the order: its detail ends with what became of each job.
    rig.engine.setCurrentRow(0);
    rig.engine.btnViewOrderClick();
    QCOMPARE(rig.engine.detailLines().mid(rig.engine.detailLines().size() - 2),
             (QStringList{QStringLiteral("Receipt: printed (Kitchen #1)"),
                          QStringLiteral("Slip 10: at the printer (Kitchen #2)")}));
    QVERIFY(rig.takeJobs().isEmpty());
    rig.kitchen().setJobState(2, PrinterJobState::Completed);
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.engine.printState(QStringLiteral("900001")), OrderPrintState::Printed);
    QCOMPARE(rig.engine.orders().row(0).printState, OrderPrintState::Printed);
    QVERIFY(rig.takeJobs().isEmpty());
    const JobLedger::Order* order = rig.desk.receipts().ledger().find(900001);
    QVERIFY(order);
    QVERIFY(order->allDone());
    QVERIFY(order->document.isEmpty()); // no longer needed
}

void TestReceiptPrinting::cancelledJobIsSentAgainAlone()
{
    Rig rig;
    rig.kitchen().setQueues(true);
    rig.engine.PollOrderList(true);
    rig.takeJobs();
    rig.kitchen().setJobState(1, PrinterJobState::Completed);
    // Someone cancels the slip: it alone is sent again, under its name, at most three
    // times; then the order shows as failed and is printed only by hand.
    int slipId = 2;
    for (int send = 1; send <= ReceiptPrinting::MaxResends; ++send) {
        rig.kitchen().setJobState(slipId, send == 2 ? PrinterJobState::Aborted : PrinterJobState::Cancelled);
        rig.engine.PollOrderList(true);
        QCOMPARE(rig.takeJobs(), Strs({"slip 10+"}));
        slipId = int(rig.kitchen().jobNames().size());
        QCOMPARE(rig.kitchen().jobNames().at(slipId - 1), rig.kitchen().jobNames().at(1));
        QVERIFY(rig.logText().contains(
            QStringLiteral("The slip 10 of order 900001 was %1; sent again (%2 of 3)")
                .arg(send == 2 ? QStringLiteral("aborted by the printer") : QStringLiteral("cancelled"))
                .arg(send)));
        QCOMPARE(rig.engine.printState(QStringLiteral("900001")), OrderPrintState::AtPrinter);
    }
    rig.kitchen().setJobState(slipId, PrinterJobState::Cancelled);
    rig.engine.PollOrderList(true);
    QVERIFY(rig.takeJobs().isEmpty());
    QCOMPARE(rig.engine.printState(QStringLiteral("900001")), OrderPrintState::Failed);
    rig.engine.PollOrderList(true);
    QVERIFY(rig.takeJobs().isEmpty());
    QCOMPARE(rig.dayFile(), QStringList{QStringLiteral("900001")});

    // By hand: the slip that was given up, and not the receipt that printed.
    rig.engine.setCurrentRow(0);
    rig.engine.btnPrintOrderClick();
    QCOMPARE(rig.takeJobs(), Strs({"slip 10+"}));
}

void TestReceiptPrinting::restartAsksThePrinterFirst_data()
{
    QTest::addColumn<bool>("reachedPrinter");
    QTest::newRow("the slip reached the printer: not sent again") << true;
    QTest::newRow("the slip never went out: sent once") << false;
}

void TestReceiptPrinting::restartAsksThePrinterFirst()
{
    // The program ends between journalling the slip as about to go out and recording
    // the printer's answer (and before the day file). After a restart the printer is
    // asked for the job by its name before anything is sent again.
    QFETCH(bool, reachedPrinter);
    Rig rig;
    rig.kitchen().setQueues(true);
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.takeJobs(), (Strs({"receipt+", "slip 10+"})));

    const QString journal = JobJournalPath(rig.dir.path(), Day);
    QFile file(journal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QJsonObject last = QJsonDocument::fromJson(lines.last()).object();
    QCOMPARE(last.value(QLatin1String("kind")).toString(), QStringLiteral("slip 10"));
    QCOMPARE(last.value(QLatin1String("stage")).toString(), QStringLiteral("submitted"));
    lines.removeLast();
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join('\n') + '\n');
    file.close();
    QVERIFY(QFile::remove(DayFilePath(rig.dir.path(), Day)));

    RecordingBackend fresh({QStringLiteral("Kitchen")});
    RecordingBackend& printers = reachedPrinter ? rig.backend : fresh;
    RecordingCanvas& kitchen = printers.canvas(QStringLiteral("Kitchen"));
    kitchen.setQueues(true);
    const qsizetype before = kitchen.jobNames().size();
    Engine engine(rig.clock, rig.log, rig.api, Settings(), rig.dir.path());
    engine.setPause([](int) {});
    ReceiptDesk desk(engine, rig.clock, rig.log, rig.api, &printers);
    engine.PollOrderList(true);

    QCOMPARE(int(kitchen.jobNames().size() - before), reachedPrinter ? 0 : 1);
    if (!reachedPrinter)
        QVERIFY(kitchen.jobNames().last().startsWith(QStringLiteral("900001 slip 10 ")));
    QVERIFY(engine.isPrinted(QStringLiteral("900001")));
    QCOMPARE(rig.dayFile(), QStringList{QStringLiteral("900001")});
    QCOMPARE(engine.printState(QStringLiteral("900001")), OrderPrintState::AtPrinter);
    // The service was not asked again: the journal holds the document.
    QCOMPARE(rig.api.callsTo(GoodsPath).size(), 1);
}

void TestReceiptPrinting::journalStaysSmallAndReadsBack()
{
    ManualClock clock{QDateTime(Day, QTime(12, 0))};
    RunLog log{clock, QString(), QStringLiteral("pc")};
    QTemporaryDir dir;
    const QString document(2000, QLatin1Char('x'));
    JobPlan plan;
    plan.receipt = true;
    plan.slipCodes = QStringList{QStringLiteral("10"), QStringLiteral("20")};
    {
        JobLedger ledger(clock, log, dir.path());
        ledger.setCompactFrom(16 * 1024);
        for (qint64 id = 1; id <= 300; ++id) {
            JobLedger::Order& order = ledger.plan(id, document, 6, 0, plan);
            for (JobLedger::Job& job : order.jobs) {
                job.stage = JobLedger::Stage::Submitting;
                job.printer = QStringLiteral("Kitchen");
                QVERIFY(ledger.record(order, job));
                job.stage =
                    id == 300 && !job.isReceipt() ? JobLedger::Stage::Submitted : JobLedger::Stage::Printed;
                job.jobId = int(id);
                QVERIFY(ledger.record(order, job));
            }
            ledger.compactIfLarge(); // as at every poll
        }
        // 300 orders with a 2 kB document each: compacted as it grew, the finished
        // orders left out.
        QVERIFY2(QFileInfo(ledger.journalPath()).size() < 40 * 1024,
                 qPrintable(QString::number(QFileInfo(ledger.journalPath()).size())));
        QVERIFY(!ledger.find(1));
        QVERIFY(ledger.find(300));
        // Printed after the last compact copy.
        JobLedger::Order& late = ledger.plan(301, document, 6, 0, plan);
        for (JobLedger::Job& job : late.jobs) {
            job.stage = JobLedger::Stage::Printed;
            job.jobId = 301;
            QVERIFY(ledger.record(late, job));
        }
    }
    // A line cut short by a crash at the end is skipped.
    QFile file(JobJournalPath(dir.path(), Day));
    QVERIFY(file.open(QIODevice::Append));
    file.write("{\"order\":300,\"kind\":\"receipt\",\"tok");
    file.close();

    JobLedger reread(clock, log, dir.path());
    reread.load();
    // Orders printed since the last compact copy are read back as done, without
    // their documents; those before it are forgotten (the day file knows them).
    QVERIFY(!reread.find(1));
    const JobLedger::Order* done = reread.find(301);
    QVERIFY(done);
    QVERIFY(done->allDone());
    QVERIFY(done->document.isEmpty());
    QCOMPARE(done->jobs.at(2).jobId, 301);
    const JobLedger::Order* last = reread.find(300);
    QVERIFY(last);
    QCOMPARE(last->document, document); // still needed: two jobs at the printer
    QCOMPARE(last->jobs.at(0).stage, JobLedger::Stage::Printed);
    QCOMPARE(last->jobs.at(1).stage, JobLedger::Stage::Submitted);
    QCOMPARE(last->jobs.at(2).printer, QStringLiteral("Kitchen"));
    QCOMPARE(reread.unfinished().size(), 1);
}

namespace {

// Two categories on printers of their own: Kitchen makes 10, Bar makes 20, the
// receipt comes out of Front.
struct RoutedRig : Rig
{
    explicit RoutedRig(const QString& fallback = QString())
        : Rig(Routed(fallback), {QStringLiteral("Front"), QStringLiteral("Kitchen"), QStringLiteral("Bar")})
    {
        api.reply(
            CataloguePath,
            R"({"s":0,"m":"ok","d":{"list":[{"goods_id":101,"goods_code":"H001","goods_cname":"Chicken",)"
            R"("unit_cname":"dish","goods_price":32},{"goods_id":102,"goods_code":"D001",)"
            R"("goods_cname":"Tea","unit_cname":"cup","goods_price":6}]}})");
        api.reply(GoodsPath,
                  R"({"s":0,"d":{"order_id":1,"number":2,"table_number":"A3","meal_code":"001",)"
                  R"("dining_type":"for_here","data":[{"goods_id":101,"goods_qty":"1","dir_code":"10"},)"
                  R"({"goods_id":102,"goods_qty":"2","dir_code":"20"}]}})");
    }
    static AppSettings Routed(const QString& fallback)
    {
        AppSettings s = Settings(1, 1);
        s.PrintGoodsNo = QStringLiteral("10,20");
        s.BillPrintName = QStringLiteral("Front");
        s.SlipPrinters = {SlipRoute{QStringLiteral("10"), QStringLiteral("Kitchen"), fallback, 60},
                          SlipRoute{QStringLiteral("20"), QStringLiteral("Bar"), QString(), 120}};
        return s;
    }
    // Jobs ended on a printer since the last call: "receipt" or "slip <code>".
    QStringList ended(const QString& printer)
    {
        RecordingCanvas& c = backend.canvas(printer);
        QStringList out;
        QString kind;
        for (const RecordingCanvas::Call& call : c.calls()) {
            if (call.kind == QLatin1String("begin"))
                kind = call.job.kind == PrintJob::Kind::Receipt ? QStringLiteral("receipt")
                                                                : QStringLiteral("slip ") + call.job.category;
            else if (call.kind == QLatin1String("end"))
                out << kind;
        }
        c.clear();
        return out;
    }
};

} // namespace

void TestReceiptPrinting::slipsGoToTheirCategorysPrinter()
{
    RoutedRig rig;
    rig.backend.canvas(QStringLiteral("Kitchen")).setUnavailable(QStringLiteral("paper jam"));
    rig.engine.PollOrderList(true);
    // The kitchen's printer holds only its own slip: the receipt and the bar's slip print.
    QCOMPARE(rig.ended(QStringLiteral("Front")), Strs({"receipt"}));
    QCOMPARE(rig.ended(QStringLiteral("Bar")), Strs({"slip 20"}));
    QVERIFY(rig.ended(QStringLiteral("Kitchen")).isEmpty());
    QVERIFY(rig.dayFile().isEmpty());
    QCOMPARE(rig.engine.printState(QStringLiteral("900001")), OrderPrintState::Pending);
    QVERIFY(rig.logText().contains(QStringLiteral("Printer Kitchen: not accepting jobs")));

    rig.engine.PollOrderList(true);
    for (const char* printer : {"Front", "Kitchen", "Bar"})
        QVERIFY(rig.ended(QString::fromLatin1(printer)).isEmpty());

    // Back: the kitchen's slip, once, and nothing else again.
    rig.backend.canvas(QStringLiteral("Kitchen")).setUnavailable(QString());
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.ended(QStringLiteral("Kitchen")), Strs({"slip 10"}));
    QVERIFY(rig.ended(QStringLiteral("Front")).isEmpty());
    QVERIFY(rig.ended(QStringLiteral("Bar")).isEmpty());
    QCOMPARE(rig.dayFile(), QStringList{QStringLiteral("900001")});
    rig.engine.PollOrderList(true);
    QVERIFY(rig.ended(QStringLiteral("Kitchen")).isEmpty());

    // The ledger keeps each job's printer.
    const JobLedger::Order* order = rig.desk.receipts().ledger().find(900001);
    QVERIFY(order);
    QStringList printers;
    for (const JobLedger::Job& job : order->jobs)
        printers << job.printer;
    QCOMPARE(printers,
             (QStringList{QStringLiteral("Front"), QStringLiteral("Kitchen"), QStringLiteral("Bar")}));
}

void TestReceiptPrinting::routedSlipFallsBackAfterTheDelay()
{
    RoutedRig rig(QStringLiteral("Front"));
    RecordingCanvas& kitchen = rig.backend.canvas(QStringLiteral("Kitchen"));
    kitchen.setCondition(PrinterCondition::PaperOut);
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.ended(QStringLiteral("Front")), Strs({"receipt"}));
    QCOMPARE(rig.ended(QStringLiteral("Bar")), Strs({"slip 20"}));
    QVERIFY(rig.ended(QStringLiteral("Kitchen")).isEmpty()); // held, not sent into a printer without paper

    rig.clock.advanceMs(30 * 1000);
    rig.engine.PollOrderList(true);
    QVERIFY(rig.ended(QStringLiteral("Front")).isEmpty());

    // Away longer than the delay: on the fallback, marked with the printer it was meant for.
    rig.clock.advanceMs(31 * 1000);
    RecordingCanvas& front = rig.backend.canvas(QStringLiteral("Front"));
    rig.engine.PollOrderList(true);
    QVERIFY2(front.texts().join(QLatin1Char('\n')).contains(QStringLiteral("→ Kitchen")),
             qPrintable(front.texts().join(QLatin1Char('\n'))));
    QCOMPARE(rig.ended(QStringLiteral("Front")), Strs({"slip 10"}));
    QCOMPARE(rig.dayFile(), QStringList{QStringLiteral("900001")});

    // The kitchen's printer back: nothing of this order comes out of it.
    kitchen.setCondition(PrinterCondition::Ready);
    rig.engine.PollOrderList(true);
    rig.engine.PollOrderList(true);
    QVERIFY(rig.ended(QStringLiteral("Kitchen")).isEmpty());
    QVERIFY(rig.ended(QStringLiteral("Front")).isEmpty());
    QCOMPARE(rig.desk.receipts().ledger().find(900001)->jobs.at(1).meantFor, QStringLiteral("Kitchen"));
}

// The print worker with a printer that holds every job until the test lets go.
struct HeldPrinter
{
    explicit HeldPrinter(Rig& r) : rig(r)
    {
        rig.api.reply(OrderPath, OrderList({900001, 900002, 900003}));
        rig.kitchen().setBeforeEnd([this] {
            entered.release();
            held.acquire();
        });
        rig.desk.startPrintWorker();
    }
    // One poll of three orders; true once the worker is inside the first job.
    bool pollThreeOrders()
    {
        rig.engine.PollOrderList(true);
        return entered.tryAcquire(1, 10000);
    }
    void letGo() { held.release(100); }

    Rig& rig;
    QSemaphore entered;
    QSemaphore held;
};

void TestReceiptPrinting::workerPrintsBesideTheRequests()
{
    // With the print worker, the poll does not wait for the printer: while the printer
    // holds the first order's receipt, the service is asked for every order's goods and
    // the poll ends. The jobs then come out in the order of the orders, and each order
    // is recorded when its outcome comes back to the engine.
    Rig rig;
    HeldPrinter printer(rig);
    QVERIFY(printer.pollThreeOrders()); // the worker is at the first job
    QCOMPARE(rig.api.callsTo(GoodsPath).size(), 3);
    QVERIFY(!rig.engine.isPollBusy());
    QVERIFY(rig.dayFile().isEmpty());
    for (const char* id : {"900001", "900002", "900003"})
        QCOMPARE(rig.engine.printState(QString::fromLatin1(id)), OrderPrintState::AtPrinter);

    // A poll meanwhile hands none of them over again.
    rig.engine.PollOrderList(true);
    QCOMPARE(rig.api.callsTo(GoodsPath).size(), 3);

    printer.letGo();
    QVERIFY(rig.desk.receipts().waitForWorker(10000));
    QTRY_COMPARE(rig.dayFile(), Strs({"900001", "900002", "900003"}));
    QStringList names = rig.kitchen().jobNames();
    for (QString& name : names)
        name = name.section(QLatin1Char(' '), 0, -2); // without the token
    QCOMPARE(names, Strs({"900001 receipt", "900001 slip 10", "900002 receipt", "900002 slip 10",
                          "900003 receipt", "900003 slip 10"}));
    QTRY_COMPARE(rig.engine.printState(QStringLiteral("900003")), OrderPrintState::Printed);
    rig.engine.PollOrderList(true);
    QVERIFY(rig.desk.receipts().waitForWorker(10000));
    QCOMPARE(rig.kitchen().jobNames().size(), 6);
}

void TestReceiptPrinting::stoppedWorkerLosesNothing()
{
    // The program ends while the printer holds the first order: the job at work
    // finishes, the orders still waiting for the worker are dropped unprinted, and the
    // next start prints each of them once and nothing of the first again.
    Rig rig;
    HeldPrinter printer(rig);
    QVERIFY(printer.pollThreeOrders());
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        printer.letGo();
    });
    rig.desk.receipts().stopWorker(); // drops orders 2 and 3, waits for order 1
    letGo.join();
    const QStringList firstRun = rig.kitchen().jobNames();
    QCOMPARE(firstRun.size(), 2);
    QVERIFY(firstRun.at(0).startsWith(QStringLiteral("900001 receipt ")));
    QVERIFY(firstRun.at(1).startsWith(QStringLiteral("900001 slip 10 ")));

    rig.kitchen().setBeforeEnd({});
    Engine engine(rig.clock, rig.log, rig.api, Settings(), rig.dir.path());
    engine.setPause([](int) {});
    ReceiptDesk desk(engine, rig.clock, rig.log, rig.api, &rig.backend);
    engine.PollOrderList(true);
    QStringList names = rig.kitchen().jobNames().mid(2);
    for (QString& name : names)
        name = name.section(QLatin1Char(' '), 0, -2);
    QCOMPARE(names, Strs({"900002 receipt", "900002 slip 10", "900003 receipt", "900003 slip 10"}));
    QCOMPARE(DayFile::ReadIds(DayFilePath(rig.dir.path(), Day)), Strs({"900001", "900002", "900003"}));
}

QTEST_MAIN(TestReceiptPrinting)
#include "tst_receipt_printing.moc"
