/*
 * A printer canvas that draws nothing and records every canvas call as a Call, together with a
 * backend that hands out such canvases by name. Tests steer it: failAtText makes one text call
 * throw, while m_unavailable and m_endError make the readiness check or EndDoc fail. m_queues
 * decides whether ended jobs count as printed at once or wait with a settable state. lines and
 * texts turn the record into pipe-separated strings; job ids follow the order in which EndDoc
 * succeeded.
 */
#include "printing/RecordingCanvas.h"

#include "logging/Error.h"

namespace kova {

RecordingCanvas::RecordingCanvas(QString name, int dpi, QSize paper)
    : m_name(std::move(name)), m_dpi(dpi), m_paper(paper)
{
}

void RecordingCanvas::setPaperSize(QSize tenthsMm)
{
    // The size is both kept and recorded, so the record shows when it was set relative to the
    // drawing.
    m_paper = tenthsMm;
    Call c;
    c.kind = QStringLiteral("paper");
    c.paper = tenthsMm;
    m_calls.append(c);
}

void RecordingCanvas::BeginDoc(const PrintJob& job)
{
    // The text count restarts with each document, so failAtText counts text calls within the
    // current one.
    m_textCount = 0;
    Call c;
    c.kind = QStringLiteral("begin");
    c.text = job.title;
    c.job = job;
    m_calls.append(c);
    // The name kept for findJob is the job name, or the title when that is empty.
    m_jobName = job.name.isEmpty() ? job.title : job.name;
}

void RecordingCanvas::CheckReady()
{
    if (!m_unavailable.isEmpty())
        throw PrinterUnavailable(m_unavailable);
}

JobTicket RecordingCanvas::EndDoc()
{
    // The hook runs before the readiness check, so it can make the printer unavailable for this
    // very job.
    if (m_beforeEnd)
        m_beforeEnd();
    CheckReady();
    if (!m_endError.isEmpty()) {
        // The end error is used once: it is cleared before the throw, so the next EndDoc can
        // succeed.
        const QString message = std::exchange(m_endError, QString());
        throw PrinterUnavailable(message);
    }
    ++m_ended;
    m_calls.append(Call{QStringLiteral("end")});
    m_jobNames.append(m_jobName);
    // Job ids count from 1 in the order the jobs ended.
    return JobTicket{m_name, int(m_jobNames.size()), !m_queues};
}

void RecordingCanvas::AbortDoc()
{
    ++m_aborted;
    m_calls.append(Call{QStringLiteral("abort")});
}

PrinterJobState RecordingCanvas::jobState(int jobId) const
{
    // Ids outside 1 to the number of ended jobs are unknown; a printer that does not queue reports
    // every ended job as done.
    if (jobId < 1 || jobId > m_jobNames.size())
        return PrinterJobState::Unknown;
    if (!m_queues)
        return PrinterJobState::Completed;
    // A queueing printer reports Waiting until a state is set for that id.
    return m_jobStates.value(jobId, PrinterJobState::Waiting);
}

PrinterStatus RecordingCanvas::status() const
{
    // An unavailable printer reports NotAccepting, with the unavailability text as its reasons.
    if (!m_unavailable.isEmpty())
        return {PrinterCondition::NotAccepting, m_unavailable};
    return {m_condition, {}};
}

void RecordingCanvas::failAtText(int n, const QString& message)
{
    m_failAt = n;
    m_failMessage = message;
}

void RecordingCanvas::TextAt(const QString& text, const QString& fontName, int sizePt, double xMm, double yMm,
                             bool bold, double widthScale)
{
    // The counter advances only while a failure is armed. The n-th text call then throws once,
    // draws nothing and disarms the failure.
    if (m_failAt > 0 && ++m_textCount == m_failAt) {
        m_failAt = 0;
        throw KovaError(m_failMessage);
    }
    Call c;
    c.kind = QStringLiteral("text");
    c.text = text;
    c.font = fontName;
    c.size = sizePt;
    c.x = xMm;
    c.y = yMm;
    c.bold = bold;
    c.widthScale = widthScale;
    m_calls.append(c);
}

void RecordingCanvas::DrawPicture(const QImage& image, const QRect& dots)
{
    Call c;
    c.kind = QStringLiteral("picture");
    c.text = QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
    c.rect = dots;
    c.x = dots.x();
    c.y = dots.y();
    m_calls.append(c);
}

QStringList RecordingCanvas::lines() const
{
    QStringList out;
    for (const Call& c : m_calls) {
        // Example: text "Hi" in font F at 9 pt, x 0, y 4, bold gives "text|Hi|F|9|0|4|bold"; the
        // width scale is left out.
        if (c.kind == QLatin1String("text"))
            out << QStringLiteral("text|%1|%2|%3|%4|%5|%6")
                       .arg(c.text, c.font)
                       .arg(c.size)
                       .arg(c.x)
                       .arg(c.y)
                       .arg(c.bold ? QStringLiteral("bold") : QStringLiteral("regular"));
        else if (c.kind == QLatin1String("picture"))
            out << QStringLiteral("picture|%1|%2,%3,%4,%5")
                       .arg(c.text)
                       .arg(c.rect.x())
                       .arg(c.rect.y())
                       .arg(c.rect.width())
                       .arg(c.rect.height());
        else if (c.kind == QLatin1String("paper"))
            out << QStringLiteral("paper|%1|%2").arg(c.paper.width()).arg(c.paper.height());
        else if (c.kind == QLatin1String("begin"))
            out << QStringLiteral("begin|") + c.text;
        else
            out << c.kind;
    }
    return out;
}

QStringList RecordingCanvas::texts() const
{
    QStringList out;
    for (const Call& c : m_calls)
        if (c.kind == QLatin1String("text"))
            out << QStringLiteral("%1|%2|%3|%4").arg(c.y).arg(c.x).arg(c.size).arg(c.text);
    return out;
}

// The ended job names stay, so job ids keep counting on and earlier ids stay known.
void RecordingCanvas::clear()
{
    m_calls.clear();
    m_ended = 0;
    m_aborted = 0;
}

RecordingBackend::RecordingBackend(const QStringList& names)
{
    for (const QString& n : names) {
        // The backend owns the canvases; m_order keeps them in the given order, and the first is
        // the default unless m_noDefault.
        m_canvases.push_back(std::make_unique<RecordingCanvas>(n));
        m_order.append(m_canvases.back().get());
    }
}

QStringList RecordingBackend::printerNames() const
{
    QStringList names;
    for (const RecordingCanvas* c : m_order)
        names << c->printerName();
    return names;
}

PrintCanvas& RecordingBackend::selectPrinter(const QString& name)
{
    // Having no printers at all fails first; an empty name then means the default, which is the
    // first canvas.
    if (m_order.isEmpty())
        throw PrinterUnavailable(QStringLiteral("No printer is installed"));
    if (name.isEmpty()) {
        if (m_noDefault)
            throw PrinterUnavailable(QStringLiteral("No default printer is set"));
        return *m_order.first();
    }
    return canvas(name);
}

QString RecordingBackend::defaultPrinterName() const
{
    return m_noDefault || m_order.isEmpty() ? QString() : m_order.first()->printerName();
}

PrinterStatus RecordingBackend::printerStatus(const QString& name)
{
    const QString printer = name.isEmpty() ? defaultPrinterName() : name;
    // An empty name with no default gives NoPrinterChosen; a name with no canvas gives
    // NotInstalled.
    if (printer.isEmpty())
        return {PrinterCondition::NoPrinterChosen, {}};
    for (RecordingCanvas* c : m_order)
        if (c->printerName() == printer)
            return c->status();
    return {PrinterCondition::NotInstalled, {}};
}

PrinterJobState RecordingBackend::jobState(const QString& printer, int jobId)
{
    for (RecordingCanvas* c : m_order)
        if (c->printerName() == printer)
            return c->jobState(jobId);
    return PrinterJobState::Unknown;
}

int RecordingBackend::findJob(const QString& printer, const QString& jobName)
{
    for (RecordingCanvas* c : m_order)
        if (c->printerName() == printer)
            return int(c->jobNames().lastIndexOf(jobName) + 1);
    return 0;
}

RecordingCanvas& RecordingBackend::canvas(const QString& name)
{
    for (RecordingCanvas* c : m_order)
        if (c->printerName() == name)
            return *c;
    // An unknown name throws rather than falling back to the default.
    throw PrinterUnavailable(QStringLiteral("The printer \"%1\" is not installed").arg(name));
}

} // namespace kova
