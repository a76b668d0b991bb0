#include "printing/cups/CupsPrinter.h"

#include "i18n/ParseText.h"
#include "logging/Error.h"

#include <cups/cups.h>

#include <memory>

namespace kova {

namespace {

// A destination as libcups hands it out, freed when it goes out of scope.
struct DestFree
{
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

// The queue of that name (nullptr: the default queue), or nothing when the
// scheduler has none such (or does not answer: see SchedulerAnswered).
Dest NamedDest(const char* queue)
{
    return Dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue, nullptr));
}

// After a request that found nothing: whether the scheduler was reached at all.
bool SchedulerAnswered()
{
    const ipp_status_t status = cupsLastError();
    return status != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE && status != IPP_STATUS_ERROR_INTERNAL;
}

QString DestOption(const cups_dest_t& dest, const char* key)
{
    return QString::fromUtf8(cupsGetOption(key, dest.num_options, dest.options));
}

bool DestAccepting(const cups_dest_t& dest)
{
    return DestOption(dest, "printer-is-accepting-jobs") != QLatin1String("false");
}

// The job's name in the queue: PrintJob::name, or else its title with a slip's
// category after it.
QString QueueJobName(const PrintJob& job)
{
    if (!job.name.isEmpty())
        return job.name;
    QString name = job.title.isEmpty() ? QStringLiteral("receipt") : job.title;
    if (job.kind == PrintJob::Kind::Slip)
        name += QStringLiteral(" - ") + job.category;
    return name;
}

// The scheduler's reason for the last failed request.
QString LastCupsError()
{
    return QString::fromUtf8(cupsLastErrorString());
}

bool IppOk(ipp_status_t status)
{
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

} // namespace

// The queue's destination and its information, as read for a submission. The
// information points into the destination's options: both live and die together.
struct CupsCanvas::Kept
{
    Dest dest;
    cups_dinfo_t* info = nullptr;
    QElapsedTimer age;
    ~Kept()
    {
        if (info)
            cupsFreeDestInfo(info);
    }
};

CupsCanvas::CupsCanvas(const QString& queue)
    : PainterCanvas(DefaultRollPrinterDpi, QSize(780, 8000)), m_name(queue)
{
    const int queueDpi = QueueResolution(m_name);
    setDpi(queueDpi > 0 ? queueDpi : DefaultRollPrinterDpi);
}

CupsCanvas::~CupsCanvas() = default;

void CupsCanvas::forget()
{
    m_kept.reset();
}

bool CupsCanvas::recentlyUsed() const
{
    return m_kept && m_kept->age.elapsed() < KeptForMs;
}

int CupsCanvas::QueueResolution(const QString& printerName)
{
    const QByteArray name = printerName.toUtf8();
    const Dest dest = NamedDest(name.constData());
    if (!dest)
        return 0;
    int dpi = 0;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get())) {
        ipp_attribute_t* attr =
            cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest.get(), info, "printer-resolution");
        if (attr && ippGetValueTag(attr) == IPP_TAG_RESOLUTION) {
            int yres = 0;
            ipp_res_t units = IPP_RES_PER_INCH;
            const int xres = ippGetResolution(attr, 0, &yres, &units);
            dpi = units == IPP_RES_PER_CM ? qRound(xres * 2.54) : xres;
        }
        cupsFreeDestInfo(info);
    }
    return dpi;
}

QByteArray CupsCanvas::MediaName(QSize tenthsMm)
{
    // PWG sizes are in hundredths of a millimetre.
    char keyword[128] = {};
    if (!pwgFormatSizeName(keyword, sizeof keyword, "custom", nullptr, tenthsMm.width() * 10,
                           tenthsMm.height() * 10, "mm"))
        return {};
    return QByteArray(keyword);
}

void CupsCanvas::CheckReady()
{
    const QByteArray queue = m_name.toUtf8();
    const Dest dest = NamedDest(queue.constData());
    QString why;
    if (!dest)
        why = SchedulerAnswered() ? QStringLiteral("the printer is not installed")
                                  : QStringLiteral("the CUPS scheduler does not answer");
    else if (!DestAccepting(*dest))
        why = QStringLiteral("the printer is not accepting jobs");
    if (!why.isEmpty()) {
        forget();
        throw PrinterUnavailable(QStringLiteral("The print job on \"%1\" failed: %2").arg(m_name, why));
    }
}

namespace {

// One job on its way into a queue: created, its document sent, finished. A job
// that was created but not finished is cancelled, so that nothing half-sent prints.
class Submission
{
public:
    // The queue's destination and its information (read once with readInfo).
    Submission(QString queue, cups_dest_t* dest, cups_dinfo_t* info)
        : m_queue(std::move(queue)), m_dest(dest), m_info(info)
    {
    }
    Submission(const Submission&) = delete;
    Submission& operator=(const Submission&) = delete;
    ~Submission()
    {
        if (m_jobId > 0 && !m_finished)
            cupsCancelDestJob(CUPS_HTTP_DEFAULT, m_dest, m_jobId);
        if (m_http)
            httpClose(m_http);
    }

