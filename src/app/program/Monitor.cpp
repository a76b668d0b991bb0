/*
 * Builds the whole program in its constructor; start() spreads it over two threads and shows the
 * window, and stop() undoes that. The settings file is read once here and shared by the engine,
 * the service client and the desk. Later reloads reach the client through the engine's settings
 * listener, and reach the ESC/POS code page and the updater's address and key through the desk's
 * settingsLoaded signal. The window, the updater and the update window are made and destroyed
 * together by makeWindow and closeWindow on the thread that made the monitor. The engine and the
 * desk move to m_engineThread in start() and move back in stop() before that thread quits.
 */
#include "app/program/Monitor.h"

#include <QFile>

#include "app/engine/AppPaths.h"
#include "app/engine/Engine.h"
#include "app/engine/ReceiptPrinting.h"
#include "app/engine/Version.h"
#include "app/engine/WindowDesk.h"
#include "app/program/ExitCopies.h"
#include "app/window/TfrmCtrlMain.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "openapi/OpenApiClient.h"
#include "printing/cups/CupsPrinter.h"
#include "printing/escpos/EscPosPrinter.h"
#include "settings/Settings.h"
#include "settings/UpgradeDefaults.h"
#include "update/Upgrader.h"
#include "update/ui/UpgradeWindow.h"

