// The order-print monitor: one window (offscreen when there is no desktop), the
// engine on its own thread, the refresh timer started at the window's first
// activation, until the tray's exit is confirmed, or SIGINT / SIGTERM (a service
// stop, or a newer instance taking over).

#include "app/engine/WindowDesk.h"
#include "app/program/CommandLine.h"
#include "app/program/KovaApplication.h"
#include "app/program/Monitor.h"
#include "app/program/SingleInstance.h"
#include "logging/RunLog.h"

#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_sigFd[2] = {-1, -1};
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_sigFd[0], &c, 1);
}

// How long an end asked for by a signal may wait for the engine's running work.
constexpr int SignalEndGraceMs = 8000;

// The running executable as the kernel knows it (not argv[0]).
QString executablePath()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? QFile::decodeName(QByteArray(buf, int(n))) : QString();
}

// SIGINT and SIGTERM end the program cleanly: the running piece of work finishes
// first (within a grace period).
void endOnSignals(kova::KovaApplication& app, kova::Monitor& monitor)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_sigFd) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_sigFd[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, &monitor] {
        char c;
        [[maybe_unused]] auto n = ::read(g_sigFd[1], &c, 1);
        monitor.endBySignal();
        QTimer::singleShot(SignalEndGraceMs, &app, [] { QCoreApplication::exit(0); });
    });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}
} // namespace

int main(int argc, char** argv)
{
    const QString exePath = executablePath();
    const kova::AppPaths paths = kova::AppPaths::ForProgram(QFileInfo(exePath).absolutePath());
    // --help and --version answer and end: no window, no lock, no file.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        if (const auto answer = kova::CommandLineAnswer(arguments, paths)) {
            QTextStream(stdout) << *answer;
            return 0;
        }
    }

    // A shop box run as a service has no desktop: the window then lives offscreen and
    // the program does its whole job all the same.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Before any window exists: a second start ends the running instance and goes on.
    // The lock lies beside the files it guards, where any start of this copy finds it.
    paths.makeFolders();
    kova::SingleInstance instance(QFileInfo(exePath).fileName(), paths.stateDir);
    instance.acquire();

    kova::KovaApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false); // closing the window only minimises it

    QTextStream out(stdout);
    kova::MonitorOptions options;
    options.programDir = QCoreApplication::applicationDirPath();
    options.executablePath = exePath;
    options.computerName = QHostInfo::localHostName();
    kova::Monitor monitor(options);
    // Every run-log line on stdout as well, in the log's order, from whichever thread.
    QObject::connect(
        &monitor.log(), &kova::RunLog::memoLineAdded, &app,
        [&out](const QString& line) { out << line << Qt::endl; }, Qt::DirectConnection);
    // Lines written before the connection (the start line, the settings' notes).
    for (const QString& line : monitor.log().memoLines())
        out << line << Qt::endl;

    // What escapes a handler of the window's thread is logged; the program goes on.
    app.setErrorHandler([&monitor](const QString& message) { monitor.reportError(message); });
    // exit(), not quit(): quit() first asks every window to close, and the window's close
    // only minimises it.
    QObject::connect(
        &monitor.desk(), &kova::WindowDesk::closed, &app, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
    endOnSignals(app, monitor);

    monitor.start();
    const int rc = QApplication::exec();
    if (!monitor.stop(SignalEndGraceMs)) {
        // The engine is stuck in a request: the lock and the files are safe, end now.
        out.flush();
        std::_Exit(rc);
    }
    return rc;
}
