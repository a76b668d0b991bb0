/*
 * Keeps the per-day list of printed order ids on disk. load first removes temporary files left
 * beside the day's file, then reads it with ReadIds. savePrintedOrders rewrites today's file whole
 * through WriteIds and ReplaceFile, logging any error.
 */
#include "app/engine/DayFile.h"

#include "app/engine/AppPaths.h"
#include "logging/Clock.h"
#include "logging/ReplaceFile.h"
#include "logging/RunLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace kova {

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
    // Each "?" stands for exactly one character, so only names with six characters after the extra
    // dot are removed; a failed removal is ignored.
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
    // Today's date, not the loaded day: saving after midnight starts the new day's file.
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
        // trimmed() also drops the '\r' of lines ending in CRLF.
        const QString id = QString::fromUtf8(raw).trimmed();
        // Case-insensitive, like the engine's lower-case keys; the first spelling is kept.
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

} // namespace kova
