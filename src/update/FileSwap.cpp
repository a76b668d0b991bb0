/*
 * Puts one downloaded temporary file on its final path in the program's folder by rename, with
 * special handling for the running executable: it is first renamed to its ".bak" name and renamed
 * back when placing the new file fails. SwapTargetPath and CompanionPathOf give the paths that
 * AutoUpgraderPro1FileDone works with, and FileSwapResult collects what happened for the run log.
 * AutoUpgraderPro1EndUpgrade only clears the restart flag and calls the close callback.
 */
#include "update/FileSwap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace kova {

namespace {

// Matched without regard to case and removed once, at its first place: "a.uTMP" gives "a",
// "a.utmp.utmp" gives "a.utmp".
const QLatin1String TempSuffix(".uTMP");

// rename(2): replaces an existing target in one step, and the running executable's
// file keeps running from its old inode.
QString renameOver(const QString& from, const QString& to)
{
    // An empty string means success; on failure errno is read at once, before another call can
    // change it.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return QString();
    return qt_error_string(errno);
}

// The folder's file whose name equals `name` without regard to case; the exact
// name when there is one, `name` itself when there is none.
QString existingNameIgnoringCase(const QString& programDir, const QString& name)
{
    const QDir dir(programDir);
    // The exact name wins without listing the folder.
    if (QFileInfo::exists(dir.filePath(name)))
        return name;
    // Hidden and system files are listed too, sorted by name, so when several names differ from
    // `name` only by case the first in name order is taken.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return name;
}

} // namespace

QString BackupPathOf(const QString& executablePath)
{
    return executablePath + QStringLiteral(".bak");
}

QString SwapTargetPath(const QString& finalName, const QString& programDir, const QString& executablePath,
                       bool* isExecutable)
{
    // An empty final name never counts as the executable.
    const bool exe = !finalName.isEmpty() &&
                     finalName.compare(QFileInfo(executablePath).fileName(), Qt::CaseInsensitive) == 0;
    if (isExecutable)
        *isExecutable = exe;
    return exe ? executablePath : QDir(programDir).filePath(existingNameIgnoringCase(programDir, finalName));
}

QString CompanionPathOf(const QString& targetPath, bool isExecutable)
{
    const QFileInfo fi(targetPath);
    const QString name = fi.fileName();
    // The first ".exe" anywhere in the name, case ignored: "Tool.EXE" gives "Tool.001"; an
    // executable "/opt/p/run" gives "/opt/p/run.001"; "data.bin", not the executable, gives an
    // empty path.
    const qsizetype exe = name.indexOf(QLatin1String(".exe"), 0, Qt::CaseInsensitive);
    if (exe >= 0)
        return fi.dir().filePath(QString(name).replace(exe, 4, QStringLiteral(".001")));
    return isExecutable ? targetPath + QStringLiteral(".001") : QString();
}

FileSwapResult AutoUpgraderPro1FileDone(const QString& tempFilePath, const QString& programDir,
                                        const QString& executablePath)
{
    FileSwapResult r;
    const QString tempName = QFileInfo(tempFilePath).fileName();
    r.finalName = tempName;
    const qsizetype at = tempName.indexOf(TempSuffix, 0, Qt::CaseInsensitive);
    if (at >= 0)
        r.finalName.remove(at, TempSuffix.size());

    r.target = SwapTargetPath(r.finalName, programDir, executablePath, &r.executable);
    const QString backup = BackupPathOf(executablePath);
    QFile::Permissions permissions;
    bool keepPermissions = false;

    // No ".uTMP" in the name leaves finalName equal to tempName; the target is cleared so that the
    // removal below leaves this file alone.
    if (r.finalName.isEmpty() || r.finalName == tempName) {
        r.target.clear();
        r.executable = false;
        r.error = QStringLiteral("not a downloaded file: ") + tempFilePath;
    } else if (r.executable) {
        if (QFileInfo::exists(executablePath)) {
            permissions = QFile::permissions(executablePath);
            keepPermissions = true;
        }
        // A symlink whose target is gone makes exists() false, so isSymLink catches a dangling
        // backup link as well.
        if (QFileInfo::exists(backup) || QFileInfo(backup).isSymLink())
            QFile::remove(backup);
        // When the rename fails, backedUp stays false and the rename below still replaces the
        // executable directly.
        r.backedUp = QFileInfo::exists(executablePath) && renameOver(executablePath, backup).isEmpty();
    } else {
        if (QFileInfo::exists(r.target)) {
            permissions = QFile::permissions(r.target);
            keepPermissions = true;
        }
    }

    if (r.error.isEmpty()) {
        // Set on the temporary file before the rename, so the file has these permissions from the
        // moment it appears under the target name.
        if (keepPermissions)
            QFile::setPermissions(tempFilePath, permissions);
        r.error = renameOver(tempFilePath, r.target);
        r.placed = r.error.isEmpty();
        // Undoes the backup rename; backedUp stays true only when the old executable could not be
        // restored.
        if (!r.placed && r.backedUp && renameOver(backup, executablePath).isEmpty())
            r.backedUp = false; // the old executable is back under its name
    }
    // Gone in any case, but only a file that is a download's temporary file.
    if (!r.target.isEmpty() && QFileInfo::exists(tempFilePath))
        QFile::remove(tempFilePath);

    // The companion is removed only after the new file is in place.
    if (r.placed) {
        const QString companion = CompanionPathOf(r.target, r.executable);
        if (!companion.isEmpty() && QFileInfo::exists(companion))
            r.companionRemoved = QFile::remove(companion);
    }
    return r;
}

void AutoUpgraderPro1EndUpgrade(bool& restartNow, const std::function<void()>& closeForGood)
{
    // Always false: restarting is left to the close path.
    restartNow = false;
    if (closeForGood)
        closeForGood();
}

} // namespace kova
