/*
 * Sends jobs to ESC/POS receipt printers over TCP or a device file and proves that each one was
 * printed. Link owns the non-blocking connection with time-bounded reads and writes. UncertainJobs
 * remembers names of jobs that may already have come out, so that a second copy carries a reprint
 * mark. EscPosPrinter holds m_busy for a status query or a whole job: it checks status, draws and
 * encodes the page, appends a process id request, sends it, waits for the proof and checks status
 * again. EscPosBackend answers for its own printers by name and passes every other name to the
 * next backend.
 */
#include "printing/escpos/EscPosPrinter.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QPainter>
#include <QRandomGenerator>

#include <chrono>
#include <thread>

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "i18n/Lang.h"
#include "printing/Renderers.h"
#include <QFile>

namespace kova {

namespace escpos {

using Clock = std::chrono::steady_clock;

namespace {
// Clamped at zero because poll with a negative timeout would wait without end.
int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}
} // namespace

// One connection to a printer: a TCP socket or the printer device, both as a
// non-blocking file descriptor, every wait bounded.
class Link
{
public:
    // Keeps a reference to the config, which must outlive the link; EscPosPrinter initialises
    // m_config before m_link.
    explicit Link(const PrinterConfig& config) : m_config(config) {}
    ~Link() { close(); }

    bool isOpen() const { return m_fd >= 0; }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        // Unread bytes belong to the old connection, so they are dropped with it.
        m_in.clear();
    }

    // Opens the connection unless it is open and still alive.
    bool ensureOpen(int timeoutMs, QString& why)
    {
        // alive() only tests TCP sockets; an open device always counts as alive.
        if (m_fd >= 0 && alive())
            return true;
        close();
        return m_config.isTcp() ? connectTcp(timeoutMs, why) : openDevice(why);
    }

    bool send(const QByteArray& bytes, Clock::time_point deadline, QString& why)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            // MSG_NOSIGNAL makes a write to a closed socket return an error instead of raising
            // SIGPIPE.
            const ssize_t n =
                m_config.isTcp()
                    ? ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL)
                    : ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            // A short write, 0 or a would-block error waits for room. Any other error ends the
            // connection. All chunks share one deadline, so a slow printer cannot stretch the
            // total wait.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                why = QStringLiteral("the connection was lost while sending");
                close();
                return false;
            }
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, msLeft(deadline)) <= 0) {
                why = QStringLiteral("the printer takes no more bytes");
                close();
                return false;
            }
        }
        return true;
    }

    // Drops what the printer sent before now (late answers, automatic status).
    void drain()
    {
        m_in.clear();
        char buf[512];
        // Reads until the non-blocking descriptor has nothing left (-1 with EAGAIN) or reports end
        // of stream (0).
        while (m_fd >= 0 && ::read(m_fd, buf, sizeof buf) > 0) {
        }
    }

    // Reads until test(buffer) finds what it wants (returns the bytes to drop, > 0)
    // or the deadline passes. False on a lost connection or time out.
    template <typename Test> bool readUntil(Test test, Clock::time_point deadline, QString& why)
    {
        for (;;) {
            // The buffer is tested before any wait, so bytes already read for an earlier request
            // can satisfy this one. The returned count drops everything up to the end of what was
            // found.
            if (const qsizetype used = test(m_in); used > 0) {
                m_in.remove(0, used);
                return true;
            }
            if (m_fd < 0) {
                why = QStringLiteral("the connection was lost");
                return false;
            }
            pollfd p{m_fd, POLLIN, 0};
            const int r = ::poll(&p, 1, msLeft(deadline));
            if (r == 0) {
                why = QStringLiteral("no answer in time");
                return false;
            }
            if (r < 0 && errno == EINTR)
                continue;
            char buf[512];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n > 0) {
                m_in.append(buf, n);
                continue;
            }
            // A read of 0 means the peer closed. It falls through to the close below, like any
            // other error.
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            why = QStringLiteral("the connection was lost");
            close();
            return false;
        }
    }

