// Print dispatch: which jobs a document gives, on which printer, and what the
// caller is told.

#include "PrintTestUtil.h"

#include "i18n/Lang.h"
#include "logging/Error.h"
#include "printing/PrintService.h"

#include <QTest>

using namespace kova;
using namespace kova::test;

namespace {
// Two recording printers, Kitchen listed first, under one PrintService; members are built in
// declaration order, so the clock, log and backend exist before the service takes references to
// them.
struct Fixture
{
    ManualClock clock;
    RunLog log{clock, QString(), QStringLiteral("test")};
    RecordingBackend backend{{QStringLiteral("Kitchen"), QStringLiteral("Front")}};
    PrintService service{clock, log, &backend};
    // Every dispatch that uses the default printer lands on this canvas; the printerSelection rows
    // show the recording backend's default is its first name.
    RecordingCanvas& kitchen() { return backend.canvas(QStringLiteral("Kitchen")); }

    // The jobs begun on the default printer: "receipt" or "slip <code>", then
    // "+" (handed over) or "-" (aborted).
    QStringList jobs()
    {
        QStringList out;
        // Each begin opens an entry and the following end or abort marks the latest entry, so a
        // mark always follows its own begin; calls of other kinds are skipped.
        for (const RecordingCanvas::Call& c : kitchen().calls()) {
            if (c.kind == QLatin1String("begin"))
                out << (c.job.kind == PrintJob::Kind::Receipt ? QStringLiteral("receipt")
                                                              : QStringLiteral("slip ") + c.job.category);
            else if (c.kind == QLatin1String("end"))
                out.last() += QLatin1Char('+');
            else if (c.kind == QLatin1String("abort"))
                out.last() += QLatin1Char('-');
        }
        return out;
    }
};

// Titled 商品汇总, with a store row, a goods heading and one goods row, and no footer because that
// fragment is null; it has no table label 台号：, and slips_data expects no slips from it.
const QString Summary =
    Doc(QStringLiteral(R"({"pos":1,"td1":"门店：","td2":"Harbour"})"),
        QStringLiteral(R"({"td1":"品名","td2":"数量","td3":"单价"},{"td1":"a","td2":"*1","td4":"30"})"),
        QString(), QStringLiteral("商品汇总"));
} // namespace

class TestDispatch : public QObject
{
    Q_OBJECT
private slots:
    void receiptRules_data();
    void receiptRules();
    void slipCodes_data();
    void slipCodes();
    void slips_data();
    void slips();
    void receiptFailureStillGivesSlips();
    void slipErrorsBeforeTheJobEndTheDispatch();
    void printerSelection_data();
    void printerSelection();
    void paperRememberedOncePerRun();
};

// Source 6 gives a receipt just when PrintBill is set; source 1 needs PrintPosBill and a
// PrintDevID of 0 or equal to the device; source 2 gets none. For example device 4 with PrintDevID
// 5 gives no receipt, nor does device 0 with PrintDevID 5.
void TestDispatch::receiptRules_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<qint64>("device");
    QTest::addColumn<bool>("printBill");
    QTest::addColumn<bool>("printPosBill");
    QTest::addColumn<qint64>("printDevId");
    QTest::addColumn<bool>("receipt");
    QTest::newRow("mini-program, box on") << 6 << qint64(0) << true << false << qint64(0) << true;
    QTest::newRow("mini-program, box off") << 6 << qint64(0) << false << true << qint64(0) << false;
    QTest::newRow("register, this device") << 1 << qint64(5) << false << true << qint64(5) << true;
    QTest::newRow("register, other device") << 1 << qint64(4) << false << true << qint64(5) << false;
    QTest::newRow("register, device 0 everywhere") << 1 << qint64(0) << false << true << qint64(0) << true;
    // PrintDevID 0: the receipts of every till.
    QTest::newRow("register, any device with PrintDevID 0")
        << 1 << qint64(3) << false << true << qint64(0) << true;
    QTest::newRow("register, device 0 with PrintDevID 5")
        << 1 << qint64(0) << false << true << qint64(5) << false;
    QTest::newRow("register, only the mini-program box") << 1 << qint64(5) << true << false << qint64(5) << false;
    QTest::newRow("other source") << 2 << qint64(0) << true << true << qint64(0) << false;
}

