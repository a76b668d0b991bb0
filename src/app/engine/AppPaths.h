#pragma once
// Where the program keeps its files. One layout is chosen at the start and every
// file's place comes from it:
//
//   portable (the program's folder is the user's: scripts/run.sh, a folder copied by
//   hand): everything in the executable's folder, as it always was.
//   installed (a package put the executable there, with the marker file
//   "DuridEvoreKova.installed" beside it): the settings file in
//   $XDG_CONFIG_HOME/DuridEvoreKova/, everything the program writes while it runs
//   (run log, day files, the journal beside them, PDF receipts) and the shop's own
//   files (header.txt, logo.bmp / logo.jpg, NewOrder.wav) in
//   $XDG_STATE_HOME/DuridEvoreKova/. The package's files are the package manager's:
//   no self-update and no exit-time copies there.
//
// The marker rather than a write test: root can write a package's folder, yet the
// folder stays the package manager's.

#include <QDate>
#include <QString>

#include <functional>

namespace kova {

// The file a package ships beside the executable.
inline constexpr const char* InstalledMarkerName = "DuridEvoreKova.installed";
// The folder under the XDG base folders.
inline constexpr const char* XdgFolderName = "DuridEvoreKova";

// Files of a folder, handed in (the program's folder when portable, the state
// folder when installed; a temporary folder in tests).
QString SettingsFilePath(const QString& folder);              // DavarOzav.ini
QString RunLogFilePath(const QString& folder);                // DavarOzav.log
QString DayFilePath(const QString& folder, const QDate& day); // log/yyyymmdd.log
QString JobJournalPath(const QString& folder, const QDate& day); // log/yyyymmdd.jobs

struct AppPaths
{
    bool installed = false;
    QString programDir; // the executable's folder
    QString configDir;  // the settings file
    QString stateDir;   // run log, day files and journal (log/), receipts/, the shop's files

    QString settingsFile() const { return SettingsFilePath(configDir); }
    QString runLogFile() const { return RunLogFilePath(stateDir); }
    QString dayFile(const QDate& day) const { return DayFilePath(stateDir, day); }

    // Everything in the program's folder.
    static AppPaths Portable(const QString& programDir);
    // Installed when the marker is in programDir, portable otherwise. env: the value
    // of an environment variable (empty when unset); null reads the process's.
    static AppPaths ForProgram(const QString& programDir,
                               const std::function<QString(const char*)>& env = {});

    // Creates the config and state folders when installed (readable by the user
    // only: the settings hold the application key, the receipts the customers'
    // orders); the program's folder is there already. False when one cannot be made.
    bool makeFolders() const;
};

} // namespace kova
