/*
 * Implements the instance lock. tryLock opens the lock file once, locks it with flock and writes
 * its own process id into it. LockHolder reads the id from a file only while some process holds
 * its lock, and endHolderOf checks that id against /proc before sending SIGTERM. acquire chains
 * these steps: take the lock, or end the holders and poll until the lock comes free, with one
 * SIGKILL as the last step. m_fd stays open between attempts and is closed only by the destructor,
 * which releases the lock.
 */
#include "app/program/SingleInstance.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kova {

namespace {

pid_t readPid(int fd)
{
    // At most 31 bytes are read into a zeroed buffer; "1234\n" trims to 1234, while text that is
    // not a number, or a number of 0 or less, gives 0.
    char buf[32] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0)
        return 0;
    bool ok = false;
    const long pid = QByteArray(buf, int(n)).trimmed().toLong(&ok);
    return ok && pid > 0 ? pid_t(pid) : 0;
}

bool processExists(pid_t pid)
{
    // EPERM means the process exists but belongs to another user, so it still counts as existing.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

QString DebugInstanceName(const QString& instanceName)
{
    return instanceName + QStringLiteral("_debug");
}

QString SameUserExecutableName(pid_t pid)
{
    if (pid <= 0)
        return QString();
    const QByteArray proc = "/proc/" + QByteArray::number(pid);
    struct stat st
    {
    };
    // A process counts as this user's when the owner of its /proc entry equals the effective uid.
    if (::stat(proc.constData(), &st) != 0 || st.st_uid != ::geteuid())
        return QString();
    char target[4096];
    const QByteArray exe = proc + "/exe";
    // readlink does not add a terminator, so only the n bytes it returned are used.
    const ssize_t n = ::readlink(exe.constData(), target, sizeof target - 1);
    if (n <= 0)
        return QString();
    QString path = QFile::decodeName(QByteArray(target, int(n)));
    const QString deleted = QStringLiteral(" (deleted)");
    // A replaced executable's link ends in " (deleted)": "/opt/k/Kova (deleted)" gives "Kova".
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return QFileInfo(path).fileName();
}

SingleInstance::SingleInstance(QString instanceName, QString lockFolder)
    : m_name(std::move(instanceName)), m_folder(std::move(lockFolder))
{
}

SingleInstance::~SingleInstance()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock; the file stays for the next start
}

QString SingleInstance::lockPathOf(const QString& name) const
{
    return m_folder + QLatin1Char('/') + name + QStringLiteral(".lock");
}

bool SingleInstance::tryLock()
{
    if (m_fd < 0) {
        const QByteArray path = QFile::encodeName(lockFilePath());
        // O_NOFOLLOW refuses a symlink at the lock path, and 0600 applies only when the file is
        // created; the descriptor is kept even if flock then fails, so later attempts reuse it.
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            return false;
    }
    // LOCK_NB makes this fail at once while another process holds the lock.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // Truncating first keeps a shorter id from leaving digits of the old one behind; a failed
    // write still leaves the lock taken and returns true.
    if (::ftruncate(m_fd, 0) == 0) {
        [[maybe_unused]] const ssize_t n = ::pwrite(m_fd, pid.constData(), size_t(pid.size()), 0);
    }
    return true;
}

pid_t SingleInstance::LockHolder(const QString& lockFile)
{
    const QByteArray path = QFile::encodeName(lockFile);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return 0;
    pid_t pid = 0;
    // A free lock has no holder, whatever id the file still names.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        // The holder writes its id right after taking the lock: give it a moment.
        for (int i = 0; i < 50 && pid == 0; ++i) {
            pid = readPid(fd);
            if (pid == 0)
                QThread::msleep(10);
        }
    }
    ::close(fd);
    return pid;
}

pid_t SingleInstance::endHolderOf(const QString& name)
{
    const pid_t pid = LockHolder(lockPathOf(name));
    // Nothing is signalled when there is no holder, when the holder is this process, or when the
    // pid belongs to another user or runs an executable of another name.
    if (pid <= 0 || pid == ::getpid() || SameUserExecutableName(pid) != name)
        return 0;
    // The id is returned only when the signal was delivered.
    return ::kill(pid, SIGTERM) == 0 ? pid : 0;
}

SingleInstance::Outcome SingleInstance::acquire(int waitMs)
{
    Outcome out;
    // With no lock folder there is no lock at all: held stays false and nothing is ended.
    if (m_folder.isEmpty())
        return out;
    if (tryLock()) {
        out.held = true;
        return out;
    }
    // m_fd is still negative here only when open() failed.
    if (m_fd < 0)
        return out; // the lock file cannot be made: run without the rule

    const pid_t first = endHolderOf(m_name);
    if (first)
        out.ended << first;
    // The debug instance is asked to end, but its lock is never waited for.
    if (const pid_t debug = endHolderOf(DebugInstanceName(m_name)))
        out.ended << debug;
    // When the main holder could not be signalled, waiting for its lock would be pointless.
    if (!first)
        return out; // a holder we may not end: run beside it without the lock

    // The first instance ends its running piece of work and quits; wait for its lock.
    QElapsedTimer t;
    t.start();
    bool killed = false;
    while (!(out.held = tryLock())) {
        if (t.elapsed() >= waitMs) {
            // With the default 6000 ms: up to 6 s after SIGTERM, then one SIGKILL and up to 2 s
            // more; the loop gives up early when the process is gone but the lock is still held,
            // or when the pid now runs another executable.
            if (killed || !processExists(first) || SameUserExecutableName(first) != m_name)
                break;
            ::kill(first, SIGKILL);
            killed = true;
            t.restart();
            waitMs = 2000;
        }
        QThread::msleep(20);
    }
    return out;
}

} // namespace kova
