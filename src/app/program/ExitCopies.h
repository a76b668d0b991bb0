#pragma once
// The file copies of the self-update scheme made when the program ends.
//
// On Linux the executable has no ".exe": the downloaded new version waits beside it
// as "<exe>.001" and is copied to "<exe>1" (DuridEvoreKova.001 -> DuridEvoreKova1);
// a copy that runs under a name ending in "1" puts itself in place of the main name
// (DuridEvoreKova1 -> DuridEvoreKova). A copy never writes into an existing file:
// it replaces the target (ReplaceFile) with the source's permissions, so a running
// executable is replaced, never overwritten in place.

#include <QList>
#include <QString>

namespace kova {

struct ExitCopy
{
    QString from;
    QString to;
    bool operator==(const ExitCopy&) const = default;
};

// The copies for the running executable's full path, in the order they are made
// (whether the sources exist is not looked at here).
QList<ExitCopy> ExitCopiesFor(const QString& executablePath);

// Copies one file by replacement; false when it could not (nothing is changed then).
bool ReplaceFileWithCopy(const QString& from, const QString& to);

// Makes the copies; a missing source is skipped and failures are ignored.
// Returns the number of copies made.
int MakeExitCopies(const QString& executablePath);

} // namespace kova
