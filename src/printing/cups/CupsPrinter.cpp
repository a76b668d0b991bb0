#include "printing/cups/CupsPrinter.h"

#include "logging/Error.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>

#include <cups/cups.h>

namespace kova {

CupsCanvas::CupsCanvas(const QPrinterInfo& info)
    : PainterCanvas(DefaultRollPrinterDpi, QSize()), m_name(info.printerName()),
      m_printer(info, QPrinter::HighResolution)
{
    const int queueDpi = QueueResolution(m_name);
    setDpi(queueDpi > 0 ? queueDpi : DefaultRollPrinterDpi);
    m_printer.setResolution(PrinterDpiX());
    m_printer.setFullPage(true);
    m_printer.setPageOrientation(QPageLayout::Portrait);
    PainterCanvas::setPaperSize(paperSize());
}

QSize CupsCanvas::paperSize() const
{
    const QSizeF mm = m_printer.pageLayout().pageSize().size(QPageSize::Millimeter);
    return QSize(qRound(mm.width() * 10), qRound(mm.height() * 10));
}

void CupsCanvas::setPaperSize(QSize tenthsMm)
{
    // A user-defined paper, also when the size is one the queue knows by name.
    const QPageSize size(QSizeF(tenthsMm.width() / 10.0, tenthsMm.height() / 10.0), QPageSize::Millimeter,
                         QString(), QPageSize::ExactMatch);
    m_printer.setPageLayout(
        QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    PainterCanvas::setPaperSize(tenthsMm);
}

int CupsCanvas::QueueResolution(const QString& printerName)
{
    const QByteArray name = printerName.toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest)
        return 0;
    int dpi = 0;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        ipp_attribute_t* attr = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution");
        if (attr && ippGetValueTag(attr) == IPP_TAG_RESOLUTION) {
            int yres = 0;
            ipp_res_t units = IPP_RES_PER_INCH;
            const int xres = ippGetResolution(attr, 0, &yres, &units);
            dpi = units == IPP_RES_PER_CM ? qRound(xres * 2.54) : xres;
        }
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return dpi;
}

namespace {

// The newest job of this user on the queue (any state); 0 when it has none, -1 when
// the scheduler does not answer for the queue.
int NewestOwnJob(const QByteArray& queue)
{
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.constData(), 1, CUPS_WHICHJOBS_ALL);
    if (n < 0)
        return -1;
    int newest = 0;
    for (int i = 0; i < n; ++i)
        newest = qMax(newest, jobs[i].id);
    cupsFreeJobs(n, jobs);
    return newest;
}

// Whether the queue is there and takes jobs; the reason in *why when not.
bool AcceptsJobs(const QByteArray& queue, QString* why)
{
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), nullptr);
    if (!dest) {
        *why = QStringLiteral("the printer is not installed");
        return false;
    }
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const bool ok = !accepting || qstrcmp(accepting, "false") != 0;
    cupsFreeDests(1, dest);
    if (!ok)
        *why = QStringLiteral("the printer is not accepting jobs");
    return ok;
}

} // namespace

void CupsCanvas::CheckReady()
{
    QString why;
    if (!AcceptsJobs(m_name.toUtf8(), &why))
        throw PrinterUnavailable(QStringLiteral("The print job on \"%1\" failed: %2").arg(m_name, why));
}