// The dispatch counts as handed over whether or not a receipt was wanted; with these options
// OrderDoc gives either the receipt alone or no job.
void TestDispatch::receiptRules()
{
    QFETCH(int, source);
    QFETCH(qint64, device);
    QFETCH(bool, printBill);
    QFETCH(bool, printPosBill);
    QFETCH(qint64, printDevId);
    QFETCH(bool, receipt);
    Fixture f;
    PrintOptions o;
    o.PrintBill = printBill;
    o.PrintPosBill = printPosBill;
    o.PrintDevID = printDevId;
    QVERIFY(f.service.PrintDocument(OrderDoc(), source, device, o).allHandedOver());
    QCOMPARE(f.jobs(), receipt ? QStringList{QStringLiteral("receipt+")} : QStringList());
}

// The rows show commas, full-width commas and blanks between codes, digits taken in pairs even
// without a separator, a lone trailing digit dropped, repeats kept and one Chinese character
// standing as a code.
void TestDispatch::slipCodes_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("separators and a lone last one")
        << QStringLiteral("30, 31，32 3")
        << QStringList{QStringLiteral("30"), QStringLiteral("31"), QStringLiteral("32")};
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("same code twice") << QStringLiteral("3030")
                                     << QStringList{QStringLiteral("30"), QStringLiteral("30")};
    QTest::newRow("a Chinese character is a code")
        << QStringLiteral("面,饭") << QStringList{QStringLiteral("面"), QStringLiteral("饭")};
    // 120 codes running 00 to 99 and then 00 to 19; only the first 101 come back, that is 00 to 99
    // and one more 00.
    QStringList many;
    for (int i = 0; i < 120; ++i)
        many << QStringLiteral("%1").arg(i % 100, 2, 10, QLatin1Char('0'));
    QTest::newRow("101 codes at most") << many.join(QStringLiteral(", ")) << many.mid(0, 101);
}

void TestDispatch::slipCodes()
{
    QFETCH(QString, list);
    QFETCH(QStringList, codes);
    QCOMPARE(PrintService::SlipCodes(list), codes);
}

// OrderDoc's goods rows carry td4 values 30 and 31 and none 32, so for the list 31, 30, 32 the
// slips for 31 and 30 are handed over in list order and the one for 32 is begun and aborted. Slips
// need the table label of the chosen language: 台号： in GB mode, Table NO.: in English mode.
void TestDispatch::slips_data()
{
    QTest::addColumn<QString>("doc");
    QTest::addColumn<int>("lang");
    QTest::addColumn<int>("printGoods");
    QTest::addColumn<QStringList>("jobs");
    const QStringList orderSlips{QStringLiteral("slip 31+"), QStringLiteral("slip 30+"),
                                 QStringLiteral("slip 32-")};
    QTest::newRow("order: slips in code order, empty one aborted")
        << OrderDoc() << int(LangGB) << 1 << orderSlips;
    QTest::newRow("split slips off") << OrderDoc() << int(LangGB) << 0 << QStringList();
    QTest::newRow("summary: no table label, no slips") << Summary << int(LangGB) << 1 << QStringList();
    QString english = OrderDoc();
    english.replace(QStringLiteral("台号："), QStringLiteral("Table NO.: "));
    QTest::newRow("English table label") << english << int(LangEN) << 1 << orderSlips;
    QTest::newRow("GB label in English mode") << OrderDoc() << int(LangEN) << 1 << QStringList();
    QTest::newRow("empty document: no slips") << QString() << int(LangGB) << 1 << QStringList();
}

void TestDispatch::slips()
{
    QFETCH(QString, doc);
    QFETCH(int, lang);
    QFETCH(int, printGoods);
    QFETCH(QStringList, jobs);
    // No receipt appears in any expected list, so these options print none for source 6 and only
    // slips are counted.
    Fixture f;
    PrintOptions o;
    o.PrintGoods = printGoods;
    o.PrintGoodsNo = QStringLiteral("31, 30，32 3");
    o.LangCodePage = lang;
    // A slip without goods is not a job that was asked for.
    QVERIFY(f.service.PrintDocument(doc, 6, 0, o).allHandedOver());
    QCOMPARE(f.jobs(), jobs);
}

