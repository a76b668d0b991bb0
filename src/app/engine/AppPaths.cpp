#include "app/engine/AppPaths.h"

#include "app/engine/Version.h"

#include <QDir>

namespace kova {

QString SettingsFilePath(const QString& programDir)
{
    return QDir(programDir).filePath(QLatin1String(SettingsFileName));
}

QString RunLogFilePath(const QString& programDir)
{
    return QDir(programDir).filePath(QStringLiteral("DavarOzav.log"));
}

QString DayFilePath(const QString& programDir, const QDate& day)
{
    return QDir(programDir)
        .filePath(QStringLiteral("log/") + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
}

QString JobJournalPath(const QString& programDir, const QDate& day)
{
    return QDir(programDir)
        .filePath(QStringLiteral("log/") + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".jobs"));
}

} // namespace kova