JobTicket CupsCanvas::deliver(const PrintJob& job)
{
    // Qt's print engine does not report a job the scheduler refused (a queue that
    // rejects jobs, or one removed a moment ago): the job would be lost while
    // counting as printed. So the queue is asked before, and afterwards the job
    // must be there.
    const QByteArray queue = m_name.toUtf8();
    CheckReady();
    const int before = NewestOwnJob(queue);

    // The job's name in the queue: the title, and a slip's category after it.
    QString name = job.name;
    if (name.isEmpty()) {
        name = job.title.isEmpty() ? QStringLiteral("receipt") : job.title;
        if (job.kind == PrintJob::Kind::Slip)
            name += QStringLiteral(" - ") + job.category;
    }
    m_printer.setDocName(name);
    QPainter painter;
    if (!painter.begin(&m_printer))
        throw PrinterUnavailable(QStringLiteral("Cannot start a print job on \"%1\"").arg(m_name));
    paint(painter);
    if (!painter.end() || m_printer.printerState() == QPrinter::Error)
        throw PrinterUnavailable(QStringLiteral("The print job on \"%1\" failed").arg(m_name));
    const int after = NewestOwnJob(queue);
    if (before >= 0 && after <= before)
        throw PrinterUnavailable(
            QStringLiteral("The print job on \"%1\" failed: the printer did not take it (%2)")
                .arg(m_name, QString::fromUtf8(cupsLastErrorString())));
    return JobTicket{m_name, qMax(after, 0), false};
}

namespace {

// Calls f(job) for every job of this user on the queue, any state; false when the
// scheduler does not answer for the queue.
template <typename F> bool ForEachOwnJob(const QString& printer, F f)
{
    const QByteArray queue = printer.toUtf8();
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.constData(), 1, CUPS_WHICHJOBS_ALL);
    if (n < 0)
        return false;
    for (int i = 0; i < n; ++i)
        f(jobs[i]);
    cupsFreeJobs(n, jobs);
    return true;
}

} // namespace

CupsPrinterBackend::CupsPrinterBackend() = default;
CupsPrinterBackend::~CupsPrinterBackend() = default;

QStringList CupsPrinterBackend::printerNames() const
{
    return QPrinterInfo::availablePrinterNames();
}

PrintCanvas& CupsPrinterBackend::selectPrinter(const QString& name)
{
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        throw PrinterUnavailable(QStringLiteral("No printer is installed"));
    const QPrinterInfo info =
        name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
    if (info.isNull())
        throw PrinterUnavailable(name.isEmpty()
                                     ? QStringLiteral("No default printer is set")
                                     : QStringLiteral("The printer \"%1\" is not installed").arg(name));
    if (!m_canvas || m_canvas->printerName() != info.printerName())
        m_canvas = std::make_unique<CupsCanvas>(info);
    return *m_canvas;
}

QString CupsPrinterBackend::defaultPrinterName() const
{
    return QPrinterInfo::defaultPrinterName();
}

PrinterStatus CupsPrinterBackend::printerStatus(const QString& name)
{
    const QString printer = name.isEmpty() ? defaultPrinterName() : name;
    if (printer.isEmpty())
        return {PrinterCondition::NoPrinterChosen, {}};
    const QByteArray queue = printer.toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), nullptr);
    if (!dest)
        return {PrinterCondition::NotInstalled, {}};
    const auto option = [dest](const char* key) {
        return QString::fromUtf8(cupsGetOption(key, dest->num_options, dest->options));
    };
    const int state = option("printer-state").toInt();
    const QStringList reasons = option("printer-state-reasons").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const bool accepting = option("printer-is-accepting-jobs") != QLatin1String("false");
    cupsFreeDests(1, dest);
    return StatusFromCups(state, reasons, accepting);
}

PrinterJobState CupsPrinterBackend::jobState(const QString& printer, int jobId)
{
    PrinterJobState state = PrinterJobState::Unknown;
    const bool answered = ForEachOwnJob(printer, [&](const cups_job_t& job) {
        if (job.id != jobId)
            return;
        switch (job.state) {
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
    });
    return answered ? state : PrinterJobState::NoAnswer;
}

int CupsPrinterBackend::findJob(const QString& printer, const QString& jobName)
{
    const QByteArray name = jobName.toUtf8();
    int found = 0;
    const bool answered = ForEachOwnJob(printer, [&](const cups_job_t& job) {
        if (job.title && name == job.title)
            found = qMax(found, job.id);
    });
    return answered ? found : -1;
}

} // namespace kova
