/*
 * Builds the program the way main() does, for window tests. start() launches the cloud simulator,
 * writes a settings file into the rig's own temporary folder using the simulator's credentials and
 * root, then creates and starts the Monitor and waits until the window shows the settings.
 * reopenWindow() reuses the same monitor and waits the same way. The destructor body stops the
 * monitor before any member is destroyed.
 */
#include "WindowRig.h"

#include "app/engine/AppPaths.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtDebug>

namespace kova {

WindowRig::WindowRig() = default;

WindowRig::~WindowRig()
{
    // The monitor exists only once start() got as far as creating it, so a rig whose start failed
    // earlier has none to stop.
    if (m_monitor)
        m_monitor->stop();
}

QString WindowRig::scenarioPath()
{
    // KOVA_GUI_DATA_DIR has to be a string literal, because it is joined to the file name at
    // compile time.
    return QStringLiteral(KOVA_GUI_DATA_DIR "/window.json");
}
QString WindowRig::iniPath() const
{
    return SettingsFilePath(folder());
}
QString WindowRig::logPath() const
{
    return RunLogFilePath(folder());
}
QString WindowRig::executablePath() const
{
    return folder() + QStringLiteral("/DuridEvoreKova");
}

bool WindowRig::start(const Options& options)
{
    if (!m_dir.isValid())
        return false;
    CloudSimProcess::Options so;
    // An empty scenario falls back to the rig's default scenario file.
    so.scenario = options.scenario.isEmpty() ? scenarioPath() : options.scenario;
    if (!m_sim.start(so)) {
        qWarning("the cloud simulator did not start");
        return false;
    }

    // The app id, key and API root come from the running simulator, so this must come after
    // m_sim.start() succeeded.
    QStringList ini{QStringLiteral("[Language]"),
                    QStringLiteral("Lang=") + QString::number(options.lang),
                    QStringLiteral("[KovaCloud]"),
                    QStringLiteral("open_app_id=") + m_sim.appId(),
                    QStringLiteral("open_app_key=") + m_sim.appKey(),
                    QStringLiteral("open_app_root=") + m_sim.apiRoot(),
                    QStringLiteral("Shop_id=1024"),
                    QStringLiteral("[Format]"),
                    QStringLiteral("FromTime=") + options.fromTime,
                    QStringLiteral("ToTime=23:59:59")};
    ini << options.extraIniLines;
    QFile f(iniPath());
    // A failed open or write returns false before any monitor is made.
    if (!f.open(QIODevice::WriteOnly) ||
        f.write((ini.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0)
        return false;
    // Closed before the monitor starts, so the whole file is on disk when the program reads it.
    f.close();

    MonitorOptions mo;
    mo.programDir = folder();
    mo.executablePath = executablePath();
    mo.computerName = QStringLiteral("testbox");
    mo.systemPrinters = false;
    mo.receipts = options.receipts;
    mo.commandPort = false;
    mo.autoUpdateCheck = false;
    m_monitor = std::make_unique<Monitor>(mo);
    m_monitor->start();
    return waitForSettingsShown();
}

bool WindowRig::waitForSettingsShown()
{
    TfrmCtrlMain* window = m_monitor->window();
    QSignalSpy shown(window, &TfrmCtrlMain::settingsShownChanged);
    // The spy is made before the check, so a change between the two is not missed. Settings
    // already shown need no wait; otherwise the signal is awaited for up to 10 seconds.
    if (!window->settingsShown() && !shown.wait(10000)) {
        qWarning("the window did not show the settings");
        return false;
    }
    return true;
}

bool WindowRig::reopenWindow()
{
    // The new window reads the settings file again, so a test may edit iniPath() before this call.
    m_monitor->reopenWindow();
    return waitForSettingsShown();
}

} // namespace kova
