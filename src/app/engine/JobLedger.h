#pragma once
// The job ledger: what became of every print job of the day's orders. An order's
// print work is a list of jobs in dispatch order (the receipt, then one kitchen
// slip per category code), each planned, about to be submitted, submitted to a
// printer (its job id there), printed, with nothing to print, or failed.
//
// It is kept in a journal beside the day file, "log/yyyymmdd.jobs": one JSON object
// per line, appended and flushed to disk before a job's bytes go out, read at
// start-up, and replaced atomically by a compact copy when it has grown (orders
// whose jobs are all done are then left out: the day file knows them, and a print
// by hand prints them afresh). The journal
// holds the composed document of an order until its jobs are done, so that a job
// can be drawn again without asking the service.

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QFile;

namespace kova {

class Clock;
class RunLog;
struct JobPlan;

class JobLedger
{
public:
    enum class Stage : quint8
    {
        Planned,    // not sent yet (or sent and lost by a printer that took no job)
        Submitting, // journalled as about to go out: it may or may not have reached the printer
        Submitted,  // the printer took it (printer, job id); not known to be printed yet
        Printed,    // the printer says it is done
        Nothing,    // nothing to print (a slip without goods of its category)
        Failed,     // a fault of the document; tried again (tries counts them)
        GaveUp,     // failed too often; printed only by hand
    };

    struct Job
    {
        QString kind;  // "receipt", or "slip " + the category code
        QString token; // unique to the job
        Stage stage = Stage::Planned;
        QString printer;
        int jobId = 0;
        int tries = 0; // faults of the document, in a row
        int sends = 0; // times sent again after the printer aborted or cancelled it
        QString reason;
        QString meantFor; // printed on a fallback printer in place of this one

        bool isReceipt() const { return kind == QLatin1String("receipt"); }
        QString slipCode() const { return isReceipt() ? QString() : kind.mid(5); }
        // Gone to the printer for good: submitted, printed or nothing to print.
        bool handedOver() const
        {
            return stage == Stage::Submitted || stage == Stage::Printed || stage == Stage::Nothing;
        }
        bool over() const
        {
            return stage == Stage::Printed || stage == Stage::Nothing || stage == Stage::GaveUp;
        }
    };

    struct Order
    {
        qint64 id = 0;
        QString document; // the composed document; empty once every job is done
        int fromId = 0;
        qint64 device = 0;
        QList<Job> jobs;

        // The job's name in the printer's queue: "<order id> <kind> <token>".
        QString jobName(const Job& job) const;
        bool allHandedOver() const;
        bool allOver() const;
        // Every job printed or with nothing to print: the document is no longer needed.
        bool allDone() const;
        bool anyGaveUp() const;
        bool anySubmitted() const;
    };

    // The journal of a day lives in the folder of the day files under programDir.
    JobLedger(const Clock& clock, RunLog& log, QString programDir);
    ~JobLedger();

    // Reads the day's journal (today's when no day is given); orders already in the
    // ledger are replaced by what the journal says.
    void load(const QDate& day = QDate());

    // The ledger itself belongs to one thread at a time (the print worker's while it
    // runs); published() may be asked from any thread.
    Order* find(qint64 orderId);
    const Order* find(qint64 orderId) const;
    // A copy of an order's jobs as last planned or recorded, without its document.
    std::optional<Order> published(qint64 orderId) const;
    // Plans an order's jobs afresh (also an order printed before: a print by hand),
    // each with a new token, and journals the plan with the document.
    Order& plan(qint64 orderId, const QString& document, int fromId, qint64 device, const JobPlan& jobs);
    // Journals a job's new state (the job must belong to the order); false when the
    // journal cannot be written (then nothing may be sent).
    bool record(Order& order, const Job& job);
    // Orders with jobs not over yet, in the order they were planned.
    QList<Order*> unfinished();

    // Replaces the journal by a compact copy when it is larger than twice the last
    // copy and than the threshold, forgetting the orders whose jobs are all done.
    // Orders found before may be gone afterwards: call it where none is held.
    void compactIfLarge();
    // The threshold (tests make it small).
    void setCompactFrom(qint64 bytes) { m_compactFrom = bytes; }
    QString journalPath() const;
    static QString StageName(Stage stage);

private:
    bool append(const QByteArray& line);
    void publish(const Order& order);
    void publishAll();
    void apply(const QByteArray& line);
    QByteArray planLine(const Order& order, bool withDocument) const;
    static QByteArray jobLine(const Order& order, const Job& job);

    const Clock& m_clock;
    RunLog& m_log;
    QString m_programDir;
    QDate m_day; // the day of the journal file open for appending
    std::unique_ptr<QFile> m_file;
    std::vector<std::unique_ptr<Order>> m_orders; // in planning order
    QHash<qint64, Order*> m_byId;
    qint64 m_compactFrom = 256 * 1024;
    qint64 m_compactSize = 0; // the size of the last compact copy
    bool m_writeErrorLogged = false;
    mutable std::mutex m_publishedLock;
    QHash<qint64, Order> m_published;
};

} // namespace kova
