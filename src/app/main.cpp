// The order-print monitor.

#include "app/AppPaths.h"
#include "app/Version.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_sigFd[2] = {-1, -1};
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_sigFd[0], &c, 1);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString appDir = QCoreApplication::applicationDirPath();

    kova::SystemClock clock;
    kova::RunLog log(clock, kova::RunLogFilePath(appDir),
                     QHostInfo::localHostName());
    QTextStream out(stdout);
    QObject::connect(&log, &kova::RunLog::memoLineAdded, [&out](const QString& line) {
        out << line << Qt::endl;
    });

    // End cleanly on Ctrl-C or a service stop.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_sigFd) == 0) {
        auto* notifier = new QSocketNotifier(g_sigFd[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&] {
            char c;
            [[maybe_unused]] auto n = ::read(g_sigFd[1], &c, 1);
            log.WriteLog(1, QStringLiteral("Exited"), false);
            QCoreApplication::quit();
        });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }

    log.WriteLog(1, QStringLiteral("Start...") + QLatin1String(kova::AppVersion), false);
    return QCoreApplication::exec();
}
