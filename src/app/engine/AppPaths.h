#pragma once
// Files of the program's folder. The folder is handed in (the executable's folder
// in the running program, a temporary folder in tests).

#include <QDate>
#include <QString>

namespace kova {

QString SettingsFilePath(const QString& programDir); // DavarOzav.ini
QString RunLogFilePath(const QString& programDir);   // DavarOzav.log
QString DayFilePath(const QString& programDir, const QDate& day); // log/yyyymmdd.log
QString JobJournalPath(const QString& programDir, const QDate& day); // log/yyyymmdd.jobs

} // namespace kova
