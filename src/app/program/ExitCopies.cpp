#include "app/program/ExitCopies.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kova {

QList<ExitCopy> ExitCopiesFor(const QString& executablePath)
{
    QList<ExitCopy> copies;
    copies.append({executablePath + QStringLiteral(".001"), executablePath + QLatin1Char('1')});
    const QString name = QFileInfo(executablePath).fileName();
    if (name.size() > 1 && name.endsWith(QLatin1Char('1')))
        copies.append({executablePath, executablePath.chopped(1)});
    return copies;
}

bool ReplaceFileWithCopy(const QString& from, const QString& to)
{
    const QByteArray src = QFile::encodeName(from);
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st
    {
    };
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    QByteArray tmp = QFile::encodeName(to) + ".XXXXXX";
    const int out = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = ::fchmod(out, st.st_mode & 07777) == 0;
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buf + done, size_t(n - done));
            if (w < 0)
                ok = errno == EINTR;
            else
                done += w;
        }
    }
    ok = ok && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    ok = ok && ::rename(tmp.constData(), QFile::encodeName(to).constData()) == 0;
    if (!ok)
        ::unlink(tmp.constData());
    return ok;
}

int MakeExitCopies(const QString& executablePath)
{
    int made = 0;
    for (const ExitCopy& c : ExitCopiesFor(executablePath)) {
        if (QFileInfo::exists(c.from) && ReplaceFileWithCopy(c.from, c.to))
            ++made;
    }
    return made;
}

} // namespace kova
