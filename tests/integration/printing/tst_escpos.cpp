// ESC/POS printers against the printer simulator on loopback (and through a
// pseudo-terminal standing in for the USB printer device): the pictures that come
// out, the printer's condition, and the proof of print with its faults.

#include "SampleDocs.h"

#include "EscPosSim.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "printing/FittedPage.h"
#include "printing/ImageCanvas.h"
#include "printing/PrintService.h"
#include "printing/escpos/EscPosPrinter.h"

#include <QDir>
#include <QGuiApplication>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kova;

namespace {

// Drives the ESC/POS printing path end to end against a printer simulator, reached over loopback
// TCP or through a pseudo-terminal given as a usb: address. Each test builds a Rig, which parses
// the address into a printer config, wraps it in an EscPosBackend and a PrintService sharing one
// manual clock and run log, then prints sample order receipts or kitchen slips through the
// service. The simulator decodes what it receives into jobs (image, cuts, drawer kicks, beeps) and
// a command log. The tests compare those images dot for dot with a preview drawn on an
// ImageCanvas. Other tests set the simulator's fault flags to check the reported condition, that a
// job without proof waits instead of counting as printed, and that such a job carries a reprint
// mark above the receipt when it goes again.
const QString Printer = QStringLiteral("Counter");

// Creates the directory under the build tree if needed (mkpath succeeds when it already exists)
// and returns its path; tests give subdirectories of it to the simulator as its output directory.
QString Artifacts()
{
    const QString dir = QStringLiteral(KOVA_BINARY_DIR "/artifacts/escpos");
    QDir().mkpath(dir);
    return dir;
}

// Member order matters: log takes clock, and service holds a raw pointer from backend.get(), so
// backend is declared before service and is destroyed after it.
struct Rig
{
    escpossim::EscPosSim sim;
    // A fixed clock gives the printed job and the later preview the same date, so their pictures
    // can match dot for dot.
    ManualClock clock{QDateTime(QDate(2024, 5, 6), QTime(15, 30, 12))};
    RunLog log{clock, QString(), QStringLiteral("test")};
    std::unique_ptr<EscPosBackend> backend;
    std::unique_ptr<PrintService> service;
    PrintOptions options;