private:
    bool alive()
    {
        if (!m_config.isTcp())
            return true;
        pollfd p{m_fd, POLLIN, 0};
        // Nothing waiting to be read means a live socket. Waiting data is peeked and not consumed,
        // so a pending status byte is not lost; a peek of 0 bytes means the printer closed.
        if (::poll(&p, 1, 0) <= 0)
            return true;
        char c;
        const ssize_t n = ::recv(m_fd, &c, 1, MSG_PEEK);
        return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
    }

    bool connectTcp(int timeoutMs, QString& why)
    {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_family = AF_UNSPEC;
        addrinfo* found = nullptr;
        const QByteArray host = m_config.host.toUtf8();
        const QByteArray port = QByteArray::number(m_config.port);
        if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0 || !found) {
            why = QStringLiteral("the address %1 cannot be found").arg(m_config.host);
            return false;
        }
        // One deadline covers every address getaddrinfo returns. why is set in advance, so failing
        // on all of them leaves that message.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        why = QStringLiteral("no connection to %1:%2").arg(m_config.host).arg(m_config.port);
        for (addrinfo* a = found; a && m_fd < 0; a = a->ai_next) {
            const int fd =
                ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0)
                continue;
            // A non-blocking connect normally reports EINPROGRESS. The socket is kept only if it
            // becomes writable in time and SO_ERROR is 0.
            if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
                ::close(fd);
                continue;
            }
            pollfd p{fd, POLLOUT, 0};
            int err = 0;
            socklen_t len = sizeof err;
            if (::poll(&p, 1, msLeft(deadline)) == 1 &&
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                m_fd = fd;
            else
                ::close(fd);
        }
        ::freeaddrinfo(found);
        return m_fd >= 0;
    }

    bool openDevice(QString& why)
    {
        const int fd = ::open(QFile::encodeName(m_config.devicePath).constData(),
                              O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            why = QStringLiteral("the device %1 cannot be opened").arg(m_config.devicePath);
            return false;
        }
        // Raw mode makes a serial line pass bytes unchanged, with no line editing or newline
        // translation. A failed tcsetattr is ignored.
        if (::isatty(fd)) { // a serial line: bytes as they are
            termios t{};
            if (::tcgetattr(fd, &t) == 0) {
                ::cfmakeraw(&t);
                ::tcsetattr(fd, TCSANOW, &t);
            }
        }
        m_fd = fd;
        return true;
    }

    const PrinterConfig& m_config;
    int m_fd = -1;
    QByteArray m_in;
};

// At least one name is kept exactly and the filter has at least 64 bits, so the modulo in bitsOf
// never divides by zero.
UncertainJobs::UncertainJobs(int exact, int filterBits)
    : m_exact(qMax(1, exact)), m_filter(qMax(64, filterBits))
{
}

QList<quint32> UncertainJobs::bitsOf(const QString& name) const
{
    // Four positions from two halves of one 64-bit hash (double hashing).
    const QByteArray h = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5);
    quint32 a = 0, b = 0;
    memcpy(&a, h.constData(), 4);
    memcpy(&b, h.constData() + 4, 4);
    // Positions are (a + i * (b | 1)) mod n for i = 0..3. The or makes the step odd and never
    // zero. With a = 10, b = 4 and n = 64 they are 10, 15, 20 and 25.
    const quint32 n = quint32(m_filter.size());
    QList<quint32> bits;
    for (quint32 i = 0; i < 4; ++i)
        bits << (a + i * (b | 1u)) % n;
    return bits;
}

void UncertainJobs::spill(const QString& name)
{
    for (const quint32 bit : bitsOf(name))
        m_filter.setBit(qsizetype(bit));
    // Filter bits are never cleared, so a spilled name stays reported until the object is gone.
    ++m_spilled;
}

void UncertainJobs::insert(const QString& name)
{
    // Empty names and names already held exactly are ignored, so a repeated insert does not push
    // another name into the filter.
    if (name.isEmpty() || m_names.contains(name))
        return;
    m_names.insert(name);
    m_order.append(name);
    // With exact = 2, inserting A, B and C moves A into the filter and keeps B and C exactly.
    while (m_order.size() > m_exact) {
        const QString oldest = m_order.takeFirst();
        m_names.remove(oldest);
        spill(oldest);
    }
}

bool UncertainJobs::contains(const QString& name) const
{
    if (name.isEmpty())
        return false;
    if (m_names.contains(name))
        return true;
    // With nothing spilled the filter is all clear, so hashing is skipped. Past that point a name
    // never inserted can still match, but a spilled name always does.
    if (m_spilled == 0)
        return false;
    for (const quint32 bit : bitsOf(name))
        if (!m_filter.testBit(qsizetype(bit)))
            return false;
    return true;
}

void UncertainJobs::remove(const QString& name)
{
    // Only exactly held names can be removed; a name already spilled stays reported.
    if (m_names.remove(name))
        m_order.removeOne(name);
}

} // namespace escpos

using escpos::Clock;

namespace {
constexpr int StatusTimeoutMs = 2000;
constexpr int IdProbeMs = 3000; // how long a printer of unknown kind gets to answer a process id
} // namespace

