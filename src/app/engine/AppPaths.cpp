/*
 * Builds the program's file paths and picks one of two layouts. In the portable layout, all three
 * folders are the program's folder. In the installed layout, the config and state folders follow
 * the XDG base rules under one program folder. ForProgram chooses the layout from the marker file,
 * and makeFolders then creates the two XDG folders. The path helpers take whichever folder the
 * chosen layout gives.
 */
#include "app/engine/AppPaths.h"

#include "app/engine/Version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kova {

QString SettingsFilePath(const QString& folder)
{
    return QDir(folder).filePath(QLatin1String(SettingsFileName));
}

QString RunLogFilePath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("DavarOzav.log"));
}

QString DayFilePath(const QString& folder, const QDate& day)
{
    // Day files go under log/ and are named after the date; for example, 6 May 2024 gives
    // log/20240506.log.
    return QDir(folder).filePath(QStringLiteral("log/") + day.toString(QStringLiteral("yyyyMMdd")) +
                                 QStringLiteral(".log"));
}

namespace {

// An XDG base folder: the variable when it holds an absolute path (the base
// directory rules ignore a relative one), otherwise $HOME + the fallback.
QString xdgBase(const std::function<QString(const char*)>& env, const char* variable, const char* fallback)
{
    const QString set = env(variable);
    if (!set.isEmpty() && QDir::isAbsolutePath(set))
        return QDir::cleanPath(set);
    QString home = env("HOME");
    // An empty HOME falls back to Qt's own idea of the home folder.
    if (home.isEmpty())
        home = QDir::homePath();
    return QDir::cleanPath(home + QLatin1Char('/') + QLatin1String(fallback));
}

} // namespace

AppPaths AppPaths::Portable(const QString& programDir)
{
    return {false, programDir, programDir, programDir};
}

AppPaths AppPaths::ForProgram(const QString& programDir, const std::function<QString(const char*)>& env)
{
    if (!QFileInfo::exists(QDir(programDir).filePath(QLatin1String(InstalledMarkerName))))
        return Portable(programDir);
    // A null env reads the process's environment.
    const auto get = env ? env : [](const char* name) { return qEnvironmentVariable(name); };
    const QString sub = QLatin1Char('/') + QLatin1String(XdgFolderName);
    return {true, programDir, xdgBase(get, "XDG_CONFIG_HOME", ".config") + sub,
            xdgBase(get, "XDG_STATE_HOME", ".local/state") + sub};
}

bool AppPaths::makeFolders() const
{
    if (!installed)
        return true;
    // A folder that already exists is left as it is, and its permissions are not changed.
    for (const QString& dir : {configDir, stateDir}) {
        if (QFileInfo(dir).isDir())
            continue;
        // The first failure returns false. A folder made earlier in the loop stays in place.
        if (!QDir().mkpath(dir) ||
            !QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return false;
    }
    return true;
}

QString JobJournalPath(const QString& programDir, const QDate& day)
{
    return QDir(programDir)
        .filePath(QStringLiteral("log/") + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".jobs"));
}

} // namespace kova