    explicit Rig(const QString& extraOptions = QString(), int cp = LangGB, bool usb = false)
    {
        QString address;
        if (usb) {
            address = QStringLiteral("usb:") + sim.openPty();
        } else {
            sim.listen();
            address = QStringLiteral("tcp://127.0.0.1:%1").arg(sim.port());
        }
        escpos::PrinterConfig config;
        QString why;
        if (!escpos::ParsePrinterConfig(Printer, address + extraOptions, config, &why))
            qFatal("%s", qPrintable(why));
        // The backend gets a single config, which is why options.printerIndex is 0 and
        // printer(Printer) finds it.
        backend = std::make_unique<EscPosBackend>(QList<escpos::PrinterConfig>{config}, nullptr);
        backend->setLangCodePage(cp);
        service = std::make_unique<PrintService>(clock, log, backend.get());
        options.printerIndex = 0;
        options.printerName = Printer;
        options.LangCodePage = cp;
        options.MoneyUnit = QStringLiteral("RMB");
        // Only a 384-dot config maps to 58 mm paper; every other width, e.g. the 576-dot default,
        // maps to 80 mm.
        options.PaperWidth = config.widthDots == 384 ? 58 : 80;
    }
    EscPosPrinter& printer() { return *backend->printer(Printer); }
    // Built from the same options and clock the service is given, so the preview's text, currency
    // and date match the printed job.
    RenderSettings settings() const
    {
        return {options.LangCodePage, options.MoneyUnit,         QString(),
                clock.now().date(),   options.traditionalRegion, PrintableWidthMm(options.PaperWidth)};
    }
    // The preview image of the same job, at the printer's width, as dots.
    QImage preview(const QString& doc, const QString& slipCode = QString())
    {
        // Draws the receipt, or the slip when a slip code is given, with the same render functions
        // the service uses. A job that does not end Printed yields a null image, which then fails
        // any size comparison.
        ImageCanvas canvas;
        PaperMemory paper;
        const JobResult r = slipCode.isEmpty()
                                ? Print80_draw(canvas, paper, doc, settings(), nullptr)
                                : Print80_slip(canvas, paper, doc, slipCode, settings(), nullptr);
        if (r.outcome != JobOutcome::Printed)
            return QImage();
        // The canvas is cropped to the printer's width in dots (576 or 384), then reduced to the
        // same mono raster the encoder sends, so it compares with what the simulator decoded.
        const int width = printer().config().widthDots;
        return escpos::ToMonoRaster(canvas.image().copy(0, 0, width, canvas.image().height()));
    }
};

// Both sides are converted to RGB32 first, so a mono image and a colour one with the same dots
// compare equal; QImage equality also requires equal sizes.
bool SameDots(const QImage& a, const QImage& b)
{
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// Whether any dot is black in rows [from, to).
bool InkIn(const QImage& image, int from, int to)
{
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    // Rows past the image's bottom are ignored, so a range running beyond the last row is clipped;
    // a grey level under 128 counts as black.
    for (int y = from; y < to && y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x)
            if (g.constScanLine(y)[x] < 128)
                return true;
    return false;
}

} // namespace

// QTest runs the private slots in declared order, and each *_data slot feeds rows to the slot of
// the same name without the suffix.
class TestEscPos : public QObject
{
    Q_OBJECT
private slots:
    void addresses_data();
    void addresses();
    void jobBytes();
    void receiptAndSlipAsPreview_data();
    void receiptAndSlipAsPreview();
    void condition_data();
    void condition();
    void jobWaitsWhilePrinterAway();
    void noProofPrintsAgainMarked_data();
    void noProofPrintsAgainMarked();
    void printerWithoutProcessIds();
    void secondConnectionRefused();
    void lookupAfterRestartMarks();
    void uncertainNamesBounded();
    void markedBeyondTheBound();
    void usbDevice();
};

// Failing rows carry placeholder values that addresses() never reads, because it returns before
// checking fields. Passing rows show the defaults: port 9100 and 576 dots when not given, even for
// a usb address.
void TestEscPos::addresses_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("width");
    QTest::newRow("tcp default port") << QStringLiteral("tcp://10.0.0.5") << true
                                      << QStringLiteral("10.0.0.5") << 9100 << QStringLiteral("") << 576;
    QTest::newRow("tcp port") << QStringLiteral("tcp://kitchen.lan:9101") << true
                              << QStringLiteral("kitchen.lan") << 9101 << QStringLiteral("") << 576;
    QTest::newRow("tcp v6") << QStringLiteral("tcp://[::1]:9200") << true << QStringLiteral("::1") << 9200
                            << QStringLiteral("") << 576;
    QTest::newRow("usb 58mm") << QStringLiteral("usb:/dev/usb/lp0; width=384") << true << QStringLiteral("")
                              << 9100 << QStringLiteral("/dev/usb/lp0") << 384;
    QTest::newRow("bad port") << QStringLiteral("tcp://host:99999") << false << QStringLiteral("") << 0
                              << QStringLiteral("") << 0;
    QTest::newRow("no host") << QStringLiteral("tcp://:9100") << false << QStringLiteral("") << 0
                             << QStringLiteral("") << 0;
    QTest::newRow("relative usb") << QStringLiteral("usb:lp0") << false << QStringLiteral("") << 0
                                  << QStringLiteral("") << 0;
    QTest::newRow("other scheme") << QStringLiteral("http://host") << false << QStringLiteral("") << 0
                                  << QStringLiteral("") << 0;
    QTest::newRow("unknown option") << QStringLiteral("tcp://host;colour=1") << false << QStringLiteral("")
                                    << 0 << QStringLiteral("") << 0;
    QTest::newRow("bad bool") << QStringLiteral("tcp://host;drawer=maybe") << false << QStringLiteral("") << 0
                              << QStringLiteral("") << 0;
}

