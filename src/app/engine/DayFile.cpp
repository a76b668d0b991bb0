#include "app/engine/DayFile.h"

#include "app/engine/AppPaths.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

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
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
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

DayFile::DayFile(const Clock& clock, RunLog& log, QString programDir)
    : m_clock(clock), m_log(log), m_programDir(std::move(programDir))
{
}

QStringList DayFile::load(const QDate& day) const
{
    const QString path = DayFilePath(m_programDir, day);
    // Temporary files of a save that was cut short (one program runs at a time).
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    for (const QString& name : folder.entryList({info.fileName() + QStringLiteral(".??????")}, QDir::Files))
        QFile::remove(folder.filePath(name));
    return ReadIds(path);
}

QStringList DayFile::loadToday() const
{
    return load(m_clock.now().date());
}

void DayFile::savePrintedOrders(const QStringList& ids)
{
    const QString path = DayFilePath(m_programDir, m_clock.now().date());
    const QString error = WriteIds(path, ids);
    if (!error.isEmpty())
        m_log.WriteLog(
            2, QStringLiteral("Cannot save the printed-order list ") + path + QStringLiteral(": ") + error,
            true);
}

QStringList DayFile::ReadIds(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList ids;
    QSet<QString> seen;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString id = QString::fromUtf8(raw).trimmed();
        if (id.isEmpty() || seen.contains(id.toLower()))
            continue;
        seen.insert(id.toLower());
        ids.append(id);
    }
    return ids;
}

QString DayFile::WriteIds(const QString& path, const QStringList& ids)
{
    QByteArray bytes;
    for (const QString& id : ids)
        bytes += id.toUtf8() + '\n';
    return ReplaceFile(path, bytes);
}

QString ReplaceFile(const QString& path, const QByteArray& bytes)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create the folder ") + folder;

    QByteArray tmpName = QFile::encodeName(info.absoluteFilePath()) + ".XXXXXX";
    const int fd = ::mkostemp(tmpName.data(), O_CLOEXEC);
    if (fd < 0)
        return SystemError(QStringLiteral("cannot create a temporary file"), errno);
    auto fail = [&](const QString& what) {
        const int error = errno;
        ::unlink(tmpName.constData());
        return SystemError(what, error);
    };
    if (::fchmod(fd, 0644) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        const QString error = fail(QStringLiteral("cannot write the temporary file"));
        ::close(fd);
        return error;
    }
    if (::close(fd) != 0)
        return fail(QStringLiteral("cannot close the temporary file"));
    if (::rename(tmpName.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
        return fail(QStringLiteral("cannot replace the file"));
    // The rename itself is on disk only once the folder is.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return SystemError(QStringLiteral("cannot open the folder"), errno);
    const bool synced = ::fsync(dirFd) == 0;
    const int error = errno;
    ::close(dirFd);
    return synced ? QString() : SystemError(QStringLiteral("cannot flush the folder"), error);
}

} // namespace kova