// m_nextId starts at a random value from 0 to 9999, so process ids after a restart are unlikely to
// repeat the last ones sent.
EscPosPrinter::EscPosPrinter(escpos::PrinterConfig config, const std::atomic<int>& langCodePage)
    : PainterCanvas(203, QSize(780, 8000)), m_config(std::move(config)), m_lang(langCodePage),
      m_link(std::make_unique<escpos::Link>(m_config)),
      m_nextId(int(QRandomGenerator::global()->bounded(10000)))
{
    // With ids=No, process ids are never requested and every job ends with GS r 1 instead.
    if (m_config.ids == escpos::PrinterConfig::Ids::No)
        m_noIds = true;
}

EscPosPrinter::~EscPosPrinter() = default;

void EscPosPrinter::setLast(const PrinterStatus& s)
{
    // m_lastLock guards only m_last, apart from m_busy, so status() can return it while a job
    // holds m_busy.
    std::lock_guard lock(m_lastLock);
    m_last = s;
}

// Callers hold m_busy, as this uses the link.
PrinterStatus EscPosPrinter::readStatusLocked()
{
    // A printer that has just seen our last connection close may refuse the next
    // one for a moment: a fresh connection closed at once is tried once more.
    for (int attempt = 0;; ++attempt) {
        const bool fresh = !m_link->isOpen();
        bool lost = false;
        const PrinterStatus s = askStatus(lost);
        // The retry happens only once, and only when the connection was opened for this query and
        // then lost.
        if (!(lost && fresh && attempt == 0))
            return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
}

PrinterStatus EscPosPrinter::askStatus(bool& lost)
{
    QString why;
    PrinterStatus s{PrinterCondition::NotAnswering, QStringLiteral("no answer")};
    if (!m_link->ensureOpen(StatusTimeoutMs, why)) {
        s.reasons = why;
        setLast(s);
        return s;
    }
    // Earlier bytes, such as late answers, are dropped so they are not read as the replies to
    // these requests.
    m_link->drain();
    const auto deadline = Clock::now() + std::chrono::milliseconds(StatusTimeoutMs);
    quint8 answers[3] = {0, 0, 0};
    const int kinds[3] = {1, 2, 4};
    // The three requests are sent in turn and each answer is read before the next request. All
    // three share one deadline of StatusTimeoutMs.
    for (int i = 0; i < 3; ++i) {
        if (!m_link->send(escpos::RealTimeStatusRequest(kinds[i]), deadline, why)) {
            lost = true;
            s.reasons = why;
            setLast(s);
            return s;
        }
        bool bad = false;
        const bool got = m_link->readUntil(
            [&](const QByteArray& in) -> qsizetype {
                if (in.isEmpty())
                    return 0;
                answers[i] = quint8(in.at(0));
                bad = !escpos::IsStatusByte(answers[i]);
                return 1;
            },
            deadline, why);
        // A wrong byte keeps the connection and reports NotAnswering with that reason. A timeout
        // closes it, and lost is set only if the connection was already gone.
        if (!got || bad) {
            if (bad) {
                s.reasons = QStringLiteral("error: not a status byte");
            } else {
                lost = !m_link->isOpen();
                s.reasons = lost ? why : QStringLiteral("no answer");
                m_link->close(); // a late answer would be taken for the next one
            }
            setLast(s);
            return s;
        }
    }
    s = escpos::StatusFromRealTime(answers[0], answers[1], answers[2]);
    setLast(s);
    return s;
}

PrinterStatus EscPosPrinter::status()
{
    // If a job or another query holds m_busy, the last known status is returned without touching
    // the link.
    std::unique_lock lock(m_busy, std::try_to_lock);
    if (!lock.owns_lock()) {
        std::lock_guard last(m_lastLock);
        return m_last;
    }
    return readStatusLocked();
}

void EscPosPrinter::CheckReady()
{
    const PrinterStatus s = status();
    if (s.fault())
        throw PrinterUnavailable(
            QStringLiteral("The printer \"%1\" takes no job now: %2").arg(m_config.name, s.reasons));
}

void EscPosPrinter::markUncertain(const QString& jobName)
{
    // Waits for any job in progress, which also writes to m_uncertain under this lock.
    std::lock_guard lock(m_busy);
    m_uncertain.insert(jobName);
}

QImage EscPosPrinter::ReprintMark(int codePage, int widthDots)
{
    const int height = MmToDots(8, 203);
    QImage image = BlankPage(widthDots, height, 203);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    QFont font;
    font.setFamilies({PrintFontName(codePage)});
    font.setPointSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, widthDots, height), Qt::AlignCenter,
                     LangText(codePage, QStringLiteral("** 重印 **"), QStringLiteral("** REPRINT **")));
    return image;
}

