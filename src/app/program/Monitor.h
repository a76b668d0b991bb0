#pragma once
// The monitor as one object: it builds the program (clock, run log, service client,
// engine on its own thread, receipt printing with its preview, the window's desk, the
// command port, the window and the self-update component), starts it and ends it in
// order. main() and the tests that run the whole window build the program through it,
// so that there is one wiring.
//
// Threads: the engine, the window's desk, the receipt printing and the command port
// live on the engine's thread once start() has run; the window and the updater on the
// thread that made the monitor (the GUI thread).

#include "app/engine/AppPaths.h"
#include "settings/AppSettings.h"

#include <QString>
#include <QThread>

#include <memory>

namespace kova {

class EscPosBackend;

class Clock;
class Engine;
class OpenApiClient;
class PrinterBackend;
class ReceiptDesk;
class RunLog;
class TfrmCtrlMain;
class Upgrader;
class UpgradeWindow;
class WindowDesk;

struct MonitorOptions
{
    QString programDir;         // the executable's folder: where every file is (AppPaths) follows from it
    QString executablePath;     // the running executable: exit-time copies and the updater
    QString computerName;       // named in the header of a new run log
    bool systemPrinters = true; // the CUPS queues beside "Receipt PDF" (false: the PDF printer only)
    bool receipts = true;       // receipt printing, the day file and the preview
    bool commandPort = true;
    bool autoUpdateCheck = true; // the updater's check a few seconds after the start
};

class Monitor
{
public:
    // Writes the start line and reads the settings file (what is opened before the
    // window is shown, the service client and the command port, needs its values).
    // clock: null for the system clock; it must outlive the monitor.
    explicit Monitor(MonitorOptions options, const Clock* clock = nullptr);
    ~Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    // Moves the engine's side to its thread, starts it, opens the command port, makes
    // the window with the updater and shows it.
    void start();
    // Closes the window and makes a new one on the same engine (the window reads the
    // settings file again when shown; the first one shows what the start read).
    void reopenWindow();
    // The end asked for from outside (a signal, a newer instance): queued to the desk.
    void endBySignal();
    // What escaped a handler of the GUI thread: logged and counted.
    void reportError(const QString& message);
    // Closes the window, then stops Timer1 where it lives and brings the engine's side
    // back to this thread. False when the engine's running work did not end within
    // graceMs (-1: no limit); the thread is then left running.
    bool stop(int graceMs = -1);

    RunLog& log() { return *m_log; }
    Engine& engine() { return *m_engine; }
    WindowDesk& desk() { return *m_desk; }
    OpenApiClient& api() { return *m_api; }
    ReceiptDesk* receipts() { return m_receipts.get(); }
    TfrmCtrlMain* window() { return m_window.get(); }
    Upgrader* upgrader() { return m_upgrader.get(); }
    const MonitorOptions& options() const { return m_options; }
    // Where the files are, chosen once from the program's folder.
    const AppPaths& paths() const { return m_paths; }

private:
    void makeWindow();
    void closeWindow();

    MonitorOptions m_options;
    AppPaths m_paths;
    std::unique_ptr<Clock> m_ownClock;
    const Clock& m_clock;
    std::unique_ptr<RunLog> m_log;
    std::unique_ptr<OpenApiClient> m_api;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<PrinterBackend> m_systemPrinters;
    // The settings file's ESC/POS printers beside the system's (null without any).
    std::unique_ptr<EscPosBackend> m_escPosPrinters;
    std::unique_ptr<WindowDesk> m_desk;
    std::unique_ptr<ReceiptDesk> m_receipts;
    QThread m_engineThread;
    // The settings as the window last loaded them: the check-version button gives the
    // updater their address and key.
    AppSettings m_shownSettings;
    std::unique_ptr<TfrmCtrlMain> m_window;
    std::unique_ptr<Upgrader> m_upgrader;
    std::unique_ptr<UpgradeWindow> m_upgradeWindow;
};

} // namespace kova