void TestEscPos::addresses()
{
    QFETCH(QString, value);
    QFETCH(bool, ok);
    escpos::PrinterConfig c;
    QString why;
    QCOMPARE(escpos::ParsePrinterConfig(QStringLiteral("P"), value, c, &why), ok);
    // The parser must fill the reason exactly when it fails and leave it empty on success.
    QCOMPARE(why.isEmpty(), ok);
    if (!ok)
        return;
    QTEST(c.host, "host");
    QTEST(int(c.port), "port");
    QTEST(c.devicePath, "device");
    QTEST(c.widthDots, "width");
}

void TestEscPos::jobBytes()
{
    // 600 rows give three bands (256, 256, 88), each with its own header.
    QImage image(576, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 599, qRgb(0, 0, 0));
    const QImage mono = escpos::ToMonoRaster(image);
    // Each row is 576/8 = 72 bytes with the most significant bit as the leftmost dot.
    const QByteArray bytes = escpos::EncodeJob(mono, {true, true});
    // ESC @ (printer reset) must lead the job.
    QVERIFY(bytes.startsWith("\x1b\x40"));
    QCOMPARE(bytes.count("\x1dv0"), 3);
    // GS v 0 header for a full band: m = 0, width 0x48 = 72 bytes, height low 0x00 and high 0x01 =
    // 256 rows.
    QVERIFY(bytes.contains(QByteArray("\x1dv0\x00\x48\x00\x00\x01", 8)));
    // Header for the last band: height 0x58 = 88 rows, the remainder of 600 after two bands of
    // 256.
    QVERIFY(bytes.contains(QByteArray("\x1dv0\x00\x48\x00\x58\x00", 8)));
    const int rasterBytes = 72 * 600;
    // Reset (2) plus three 8-byte headers plus the raster, then 13 trailing bytes; the last check
    // shows the 5-byte ESC p drawer pulse is among them only when the options ask for it.
    QCOMPARE(bytes.size(), 2 + 3 * 8 + rasterBytes + 4 + 4 + 5);
    // The last row's first dot is black: the band's last row starts with 0x80.
    QCOMPARE(quint8(bytes.at(2 + 3 * 8 + rasterBytes - 72)), quint8(0x80));
    QVERIFY(!escpos::EncodeJob(mono, {}).contains("\x1b\x70"));
}

// Rows vary the code page and paper width; only the drawer row also sets beep=1, so one flag can
// stand for both.
void TestEscPos::receiptAndSlipAsPreview_data()
{
    QTest::addColumn<int>("cp");
    QTest::addColumn<QString>("options");
    QTest::newRow("simplified 80mm") << int(LangGB) << QStringLiteral("");
    QTest::newRow("traditional 80mm") << int(LangBig5) << QStringLiteral("");
    QTest::newRow("english 80mm drawer beep") << int(LangEN) << QStringLiteral(";drawer=1;beep=1");
    QTest::newRow("simplified 58mm") << int(LangGB) << QStringLiteral(";width=384");
}