    // mediaSize in tenths of a millimetre; media its name.
    int send(const QByteArray& title, const QByteArray& media, QSize mediaSize, const QByteArray& pdf)
    {
        m_http = cupsConnectDest(m_dest, CUPS_DEST_FLAGS_NONE, 30000, nullptr, nullptr, 0, nullptr, nullptr);
        if (!m_http)
            fail(QStringLiteral("cannot reach the printer"));

        cups_option_t* options = nullptr;
        int numOptions = 0;
        const QByteArray paper = supportedMedia(media, mediaSize);
        if (!paper.isEmpty())
            numOptions = cupsAddOption("media", paper.constData(), numOptions, &options);
        const ipp_status_t created =
            cupsCreateDestJob(m_http, m_dest, m_info, &m_jobId, title.constData(), numOptions, options);
        cupsFreeOptions(numOptions, options);
        if (!IppOk(created) || m_jobId <= 0)
            fail(QStringLiteral("the printer did not take it"));

        if (cupsStartDestDocument(m_http, m_dest, m_info, m_jobId, title.constData(), CUPS_FORMAT_PDF, 0,
                                  nullptr, 1) != HTTP_STATUS_CONTINUE)
            fail(QStringLiteral("cannot send the document"));
        if (cupsWriteRequestData(m_http, pdf.constData(), size_t(pdf.size())) != HTTP_STATUS_CONTINUE)
            fail(QStringLiteral("cannot send the document"));
        if (!IppOk(cupsFinishDestDocument(m_http, m_dest, m_info)))
            fail(QStringLiteral("the document was not accepted"));
        m_finished = true;
        return m_jobId;
    }

    // The destination's information, or nothing (with the reason in cupsLastError).
    static cups_dinfo_t* readInfo(cups_dest_t* dest) { return cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest); }

    [[noreturn]] static void fail(const QString& queue, const QString& what)
    {
        throw PrinterUnavailable(
            QStringLiteral("The print job on \"%1\" failed: %2 (%3)").arg(queue, what, LastCupsError()));
    }

private:
    // The paper as the printer knows it: the custom size itself where the printer
    // takes it (a queue with a custom page size), else a size of its own of the
    // same dimensions, else none (its default paper, the roll it has): a printer
    // refuses a job whose media it does not support.
    QByteArray supportedMedia(const QByteArray& media, QSize tenthsMm) const
    {
        if (media.isEmpty() || cupsCheckDestSupported(m_http, m_dest, m_info, "media", media.constData()))
            return media;
        cups_size_t size{};
        if (cupsGetDestMediaBySize(m_http, m_dest, m_info, tenthsMm.width() * 10, tenthsMm.height() * 10,
                                   CUPS_MEDIA_FLAGS_DEFAULT, &size))
            return QByteArray(size.media);
        return {};
    }

    [[noreturn]] void fail(const QString& what) const { fail(m_queue, what); }

    QString m_queue;
    cups_dest_t* m_dest;
    http_t* m_http = nullptr;
    cups_dinfo_t* m_info = nullptr;
    int m_jobId = 0;
    bool m_finished = false;
};

} // namespace

JobTicket CupsCanvas::deliver(const PrintJob& job)
{
    // A queue that is not there or refuses jobs is refused before any drawing.
    const QByteArray queue = m_name.toUtf8();
    Dest dest = NamedDest(queue.constData());
    if (!dest || !DestAccepting(*dest))
        CheckReady(); // throws, saying which

    const QByteArray pdf = pdfDocument(job.title);
    if (pdf.isEmpty())
        throw PrinterUnavailable(QStringLiteral("Cannot draw the print job for \"%1\"").arg(m_name));
    if (!recentlyUsed()) {
        auto kept = std::make_unique<Kept>();
        kept->dest = std::move(dest);
        kept->info = Submission::readInfo(kept->dest.get());
        if (!kept->info)
            Submission::fail(m_name, QStringLiteral("cannot read the printer's settings"));
        kept->age.start();
        m_kept = std::move(kept);
    }
    try {
        Submission submission(m_name, m_kept->dest.get(), m_kept->info);
        const int jobId =
            submission.send(QueueJobName(job).toUtf8(), MediaName(paperSize()), paperSize(), pdf);
        return JobTicket{m_name, jobId, false};
    } catch (...) {
        forget(); // read afresh for the next try
        throw;
    }
}

CupsPrinterBackend::CupsPrinterBackend() = default;
CupsPrinterBackend::~CupsPrinterBackend() = default;