QImage EscPosPrinter::rasterOf(const PrintJob& job, bool reprint) const
{
    Q_ASSERT(PrinterDpiY() == 203);
    const int width = m_config.widthDots;
    // The mark is drawn at the top and the painter is moved down by its height, so the page itself
    // is drawn below it and the image grows by that height.
    const QImage mark = reprint ? ReprintMark(m_lang.load(), width) : QImage();
    const int markHeight = mark.isNull() ? 0 : mark.height();
    // The height is at least one row even when nothing has been drawn.
    QImage image = BlankPage(width, qMax(1, drawnLengthDots() + markHeight), PrinterDpiX());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!mark.isNull()) {
        painter.drawImage(0, 0, mark);
        painter.translate(0, markHeight);
    }
    Q_UNUSED(job);
    paint(painter);
    painter.end();
    return escpos::ToMonoRaster(image);
}

bool EscPosPrinter::waitForProof(const QByteArray& digits, QString& why)
{
    const auto deadline = Clock::now() + std::chrono::seconds(m_config.proofSeconds);
    const QByteArray answer = escpos::ProcessIdAnswer(digits);
    // Matches the exact answer for these digits anywhere in the input and drops everything up to
    // its end, so other bytes before it do not matter.
    const auto findAnswer = [&answer](const QByteArray& in) -> qsizetype {
        const qsizetype at = in.indexOf(answer);
        return at < 0 ? 0 : at + answer.size();
    };
    const auto anyByte = [](const QByteArray& in) -> qsizetype { return in.isEmpty() ? 0 : 1; };
    // Waiting for the process id: with ids=Yes the whole proof time is given. With Auto only
    // IdProbeMs (3 s), or less if the proof deadline comes sooner.
    if (!m_noIds) {
        const bool probing = m_config.ids == escpos::PrinterConfig::Ids::Auto;
        const auto idDeadline =
            probing ? qMin(deadline, Clock::now() + std::chrono::milliseconds(IdProbeMs)) : deadline;
        if (m_link->readUntil(findAnswer, idDeadline, why))
            return true;
        // With ids=Yes, or once the connection is gone, a missing answer fails the job.
        if (!m_link->isOpen() || !probing)
            return false;
        // No process id in time: a printer without them, or one that has not
        // finished. GS r 1 tells them apart.
        if (!m_link->send(escpos::TransmitStatusRequest(), deadline, why))
            return false;
        // Any byte counts as the GS r 1 reply. Once it arrives, m_noIds stays set for later jobs,
        // which then end with GS r 1.
        if (!m_link->readUntil(anyByte, deadline, why))
            return false;
        m_noIds = true;
    } else {
        // Jobs sent without a process id end with GS r 1, so any byte from the printer counts as
        // its reply.
        if (!m_link->readUntil(anyByte, deadline, why))
            return false;
    }
    // Even after the proof, a fault reported next, such as paper out, fails the job.
    const PrinterStatus after = readStatusLocked();
    if (after.fault()) {
        why = QStringLiteral("the printer reports %1 after the job").arg(after.reasons);
        return false;
    }
    return true;
}