void TestEscPos::receiptAndSlipAsPreview()
{
    QFETCH(int, cp);
    QFETCH(QString, options);
    Rig rig(options, cp);
    // Spaces become dashes so the tag can be used as a directory name under the artifacts
    // directory.
    const QString tag =
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    rig.sim.setOutputDir(Artifacts() + QLatin1Char('/') + tag);
    const QString doc = sample::OrderReceipt(cp).toText();
    // The third argument is the job name; later tests reuse a name to send the same job again.
    const JobResult receipt = rig.service->Print80_draw(doc, rig.options, QStringLiteral("1 receipt a"));
    QCOMPARE(int(receipt.outcome), int(JobOutcome::Printed));
    QVERIFY(receipt.ticket.printed); // proved by the printer
    const JobResult slip =
        rig.service->Print80_slip(doc, QStringLiteral("30"), rig.options, QStringLiteral("1 slip-30 b"));
    QCOMPARE(int(slip.outcome), int(JobOutcome::Printed));
    QVERIFY(slip.ticket.printed);

    const QList<escpossim::PrintedJob> jobs = rig.sim.jobs();
    QCOMPARE(jobs.size(), 2);
    // True only for the row that asks for drawer=1 and beep=1.
    const bool extras = options.contains(QLatin1String("drawer"));
    // Previews are drawn after printing with the same settings, so any difference comes from the
    // printing path.
    const QImage expected[2] = {rig.preview(doc), rig.preview(doc, QStringLiteral("30"))};
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(jobs[i].cuts, 1);
        QCOMPARE(jobs[i].image.width(), rig.printer().config().widthDots);
        // Equal size means the job was cut at the drawn height, not at a fixed page length.
        QCOMPARE(jobs[i].image.size(), expected[i].size()); // cut to the drawn height
        QVERIFY(jobs[i].image.height() < 2000);
        QVERIFY2(SameDots(jobs[i].image, expected[i]), qPrintable(jobs[i].file));
    }
    // The drawer opens after the receipt only; the kitchen slip beeps.
    QCOMPARE(jobs[0].drawerKicks, extras ? 1 : 0);
    QCOMPARE(jobs[0].beeps, 0);
    QCOMPARE(jobs[1].drawerKicks, 0);
    QCOMPARE(jobs[1].beeps, extras ? 1 : 0);
}

void TestEscPos::condition_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("condition");
    QTest::newRow("ready") << QStringLiteral("") << int(PrinterCondition::Ready);
    QTest::newRow("paper low") << QStringLiteral("paperLow") << int(PrinterCondition::PaperLow);
    QTest::newRow("paper out") << QStringLiteral("paperOut") << int(PrinterCondition::PaperOut);
    QTest::newRow("cover open") << QStringLiteral("coverOpen") << int(PrinterCondition::CoverOpen);
    QTest::newRow("offline") << QStringLiteral("offline") << int(PrinterCondition::Offline);
    QTest::newRow("error") << QStringLiteral("error") << int(PrinterCondition::Error);
    QTest::newRow("not answering") << QStringLiteral("silent") << int(PrinterCondition::NotAnswering);
}

void TestEscPos::condition()
{
    QFETCH(QString, fault);
    QFETCH(int, condition);
    Rig rig;
    // The order of flags must match the order of names, because a fault's index in names selects
    // the flag it sets; a fault string must be one of these six or empty.
    std::atomic<bool>* flags[] = {&rig.sim.paperLow, &rig.sim.paperOut, &rig.sim.coverOpen,
                                  &rig.sim.offline,  &rig.sim.error,    &rig.sim.silent};
    const QStringList names =
        QStringLiteral("paperLow paperOut coverOpen offline error silent").split(QLatin1Char(' '));
    if (!fault.isEmpty())
        *flags[names.indexOf(fault)] = true;
    const PrinterStatus s = rig.service->StatusOf(rig.options);
    QCOMPARE(int(s.condition), condition);
    // A job goes out only when the condition takes jobs (paper low still prints).
    const JobResult r = rig.service->Print80_draw(sample::OrderReceipt(LangGB).toText(), rig.options,
                                                  QStringLiteral("1 receipt c"));
    // Whether a job goes out follows the reported status alone, so a wrong condition also shows up
    // here as a wrong job count.
    const bool prints = !s.fault();
    QCOMPARE(r.outcome == JobOutcome::Printed, prints);
    QCOMPARE(rig.sim.jobs().size(), prints ? 1 : 0);
    // Back to normal: the printer is ready again on the same connection or a new one.
    for (auto* f : flags)
        *f = false;
    QCOMPARE(int(rig.service->StatusOf(rig.options).condition), int(PrinterCondition::Ready));
}

