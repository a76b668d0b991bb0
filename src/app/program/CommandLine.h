#pragma once
// The two command-line options, answered before anything else (no window, no
// instance lock, no file touched): --version prints the version, --help what the
// program reads from its environment and where its files are for this executable.
// Every other argument is left to Qt, as before.

#include "app/engine/AppPaths.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kova {

// The text to print and exit with for the arguments (argv[0] first), or nothing
// when the program should run.
std::optional<QString> CommandLineAnswer(const QStringList& arguments, const AppPaths& paths);

QString VersionText();
QString HelpText(const AppPaths& paths);

} // namespace kova
