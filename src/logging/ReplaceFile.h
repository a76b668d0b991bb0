#pragma once
// Every file the program replaces (the settings file, the day file, the job journal,
// the exit-time copies) is replaced atomically: a temporary file beside it (the
// target's name + six characters), written and flushed to disk, renamed over the
// target, the folder flushed too. A crash, a power loss or a full disk leaves the
// old file or the new one, never an empty or half one.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace kova {

// Replaces the file at path with bytes, creating its folder; the new file has the
// given mode (umask not applied). An error text, or empty.
QString ReplaceFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644);

} // namespace kova