void TestEscPos::jobWaitsWhilePrinterAway()
{
    Rig rig;
    rig.sim.paperOut = true;
    const QString doc = sample::OrderReceipt(LangGB).toText();
    // Paper out is known before the job, so the service refuses it as PrinterUnavailable rather
    // than sending it.
    const JobResult away = rig.service->Print80_draw(doc, rig.options, QStringLiteral("7 receipt t"));
    QCOMPARE(int(away.outcome), int(JobOutcome::PrinterUnavailable));
    QVERIFY2(away.reason.contains(QLatin1String("paper-end")), qPrintable(away.reason));
    // The command log holds no reset command, so no byte of the job reached the printer.
    QVERIFY(!rig.sim.commandLog().contains(QLatin1String("ESC @"))); // not a byte of the job
    rig.sim.paperOut = false;
    // Same name as the refused job; since nothing was sent, it must come out plain and equal to
    // the preview.
    const JobResult back = rig.service->Print80_draw(doc, rig.options, QStringLiteral("7 receipt t"));
    QCOMPARE(int(back.outcome), int(JobOutcome::Printed));
    // Never sent before: no reprint mark, same picture as the preview.
    QCOMPARE(rig.sim.jobs().size(), 1);
    QVERIFY(SameDots(rig.sim.jobs().first().image, rig.preview(doc)));
}

void TestEscPos::noProofPrintsAgainMarked_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("cp");
    QTest::newRow("paper out mid-job") << QStringLiteral("paper") << int(LangGB);
    QTest::newRow("connection dropped mid-job") << QStringLiteral("drop") << int(LangEN);
}

void TestEscPos::noProofPrintsAgainMarked()
{
    QFETCH(QString, fault);
    QFETCH(int, cp);
    // Each row gets its own artifacts directory named after its fault.
    Rig rig(QStringLiteral(";proof=2"), cp);
    rig.sim.setOutputDir(Artifacts() + QStringLiteral("/reprint-") + fault);
    const QString doc = sample::OrderReceipt(cp).toText();
    const QString name = QStringLiteral("9 receipt x");
    // The paper row runs out mid-job; the other row has the simulator drop the connection mid-job.
    if (fault == QLatin1String("paper"))
        rig.sim.paperOutMidJob = true;
    else
        rig.sim.dropMidJob = true;
    const JobResult lost = rig.service->Print80_draw(doc, rig.options, name);
    QCOMPARE(int(lost.outcome), int(JobOutcome::PrinterUnavailable)); // the order waits, no try counted
    QVERIFY2(lost.reason.contains(QLatin1String("no proof")), qPrintable(lost.reason));
    // The simulator records no finished job for either fault.
    QCOMPARE(rig.sim.jobs().size(), 0);
    // Paper out stays set after the failed job, so status reports PaperOut until the flag is
    // cleared by hand.
    if (fault == QLatin1String("paper")) {
        const PrinterStatus out = rig.service->StatusOf(rig.options);
        QVERIFY2(out.condition == PrinterCondition::PaperOut, qPrintable(out.reasons));
        rig.sim.paperOut = false;
    }
    // Another job never sent before comes out unmarked.
    const JobResult other = rig.service->Print80_draw(doc, rig.options, QStringLiteral("10 receipt y"));
    QCOMPARE(int(other.outcome), int(JobOutcome::Printed));
    // The lost job goes again, once, with the mark above the same receipt.
    const JobResult again = rig.service->Print80_draw(doc, rig.options, name);
    QCOMPARE(int(again.outcome), int(JobOutcome::Printed));
    const QList<escpossim::PrintedJob> jobs = rig.sim.jobs();
    QCOMPARE(jobs.size(), 2);
    const QImage plain = rig.preview(doc);
    QVERIFY(SameDots(jobs[0].image, plain));
    const QImage marked = jobs[1].image;
    // The mark's height is whatever the resent job is taller than the plain preview.
    const int mark = marked.height() - plain.height();
    QVERIFY(mark > 0);
    QVERIFY(InkIn(marked, 0, mark));
    // The band above the receipt must equal ReprintMark drawn at the printed width and reduced to
    // mono.
    QVERIFY(SameDots(marked.copy(0, 0, marked.width(), mark),
                     escpos::ToMonoRaster(EscPosPrinter::ReprintMark(cp, marked.width()))));
    // Below the mark, the resent job is the plain receipt dot for dot.
    QVERIFY(SameDots(marked.copy(0, mark, marked.width(), plain.height()), plain));
    // Proved once: a third send of the same job is not marked again, and the
    // mark is only for the job that lacked its proof.
    QVERIFY(rig.service->Print80_draw(doc, rig.options, name).outcome == JobOutcome::Printed);
    // The last job is exactly preview height, so the mark was not repeated.
    QCOMPARE(rig.sim.jobs().last().image.height(), plain.height());
}

