#pragma once
// The local CUPS scheduler as the printing tests see it: a tool run to its end, the
// ids of a queue's jobs, and where the scheduler keeps a job's spooled file.

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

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
    const QRegularExpression re(QStringLiteral("^") + QRegularExpression::escape(queue) +
                                    QStringLiteral("-(\\d+)\\s"),
                                QRegularExpression::MultilineOption);
    const QString listing =
        RunTool(QStringLiteral("lpstat"), {QStringLiteral("-W"), which, QStringLiteral("-o"), queue});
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

// Makes sure the local scheduler runs and has a cups-pdf queue of that name
// (cups-pdf-queue.sh); false, with the script's words in *why, where it cannot.
inline bool SetUpQueue(const QString& queue, QString* why)
{
    int rc = -1;
    *why = RunTool(QStringLiteral(KOVA_SOURCE_DIR "/tests/integration/printing/cups-pdf-queue.sh"), {queue},
                   &rc);
    return rc == 0;
}

// Waits until the queue has no job left to do; false after ms.
inline bool WaitForQueueEmpty(const QString& queue, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!QueueJobs(queue, QStringLiteral("not-completed")).isEmpty()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(250);
    }
    return true;
}

} // namespace kova::test