void TestDispatch::receiptFailureStillGivesSlips()
{
    Fixture f;
    PrintOptions o;
    o.LangCodePage = LangGB;
    o.PrintBill = true;
    o.PrintGoods = 1;
    o.PrintGoodsNo = QStringLiteral("30");
    // The Kitchen canvas fails with paper jam while the receipt is drawn; the receipt is aborted,
    // yet the later slip for 30 still prints on the same printer.
    f.kitchen().failAtText(1, QStringLiteral("paper jam"));
    const DispatchResult r = f.service.PrintDocument(OrderDoc(), 6, 0, o);
    QVERIFY(!r.allHandedOver());
    QCOMPARE(r.jobs.size(), 2);
    QCOMPARE(r.jobs.at(0).outcome, JobOutcome::Failed);
    QCOMPARE(r.jobs.at(0).reason, QStringLiteral("paper jam"));
    QCOMPARE(r.jobs.at(1).outcome, JobOutcome::Printed);
    QCOMPARE(f.jobs(), QStringList({QStringLiteral("receipt-"), QStringLiteral("slip 30+")}));
    // Only the failure is logged, as one memo line ending in the renderer's name, ERR, a CRLF and
    // the reason; the printed slip adds no line.
    QCOMPARE(f.log.memoLines().size(), 1);
    QVERIFY(f.log.memoLines().first().endsWith(QStringLiteral("Print80_draw ERR\r\npaper jam")));

    // A text that does not parse fails the receipt the same way.
    Fixture g;
    // Same options, still asking for the receipt and slip 30, but an empty text: nothing is begun
    // on the canvas, yet the dispatch is not handed over and the parse failure is logged under
    // Print80_draw.
    QVERIFY(!g.service.PrintDocument(QString(), 6, 0, o).allHandedOver());
    QVERIFY(g.jobs().isEmpty());
    QVERIFY(g.log.memoLines().first().contains(
        QStringLiteral("Print80_draw ERR\r\nThe print document is not valid JSON")));
}

void TestDispatch::slipErrorsBeforeTheJobEndTheDispatch()
{
    // A printer that is not installed ends the dispatch at the receipt, unlogged:
    // the caller waits for the printer. Nothing is printed anywhere else instead.
    Fixture f;
    PrintOptions o;
    o.LangCodePage = LangGB;
    o.PrintBill = true;
    o.PrintGoods = 1;
    o.PrintGoodsNo = QStringLiteral("30,31");
    // Index 0 would be Kitchen, but the name Gone is what counts; with no such printer no canvas
    // is touched and the result holds only the receipt job.
    o.printerIndex = 0;
    o.printerName = QStringLiteral("Gone");
    const DispatchResult r = f.service.PrintDocument(OrderDoc(), 6, 0, o);
    QVERIFY(r.printerUnavailable());
    QCOMPARE(r.jobs.size(), 1); // the receipt's: nothing after it was tried
    QCOMPARE(r.printerUnavailable()->job.kind, PrintJob::Kind::Receipt);
    QVERIFY(r.printerUnavailable()->reason.contains(QStringLiteral("Gone")));
    QVERIFY(f.log.memoLines().isEmpty());
    QVERIFY(f.kitchen().calls().isEmpty());
    QVERIFY(f.backend.canvas(QStringLiteral("Front")).calls().isEmpty());

    // A text with the table label that does not parse prints no slip, logged once.
    Fixture g;
    // The options carry over, so slips 30 and 31 are still asked for; the receipt is turned off
    // and the default printer chosen, leaving the unparsable text as the cause of failure,
    // reported in documentError.
    o.printerIndex = -1;
    o.PrintBill = false;
    const DispatchResult bad = g.service.PrintDocument(QStringLiteral("台号：5"), 6, 0, o);
    QVERIFY(!bad.allHandedOver());
    QVERIFY(!bad.documentError.isEmpty());
    QVERIFY(g.jobs().isEmpty());
    QCOMPARE(g.log.memoLines().size(), 1);
}

