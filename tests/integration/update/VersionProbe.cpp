// A stand-in for the monitor's executable in the upgrade test, built once as the
// running version and once as the next one: like the monitor, the first thing it
// does is write "Start..." and its version to the run log in its own folder; then
// it says its version and ends.

#include "logging/Clock.h"
#include "logging/RunLog.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kova::SystemClock clock;
    kova::RunLog log(clock,
                     QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("DavarOzav.log")),
                     QStringLiteral("probe"));
    log.WriteLog(1, QStringLiteral("Start..." KOVA_PROBE_VERSION), false);
    std::printf("%s\n", KOVA_PROBE_VERSION);
    return 0;
}