void TestEscPos::printerWithoutProcessIds()
{
    Rig rig;
    // The simulator stops answering process ids, while the printer object starts out assuming it
    // does.
    rig.sim.answerIds = false;
    const QString doc = sample::OrderReceipt(LangGB).toText();
    QVERIFY(rig.printer().answersIds());
    const JobResult first = rig.service->Print80_draw(doc, rig.options, QStringLiteral("1 receipt a"));
    QCOMPARE(int(first.outcome), int(JobOutcome::Printed));
    QVERIFY(first.ticket.printed);
    QVERIFY(!rig.printer().answersIds()); // found out once and remembered
    const JobResult second = rig.service->Print80_draw(doc, rig.options, QStringLiteral("2 receipt b"));
    QVERIFY(second.ticket.printed);
    QCOMPARE(rig.sim.jobs().size(), 2);
    // The second job asked GS r 1 straight away, no process id.
    const QStringList log = rig.sim.commandLog();
    // One GS ( H request in the log means only the first job tried a process id.
    QCOMPARE(log.count(QStringLiteral("GS ( H")), 1);
    // Both jobs still asked for status with GS r.
    QCOMPARE(log.count(QStringLiteral("GS r")), 2);
    // Without proof (paper out in the job), it waits rather than counting printed.
    Rig strict(QStringLiteral(";ids=0;proof=1"));
    strict.sim.paperOutMidJob = true;
    QCOMPARE(int(strict.service->Print80_draw(doc, strict.options, QStringLiteral("3 receipt c")).outcome),
             int(JobOutcome::PrinterUnavailable));
    QCOMPARE(strict.sim.jobs().size(), 0);
}

