// The order-print monitor: one window (offscreen when there is no desktop), the
// engine on its own thread, the refresh timer started at the window's first
// activation, until the tray's exit is confirmed, or SIGINT / SIGTERM (a service
// stop, or a newer instance taking over).

#include "app/AppPaths.h"
#include "app/Engine.h"
#include "app/ReceiptPrinting.h"
#include "app/Settings.h"
#include "app/Version.h"
#include "app/ui/KovaApplication.h"
#include "app/ui/ReceiptPreview.h"
#include "app/ui/SingleInstance.h"
#include "app/ui/TfrmCtrlMain.h"
#include "app/ui/WindowDesk.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "openapi/OpenApiClient.h"
#include "printing/cups/CupsPrinter.h"
#include "update/UpgradeDefaults.h"
#include "update/Upgrader.h"
#include "update/ui/UpgradeWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTextStream>
#include <QThread>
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

kova::OpenApiConfig apiConfigOf(const kova::AppSettings& s)
{
    return {s.open_app_id, s.open_app_key, s.open_app_root};
}

// The running executable as the kernel knows it (not argv[0]).
QString executablePath()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? QFile::decodeName(QByteArray(buf, int(n))) : QString();
}
} // namespace

int main(int argc, char** argv)
{
    // A shop box run as a service has no desktop: the window then lives offscreen and
    // the program does its whole job all the same.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Before any window exists: a second start ends the running instance and goes on.
    const QString exePath = executablePath();
    kova::SingleInstance instance(QFileInfo(exePath).fileName());
    instance.acquire();

    kova::KovaApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false); // closing the window only minimises it
    const QString appDir = QCoreApplication::applicationDirPath();

    kova::SystemClock clock;
    kova::RunLog log(clock, kova::RunLogFilePath(appDir), QHostInfo::localHostName());
    QTextStream out(stdout);
    // Lines come from the engine's thread while it runs, from this one before and after.
    QObject::connect(&log, &kova::RunLog::memoLineAdded,
                     [&out](const QString& line) { out << line << Qt::endl; });

    log.WriteLog(1, QStringLiteral("Start...") + QLatin1String(kova::AppVersion), false);

    // Read once here so that what is opened before the window is shown (the API client,
    // the command port) already has the file's values; the window reads it again when shown.
    kova::AppSettings settings;
    kova::SettingsView view;
    kova::LoadSettings(kova::SettingsFilePath(appDir), settings, view, log);

    QThread engineThread;
    engineThread.setObjectName(QStringLiteral("engine"));
    kova::Engine* engine = nullptr;
    kova::OpenApiClient api(log, clock, apiConfigOf(settings),
                            [&engine] { return engine && engine->httpDebug(); });
    engine = new kova::Engine(clock, log, api, settings, appDir);
    engine->setSettingsListener([&api](const kova::AppSettings& s) { api.setConfig(apiConfigOf(s)); });

    // Receipts: today's printed-order list, the composers, the printers (the installed
    // ones, then "Receipt PDF"), the day file and the command port.
    kova::CupsPrinterBackend systemPrinters;
    kova::ReceiptDesk receipts(*engine, clock, log, api, &systemPrinters);
    kova::WindowDesk desk(*engine, appDir, exePath);
    desk.setPrinterList([&receipts] { return receipts.printService().PrinterList(); });
    // Viewing an order also shows its receipt as the printer would print it.
    kova::ReceiptPreviewComposer preview(receipts.receipts(), api, clock,
                                         [&desk](const QString& document) { desk.renderPreview(document); });
    engine->setReceiptComposer(&preview);

    engine->moveToThread(&engineThread);
    desk.moveToThread(&engineThread);

    // What escapes a handler of the window's thread is logged; the program goes on.
    app.setErrorHandler([&desk](const QString& message) {
        QMetaObject::invokeMethod(
            &desk, [&desk, message] { desk.reportError(message); }, Qt::QueuedConnection);
    });
    // exit(), not quit(): quit() first asks every window to close, and the window's close
    // only minimises it.
    QObject::connect(
        &desk, &kova::WindowDesk::closed, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);

    // End cleanly on Ctrl-C, a service stop or a newer instance: the running piece of
    // work finishes first (within a grace period).
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_sigFd) == 0) {
        auto* notifier = new QSocketNotifier(g_sigFd[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&] {
            char c;
            [[maybe_unused]] auto n = ::read(g_sigFd[1], &c, 1);
            QMetaObject::invokeMethod(
                &desk, [&desk] { desk.endBySignal(); }, Qt::QueuedConnection);
            QTimer::singleShot(SignalEndGraceMs, &app, [] { QCoreApplication::exit(0); });
        });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }

    int rc = 0;
    {
        // Made before the engine's thread runs, so that it takes the run-log lines so far
        // while nothing else writes them; its first requests wait in the engine's queue.
        kova::TfrmCtrlMain window(*engine, desk, log, QDir::currentPath());
        engineThread.start();
        receipts.openCommandPort(engineThread);

        // The self-update component, given the version when the window is made. The
        // check-version button gives it the settings' address and key as the window
        // last loaded them; its automatic check 3 s from now has only the placeholder.
        kova::AppSettings shownSettings = settings;
        QObject::connect(
            &desk, &kova::WindowDesk::settingsLoaded, &window,
            [&shownSettings](const kova::AppSettings& s, const kova::SettingsView&) { shownSettings = s; });
        kova::Upgrader upgrader(
            {appDir, exePath, QLatin1String(kova::AppVersion), QLatin1String(kova::UpgradeProduct), {}}, log);
        upgrader.setLogContext(&desk);
        kova::UpgradeWindow upgradeSide(upgrader, &window,
                                        {[&window] { return window.langCodePage(); },
                                         [&shownSettings] { return shownSettings.UpgradeInfoAddress; },
                                         [&shownSettings] { return shownSettings.UpgradePublicKey; },
                                         [&window] { window.N4Click(); }});
        QObject::connect(&window, &kova::TfrmCtrlMain::checkUpgradeRequested, &upgradeSide,
                         &kova::UpgradeWindow::btnCheckUpgradeClick);
        upgrader.startAutoCheck();

        window.show();
        rc = QApplication::exec();
    }

    // Timer1 stops where it lives and the engine comes back here to be deleted; then the
    // thread ends.
    QThread* mainThread = QThread::currentThread();
    QMetaObject::invokeMethod(
        engine,
        [engine, &desk, &engineThread, mainThread] {
            engine->setTimer1Enabled(false);
            engine->moveToThread(mainThread);
            desk.moveToThread(mainThread);
            engineThread.quit();
        },
        Qt::QueuedConnection);
    if (!engineThread.wait(SignalEndGraceMs)) {
        // The engine is stuck in a request: the lock and the files are safe, end now.
        out.flush();
        std::_Exit(rc);
    }
    delete engine; // its thread has ended: nothing runs on it any more
    return rc;
}