// PrinterList adds Receipt PDF after the installed names, so with A and B it sits at index 2. A
// given name decides the printer and is matched regardless of case; an unknown name is an error
// even when the index points to a printer. Index -1 means the default printer.
void TestDispatch::printerSelection_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<bool>("noDefault");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("selected"); // a printer's name, or "!" and the error
    const QStringList ab{QStringLiteral("A"), QStringLiteral("B")};
    QTest::newRow("-1: the default printer") << ab << false << -1 << QString() << QStringLiteral("A");
    QTest::newRow("by name") << ab << false << 1 << QStringLiteral("B") << QStringLiteral("B");
    QTest::newRow("by index without a name") << ab << false << 1 << QString() << QStringLiteral("B");
    QTest::newRow("not installed: no fallback") << ab << false << 0 << QStringLiteral("Gone")
                                                << QStringLiteral("!The printer \"Gone\" is not installed");
    QTest::newRow("PDF printer by name")
        << ab << false << 2 << QStringLiteral("receipt pdf") << QStringLiteral("Receipt PDF");
    QTest::newRow("PDF printer last in the list")
        << ab << false << 2 << QString() << QStringLiteral("Receipt PDF");
    QTest::newRow("index past the list")
        << ab << false << 5 << QString()
        << QStringLiteral("!There is no printer at position 5 of the printer list");
    QTest::newRow("no printer at all")
        << QStringList() << false << -1 << QString() << QStringLiteral("!No printer is installed");
    QTest::newRow("no default printer")
        << ab << true << -1 << QString() << QStringLiteral("!No default printer is set");
}

void TestDispatch::printerSelection()
{
    QFETCH(QStringList, installed);
    QFETCH(bool, noDefault);
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, selected);
    ManualClock clock;
    RunLog log(clock, QString(), QStringLiteral("test"));
    RecordingBackend backend(installed);
    backend.setNoDefault(noDefault);
    PrintService service(clock, log, &backend);
    // Receipt PDF is listed even with nothing installed, yet index -1 then still fails with No
    // printer is installed.
    QCOMPARE(service.PrinterList(), installed + QStringList{QStringLiteral("Receipt PDF")});
    PrintOptions o;
    o.printerIndex = index;
    o.printerName = name;
    // SelectPrinter reports failure by throwing KovaError; the leading ! lets one column hold
    // either a printer name or an error message.
    try {
        const QString got = service.SelectPrinter(o).printerName();
        QCOMPARE(got, selected);
    } catch (const KovaError& e) {
        QCOMPARE(QLatin1Char('!') + e.message(), selected);
    }
}

// Front starts at 1000 by 1500. The first dispatch runs on Kitchen and remembers its 2100 by 2970;
// the second, sent to Front by index and name, leaves Front at that remembered size.
void TestDispatch::paperRememberedOncePerRun()
{
    Fixture f;
    PrintOptions o;
    o.PrintBill = true;
    RecordingCanvas& front = f.backend.canvas(QStringLiteral("Front"));
    front.setPaperSize(QSize(1000, 1500));
    QVERIFY(f.service.PrintDocument(OrderDoc(), 6, 0, o).allHandedOver());
    QCOMPARE(f.service.paper().width(), 2100);
    o.printerIndex = 1;
    o.printerName = QStringLiteral("Front");
    f.kitchen().failAtText(1, QStringLiteral("x")); // not the printer in use
    // Had this dispatch reached Kitchen, the failure set above would have kept it from being
    // handed over.
    QVERIFY(f.service.PrintDocument(OrderDoc(), 6, 0, o).allHandedOver());
    // Taken from the first job's printer; every later job puts that size back.
    QCOMPARE(front.paperSize(), QSize(2100, 2970));
    QCOMPARE(f.service.paper().length(), 2970);
}

// qExec returns the number of failed test functions, which main adds into the exit code.
int RunDispatchTests(int argc, char** argv)
{
    TestDispatch t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_dispatch.moc"