void TestEscPos::secondConnectionRefused()
{
    Rig rig;
    // Someone else holds the printer's one connection.
    const int other = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(rig.sim.port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // QTRY_COMPARE keeps polling until the simulator has accepted the other socket, so the status
    // query below cannot take the connection first.
    QTRY_COMPARE(rig.sim.connections(), 1);
    const PrinterStatus refused = rig.service->StatusOf(rig.options);
    QCOMPARE(int(refused.condition), int(PrinterCondition::NotAnswering));
    // At least one of the service's connections was turned away by the simulator.
    QVERIFY(rig.sim.refused() >= 1);
    const QString doc = sample::OrderReceipt(LangGB).toText();
    QCOMPARE(int(rig.service->Print80_draw(doc, rig.options, QStringLiteral("6 receipt r")).outcome),
             int(JobOutcome::PrinterUnavailable));
    ::close(other);
    // Status is polled until the freed connection lets the service in again.
    QTRY_COMPARE(int(rig.service->StatusOf(rig.options).condition), int(PrinterCondition::Ready));
    // The refused job, under the same name, prints once the connection is free.
    QVERIFY(rig.service->Print80_draw(doc, rig.options, QStringLiteral("6 receipt r")).ticket.printed);
    QCOMPARE(rig.sim.jobs().size(), 1);
}

void TestEscPos::lookupAfterRestartMarks()
{
    Rig rig;
    const QString doc = sample::OrderReceipt(LangGB).toText();
    const QString name = QStringLiteral("4 slip-30 z");
    // After a crash the ledger asks; the printer keeps no jobs, so it goes again, marked.
    QCOMPARE(rig.service->FindJob(Printer, name), 0);
    QVERIFY(rig.service->Print80_slip(doc, QStringLiteral("30"), rig.options, name).ticket.printed);
    const QImage plain = rig.preview(doc, QStringLiteral("30"));
    // Taller than the plain slip preview means the slip went out with the reprint mark.
    QVERIFY(rig.sim.jobs().first().image.height() > plain.height());
    // The job with id 1, the first one sent, reports Completed.
    QCOMPARE(int(rig.service->JobState(Printer, 1)), int(PrinterJobState::Completed));
}

void TestEscPos::uncertainNamesBounded()
{
    // The test shows 4 as the number of names kept exactly; after 100 inserts, 4 are exact and 100
    // - 4 = 96 have spilled.
    escpos::UncertainJobs names(4, 4096);
    for (int i = 0; i < 100; ++i)
        names.insert(QStringLiteral("%1 receipt t").arg(i));
    QCOMPARE(names.exactCount(), 4);
    QCOMPARE(names.spilled(), 96);
    // The safe side: every name ever added is still known.
    for (int i = 0; i < 100; ++i)
        QVERIFY2(names.contains(QStringLiteral("%1 receipt t").arg(i)), qPrintable(QString::number(i)));
    // A proved job among the newest is forgotten; one that spilled stays known.
    names.remove(QStringLiteral("99 receipt t"));
    QVERIFY(!names.contains(QStringLiteral("99 receipt t")));
    // A spilled name cannot be removed and still reads as known.
    names.remove(QStringLiteral("0 receipt t"));
    QVERIFY(names.contains(QStringLiteral("0 receipt t")));
    // Names never added are rarely taken for added ones (here about 1 in 10000).
    int taken = 0;
    for (int i = 0; i < 1000; ++i)
        taken += names.contains(QStringLiteral("%1 slip 30 new").arg(i)) ? 1 : 0;
    // Fewer than 10 false hits among 1000 names never inserted.
    QVERIFY2(taken < 10, qPrintable(QString::number(taken)));
}

// The printer's memory of unproven jobs is bounded; a job that was pushed out of its
// exact names by many others still comes out marked when it goes again.
void TestEscPos::markedBeyondTheBound()
{
    Rig rig;
    const QString doc = sample::OrderReceipt(LangGB).toText();
    // 5000 marks push "0 receipt old" far out of the exact names, so only the spilled side still
    // knows it.
    for (int i = 0; i < 5000; ++i)
        rig.printer().markUncertain(QStringLiteral("%1 receipt old").arg(i));
    QVERIFY(rig.service->Print80_draw(doc, rig.options, QStringLiteral("0 receipt old")).ticket.printed);
    QVERIFY(rig.service->Print80_draw(doc, rig.options, QStringLiteral("1 receipt new")).ticket.printed);
    const QImage plain = rig.preview(doc);
    QCOMPARE(rig.sim.jobs().size(), 2);
    // The first job is taller than the preview, so it came out marked; the never-marked job after
    // it is plain.
    QVERIFY(rig.sim.jobs().at(0).image.height() > plain.height());
    QCOMPARE(rig.sim.jobs().at(1).image.height(), plain.height());
}

void TestEscPos::usbDevice()
{
    // A pseudo-terminal stands in for the device file, and status queries go over it like over
    // TCP.
    Rig rig(QStringLiteral(";proof=2"), LangGB, true);
    QCOMPARE(int(rig.service->StatusOf(rig.options).condition), int(PrinterCondition::Ready));
    rig.sim.coverOpen = true;
    // Cover open is reported through the device and cleared before the job is sent.
    QCOMPARE(int(rig.service->StatusOf(rig.options).condition), int(PrinterCondition::CoverOpen));
    rig.sim.coverOpen = false;
    const QString doc = sample::OrderReceipt(LangGB).toText();
    const JobResult r = rig.service->Print80_draw(doc, rig.options, QStringLiteral("5 receipt u"));
    QCOMPARE(int(r.outcome), int(JobOutcome::Printed));
    QVERIFY(r.ticket.printed);
    QCOMPARE(rig.sim.jobs().size(), 1);
    // The job written to the device equals the preview dot for dot.
    QVERIFY(SameDots(rig.sim.jobs().first().image, rig.preview(doc)));
}

int main(int argc, char** argv)
{
    // The application object must exist before any drawing on the canvases.
    QGuiApplication app(argc, argv);
    TestEscPos t;
    // argc and argv go to qExec, so test functions and data rows can be picked on the command
    // line.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_escpos.moc"
