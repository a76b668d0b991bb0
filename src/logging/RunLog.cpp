#include "logging/RunLog.h"

#include <QFile>
#include <QFileInfo>

namespace kova {

namespace {
// The version named in the header of a new log file; the same text as the start line.
constexpr char LogHeaderVersion[] = KOVA_VERSION;
} // namespace

RunLog::RunLog(const Clock& clock, QString logFilePath, QString computerName, QObject* parent)
    : QObject(parent), m_clock(clock), m_path(std::move(logFilePath)), m_computerName(std::move(computerName))
{
}

QString RunLog::StampText(const QDateTime& t)
{
    return t.toString(QStringLiteral("MM-dd HH:mm:ss.zzz "));
}

QByteArray RunLog::HeaderBytes(const QString& computerName)
{
    return QByteArrayLiteral("*******======================*****\r\n") +
           "Generate Log in computer: " + computerName.toUtf8() + " Version=" + LogHeaderVersion + "\r\n";
}

void RunLog::WriteLog(int level, const QString& text, bool counted)
{
    Q_UNUSED(level); // the level classifies a line; it does not change how it is written
    const std::lock_guard lock(m_lock);
    // The counter is a signed 32-bit value that is never reset; add in unsigned
    // arithmetic so that a process running for ever wraps instead of overflowing.
    quint32 delta = 0;
    if (counted)
        delta += 1;
    if (text.contains(QLatin1String("lost connection to"), Qt::CaseInsensitive))
        delta += 100;
    m_eventCount = static_cast<qint32>(static_cast<quint32>(m_eventCount) + delta);
    const QString stamped = StampText(m_clock.now()) + text;
    appendMemo(stamped);
    writeFile(stamped);
    if (delta != 0)
        emit eventCountChanged(m_eventCount);
}

void RunLog::AddMemoLine(const QString& line)
{
    const std::lock_guard lock(m_lock);
    appendMemo(line);
}

qint32 RunLog::LogEventCount() const
{
    const std::lock_guard lock(m_lock);
    return m_eventCount;
}

QStringList RunLog::memoLines() const
{
    const std::lock_guard lock(m_lock);
    return m_memo;
}

int RunLog::memoLimit() const
{
    const std::lock_guard lock(m_lock);
    return m_memoLimit;
}

void RunLog::attachMemo(QObject* receiver, const std::function<void(const QStringList&)>& shown,
                        std::function<void(const QString&)> added)
{
    // Under the lock no line can come between the copy and the connection.
    const std::lock_guard lock(m_lock);
    shown(m_memo);
    connect(this, &RunLog::memoLineAdded, receiver, std::move(added), Qt::QueuedConnection);
}

void RunLog::setMemoLimit(int lines)
{
    const std::lock_guard lock(m_lock);
    m_memoLimit = qMax(1, lines);
    if (m_memo.size() > m_memoLimit)
        m_memo.remove(0, m_memo.size() - m_memoLimit);
}

void RunLog::appendMemo(const QString& line)
{
    m_memo.append(line);
    if (m_memo.size() > m_memoLimit)
        m_memo.removeFirst();
    emit memoLineAdded(line);
}

void RunLog::writeFile(const QString& stamped)
{
    if (m_path.isEmpty())
        return;
    // Opened and closed per line so that every line is on disk when we return and
    // no handle is held between lines; any failure (read-only, locked, disk full,
    // missing folder) is dropped silently: the memo line stays.
    QFile f(m_path);
    const bool isNew = !QFileInfo::exists(m_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QByteArray out;
    if (isNew)
        out += HeaderBytes(m_computerName);
    out += stamped.toUtf8();
    out += "\r\n";
    f.write(out);
    f.flush();
    f.close();
}

} // namespace kova
