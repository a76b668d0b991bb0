#include "logging/RunLog.h"

#include <QFile>
#include <QFileInfo>

namespace kova {

RunLog::RunLog(const Clock& clock, QString logFilePath, QString computerName, QObject* parent)
    : QObject(parent), m_clock(clock), m_path(std::move(logFilePath)), m_computerName(std::move(computerName))
{
}

QString RunLog::StampText(const QDateTime& t) { return t.toString(QStringLiteral("MM-dd HH:mm:ss.zzz ")); }

void RunLog::WriteLog(int level, const QString& text, bool counted)
{
    Q_UNUSED(level); // the level classifies a line; it does not change how it is written
    const qint32 before = m_eventCount;
    if (counted)
        ++m_eventCount;
    if (text.toLower().contains(QLatin1String("lost connection to")))
        m_eventCount += 100;
    const QString stamped = StampText(m_clock.now()) + text;
    appendMemo(stamped);
    writeFile(stamped);
    if (m_eventCount != before)
        emit eventCountChanged(m_eventCount);
}

void RunLog::AddMemoLine(const QString& line) { appendMemo(line); }

void RunLog::setMemoLimit(int lines)
{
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
    // Opened and closed per line so that every line is on disk when we return;
    // any failure (read-only, locked, disk full) is dropped silently.
    QFile f(m_path);
    const bool isNew = !QFileInfo::exists(m_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QByteArray out;
    if (isNew) {
        out += "*******======================*****\r\n";
        out += "Generate Log in computer: " + m_computerName.toUtf8() + " Version=10.3.1\r\n";
    }
    out += stamped.toUtf8() + "\r\n";
    f.write(out);
    f.flush();
    f.close();
}

} // namespace kova