JobTicket EscPosPrinter::deliver(const PrintJob& job)
{
    // m_busy is held from the first status check to the proof, so no status query or other job can
    // use the link in between.
    std::lock_guard lock(m_busy);
    const PrinterStatus before = readStatusLocked();
    if (before.fault())
        throw PrinterUnavailable(
            QStringLiteral("The printer \"%1\" takes no job now: %2").arg(m_config.name, before.reasons));
    // A job whose name is still uncertain from an earlier attempt is printed with the reprint mark
    // at the top.
    const bool reprint = !job.name.isEmpty() && m_uncertain.contains(job.name);
    const QImage raster = rasterOf(job, reprint);
    escpos::JobBytes extras;
    // The drawer opens only for receipts and the beep sounds only for slips, each only if the
    // option is set.
    extras.drawer = m_config.drawer && job.kind == PrintJob::Kind::Receipt;
    extras.beep = m_config.beep && job.kind == PrintJob::Kind::Slip;
    QByteArray bytes = escpos::EncodeJob(raster, extras);
    const int id = m_nextId;
    // Ids run 0 to 9999 and wrap; 42 is sent as the digits "0042".
    m_nextId = (m_nextId + 1) % 10000;
    const QByteArray digits = QByteArray::number(id).rightJustified(4, '0');
    bytes += m_noIds ? escpos::TransmitStatusRequest() : escpos::ProcessIdRequest(digits);

    // From here on the job may come out: a second copy must carry the mark.
    m_uncertain.insert(job.name);
    QString why;
    // This deadline covers only the send. waitForProof sets its own, so a job can wait up to twice
    // proofSeconds, plus the status checks.
    const auto sendDeadline = Clock::now() + std::chrono::seconds(m_config.proofSeconds);
    m_link->drain();
    // On any failure the name stays uncertain, so a retry carries the reprint mark. The link is
    // closed so that late bytes are not read as the next job's answers.
    if (!m_link->send(bytes, sendDeadline, why) || !waitForProof(digits, why)) {
        m_link->close();
        setLast({PrinterCondition::Offline, QStringLiteral("no proof of print: ") + why});
        throw PrinterUnavailable(QStringLiteral("The printer \"%1\" gave no proof of print for job %2: %3")
                                     .arg(m_config.name, job.name, why));
    }
    m_uncertain.remove(job.name);
    // The job id is id + 1, from 1 to 10000 and never 0.
    return JobTicket{m_config.name, id + 1, true};
}

// ---- EscPosBackend -----------------------------------------------------------

EscPosBackend::EscPosBackend(const QList<escpos::PrinterConfig>& printers, PrinterBackend* next)
    : m_next(next)
{
    // Every printer gets a reference to the backend's m_lang, so each reads the code page current
    // when it draws.
    for (const escpos::PrinterConfig& c : printers)
        m_printers << std::make_shared<EscPosPrinter>(c, m_lang);
}

EscPosBackend::~EscPosBackend() = default;

// Names match without regard to case; the first match wins.
EscPosPrinter* EscPosBackend::printer(const QString& name) const
{
    for (const auto& p : m_printers)
        if (p->printerName().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

QStringList EscPosBackend::printerNames() const
{
    // The next backend's names come first. A name in both lists appears twice.
    QStringList names = m_next ? m_next->printerNames() : QStringList();
    for (const auto& p : m_printers)
        names << p->printerName();
    return names;
}

PrintCanvas& EscPosBackend::selectPrinter(const QString& name)
{
    // An empty name never matches one of ours, so the choice of default printer is left to the
    // next backend.
    if (EscPosPrinter* p = name.isEmpty() ? nullptr : printer(name))
        return *p;
    if (!m_next)
        throw PrinterUnavailable(name.isEmpty()
                                     ? QStringLiteral("No default printer is set")
                                     : QStringLiteral("The printer \"%1\" is not installed").arg(name));
    return m_next->selectPrinter(name);
}

QString EscPosBackend::defaultPrinterName() const
{
    return m_next ? m_next->defaultPrinterName() : QString();
}

PrinterStatus EscPosBackend::printerStatus(const QString& name)
{
    if (EscPosPrinter* p = name.isEmpty() ? nullptr : printer(name))
        return p->status();
    if (!m_next)
        return {name.isEmpty() ? PrinterCondition::NoPrinterChosen : PrinterCondition::NotInstalled, {}};
    return m_next->printerStatus(name);
}

PrinterJobState EscPosBackend::jobState(const QString& printerName, int jobId)
{
    // Jobs of ours are handed over only with their proof of print.
    if (printer(printerName))
        return PrinterJobState::Completed;
    return m_next ? m_next->jobState(printerName, jobId) : PrinterJobState::Unknown;
}

int EscPosBackend::findJob(const QString& printerName, const QString& jobName)
{
    if (EscPosPrinter* p = printer(printerName)) {
        // The printer keeps no jobs: one that may have come out goes again, marked.
        p->markUncertain(jobName);
        return 0;
    }
    return m_next ? m_next->findJob(printerName, jobName) : 0;
}

QList<escpos::PrinterConfig> ReadEscPosPrinters(const QList<QPair<QString, QString>>& entries,
                                                QStringList* errors)
{
    QList<escpos::PrinterConfig> out;
    // An entry that does not parse is reported in errors and skipped. The others are kept in their
    // original order.
    for (const auto& [key, value] : entries) {
        escpos::PrinterConfig c;
        QString why;
        if (!escpos::ParsePrinterConfig(key, value, c, &why)) {
            if (errors)
                *errors << QStringLiteral("ESC/POS printer \"%1\": %2").arg(key, why);
            continue;
        }
        out << c;
    }
    return out;
}

} // namespace kova