namespace kova {

namespace {
OpenApiConfig apiConfigOf(const AppSettings& s)
{
    return {s.open_app_id, s.open_app_key, s.open_app_root};
}
} // namespace

// Members are initialised in declaration order and m_ownClock comes before m_clock, so *m_ownClock
// exists when m_clock binds to it; a non-null clock leaves m_ownClock empty.
Monitor::Monitor(MonitorOptions options, const Clock* clock)
    : m_options(std::move(options)), m_paths(AppPaths::ForProgram(m_options.programDir)),
      m_ownClock(clock ? nullptr : std::make_unique<SystemClock>()), m_clock(clock ? *clock : *m_ownClock)
{
    // The folders are made before the run log opens, so its file has a place to live; a failure is
    // only logged once the log exists and the start goes on.
    const bool folders = m_paths.makeFolders();
    m_log = std::make_unique<RunLog>(m_clock, m_paths.runLogFile(), m_options.computerName);
    m_log->WriteLog(1, QStringLiteral("Start...") + QLatin1String(AppVersion), false);
    if (m_paths.installed)
        m_log->WriteLog(1,
                        QStringLiteral("Installed: settings in ") + m_paths.configDir +
                            QStringLiteral(", files in ") + m_paths.stateDir,
                        false);
    if (!folders)
        m_log->WriteLog(2,
                        QStringLiteral("Cannot make the folders ") + m_paths.configDir +
                            QStringLiteral(" and ") + m_paths.stateDir,
                        true);

    AppSettings settings;
    SettingsView view;
    // LoadSettings fills both the values and the window's view and writes its notes into the run
    // log; m_shownSettings starts from this same read.
    LoadSettings(m_paths.settingsFile(), settings, view, *m_log);
    m_shownSettings = settings;

    // The client asks the engine (on whose thread it runs) whether to show the traffic.
    m_api = std::make_unique<OpenApiClient>(*m_log, m_clock, apiConfigOf(settings),
                                            [this] { return m_engine && m_engine->httpDebug(); });
    // The engine's folder holds the day files, the receipts and the shop's files.
    m_engine = std::make_unique<Engine>(m_clock, *m_log, *m_api, settings, m_paths.stateDir);
    // A raw pointer is safe to hold here because m_api is declared before m_engine and is
    // therefore destroyed after it.
    m_engine->setSettingsListener(
        [api = m_api.get()](const AppSettings& s) { api->setConfig(apiConfigOf(s)); });

    // A package's executable is the package manager's: no exit-time copies beside it.
    const QString exe = m_paths.installed ? QString() : m_options.executablePath;
    m_desk = std::make_unique<WindowDesk>(*m_engine, m_paths, [exe] {
        if (!exe.isEmpty())
            MakeExitCopies(exe);
    });
    m_desk->setStartView(view); // the first window shows what was read here
    if (m_options.receipts) {
        if (m_options.systemPrinters)
            m_systemPrinters = std::make_unique<CupsPrinterBackend>();
        // printers stays null when systemPrinters is false, and that null is what the ESC/POS
        // backend or ReceiptDesk receives.
        PrinterBackend* printers = m_systemPrinters.get();
        // The [EscPosPrinters] section is read from the raw file apart from LoadSettings; a file
        // that cannot be opened leaves only the system printers.
        QFile ini(m_paths.settingsFile());
        if (ini.open(QIODevice::ReadOnly)) {
            QStringList errors;
            const QList<escpos::PrinterConfig> escPos = ReadEscPosPrinters(
                IniDocument::fromBytes(ini.readAll()).entries(QStringLiteral("EscPosPrinters")), &errors);
            // Each parse error goes to the log at level 2, and the entries that did parse are
            // still used.
            for (const QString& e : errors)
                m_log->WriteLog(2, e, true);
            if (!escPos.isEmpty()) {
                // The ESC/POS backend is given the system backend and then replaces it as the one
                // handed to ReceiptDesk, so both kinds of printer are reached through it.
                m_escPosPrinters = std::make_unique<EscPosBackend>(escPos, printers);
                m_escPosPrinters->setLangCodePage(settings.LangCodePage);
                printers = m_escPosPrinters.get();
            }
        }
        WindowDesk* desk = m_desk.get();
        // The preview callback holds the desk by raw pointer; m_receipts is declared after m_desk
        // and so is destroyed before it.
        m_receipts =
            std::make_unique<ReceiptDesk>(*m_engine, m_clock, *m_log, *m_api, printers,
                                          [desk](const QString& document) { desk->renderPreview(document); });
        ReceiptDesk* receipts = m_receipts.get();
        m_desk->setPrinterList([receipts] { return receipts->printService().PrinterList(); });
    }
    m_engineThread.setObjectName(QStringLiteral("engine"));
}

Monitor::~Monitor()
{
    // With no limit given, the destructor waits as long as the engine's running work takes.
    stop();
}

void Monitor::start()
{
    // The print worker starts before the engine thread runs.
    if (m_receipts)
        m_receipts->startPrintWorker();
    // moveToThread has to be called from the object's current thread, so both objects are moved
    // here before the thread starts.
    m_engine->moveToThread(&m_engineThread);
    m_desk->moveToThread(&m_engineThread);
    m_engineThread.start();
    // The command port is opened on the engine thread, after that thread has started.
    if (m_receipts && m_options.commandPort)
        m_receipts->openCommandPort(m_engineThread);
    makeWindow();
    // m_upgrader was just made by makeWindow, so it is non-null here; an installed copy makes no
    // automatic check.
    if (m_options.autoUpdateCheck && !m_paths.installed)
        m_upgrader->startAutoCheck();
}

void Monitor::makeWindow()
{
    m_window = std::make_unique<TfrmCtrlMain>(*m_engine, *m_desk, *m_log, m_clock, m_paths.stateDir);
    // The window is the connection's context, so the connection ends when the window is destroyed
    // and a reopened window never adds a second one; the lambda runs on the window's thread even
    // though the desk emits from the engine thread.
    QObject::connect(m_desk.get(), &WindowDesk::settingsLoaded, m_window.get(),
                     [this](const AppSettings& s, const SettingsView&) {
                         m_shownSettings = s;
                         if (m_escPosPrinters)
                             m_escPosPrinters->setLangCodePage(s.LangCodePage);
                     });
    // The self-update component, given the version when the window is made. Its
    // automatic check has the settings read at the start; the button those the window
    // last loaded.
    m_upgrader = std::make_unique<Upgrader>(UpgraderConfig{m_options.programDir,
                                                           m_options.executablePath,
                                                           QLatin1String(AppVersion),
                                                           QLatin1String(UpgradeProduct),
                                                           {},
                                                           m_paths.installed},
                                            *m_log);
    TfrmCtrlMain* window = m_window.get();
    // The hooks read m_shownSettings each time they are called, so the update button uses whatever
    // the window loaded last, not the values from the start.
    m_upgradeWindow = std::make_unique<UpgradeWindow>(
        *m_upgrader, window,
        UpgradeWindow::Hooks{[window] { return window->langCodePage(); },
                             [this] { return m_shownSettings.UpgradeInfoAddress; },
                             [this] { return m_shownSettings.UpgradePublicKey; },
                             [window] { window->N4Click(); }});
    QObject::connect(window, &TfrmCtrlMain::checkUpgradeRequested, m_upgradeWindow.get(),
                     &UpgradeWindow::btnCheckUpgradeClick);
    window->show();
}

void Monitor::closeWindow()
{
    // Destroyed in the reverse order of creation: the update window holds the updater and the
    // window, so it goes first and the window goes last.
    m_upgradeWindow.reset();
    m_upgrader.reset();
    m_window.reset();
}

void Monitor::reopenWindow()
{
    // A reopened window also gets a new updater and update window, because makeWindow always
    // builds all three together.
    closeWindow();
    makeWindow();
}

void Monitor::endBySignal()
{
    // The call is posted to the desk's event loop, so desk->endBySignal runs on the engine thread
    // rather than on the caller's thread.
    QMetaObject::invokeMethod(
        m_desk.get(), [desk = m_desk.get()] { desk->endBySignal(); }, Qt::QueuedConnection);
}

void Monitor::reportError(const QString& message)
{
    // Logged at level 2 with the same prefix each time, so these lines can be found in the run
    // log.
    m_log->WriteLog(2, QStringLiteral("ApplicationEvents1Exception ") + message, true);
}

bool Monitor::stop(int graceMs)
{
    // The GUI side is torn down first, on the caller's thread, before the engine's side is
    // touched.
    closeWindow();
    // A monitor that was never started, or was already stopped, has nothing to bring back, so a
    // second stop returns true at once.
    if (!m_engineThread.isRunning())
        return true;
    // Timer1 stops where it lives and the engine's side comes back here to be deleted;
    // then the thread ends.
    QThread* here = QThread::currentThread();
    // Posted to the engine, this runs on the engine thread once its current work ends;
    // moveToThread is then called from the objects' own thread, as Qt requires, and quit() comes
    // last so both objects are back before the loop ends.
    QMetaObject::invokeMethod(
        m_engine.get(),
        [this, here] {
            m_engine->setTimer1Enabled(false);
            m_engine->moveToThread(here);
            m_desk->moveToThread(here);
            m_engineThread.quit();
        },
        Qt::QueuedConnection);
    // stop(8000) returns false when the engine is still busy after 8 s; the queued call has not
    // run yet, and the thread keeps running.
    return m_engineThread.wait(graceMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                           : QDeadlineTimer(graceMs));
}

} // namespace kova
