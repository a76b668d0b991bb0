#pragma once
// The printed-order day file "log/yyyymmdd.log" in the engine's folder (AppPaths: the
// program's folder when portable, the state folder when installed): one order
// id per line, the orders printed so far. Loaded at start-up; rewritten whole each
// time an order is recorded, under the date of saving.
//
// The file is replaced atomically (ReplaceFile): a crash or power loss while saving
// leaves the old list or the new one, never an empty or half list that would print
// the whole day again.

#include "app/engine/Engine.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace kova {

class Clock;
class RunLog;

class DayFile final : public PrintedOrderStore
{
public:
    DayFile(const Clock& clock, RunLog& log, QString programDir);

    // The ids of the day's file; none when there is no file.
    QStringList load(const QDate& day) const;
    QStringList loadToday() const;

    // Saves under today's date; a failure is written to the run log (level 2) and
    // the list stays in memory.
    void savePrintedOrders(const QStringList& ids) override;

    // The lines of a day file, blanks around them and empty lines dropped, each
    // id once (the first).
    static QStringList ReadIds(const QString& path);
    // Replaces the file atomically, creating its folder; an error text, or empty.
    static QString WriteIds(const QString& path, const QStringList& ids);

private:
    const Clock& m_clock;
    RunLog& m_log;
    QString m_programDir;
};

} // namespace kova
