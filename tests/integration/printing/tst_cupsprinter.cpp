// A real printer: a cups-pdf queue on the local CUPS scheduler. A receipt and a
// slip go through the dispatch and the CUPS backend by the queue's name; the
// documents CUPS spooled are read back (page 78 x 800 mm, their text). Skips,
// saying why, where the scheduler cannot run here (not root, no CUPS).

#include "SampleDocs.h"

#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "printing/PrintService.h"
#include "printing/cups/CupsPrinter.h"
#include "support/CupsQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace kova;
using kova::test::QueueJobs;
using kova::test::RunTool;
using kova::test::SpooledFile;

namespace {

// The cups-pdf queue that the setup script creates and every slot prints to. The cups-pdf log file
// is also named after it.
const QString Queue = QStringLiteral("KovaReceiptTest");

// How many jobs cups-pdf has turned into PDF files on this queue (its log).
int PdfsMade()
{
    // If the log is absent or cannot be read, the count is 0, so the PDF wait below fails instead
    // of passing.
    QFile f(QStringLiteral("/var/log/cups/cups-pdf-") + Queue + QStringLiteral("_log"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The log keeps earlier runs, so the count is cumulative; callers compare it with a count
    // taken before they print.
    return int(f.readAll().count("PDF creation successfully finished"));
}

// Reads "Page size: W x H pts" from pdfinfo and converts points to millimetres at 72 points per
// inch and 25.4 mm per inch, e.g. 221.1 pts → 78 mm. When nothing matches it returns an invalid
// size, which fails the 78 x 800 check.
QSizeF PageMm(const QString& pdf)
{
    static const QRegularExpression re(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch m = re.match(RunTool(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72)
                        : QSizeF();
}

// NFKC folds full-width forms, such as the full-width colon, into their plain forms, and
// simplified() collapses runs of layout whitespace into single spaces.
QString Text(const QString& pdf)
{
    return RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
        .normalized(QString::NormalizationForm_KC)
        .simplified();
}

// The expected text is normalized the same way as the PDF text, so an expectation can be written
// with full-width or plain punctuation.
bool Has(const QString& text, const QString& expected)
{
    return text.contains(expected.normalized(QString::NormalizationForm_KC).simplified());
}

} // namespace

// Each slot builds its own backend, log and service; only the fixed clock is shared.
class TestCupsPrinter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void queueResolutionAndList();
    void receiptAndSlipReachTheQueue();
    void nameNotInstalledNeverFallsBack();
    void queueGoneAndBackBetweenJobs();

private:
    ManualClock m_clock{QDateTime(QDate(2024, 5, 6), QTime(12, 0))};
};

void TestCupsPrinter::initTestCase()
{
    // The script's exit code 2 means no scheduler can run here. QSKIP in initTestCase skips every
    // slot, while any other non-zero code fails with the script's output.
    int rc = -1;
    const QString out = RunTool(
        QStringLiteral("sh"),
        {QStringLiteral(KOVA_SOURCE_DIR) + QStringLiteral("/tests/integration/printing/cups-pdf-queue.sh"),
         Queue},
        &rc);
    if (rc == 2)
        QSKIP(qPrintable(QStringLiteral("no CUPS scheduler on this machine: ") + out.trimmed()));
    QVERIFY2(rc == 0, qPrintable(out));
    // Later slots rely on the backend already listing the queue by this name.
    QVERIFY2(CupsPrinterBackend().printerNames().contains(Queue), qPrintable(out));
}

void TestCupsPrinter::queueResolutionAndList()
{
    // cups-pdf's PPD says 300 dpi: the queue's own resolution is used.
    QCOMPARE(CupsCanvas::QueueResolution(Queue), 300);
    CupsPrinterBackend backend;
    PrintCanvas& canvas = backend.selectPrinter(Queue);
    QCOMPARE(canvas.printerName(), Queue);
    QCOMPARE(canvas.PrinterDpiX(), 300);
    QCOMPARE(canvas.PrinterDpiY(), 300);
    // An unknown queue gives resolution 0 rather than an error.
    QCOMPARE(CupsCanvas::QueueResolution(QStringLiteral("KovaNoSuchQueue")), 0);

    RunLog log(m_clock, QString(), QStringLiteral("test"));
    PrintService service(m_clock, log, &backend);
    const QStringList list = service.PrinterList();
    QVERIFY(list.contains(Queue));
    // The service lists the CUPS queues with its "Receipt PDF" entry as the last item.
    QCOMPARE(list.last(), QStringLiteral("Receipt PDF"));
}

void TestCupsPrinter::receiptAndSlipReachTheQueue()
{
    CupsPrinterBackend backend;
    RunLog log(m_clock, QString(), QStringLiteral("test"));
    PrintService service(m_clock, log, &backend);
    PrintOptions o;
    o.LangCodePage = LangGB;
    o.MoneyUnit = QStringLiteral("RMB");
    // PrintBill with PrintGoods 1 and PrintGoodsNo "30" asks for the receipt and also a slip for
    // category 30, which is why two jobs are expected.
    o.PrintBill = true;
    o.PrintGoods = 1;
    o.PrintGoodsNo = QStringLiteral("30");
    o.printerIndex = int(service.PrinterList().indexOf(Queue));
    o.printerName = Queue;

    // Jobs and PDFs already present are recorded first, so only this print's work is counted.
    const QList<int> before = QueueJobs(Queue, QStringLiteral("all"));
    const int pdfsBefore = PdfsMade();
    QVERIFY2(service.PrintDocument(sample::OrderReceipt(LangGB).toText(), 6, 0, o).allHandedOver(),
             qPrintable(log.memoLines().join(QLatin1Char('\n'))));

    QList<int> jobs;
    // Polls up to 600 × 100 ms = 60 s for two new completed jobs. The first new id is taken as the
    // receipt and the second as the slip.
    for (int waited = 0; waited < 600; ++waited) {
        jobs.clear();
        for (int id : QueueJobs(Queue, QStringLiteral("completed")))
            if (!before.contains(id))
                jobs << id;
        if (jobs.size() >= 2)
            break;
        QTest::qWait(100);
    }
    QCOMPARE(jobs.size(), 2); // the receipt, then the slip of category 30
    // The queue's printer (cups-pdf) really printed both.
    for (int waited = 0; waited < 100 && PdfsMade() < pdfsBefore + 2; ++waited)
        QTest::qWait(100);
    QCOMPARE(PdfsMade(), pdfsBefore + 2);

    const QString receipt = SpooledFile(jobs.at(0));
    const QString slip = SpooledFile(jobs.at(1));
    // Spooled files exist only when the scheduler keeps job files. Each page must be within 0.2 mm
    // of 78 × 800 mm.
    for (const QString& f : {receipt, slip}) {
        QVERIFY2(QFileInfo::exists(f),
                 qPrintable(f + QStringLiteral(": job files are not kept (PreserveJobFiles)")));
        const QSizeF mm = PageMm(f);
        QVERIFY2(qAbs(mm.width() - 78) < 0.2 && qAbs(mm.height() - 800) < 0.2,
                 qPrintable(QStringLiteral("%1: %2 x %3 mm").arg(f).arg(mm.width()).arg(mm.height())));
    }
    const QString receiptText = Text(receipt);
    // "RMB 88" is the 88 total of the four sample goods, shown with the RMB money unit set above.
    for (const QString& e :
         {QStringLiteral("餐饮收据"), QStringLiteral("台号：A8"), QStringLiteral("冻柠檬茶"),
          QStringLiteral("实收: RMB 88"), QStringLiteral("谢谢惠顾")})
        QVERIFY2(Has(receiptText, e), qPrintable(e + QStringLiteral("\n---\n") + receiptText));
    const QString slipText = Text(slip);
    // Category 30 holds 扬州炒饭 ×2 and 红烧牛肉面 ×3, giving 2 kinds and 5 pieces. 冻柠檬茶 is in category 31,
    // so the slip must not contain it.
    for (const QString& e :
         {QStringLiteral("目录 30"), QStringLiteral("扬州炒饭"), QStringLiteral("种类：2 数量：5")})
        QVERIFY2(Has(slipText, e), qPrintable(e + QStringLiteral("\n---\n") + slipText));
    QVERIFY(!Has(slipText, QStringLiteral("冻柠檬茶")));
}

void TestCupsPrinter::nameNotInstalledNeverFallsBack()
{
    CupsPrinterBackend backend;
    RunLog log(m_clock, QString(), QStringLiteral("test"));
    PrintService service(m_clock, log, &backend);
    PrintOptions o;
    o.LangCodePage = LangGB;
    o.PrintBill = true;
    // Index 0 points at an installed queue, but the name is not installed; the result must say so
    // instead of printing on the queue at index 0.
    o.printerIndex = 0;
    o.printerName = QStringLiteral("KovaNoSuchQueue");
    const QList<int> before = QueueJobs(Queue, QStringLiteral("all"));
    const auto unavailable = [&](const QString& expected) {
        const DispatchResult r = service.PrintDocument(sample::OrderReceipt(LangGB).toText(), 6, 0, o);
        return r.printerUnavailable() && r.printerUnavailable()->reason == expected;
    };
    QVERIFY(unavailable(QStringLiteral("The printer \"KovaNoSuchQueue\" is not installed")));
    QVERIFY(!service.CheckPrinter(o).isEmpty());
    // The no-default case is tried only when the backend has no default printer; otherwise some
    // queue would take the job.
    if (backend.defaultPrinterName().isEmpty()) {
        o.printerIndex = -1;
        QVERIFY(unavailable(QStringLiteral("No default printer is set")));
    }
    // Gives the scheduler time to receive any stray job before checking that the test queue's job
    // list is unchanged.
    QTest::qWait(500);
    QCOMPARE(QueueJobs(Queue, QStringLiteral("all")), before);
}

// What the backend keeps of a queue between jobs never sends a job to a queue that
// is gone, and a queue set up again under the same name takes the next job.
void TestCupsPrinter::queueGoneAndBackBetweenJobs()
{
    CupsPrinterBackend backend;
    RunLog log(m_clock, QString(), QStringLiteral("test"));
    PrintService service(m_clock, log, &backend);
    PrintOptions o;
    o.LangCodePage = LangGB;
    o.printerIndex = 0;
    o.printerName = Queue;
    const QString doc = sample::OrderReceipt(LangGB).toText();
    const auto print = [&](const QString& name) { return service.Print80_draw(doc, o, name); };
    const auto setUp = [] {
        int rc = -1;
        const QString out = RunTool(QStringLiteral("sh"),
                                    {QStringLiteral(KOVA_SOURCE_DIR) +
                                         QStringLiteral("/tests/integration/printing/cups-pdf-queue.sh"),
                                     Queue},
                                    &rc);
        // Returns an empty string when the queue was set up again, or the script's output
        // otherwise.
        return rc == 0 ? QString() : out;
    };

    const JobResult first = print(QStringLiteral("1 receipt a"));
    // The second job goes through whatever the backend kept from the first; job ids rise on the
    // queue.
    const JobResult second = print(QStringLiteral("2 receipt b")); // the queue as kept
    QCOMPARE(int(first.outcome), int(JobOutcome::Printed));
    QCOMPARE(int(second.outcome), int(JobOutcome::Printed));
    QVERIFY(second.ticket.jobId > first.ticket.jobId);

    // Removes the queue with lpadmin -x, using /usr/sbin/lpadmin when it exists and otherwise
    // lpadmin from PATH.
    RunTool(QFile::exists(QStringLiteral("/usr/sbin/lpadmin")) ? QStringLiteral("/usr/sbin/lpadmin")
                                                               : QStringLiteral("lpadmin"),
            {QStringLiteral("-x"), Queue});
    const JobResult gone = print(QStringLiteral("3 receipt c"));
    // The job for the removed queue must come back as PrinterUnavailable with a "not installed"
    // reason, and must not be sent.
    QCOMPARE(int(gone.outcome), int(JobOutcome::PrinterUnavailable));
    QVERIFY2(gone.reason.contains(QLatin1String("not installed")), qPrintable(gone.reason));

    const QString why = setUp();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // After the queue is set up again under the same name, the same document must print, and its
    // id must be in the new queue's job list.
    const JobResult back = print(QStringLiteral("3 receipt c"));
    QCOMPARE(int(back.outcome), int(JobOutcome::Printed));
    QVERIFY(QueueJobs(Queue, QStringLiteral("all")).contains(back.ticket.jobId));
}

// QTest::qExec runs the slots in their declared order, after initTestCase.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestCupsPrinter t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_cupsprinter.moc"
