/*
 * Simulates a receipt printer on one background thread. run polls a wake pipe, an optional
 * loopback listening socket and each connection, including a pseudo-terminal master. It appends
 * the bytes it reads to the connection's buffer, and feed parses every complete command from that
 * buffer. feed answers status and id queries, stacks GS v 0 bands into an image, and ends a job on
 * GS V through finishJob, which stores it in m_jobs under m_lock. Tests set the public atomic
 * flags from other threads; the worker reads them command by command. listen and openPty each
 * start the thread only if it is not already running.
 */
#include "EscPosSim.h"

#include <QDir>

#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace escpossim {

// The state of one connection: in holds bytes until a whole command has arrived, and raster grows
// by one band per GS v 0.
struct EscPosSim::Conn
{
    int fd = -1;
    // A pty connection is never closed by the worker, so it lasts across the printer's sessions.
    bool pty = false;
    QByteArray in;
    QImage raster; // rows so far in the current job
    PrintedJob job;
    bool inJob = false;
    bool lost = false; // the paper ran out in this job: it is not printed
};

EscPosSim::EscPosSim()
{
    // The wake pipe lets the destructor interrupt poll at once, and O_NONBLOCK keeps that write
    // from ever blocking. Without the pipe, poll skips the negative fd and m_stop is still seen
    // within the 50 ms timeout.
    if (::pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
}

EscPosSim::~EscPosSim()
{
    // m_stop is set before the wake byte is written, so the woken thread sees it and leaves its
    // loop.
    m_stop = true;
    if (m_wake[1] >= 0)
        (void)!::write(m_wake[1], "x", 1);
    if (m_thread.joinable())
        m_thread.join();
    // The descriptors are closed only after the join, so the worker never polls a descriptor that
    // has been closed.
    for (int fd : {m_listenFd, m_ptyFd, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

bool EscPosSim::listen(quint16 port)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return false;
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listenFd, 4) != 0)
        return false;
    // Reads back the port the kernel chose when port was 0.
    socklen_t len = sizeof a;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    // If openPty already started the thread, run still picks up this socket, because it reads
    // m_listenFd again on every iteration.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    return true;
}

QString EscPosSim::openPty()
{
    int master = -1, slave = -1;
    char name[256] = {};
    // openpty writes the path of the slave side into name, and that path is returned to the
    // caller.
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return QString();
    // Raw mode turns off echo and line editing on the slave, so binary ESC/POS bytes reach the
    // master unchanged.
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    // Keep the slave open here too, so that the master never sees a hang-up
    // between the printer's connections.
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    // The master is non-blocking, so a read with nothing to read returns EAGAIN instead of
    // stalling the poll loop.
    m_ptyFd = master;
    (void)slave; // stays open for the simulator's life
    // If listen started the thread first, run adds this pty on its next iteration through its
    // ptyAdded check.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    return QString::fromLocal8Bit(name);
}

void EscPosSim::setOutputDir(const QString& dir)
{
    // finishJob reads m_outDir on the worker thread, hence the lock.
    std::lock_guard l(m_lock);
    m_outDir = dir;
    QDir().mkpath(dir);
}

QList<PrintedJob> EscPosSim::jobs() const
{
    // Returns a copy taken under the lock, a snapshot that later jobs do not change.
    std::lock_guard l(m_lock);
    return m_jobs;
}

QStringList EscPosSim::commandLog() const
{
    std::lock_guard l(m_lock);
    return m_log;
}

void EscPosSim::logCommand(const QString& line)
{
    std::lock_guard l(m_lock);
    m_log << line;
}

void EscPosSim::finishJob(Conn& c)
{
    // inJob is cleared first, so an ESC p after the cut is counted on the job just stored.
    c.inJob = false;
    // A lost job is only logged; it never reaches m_jobs and writes no file.
    if (c.lost) {
        logCommand(QStringLiteral("job lost: paper ran out"));
        c.lost = false;
        return;
    }
    c.job.image = c.raster;
    std::lock_guard l(m_lock);
    if (!m_outDir.isEmpty()) {
        // The file is numbered by the printed jobs so far: with two stored, it is job-0003.png,
        // and lost jobs leave no gap.
        c.job.file = QDir(m_outDir).filePath(
            QStringLiteral("job-%1.png").arg(m_jobs.size() + 1, 4, 10, QLatin1Char('0')));
        c.job.image.save(c.job.file);
    }
    m_jobs << c.job;
}

namespace {
// One write per reply; a short write or an error is ignored.
void reply(int fd, const QByteArray& bytes)
{
    (void)!::write(fd, bytes.constData(), size_t(bytes.size()));
}
} // namespace

// Takes every whole command off the front of c.in.
void EscPosSim::feed(Conn& c)
{
    // Reads byte i as unsigned, so comparisons with values such as 0x1b hold where char is signed.
    const auto u = [&c](qsizetype i) { return quint8(c.in.at(i)); };
    for (;;) {
        const qsizetype n = c.in.size();
        // Each branch that lacks its full length returns and leaves the bytes in c.in for the next
        // read, as when ESC p comes as 2 bytes and then 3.
        if (n == 0)
            return;
        const quint8 b = u(0);
        // Any byte not matched below, such as printable text, is dropped one at a time.
        qsizetype used = 1;
        if (b == 0x10) { // DLE EOT n
            if (n < 3)
                return;
            used = 3;
            if (u(1) == 0x04 && !silent) {
                // Example: n = 2 with the cover open and no paper gives 0x12|0x04|0x20 = 0x36; n =
                // 4 with paper low and out gives 0x7E. When silent, the three bytes are still
                // consumed.
                quint8 s = 0x12;
                if (u(2) == 1 && (offline || coverOpen || paperOut || error))
                    s |= 0x08;
                if (u(2) == 2) {
                    if (error)
                        s |= 0x40;
                    if (coverOpen)
                        s |= 0x04;
                    if (paperOut)
                        s |= 0x20;
                }
                if (u(2) == 4) {
                    if (paperLow)
                        s |= 0x0c;
                    if (paperOut)
                        s |= 0x60;
                }
                reply(c.fd, QByteArray(1, char(s)));
            }
        } else if (b == 0x1b) {
            if (n < 2)
                return;
            const quint8 k = u(1);
            if (k == 0x40) { // ESC @
                used = 2;
                logCommand(QStringLiteral("ESC @"));
                c.inJob = true;
                // Clears a loss from an earlier job; if paperOut is still on, the first band marks
                // this job lost again.
                c.lost = false;
                c.raster = QImage();
                c.job = PrintedJob();
            } else if (k == 0x70) { // ESC p m t1 t2
                if (n < 5)
                    return;
                used = 5;
                if (c.inJob) {
                    ++c.job.drawerKicks;
                } else { // after the cut: the drawer of the job just printed
                    std::lock_guard l(m_lock);
                    if (!m_jobs.isEmpty())
                        ++m_jobs.last().drawerKicks;
                }
                logCommand(QStringLiteral("ESC p"));
            } else if (k == 0x42) { // ESC B n t
                if (n < 4)
                    return;
                used = 4;
                ++c.job.beeps;
                logCommand(QStringLiteral("ESC B"));
            } else if (k == 0x28) { // ESC ( fn pL pH ...
                if (n < 5)
                    return;
                // The length is little-endian: pL 0x02, pH 0x00 gives used 7, and the whole block
                // waits until it has arrived.
                used = 5 + (u(3) | u(4) << 8);
                if (n < used)
                    return;
                if (u(2) == 0x41)
                    ++c.job.beeps;
                logCommand(QStringLiteral("ESC ( %1").arg(QLatin1Char(char(u(2)))));
            } else if (k == 0x64 || k == 0x4a) { // feed
                // ESC d n and ESC J n consume three bytes and add nothing to the raster.
                if (n < 3)
                    return;
                used = 3;
            } else {
                // Only two bytes are dropped; any parameters of the unknown command are parsed as
                // the bytes that follow.
                used = 2;
                logCommand(QStringLiteral("unknown ESC %1").arg(k, 2, 16, QLatin1Char('0')));
            }
        } else if (b == 0x1d) {
            if (n < 2)
                return;
            const quint8 k = u(1);
            if (k == 0x76) { // GS v 0 m xL xH yL yH data
                if (n < 8)
                    return;
                const int rowBytes = u(4) | u(5) << 8;
                const int rows = u(6) | u(7) << 8;
                // Example: xL 0x30, yL 0x18 (with zero high bytes) gives 48 bytes, which is 384
                // dots, by 24 rows, so used = 8 + 48 * 24 = 1160.
                used = 8 + qsizetype(rowBytes) * rows;
                // Checked before the band's data has all arrived, so the drop happens at the first
                // band header. The flag fires once. A TCP socket is closed and removed by run,
                // while a pty only loses its buffered bytes.
                if (dropMidJob && c.inJob) {
                    dropMidJob = false;
                    logCommand(QStringLiteral("connection dropped in a job"));
                    c.lost = true;
                    c.inJob = false;
                    c.fd = c.pty ? c.fd : (::close(c.fd), -1);
                    c.in.clear();
                    return;
                }
                if (n < used)
                    return;
                // A one-shot fault that turns paperOut on for good and loses the job in progress.
                if (paperOutMidJob && c.inJob) {
                    paperOutMidJob = false;
                    paperOut = true;
                    c.lost = true;
                }
                if (paperOut)
                    c.lost = true;
                logCommand(QStringLiteral("GS v 0 %1x%2").arg(rowBytes * 8).arg(rows));
                // In Format_Mono index 1 is black, and the bytes are copied as they are, with the
                // most significant bit the leftmost dot.
                QImage band(rowBytes * 8, rows, QImage::Format_Mono);
                band.setColor(0, qRgb(255, 255, 255));
                band.setColor(1, qRgb(0, 0, 0));
                for (int y = 0; y < rows; ++y)
                    memcpy(band.scanLine(y), c.in.constData() + 8 + qsizetype(y) * rowBytes,
                           size_t(rowBytes));
                // The rows so far and the new band are copied into a new image of their total
                // height, rowBytes bytes per row.
                QImage joined(band.width(), c.raster.height() + rows, QImage::Format_Mono);
                joined.setColor(0, qRgb(255, 255, 255));
                joined.setColor(1, qRgb(0, 0, 0));
                for (int y = 0; y < c.raster.height(); ++y)
                    memcpy(joined.scanLine(y), c.raster.constScanLine(y), size_t(rowBytes));
                for (int y = 0; y < rows; ++y)
                    memcpy(joined.scanLine(c.raster.height() + y), band.constScanLine(y), size_t(rowBytes));
                c.raster = joined;
            } else if (k == 0x56) { // GS V m [n]
                if (n < 3)
                    return;
                // Forms with m >= 65 carry an extra n byte: m = 0x42 takes 4 bytes, while m = 1
                // takes 3.
                used = u(2) >= 65 ? 4 : 3;
                if (n < used)
                    return;
                logCommand(QStringLiteral("GS V"));
                // A cut ends the job even when no ESC @ started it.
                ++c.job.cuts;
                finishJob(c);
            } else if (k == 0x28) { // GS ( H pL pH fn m d1..d4
                if (n < 5)
                    return;
                used = 5 + (u(3) | u(4) << 8);
                if (n < used)
                    return;
                logCommand(QStringLiteral("GS ( %1").arg(QLatin1Char(char(u(2)))));
                // Answers only fn 0x30 with six data bytes (pL 6): 0x37 0x22, then d1..d4 at
                // offsets 7..10, then a NUL.
                if (u(2) == 0x48 && used == 11 && u(5) == 0x30 && answerIds && !silent && !paperOut)
                    reply(c.fd, QByteArray("\x37\x22", 2) + c.in.mid(7, 4) + QByteArray(1, '\0'));
            } else if (k == 0x72) { // GS r n
                if (n < 3)
                    return;
                used = 3;
                logCommand(QStringLiteral("GS r"));
                // Replies with a single zero byte, whatever n is.
                if (!silent && !paperOut)
                    reply(c.fd, QByteArray(1, '\0'));
            } else {
                used = 2;
                logCommand(QStringLiteral("unknown GS %1").arg(k, 2, 16, QLatin1Char('0')));
            }
        } else if (b == 0x0a) {
            used = 1;
        }
        c.in.remove(0, used);
    }
}

void EscPosSim::run()
{
    // Only this thread touches conns, so the connections need no locking.
    std::vector<std::unique_ptr<Conn>> conns;
    if (m_ptyFd >= 0) {
        auto c = std::make_unique<Conn>();
        c->fd = m_ptyFd;
        c->pty = true;
        conns.push_back(std::move(c));
    }
    bool ptyAdded = m_ptyFd >= 0;
    while (!m_stop) {
        if (!ptyAdded && m_ptyFd >= 0) {
            auto c = std::make_unique<Conn>();
            c->fd = m_ptyFd;
            c->pty = true;
            conns.push_back(std::move(c));
            ptyAdded = true;
        }
        std::vector<pollfd> fds;
        // The pollfd order is the wake pipe, then the listening socket if there is one, then conns
        // in order; i follows this order below.
        fds.push_back({m_wake[0], POLLIN, 0});
        if (m_listenFd >= 0)
            fds.push_back({m_listenFd, POLLIN, 0});
        for (auto& c : conns)
            fds.push_back({c->fd, POLLIN, 0});
        // The 50 ms timeout keeps m_stop checked. EINTR goes round the loop again, and any other
        // error ends the thread.
        if (::poll(fds.data(), nfds_t(fds.size()), 50) < 0 && errno != EINTR)
            break;
        // The wake pipe is never drained; only the destructor writes to it, after setting m_stop.
        std::size_t i = 1;
        if (m_listenFd >= 0) {
            if (fds[i].revents & POLLIN) {
                const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd >= 0) {
                    // A connection its peer has closed no longer counts.
                    for (auto& c : conns) {
                        char peek;
                        // recv with MSG_PEEK returning 0 means the peer closed the socket, so it
                        // must not count as busy and make the new connection be refused.
                        if (!c->pty && c->fd >= 0 && ::recv(c->fd, &peek, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
                            ::close(c->fd);
                            c->fd = -1;
                        }
                    }
                    const bool busy = std::any_of(conns.begin(), conns.end(),
                                                  [](auto& c) { return !c->pty && c->fd >= 0; });
                    // The pty never counts as busy. A refused socket is closed at once and
                    // counted.
                    if (busy && refuseSecond) {
                        ++m_refused;
                        ::close(fd);
                    } else {
                        ++m_connections;
                        auto c = std::make_unique<Conn>();
                        c->fd = fd;
                        conns.push_back(std::move(c));
                    }
                }
            }
            ++i;
        }
        // A connection accepted in this iteration has no pollfd yet; the i bound skips it until
        // the next one.
        for (std::size_t k = 0; k < conns.size() && i < fds.size(); ++k, ++i) {
            Conn& c = *conns[k];
            // POLLHUP and POLLERR also lead to a read, so a close shows up as a read of 0 or an
            // error.
            if (c.fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[65536];
            const ssize_t got = ::read(c.fd, buf, sizeof buf);
            if (got > 0) {
                c.in.append(buf, got);
                feed(c);
            } else if (!c.pty && (got == 0 || (errno != EAGAIN && errno != EINTR))) {
                ::close(c.fd);
                c.fd = -1;
            }
        }
        // Removes each closed connection, including those feed dropped in the middle of a job.
        conns.erase(std::remove_if(conns.begin(), conns.end(), [](auto& c) { return c->fd < 0; }),
                    conns.end());
    }
    // The pty master is left to the destructor, which closes m_ptyFd.
    for (auto& c : conns)
        if (!c->pty && c->fd >= 0)
            ::close(c->fd);
}

} // namespace escpossim
