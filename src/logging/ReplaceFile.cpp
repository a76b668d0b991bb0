/*
 * Writes to a unique temporary file beside the target, then sets its mode, writes, flushes and
 * closes it, renames it over the target and flushes the folder. Each failing step returns its name
 * with the strerror text, and failures up to and including the rename also remove the temporary
 * file.
 */
#include "logging/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kova {

namespace {

QString SystemError(const QString& what, int error)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

// Writes all bytes, going on after short writes and interruptions.
bool WriteAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            // A write interrupted by a signal is retried; any other error ends the write.
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

QString ReplaceFile(const QString& path, const QByteArray& bytes, mode_t mode)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create the folder ") + folder;

    // mkostemp replaces the six X characters with a unique suffix, in place in tmpName.
    QByteArray tmpName = QFile::encodeName(info.absoluteFilePath()) + ".XXXXXX";
    const int fd = ::mkostemp(tmpName.data(), O_CLOEXEC);
    if (fd < 0)
        return SystemError(QStringLiteral("cannot create a temporary file"), errno);
    // errno is saved before unlink, which could overwrite it.
    auto fail = [&](const QString& what) {
        const int error = errno;
        ::unlink(tmpName.constData());
        return SystemError(what, error);
    };
    // fchmod sets the mode directly, so the umask does not apply.
    if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        // fail runs before close so that close cannot change the errno being reported.
        const QString error = fail(QStringLiteral("cannot write the temporary file"));
        ::close(fd);
        return error;
    }
    // A close error can report a write that failed late, so it is treated like a write error.
    if (::close(fd) != 0)
        return fail(QStringLiteral("cannot close the temporary file"));
    // The temporary file sits in the target's folder, so rename replaces the target in one step.
    if (::rename(tmpName.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
        return fail(QStringLiteral("cannot replace the file"));
    // The rename itself is on disk only once the folder is.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // From here on the target is already replaced, so an error no longer means the old file is
    // still there.
    if (dirFd < 0)
        return SystemError(QStringLiteral("cannot open the folder"), errno);
    const bool synced = ::fsync(dirFd) == 0;
    // errno is saved before close, which could change it.
    const int error = errno;
    ::close(dirFd);
    return synced ? QString() : SystemError(QStringLiteral("cannot flush the folder"), error);
}

} // namespace kova