QStringList CupsPrinterBackend::printerNames() const
{
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QStringList names;
    for (int i = 0; i < n; ++i)
        if (!dests[i].instance) // a saved set of options for a queue, not a queue
            names << QString::fromUtf8(dests[i].name);
    cupsFreeDests(n, dests);
    return names;
}

PrintCanvas& CupsPrinterBackend::selectPrinter(const QString& name)
{
    const QString printer = name.isEmpty() ? defaultPrinterName() : name;
    // A queue that took a job a moment ago is there: the list is not read again for
    // every job of a burst (a queue gone since is found out when the job is sent).
    if (m_canvas && !printer.isEmpty() && m_canvas->printerName() == printer && m_canvas->recentlyUsed())
        return *m_canvas;
    const QStringList installed = printerNames();
    if (printer.isEmpty() || !installed.contains(printer)) {
        if (installed.isEmpty())
            throw PrinterUnavailable(QStringLiteral("No printer is installed"));
        throw PrinterUnavailable(name.isEmpty()
                                     ? QStringLiteral("No default printer is set")
                                     : QStringLiteral("The printer \"%1\" is not installed").arg(name));
    }
    if (!m_canvas || m_canvas->printerName() != printer)
        m_canvas = std::make_unique<CupsCanvas>(printer);
    return *m_canvas;
}

QString CupsPrinterBackend::defaultPrinterName() const
{
    const Dest dest = NamedDest(nullptr);
    return dest ? QString::fromUtf8(dest->name) : QString();
}

PrinterStatus CupsPrinterBackend::printerStatus(const QString& name)
{
    const QString printer = name.isEmpty() ? defaultPrinterName() : name;
    if (printer.isEmpty())
        return {PrinterCondition::NoPrinterChosen, {}};
    const QByteArray queue = printer.toUtf8();
    const Dest dest = NamedDest(queue.constData());
    if (!dest) {
        if (SchedulerAnswered())
            return {PrinterCondition::NotInstalled, {}};
        // The scheduler itself is away: nothing can be printed until it is back.
        return {PrinterCondition::Offline, QStringLiteral("cups-scheduler-unreachable")};
    }
    const int state =
        int(ReadWholeNumber(DestOption(*dest, "printer-state"), WholeNumberForm::Signed, 0, 255).value_or(0));
    const QStringList reasons =
        DestOption(*dest, "printer-state-reasons").split(QLatin1Char(','), Qt::SkipEmptyParts);
    return StatusFromCups(state, reasons, DestAccepting(*dest));
}

PrinterJobState CupsPrinterBackend::jobState(const QString& printer, int jobId)
{
    // One job's state, asked of the scheduler by the job's id.
    const QByteArray queue = printer.toUtf8();
    char uri[1024] = {};
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", queue.constData());
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    const ipp_status_t status = cupsLastError();
    PrinterJobState state = PrinterJobState::NoAnswer;
    if (response && IppOk(status)) {
        state = PrinterJobState::Unknown;
        if (ipp_attribute_t* attr = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
            switch (ippGetInteger(attr, 0)) {
            case IPP_JSTATE_COMPLETED:
                state = PrinterJobState::Completed;
                break;
            case IPP_JSTATE_ABORTED:
                state = PrinterJobState::Aborted;
                break;
            case IPP_JSTATE_CANCELED:
                state = PrinterJobState::Cancelled;
                break;
            default: // pending, held, processing, stopped
                state = PrinterJobState::Waiting;
                break;
            }
        }
    } else if (status == IPP_STATUS_ERROR_NOT_FOUND || status == IPP_STATUS_ERROR_NOT_POSSIBLE) {
        state = PrinterJobState::Unknown; // purged from the history, or never there
    }
    ippDelete(response);
    return state;
}

int CupsPrinterBackend::findJob(const QString& printer, const QString& jobName)
{
    const QByteArray queue = printer.toUtf8();
    const QByteArray name = jobName.toUtf8();
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.constData(), 1, CUPS_WHICHJOBS_ALL);
    if (n < 0)
        return -1;
    // A job is created before its document is sent: a program ended in between leaves
    // it held, empty, under the job's name (CUPS gives up on it only after its
    // multiple-operation timeout). Such a job never went out: it is cancelled and
    // not counted, so that the job is sent again. The program holds no job otherwise
    // (a stopped queue leaves its jobs pending, not held).
    int found = 0;
    for (int i = 0; i < n; ++i) {
        if (!jobs[i].title || name != jobs[i].title)
            continue;
        if (jobs[i].state == IPP_JSTATE_HELD) {
            cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), jobs[i].id, 0);
            continue;
        }
        found = qMax(found, jobs[i].id);
    }
    cupsFreeJobs(n, jobs);
    return found;
}

} // namespace kova
