/*
 * Keeps the state of each order's print jobs in memory and in a journal that holds one JSON object
 * per line. plan() and record() change an order, then append a line that is flushed and fsynced
 * before they return. load() rebuilds orders by replaying a day's lines through apply().
 * compactIfLarge() rewrites the file with only the orders not yet done. Every change is also
 * copied into a mutex-guarded published map, the only part other threads read. When the clock's
 * date has moved on, append() first carries the unfinished orders into the new day's file.
 */
#include "app/engine/JobLedger.h"

#include "app/engine/AppPaths.h"
#include "logging/Clock.h"
#include "logging/ReplaceFile.h"
#include "logging/RunLog.h"
#include "printing/PrintOptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <unistd.h>

namespace kova {

namespace {

// apply() turns a stage name read from the journal back into its enum by trying each stage through
// StageName. An unknown name leaves the job's stage as it was.
constexpr JobLedger::Stage AllStages[] = {JobLedger::Stage::Planned,   JobLedger::Stage::Submitting,
                                          JobLedger::Stage::Submitted, JobLedger::Stage::Printed,
                                          JobLedger::Stage::Nothing,   JobLedger::Stage::Failed,
                                          JobLedger::Stage::GaveUp};

// Formats a 32-bit random number as 8 zero-padded hex digits, so 0x3f2a becomes "00003f2a". plan()
// gives every job a new one, which tells the jobs of one plan of an order from those of another.
QString NewToken()
{
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
}

// Compact JSON has no newlines inside it, so load() can split the file on '\n' and get exactly one
// object per line.
QByteArray Line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

// These names are what the journal stores and what apply() matches exactly. Renaming one would
// leave that stage unrecognised in journals that are already written.
QString JobLedger::StageName(Stage stage)
{
    switch (stage) {
    case Stage::Planned:
        return QStringLiteral("planned");
    case Stage::Submitting:
        return QStringLiteral("submitting");
    case Stage::Submitted:
        return QStringLiteral("submitted");
    case Stage::Printed:
        return QStringLiteral("printed");
    case Stage::Nothing:
        return QStringLiteral("nothing");
    case Stage::Failed:
        return QStringLiteral("failed");
    case Stage::GaveUp:
        return QStringLiteral("gave-up");
    }
    return QString();
}

// For example, order 1042, kind "slip B" and token "00ab12cd" give "1042 slip B 00ab12cd".
QString JobLedger::Order::jobName(const Job& job) const
{
    return QString::number(id) + QLatin1Char(' ') + job.kind + QLatin1Char(' ') + job.token;
}

bool JobLedger::Order::allHandedOver() const
{
    return std::all_of(jobs.begin(), jobs.end(), [](const Job& j) { return j.handedOver(); });
}

bool JobLedger::Order::allOver() const
{
    return std::all_of(jobs.begin(), jobs.end(), [](const Job& j) { return j.over(); });
}

// Unlike allOver(), GaveUp does not count here. An order with a given-up job therefore keeps its
// document, and compaction keeps the order in the journal.
bool JobLedger::Order::allDone() const
{
    return std::all_of(jobs.begin(), jobs.end(),
                       [](const Job& j) { return j.stage == Stage::Printed || j.stage == Stage::Nothing; });
}

bool JobLedger::Order::anyGaveUp() const
{
    return std::any_of(jobs.begin(), jobs.end(), [](const Job& j) { return j.stage == Stage::GaveUp; });
}

bool JobLedger::Order::anySubmitted() const
{
    return std::any_of(jobs.begin(), jobs.end(), [](const Job& j) { return j.stage == Stage::Submitted; });
}

JobLedger::JobLedger(const Clock& clock, RunLog& log, QString programDir)
    : m_clock(clock), m_log(log), m_programDir(std::move(programDir))
{
}

JobLedger::~JobLedger() = default;

// Before anything has been loaded or appended, m_day is invalid, so the clock's current date picks
// the file.
QString JobLedger::journalPath() const
{
    return JobJournalPath(m_programDir, m_day.isValid() ? m_day : m_clock.now().date());
}

// Returns null for an unknown id. Orders are held by unique_ptr, so the pointer survives m_orders
// growing and stays valid until compactIfLarge() removes that order.
JobLedger::Order* JobLedger::find(qint64 orderId)
{
    return m_byId.value(orderId);
}

const JobLedger::Order* JobLedger::find(qint64 orderId) const
{
    return m_byId.value(orderId);
}

// The order is copied out under the lock, so a reader on another thread gets a snapshot whose job
// list is not shared with the ledger.
std::optional<JobLedger::Order> JobLedger::published(qint64 orderId) const
{
    const std::lock_guard lock(m_publishedLock);
    const auto it = m_published.constFind(orderId);
    if (it == m_published.cend())
        return std::nullopt;
    return *it;
}

void JobLedger::publish(const Order& order)
{
    // The copy leaves the document empty and keeps only the id, source, device and jobs.
    Order copy;
    copy.id = order.id;
    copy.fromId = order.fromId;
    copy.device = order.device;
    // A list of its own: shared with the ledger's, the ledger's next change would
    // detach it and leave the jobs its caller holds in the copy.
    copy.jobs = QList<Job>(order.jobs.cbegin(), order.jobs.cend());
    // Only the insert is done under the lock; the copying happens before it is taken.
    const std::lock_guard lock(m_publishedLock);
    m_published.insert(order.id, std::move(copy));
}

void JobLedger::publishAll()
{
    {
        // The map is cleared first so that orders dropped by compaction also vanish from it.
        // Clearing and refilling take the lock separately, so a reader may briefly find an order
        // missing.
        const std::lock_guard lock(m_publishedLock);
        m_published.clear();
    }
    for (const auto& order : m_orders)
        publish(*order);
}

void JobLedger::load(const QDate& day)
{
    // Closing the open file makes the next append() open the file for the current date afresh.
    m_file.reset();
    m_day = day.isValid() ? day : m_clock.now().date();
    QFile file(journalPath());
    // A missing or unreadable journal leaves the ledger as it was.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    // Lines are applied in file order: a later job line overrides an earlier one, and a later plan
    // line resets the order's jobs.
    for (const QByteArray& line : bytes.split('\n'))
        if (!line.trimmed().isEmpty())
            apply(line);
    // The size read becomes the compaction baseline. A 200 KB journal, for example, is not
    // compacted again until the file reaches 400 KB.
    m_compactSize = bytes.size();
    // m_orders is not cleared, so orders already in memory and absent from the file stay.
    publishAll();
}

void JobLedger::apply(const QByteArray& line)
{
    // A line cut short by a crash, or anything else that does not parse, is skipped.
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    // An unparseable line gives an empty object, whose missing "order" reads as 0. Such lines, and
    // any line without a non-zero order id, are dropped.
    const qint64 id = o.value(QLatin1String("order")).toInteger();
    if (id == 0)
        return;
    // A plan line creates the order or resets it. Its jobs are replaced by the planned kinds and
    // tokens, all at Planned, so older job lines no longer match any token.
    if (o.contains(QLatin1String("plan"))) {
        Order* order = m_byId.value(id);
        if (!order) {
            m_orders.push_back(std::make_unique<Order>());
            order = m_orders.back().get();
            m_byId.insert(id, order);
        }
        order->id = id;
        // A plan line written without a document reads as an empty document.
        order->document = o.value(QLatin1String("document")).toString();
        order->fromId = o.value(QLatin1String("from")).toInt();
        order->device = o.value(QLatin1String("device")).toInteger();
        order->jobs.clear();
        for (const QJsonValue v : o.value(QLatin1String("plan")).toArray()) {
            Job job;
            job.kind = v.toObject().value(QLatin1String("kind")).toString();
            job.token = v.toObject().value(QLatin1String("token")).toString();
            order->jobs.append(job);
        }
        return;
    }
    // A job line for an order with no earlier plan line is ignored.
    Order* order = m_byId.value(id);
    if (!order)
        return;
    const QString token = o.value(QLatin1String("token")).toString();
    // A job must match on both token and kind. A matching job takes the line's whole state, and
    // fields absent from the line fall back to zero or empty, mirroring how jobLine() leaves them
    // out.
    for (Job& job : order->jobs) {
        if (job.token != token || job.kind != o.value(QLatin1String("kind")).toString())
            continue;
        const QString stage = o.value(QLatin1String("stage")).toString();
        for (Stage s : AllStages)
            if (StageName(s) == stage)
                job.stage = s;
        job.printer = o.value(QLatin1String("printer")).toString();
        job.jobId = o.value(QLatin1String("job")).toInt();
        job.tries = o.value(QLatin1String("tries")).toInt();
        job.sends = o.value(QLatin1String("sends")).toInt();
        job.reason = o.value(QLatin1String("reason")).toString();
        job.meantFor = o.value(QLatin1String("meant")).toString();
    }
    // This is the same rule as in record(): once every job is printed or has nothing to print, the
    // document is dropped from memory.
    if (order->allDone())
        order->document.clear();
}

// A plan line is what recreates an order in apply(). Its jobs carry only kind and token, so their
// states must follow as separate job lines.
QByteArray JobLedger::planLine(const Order& order, bool withDocument) const
{
    QJsonArray jobs;
    for (const Job& job : order.jobs)
        jobs.append(QJsonObject{{QStringLiteral("kind"), job.kind}, {QStringLiteral("token"), job.token}});
    QJsonObject o{{QStringLiteral("order"), order.id},
                  {QStringLiteral("plan"), jobs},
                  {QStringLiteral("from"), order.fromId},
                  {QStringLiteral("device"), order.device}};
    if (withDocument)
        o.insert(QStringLiteral("document"), order.document);
    return Line(o);
}

// Fields at zero or empty are left out to keep lines short; apply() reads them back as zero or
// empty.
QByteArray JobLedger::jobLine(const Order& order, const Job& job)
{
    QJsonObject o{{QStringLiteral("order"), order.id},
                  {QStringLiteral("kind"), job.kind},
                  {QStringLiteral("token"), job.token},
                  {QStringLiteral("stage"), StageName(job.stage)}};
    if (!job.printer.isEmpty())
        o.insert(QStringLiteral("printer"), job.printer);
    if (job.jobId != 0)
        o.insert(QStringLiteral("job"), job.jobId);
    if (job.tries != 0)
        o.insert(QStringLiteral("tries"), job.tries);
    if (job.sends != 0)
        o.insert(QStringLiteral("sends"), job.sends);
    if (!job.reason.isEmpty())
        o.insert(QStringLiteral("reason"), job.reason);
    if (!job.meantFor.isEmpty())
        o.insert(QStringLiteral("meant"), job.meantFor);
    return Line(o);
}

// Planning an id again reuses its Order object, so pointers to it stay valid, but its old jobs and
// their states are dropped. The receipt job comes first, then one "slip <code>" job per code in
// slipCodes order.
JobLedger::Order& JobLedger::plan(qint64 orderId, const QString& document, int fromId, qint64 device,
                                  const JobPlan& jobs)
{
    Order* order = m_byId.value(orderId);
    if (!order) {
        m_orders.push_back(std::make_unique<Order>());
        order = m_orders.back().get();
        m_byId.insert(orderId, order);
    }
    order->id = orderId;
    order->document = document;
    order->fromId = fromId;
    order->device = device;
    order->jobs.clear();
    if (jobs.receipt)
        order->jobs.append(Job{QStringLiteral("receipt"), NewToken()});
    for (const QString& code : jobs.slipCodes)
        order->jobs.append(Job{QStringLiteral("slip ") + code, NewToken()});
    // The plan is kept in memory and published whatever append() returns.
    append(planLine(*order, true));
    publish(*order);
    return *order;
}

bool JobLedger::record(Order& order, const Job& job)
{
    // Copies the new state onto the job with the same token, unless job is that very element of
    // order.jobs. A token not in the order is still journalled, but apply() will match nothing
    // with it.
    for (Job& mine : order.jobs)
        if (&mine != &job && mine.token == job.token)
            mine = job;
    if (order.allDone())
        order.document.clear();
    publish(order);
    // The order is published before the journal write, and the result reports only the write.
    return append(jobLine(order, job));
}

// These are raw pointers into the ledger, valid until compactIfLarge() runs.
QList<JobLedger::Order*> JobLedger::unfinished()
{
    QList<Order*> list;
    for (const auto& order : m_orders)
        if (!order->allOver())
            list.append(order.get());
    return list;
}

bool JobLedger::append(const QByteArray& line)
{
    const QDate today = m_clock.now().date();
    QByteArray carried;
    // The day change is checked only while a file is open. After a failed write, or on the first
    // append, the current date's file is simply opened with nothing carried.
    if (m_file && m_day != today) {
        // A new day's journal: the orders still at work go on in it.
        m_file.reset();
        for (const auto& order : m_orders) {
            if (order->allDone())
                continue;
            carried += planLine(*order, true);
            // A job still Planned with no tries is exactly what apply() gives after the plan line,
            // so it needs no line of its own.
            for (const Job& job : order->jobs)
                if (job.stage != Stage::Planned || job.tries != 0)
                    carried += jobLine(*order, job);
        }
    }
    m_day = today;
    if (!m_file) {
        const QString path = journalPath();
        // The folder is created on the first write of a day.
        QDir().mkpath(QFileInfo(path).absolutePath());
        m_file = std::make_unique<QFile>(path);
        // The error is logged once until a write succeeds again. m_file is reset so that the next
        // call tries to open the file anew.
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Append)) {
            if (!m_writeErrorLogged)
                m_log.WriteLog(2,
                               QStringLiteral("Cannot write the print job journal ") + path +
                                   QStringLiteral(": ") + m_file->errorString(),
                               true);
            m_writeErrorLogged = true;
            m_file.reset();
            return false;
        }
    }
    const QByteArray bytes = carried + line;
    // A write counts only when every byte was written, Qt's buffer was flushed and fsync put the
    // data on disk. This is what record()'s result promises before a job's bytes go out.
    const bool ok = m_file->write(bytes) == bytes.size() && m_file->flush() && ::fsync(m_file->handle()) == 0;
    if (!ok) {
        if (!m_writeErrorLogged)
            m_log.WriteLog(2,
                           QStringLiteral("Cannot write the print job journal ") + m_file->fileName() +
                               QStringLiteral(": ") + m_file->errorString(),
                           true);
        m_writeErrorLogged = true;
        m_file.reset();
        return false;
    }
    // A success re-arms error logging, so a later failure is logged again.
    m_writeErrorLogged = false;
    return true;
}

