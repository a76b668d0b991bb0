#pragma once
// The window as the program builds it, for tests: the cloud simulator on a free
// port, a program folder of its own with a settings file pointing at it, the open-API
// client, the engine and the window's desk on their own thread, and the window shown
// (offscreen in ctest, on Xvfb for the screenshots).

#include "app/Engine.h"
#include "app/ui/TfrmCtrlMain.h"
#include "app/ui/WindowDesk.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "openapi/OpenApiClient.h"
#include "support/CloudSimProcess.h"

#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace kova {

class WindowRig
{
public:
    struct Options
    {
        int lang = 936;
        QString scenario;          // empty: tests/gui/data/window.json
        QStringList extraIniLines; // appended to the settings file, whose last section is [Format]
        bool receipts = true;      // the real receipt composer, printer list and day file
    };

    WindowRig();
    ~WindowRig();

    // Starts everything and waits until the window shows the settings file. False
    // (with a warning) when something would not start.
    bool start(const Options& options);
    bool start() { return start(Options()); }

    // Closes the window and makes a new one on the same engine (the settings file is read again).
    bool reopenWindow();

    static QString scenarioPath();
    QString folder() const { return m_dir.path(); }
    QString iniPath() const;
    QString logPath() const;
    QString executablePath() const; // where the exit-time copies are made (a file in the folder)

    CloudSimProcess& sim() { return m_sim; }
    Engine& engine() { return *m_engine; }
    WindowDesk& desk() { return *m_desk; }
    RunLog& log() { return *m_log; }
    TfrmCtrlMain& window() { return *m_window; }

    // Runs work on the engine's thread and waits for its result.
    template <typename F> auto onEngine(F&& work)
    {
        using R = decltype(work());
        if constexpr (std::is_void_v<R>) {
            QMetaObject::invokeMethod(m_engine.get(), std::forward<F>(work), Qt::BlockingQueuedConnection);
        } else {
            R result{};
            QMetaObject::invokeMethod(
                m_engine.get(), [&] { result = work(); }, Qt::BlockingQueuedConnection);
            return result;
        }
    }

    template <typename T = QWidget> T* find(const char* objectName) const
    {
        return m_window->findChild<T*>(QLatin1String(objectName));
    }

private:
    bool showWindow();

    QTemporaryDir m_dir;
    CloudSimProcess m_sim;
    SystemClock m_clock;
    std::unique_ptr<RunLog> m_log;
    std::unique_ptr<OpenApiClient> m_api;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<WindowDesk> m_desk;
    std::shared_ptr<void> m_receipts; // the receipt wiring, when asked for
    QThread m_thread;
    std::unique_ptr<TfrmCtrlMain> m_window;
};

} // namespace kova
