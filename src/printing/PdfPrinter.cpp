#include "printing/PdfPrinter.h"

#include "i18n/ParseText.h"
#include "logging/Clock.h"
#include "logging/Error.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>

#include <limits>

namespace kova {

namespace {
// The category code comes from the settings: only letters and digits reach the
// file name, so that no code can point outside the archive folder.
QString FileNamePart(const QString& code)
{
    QString out;
    for (QChar c : code)
        out += c.isLetterOrNumber() ? c : QLatin1Char('_');
    return out;
}

// A named job's mark in its file name: "-<order id>-<token>" from the name
// "<order id> <kind> <token>"; none for a job without such a name.
QString JobMark(const QString& jobName)
{
    const QStringList words = jobName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 3)
        return QString();
    return QLatin1Char('-') + FileNamePart(words.first()) + QLatin1Char('-') + FileNamePart(words.last());
}
} // namespace

PdfPrinter::PdfPrinter(const Clock& clock, int dpi) : PainterCanvas(dpi, QSize(780, 8000)), m_clock(clock) {}

QString PdfPrinter::dayFolder() const
{
    return QDir(m_programDir)
        .filePath(QStringLiteral("receipts/") + m_clock.now().toString(QStringLiteral("yyyyMMdd")));
}

bool PdfPrinter::hasJob(const QString& jobName) const
{
    const QString mark = JobMark(jobName);
    if (mark.isEmpty() || m_programDir.isEmpty())
        return false;
    return !QDir(dayFolder())
                .entryList({QLatin1Char('*') + mark + QStringLiteral(".pdf")}, QDir::Files)
                .isEmpty();
}

int PdfPrinter::nextSequence(const QString& folder)
{
    if (folder != m_seqFolder) {
        // First job into this folder in this run: go on after what is there.
        static const QRegularExpression re(QStringLiteral("^\\d{6}-(\\d+)-"));
        int highest = 0;
        const QStringList names = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        for (const QString& n : names) {
            const QRegularExpressionMatch m = re.match(n);
            if (m.hasMatch())
                highest = qMax(highest, int(ReadWholeNumber(m.captured(1), WholeNumberForm::Digits, 0,
                                                            std::numeric_limits<int>::max())
                                                .value_or(0)));
        }
        m_seqFolder = folder;
        m_nextSeq = highest + 1;
    }
    return m_nextSeq++;
}

JobTicket PdfPrinter::deliver(const PrintJob& job)
{
    if (m_programDir.isEmpty())
        throw PrinterUnavailable(QStringLiteral("The PDF printer has no folder to write to"));
    const QDateTime now = m_clock.now();
    const QString folder = dayFolder();
    if (!QDir().mkpath(folder))
        throw PrinterUnavailable(QStringLiteral("Cannot create the folder ") + folder);
    QString name = now.toString(QStringLiteral("HHmmss")) + QLatin1Char('-') +
                   QStringLiteral("%1").arg(nextSequence(folder), 4, 10, QLatin1Char('0'));
    name += job.kind == PrintJob::Kind::Slip ? QStringLiteral("-slip-") + FileNamePart(job.category)
                                             : QStringLiteral("-receipt");
    name += JobMark(job.name);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".pdf"));

    const QByteArray pdf = pdfDocument(job.title);
    if (pdf.isEmpty())
        throw PrinterUnavailable(QStringLiteral("Cannot start the PDF ") + path);
    // Written under a temporary name and renamed when complete: the archive never
    // holds half a job.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        throw PrinterUnavailable(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") +
                                 file.errorString());
    m_lastFile = path;
    // The file is the paper: printed once it is written.
    return JobTicket{printerName(), 0, true};
}

} // namespace kova
