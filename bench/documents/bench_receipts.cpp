// A burst of new paid orders (default 200) in the cloud simulator; one automatic
// poll of the engine hands every one over: composed (goods, member and order-item
// requests, with the 300 ms pause after the list and the 200 ms pause before each
// member request, really waited), printed (receipt and kitchen slips) and recorded
// in the day file (each save flushed to disk).
//
// Measured: the time from the poll's start until the last print job is handed to
// the printer. Against it: the same requests, taken from the simulator's request
// log, as bare libcurl POSTs of a signed envelope one after the other, plus the
// same pauses. The ratio is the figure (goal: at most 1.2).
//
// Printers: a recording printer (the pipeline without painting), the PDF printer
// "Receipt PDF" (painting and writing a PDF file per job) and a cups-pdf queue on the
// local scheduler (painting a PDF in memory per job and submitting it with libcups;
// the poll's end stands for the last job's hand-over there: the order is recorded
// right after its last job is submitted). The queue is left out where the scheduler
// cannot run (not root); between rounds it is left to finish its jobs. And an ESC/POS
// printer: the printer simulator on loopback, every job drawn as a raster, sent, and
// handed over only with the printer's proof of print (the poll's end is the last
// proof).
//
//   bench_receipts [orders] [rounds] [printer...]   (recording, pdf, cups, escpos)
#include "EscPosSim.h"
#include "app/engine/DayFile.h"
#include "app/engine/Engine.h"
#include "app/engine/ReceiptPrinting.h"
#include "logging/RunLog.h"
#include "openapi/OpenApiClient.h"
#include "printing/RecordingCanvas.h"
#include "printing/cups/CupsPrinter.h"
#include "printing/escpos/EscPosPrinter.h"
#include "support/CloudSimProcess.h"
#include "support/CupsQueue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include "BarePost.h"

#include <curl/curl.h>

#include <algorithm>
#include <vector>

using namespace kova;
using kova::bench::BarePost;

