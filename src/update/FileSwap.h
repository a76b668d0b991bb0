#pragma once
// The program's share of an upgrade: putting each downloaded file in place, and
// ending the program when all files are done.
//
// On Linux the executable has no ".exe". Its companion, the copy that the exit-time
// rule turns into the "1" executable, is the executable's path + ".001"; a file whose
// name holds ".exe" keeps the rule "first .exe replaced by .001".

#include <QString>

#include <functional>

namespace kova {

struct FileSwapResult
{
    QString finalName;             // the downloaded file's name without its first ".uTMP"
    QString target;                // where it was put
    bool executable = false;       // it replaced the running executable
    bool backedUp = false;         // the running executable now has the ".bak" name
    bool placed = false;           // the target holds the new file
    bool companionRemoved = false; // a ".001" companion was there and is gone
    QString error;                 // why it was not placed, for the run log
};

// The ".bak" name of the executable and the ".001" companion of a target path.
QString BackupPathOf(const QString& executablePath);
QString CompanionPathOf(const QString& targetPath, bool isExecutable);

// Where a file of that final name goes: the executable's own path when the name is
// the executable's (case ignored), else the program's folder + the name, or + the
// existing file's name when only the case differs.
QString SwapTargetPath(const QString& finalName, const QString& programDir, const QString& executablePath,
                       bool* isExecutable = nullptr);

// One downloaded file, given as the full path of its temporary file (its final
// name + ".uTMP", in the program's folder):
//  1. the final name is the file name without its first ".uTMP" (case ignored);
//  2. when it names the executable (case ignored) an older backup is deleted and
//     the running executable is renamed to the backup name; the target is then the
//     executable's own path, whatever the case of the downloaded name;
//  3. other files go to the program's folder under the final name (or the existing
//     file's name when only the case differs);
//  4. the temporary file replaces the target by a rename, never by writing into the
//     existing file, and takes over the replaced file's permissions;
//  5. the temporary file is gone afterwards in any case;
//  6. for the executable, or a name holding ".exe", the ".001" companion is deleted.
// When the executable had been moved to its backup name and the new one cannot be
// put in place, the backup is renamed back so that the program's folder always has
// its executable.
FileSwapResult AutoUpgraderPro1FileDone(const QString& tempFilePath, const QString& programDir,
                                        const QString& executablePath);

// The end of an upgrade: no restart by the updater; the program is asked to end as
// the tray's exit does it (CloseRequest 2 and the main window closed), which leads
// to the exit question. Answering No there leaves the old program running.
void AutoUpgraderPro1EndUpgrade(bool& restartNow, const std::function<void()>& closeForGood);

} // namespace kova
