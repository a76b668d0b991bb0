#pragma once
// A receipt printer that speaks the ESC/POS subset the monitor uses, for the demo
// and the tests: raw TCP on loopback, or a pseudo-terminal standing in for the
// USB printer device. It prints GS v 0 raster jobs (each a PNG picture when an
// output folder is set), answers DLE EOT real-time status, GS ( H process ids
// and GS r 1, and can be told to run out of paper, open its cover, go offline,
// answer no process ids, stop answering, drop the connection in the middle of a
// job, or refuse a second connection. Runs on a thread of its own.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

namespace escpossim {

struct PrintedJob
{
    QImage image;        // the raster as received: white background, black dots
    int cuts = 0;        // GS V seen in the job
    int drawerKicks = 0; // ESC p
    int beeps = 0;       // ESC B or ESC ( A
    QString file;        // the PNG written, when an output folder is set
};

class EscPosSim
{
public:
    EscPosSim();
    ~EscPosSim();

    // TCP on 127.0.0.1 (port 0: any free one). False when it cannot listen.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_port; }
    // A pseudo-terminal whose other end (its path returned) stands in for the
    // printer device; empty when none can be made.
    QString openPty();
    void setOutputDir(const QString& dir);

    std::atomic<bool> paperOut{false};
    std::atomic<bool> paperLow{false};
    std::atomic<bool> coverOpen{false};
    std::atomic<bool> offline{false};
    std::atomic<bool> error{false}; // an error of its own (a cutter jam): offline and the error bit
    std::atomic<bool> answerIds{true};
    std::atomic<bool> silent{false};         // answers nothing at all
    std::atomic<bool> paperOutMidJob{false}; // the paper runs out during the next job
    std::atomic<bool> dropMidJob{false};     // the next job's connection is dropped halfway
    std::atomic<bool> refuseSecond{true};    // a second connection is closed at once

    QList<PrintedJob> jobs() const;
    int connections() const { return m_connections; }
    int refused() const { return m_refused; }
    QStringList commandLog() const;

private:
    struct Conn;
    void run();
    void feed(Conn& c);
    void finishJob(Conn& c);
    void logCommand(const QString& line);

    int m_listenFd = -1;
    int m_ptyFd = -1;
    int m_wake[2] = {-1, -1};
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_refused{0};
    mutable std::mutex m_lock;
    QString m_outDir;
    QList<PrintedJob> m_jobs;
    QStringList m_log;
};

} // namespace escpossim