namespace {

QElapsedTimer g_clock; // one time line for the whole program

const QString BurstQueue = QStringLiteral("KovaBenchBurst");

enum class Printer
{
    Recording,
    Pdf,
    Cups,
    EscPos,
};

// A recording printer that notes when each job was handed over.
class TimedCanvas final : public RecordingCanvas
{
public:
    TimedCanvas() : RecordingCanvas(QStringLiteral("Timed")) {}
    JobTicket EndDoc() override
    {
        JobTicket ticket = RecordingCanvas::EndDoc();
        lastHandedOverNs = g_clock.nsecsElapsed();
        ++handedOver;
        clear(); // keep the memory flat over thousands of jobs
        return ticket;
    }
    qint64 lastHandedOverNs = 0;
    int handedOver = 0;
};

class TimedBackend final : public PrinterBackend
{
public:
    QStringList printerNames() const override { return {canvas.printerName()}; }
    PrintCanvas& selectPrinter(const QString&) override { return canvas; }
    QString defaultPrinterName() const override { return canvas.printerName(); }
    PrinterStatus printerStatus(const QString&) override { return canvas.status(); }
    PrinterJobState jobState(const QString&, int jobId) override { return canvas.jobState(jobId); }
    int findJob(const QString&, const QString& jobName) override
    {
        return int(canvas.jobNames().lastIndexOf(jobName) + 1);
    }
    TimedCanvas canvas;
};

// The day file, timed.
class TimedStore final : public PrintedOrderStore
{
public:
    explicit TimedStore(PrintedOrderStore& inner) : m_inner(inner) {}
    void savePrintedOrders(const QStringList& ids) override
    {
        QElapsedTimer t;
        t.start();
        m_inner.savePrintedOrders(ids);
        savingNs += t.nsecsElapsed();
        ++saves;
    }
    qint64 savingNs = 0;
    int saves = 0;

private:
    PrintedOrderStore& m_inner;
};

struct Round
{
    double lastJobMs = 0; // poll start to the last job handed over
    double bareMs = 0;    // the bare round trips
    double pausesMs = 0;  // the fixed pauses the engine waited
    double savingMs = 0;  // inside the day-file saves
    int requests = 0;
    int members = 0;
    int printed = 0;
    int jobs = 0;
    double pollMs = 0; // the poll's own time: the engine's thread free again
};

Round RunRound(int orders, Printer printer, QTextStream& out)
{
    Round r;
    const QDate today = QDate::currentDate();
    CloudSimProcess sim;
    CloudSimProcess::Options o;
    o.today = today;
    if (!sim.start(o)) {
        out << "cannot start the simulator" << Qt::endl;
        return r;
    }
    const qint64 at = QDateTime(today, QTime(0, 30)).toSecsSinceEpoch();
    if (sim.generateOrders(orders, at).size() != size_t(orders)) {
        out << "cannot generate the orders" << Qt::endl;
        return r;
    }

    QTemporaryDir dir;
    SystemClock clock;
    RunLog log(clock, QString(), QStringLiteral("bench"));
    AppSettings s;
    s.Shop_id = 1024;
    s.PrintBill = 1;
    s.PrintPosBill = 1;
    s.PrintGoods = 1;
    s.PrintGoodsNo = QStringLiteral("10,20,30,40");
    s.BillPrintName = printer == Printer::Pdf      ? QStringLiteral("Receipt PDF")
                      : printer == Printer::Cups   ? BurstQueue
                      : printer == Printer::EscPos ? QStringLiteral("Counter")
                                                   : QStringLiteral("Timed");
    OpenApiClient api(log, clock, sim.config());
    TimedBackend printers;
    CupsPrinterBackend cups;
    escpossim::EscPosSim printerSim;
    QList<escpos::PrinterConfig> escposPrinters;
    if (printer == Printer::EscPos) {
        escpos::PrinterConfig config;
        QString why;
        if (!printerSim.listen() ||
            !escpos::ParsePrinterConfig(QStringLiteral("Counter"),
                                        QStringLiteral("tcp://127.0.0.1:%1").arg(printerSim.port()), config,
                                        &why)) {
            out << "cannot start the printer simulator " << why << Qt::endl;
            return r;
        }
        escposPrinters << config;
    }
    EscPosBackend escposBackend(escposPrinters, nullptr);
    Engine engine(clock, log, api, s, dir.path());
    qint64 pausedNs = 0;
    engine.setPause([&pausedNs](int ms) {
        QElapsedTimer t;
        t.start();
        QThread::msleep(ulong(ms));
        pausedNs += t.nsecsElapsed();
    });
    PrinterBackend* backend = &printers;
    if (printer == Printer::Cups)
        backend = &cups;
    else if (printer == Printer::EscPos)
        backend = &escposBackend;
    ReceiptDesk desk(engine, clock, log, api, backend);
    TimedStore store(desk.dayFile());
    engine.setPrintedOrderStore(&store);
    // As the program prints: on the print worker, beside the engine's requests.
    desk.startPrintWorker();
    sim.clearRequests();

    const qint64 start = g_clock.nsecsElapsed();
    engine.PollOrderList(true);
    r.pollMs = double(g_clock.nsecsElapsed() - start) / 1e6;
    // The last order is recorded once the worker's outcome reaches the engine.
    desk.receipts().waitForWorker(3600000);
    QCoreApplication::processEvents();
    const qint64 end = g_clock.nsecsElapsed();
    qint64 lastJob = printers.canvas.lastHandedOverNs;
    if (printer == Printer::Pdf) {
        // The PDF printer's last file: its time of writing on the same time line.
        const QDir folder(
            dir.filePath(QStringLiteral("receipts/") + clock.now().toString(QStringLiteral("yyyyMMdd"))));
        QDateTime newest;
        for (const QFileInfo& f : folder.entryInfoList(QDir::Files)) {
            newest = std::max(newest, f.lastModified());
            ++r.jobs;
        }
        lastJob = end - qint64(newest.msecsTo(QDateTime::currentDateTime())) * 1000000;
    } else if (printer == Printer::Cups) {
        lastJob = end;
        // Counted in the job journal: the scheduler forgets finished jobs beyond its
        // history limit (500), so its own list falls short in a burst.
        QFile journal(desk.receipts().ledger().journalPath());
        if (journal.open(QIODevice::ReadOnly))
            r.jobs = int(journal.readAll().count("\"stage\":\"submitted\""));
    } else if (printer == Printer::EscPos) {
        lastJob = end; // an order is recorded right after its last job's proof
        r.jobs = int(printerSim.jobs().size());
    } else {
        r.jobs = printers.canvas.handedOver;
    }
    r.lastJobMs = double(lastJob - start) / 1e6;
    r.pausesMs = double(pausedNs) / 1e6;
    r.savingMs = double(store.savingNs) / 1e6;
    r.printed = int(engine.printedOrders().size());

    const QList<Json> requests = sim.requests();
    r.requests = int(requests.size());
    std::vector<std::pair<std::string, QByteArray>> posts;
    for (const Json& req : requests) {
        const std::string path = req.value("path", std::string());
        if (path == "simple-info")
            ++r.members;
        const QByteArray body = QByteArray::fromStdString(req.value("raw_body", std::string()));
        posts.emplace_back(QString(sim.apiRoot() + QStringLiteral("open/")).toStdString() + path,
                           api.BuildEnvelope(EncodeUnicodeEscapes(body)));
    }
    QElapsedTimer t;
    t.start();
    size_t sink = 0;
    for (const auto& [url, envelope] : posts)
        sink += BarePost(url, envelope).size();
    r.bareMs = sink > 0 ? double(t.nsecsElapsed()) / 1e6 : -1;
    return r;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the PDF printer
    const int orders = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    g_clock.start();
    QTextStream out(stdout);

    int rc = -1;
    const QString queueSetUp = kova::test::RunTool(
        QStringLiteral(KOVA_SOURCE_DIR "/tests/integration/printing/cups-pdf-queue.sh"), {BurstQueue}, &rc);
    // The CUPS queue last: cups-pdf goes on drawing its jobs after the burst.
    std::vector<Printer> printers{Printer::Recording, Printer::Pdf, Printer::EscPos};
    if (rc == 0)
        printers.push_back(Printer::Cups);
    else
        out << "no CUPS queue: " << queueSetUp.trimmed() << Qt::endl;
    if (argc > 3) { // only the printers named
        const QStringList names = app.arguments().mid(3);
        const auto named = [&names](const char* name) { return names.contains(QLatin1String(name)); };
        std::erase_if(printers, [&](Printer p) {
            return !named(p == Printer::Pdf      ? "pdf"
                          : p == Printer::Cups   ? "cups"
                          : p == Printer::EscPos ? "escpos"
                                                 : "recording");
        });
    }

    for (const Printer printer : printers) {
        std::vector<double> ratio, lastJob, bare, pauses, saving, poll;
        Round r;
        for (int i = 0; i < rounds; ++i) {
            if (printer == Printer::Cups) {
                // The previous round's jobs finished first: cups-pdf would draw them
                // during this one.
                QElapsedTimer drain;
                drain.start();
                while (!kova::test::QueueJobs(BurstQueue, QStringLiteral("not-completed")).isEmpty() &&
                       drain.elapsed() < 600000)
                    QThread::msleep(500);
            }
            r = RunRound(orders, printer, out);
            if (r.printed < orders || r.bareMs <= 0) { // the scenario's own orders come too
                out << "the burst did not work: " << r.printed << " of " << orders << " recorded" << Qt::endl;
                return 1;
            }
            // The program's own pauses: 300 ms after the list, 200 ms before each member request.
            const double specPauses = 300.0 + 200.0 * r.members;
            ratio.push_back(r.lastJobMs / (r.bareMs + specPauses));
            lastJob.push_back(r.lastJobMs);
            bare.push_back(r.bareMs + specPauses);
            pauses.push_back(r.pausesMs);
            saving.push_back(r.savingMs);
            poll.push_back(r.pollMs);
        }
        out << (printer == Printer::Pdf      ? "PDF printer:       "
                : printer == Printer::Cups   ? "cups-pdf queue:    "
                : printer == Printer::EscPos ? "ESC/POS printer:   "
                                             : "recording printer: ")
            << r.printed << " orders (" << r.members << " of members), " << r.requests << " requests, "
            << r.jobs << " jobs; median of " << rounds << ": last job after "
            << QString::number(Median(lastJob), 'f', 0) << " ms, bare round trips + pauses "
            << QString::number(Median(bare), 'f', 0) << " ms, ratio "
            << QString::number(Median(ratio), 'f', 3) << "x  (waited in pauses "
            << QString::number(Median(pauses), 'f', 0) << " ms, in day-file saves "
            << QString::number(Median(saving), 'f', 0) << " ms; the poll itself ended after "
            << QString::number(Median(poll), 'f', 0) << " ms)" << Qt::endl;
    }
    return 0;
}