void JobLedger::compactIfLarge()
{
    // With the 256 KiB threshold and a 200 KB last copy, compaction waits for 400 KB. With no
    // compaction yet and a baseline of 0, it waits for 256 KiB. Nothing happens while no file is
    // open.
    if (!m_file || m_file->size() < qMax(m_compactFrom, 2 * m_compactSize))
        return;
    // Done orders leave both m_orders and m_byId, so pointers to them held elsewhere no longer
    // point at a live order.
    std::erase_if(m_orders, [this](const std::unique_ptr<Order>& order) {
        if (!order->allDone())
            return false;
        m_byId.remove(order->id);
        return true;
    });
    // This uses the same selection as the day carry in append(): a plan line with the document,
    // plus job lines only for jobs that have moved or have tries.
    QByteArray bytes;
    for (const auto& order : m_orders) {
        bytes += planLine(*order, true);
        for (const Job& job : order->jobs)
            if (job.stage != Stage::Planned || job.tries != 0)
                bytes += jobLine(*order, job);
    }
    // The published map follows the trimmed ledger even if the file replacement fails.
    publishAll();
    const QString path = m_file->fileName();
    // The file is closed before the replacement, and the next append() reopens whatever file is
    // then at the path.
    m_file.reset();
    // On failure the baseline becomes the old file's size. A 400 KB file that could not be
    // replaced, for example, is not tried again until it reaches 800 KB.
    const QString error = ReplaceFile(path, bytes);
    if (!error.isEmpty())
        m_log.WriteLog(
            2, QStringLiteral("Cannot compact the print job journal ") + path + QStringLiteral(": ") + error,
            true);
    // Kept growing (after the old copy) when the compact one could not be written.
    m_compactSize = error.isEmpty() ? bytes.size() : QFileInfo(path).size();
}

} // namespace kova
