#pragma once
// The local CUPS scheduler as the printing tests see it: a tool run to its end, the
// ids of a queue's jobs, and where the scheduler keeps a job's spooled file.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace kova::test {

// Runs a program to its end (2 minutes at most); its output and, when asked, its
// exit code (-1 when it did not end normally).
inline QString RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool done = p.waitForFinished(120000);
    if (exitCode)
        *exitCode = done && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

// Ids of the queue's jobs in a state lpstat knows ("completed", "not-completed",
// "all"), in ascending order.
inline QList<int> QueueJobs(const QString& queue, const QString& which)
{
    QList<int> ids;
    const QRegularExpression re(QStringLiteral("^") + QRegularExpression::escape(queue) + QStringLiteral("-(\\d+)\\s"),
                                QRegularExpression::MultilineOption);
    const QString listing = RunTool(QStringLiteral("lpstat"), {QStringLiteral("-W"), which, QStringLiteral("-o"), queue});
    for (auto it = re.globalMatch(listing); it.hasNext();)
        ids << it.next().captured(1).toInt();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The first document of a job as the scheduler spooled it (kept with PreserveJobFiles).
inline QString SpooledFile(int job)
{
    return QStringLiteral("/var/spool/cups/d%1-001").arg(job, 5, 10, QLatin1Char('0'));
}

} // namespace kova::test
