/*
 * Lists and makes the file copies of the self-update scheme when the program ends. ExitCopiesFor
 * derives the source and target pairs from the path alone. MakeExitCopies keeps only the pairs
 * whose source exists and copies each one through ReplaceFileWithCopy, which reads the whole
 * source and passes its bytes and permission bits to ReplaceFile.
 */
#include "app/program/ExitCopies.h"

#include "logging/ReplaceFile.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace kova {

QList<ExitCopy> ExitCopiesFor(const QString& executablePath)
{
    QList<ExitCopy> copies;
    copies.append({executablePath + QStringLiteral(".001"), executablePath + QLatin1Char('1')});
    const QString name = QFileInfo(executablePath).fileName();
    // The size check keeps a name that is only "1" from giving an empty target; "/opt/k/Kova1"
    // gives the pair "/opt/k/Kova1" to "/opt/k/Kova".
    if (name.size() > 1 && name.endsWith(QLatin1Char('1')))
        copies.append({executablePath, executablePath.chopped(1)});
    return copies;
}

bool ReplaceFileWithCopy(const QString& from, const QString& to)
{
    QFile source(from);
    if (!QFileInfo(from).isFile() || !source.open(QIODevice::ReadOnly))
        return false;
    struct stat st
    {
    };
    // fstat on the open handle checks the file that was actually opened, not whatever the path
    // pointed to when isFile() looked at it.
    if (::fstat(source.handle(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return false;
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits; an empty string from ReplaceFile means the copy succeeded.
    return ReplaceFile(to, bytes, st.st_mode & 07777).isEmpty();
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
