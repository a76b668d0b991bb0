#pragma once
// The run log: time-stamped lines to the window's run-log memo and to the log
// file beside the executable, plus plain memo lines for debug output. The memo
// side is a bounded list of lines with a signal; the file keeps everything.
//
// Threads: any thread may write. Every call takes the log's lock, so lines reach the
// memo and the file whole and in one order; memoLineAdded is emitted under the same
// lock, in that order, from the writing thread (a receiver on another thread gets it
// queued). A reader on another thread starts with attachMemo(), which hands it the
// lines so far and every later line exactly once.

#include "logging/Clock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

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

    qint32 LogEventCount() const;
    // A copy of the newest memo lines, at most memoLimit() of them (the file keeps all).
    QStringList memoLines() const;
    int memoLimit() const;
    void setMemoLimit(int lines);
    QString logFilePath() const { return m_path; }

    // The memo so far to `shown`, then every later line to `added` on the thread of
    // `receiver` (queued there), with no line lost or given twice in between.
    void attachMemo(QObject* receiver, const std::function<void(const QStringList&)>& shown,
                    std::function<void(const QString&)> added);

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
    // Recursive: a receiver connected directly may write a line while one is emitted.
    // A standard mutex, so that the thread sanitizer sees it.
    mutable std::recursive_mutex m_lock;
    QString m_path;
    QString m_computerName;
    QStringList m_memo;
    int m_memoLimit = DefaultMemoLimit;
    qint32 m_eventCount = 0;
};

} // namespace kova
