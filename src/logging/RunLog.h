#pragma once
// The run log: time-stamped lines to the window's run-log memo and to the log
// file beside the executable, plus plain memo lines for debug output. The memo
// side is a bounded list of lines with a signal; the file keeps everything.

#include "logging/Clock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kova {

class RunLog : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultMemoLimit = 10000;

    // logFilePath: the file ("" writes no file). computerName: for the header line.
    RunLog(const Clock& clock, QString logFilePath, QString computerName, QObject* parent = nullptr);

    // Time-stamped line to the memo and the file; never throws. A text holding
    // CR LF stays one memo item and spans several file lines after one stamp.
    // level: 1 start/exit, 2 errors and notices, 3 transport failures.
    // counted adds 1 to LogEventCount; a text containing "lost connection to"
    // (any case) adds 100.
    void WriteLog(int level, const QString& text, bool counted);

    // A plain memo line: no stamp, not in the file, not counted.
    void AddMemoLine(const QString& line);

    qint32 LogEventCount() const { return m_eventCount; }
    // The newest memo lines, at most memoLimit() of them (the file keeps all).
    // Read on the thread that writes the log; other threads follow memoLineAdded.
    const QStringList& memoLines() const { return m_memo; }
    int memoLimit() const { return m_memoLimit; }
    void setMemoLimit(int lines);
    QString logFilePath() const { return m_path; }

    // "mm-dd hh:nn:ss.zzz " for a local time.
    static QString StampText(const QDateTime& t);
    // The two lines (CR LF each) that start a new log file.
    static QByteArray HeaderBytes(const QString& computerName);

signals:
    void memoLineAdded(const QString& line);
    void eventCountChanged(qint32 count);

private:
    void appendMemo(const QString& line);
    void writeFile(const QString& stamped);

    const Clock& m_clock;
    QString m_path;
    QString m_computerName;
    QStringList m_memo;
    int m_memoLimit = DefaultMemoLimit;
    qint32 m_eventCount = 0;
};

} // namespace kova
