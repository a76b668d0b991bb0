#pragma once
// The window as the program builds it (the monitor that main() runs), for tests: the
// cloud simulator on a free port, a program folder of its own with a settings file
// pointing at it, and the monitor started with the window shown (offscreen in ctest,
// on Xvfb for the screenshots). No command port, no system printers, no update check.

#include "app/engine/Engine.h"
#include "app/engine/WindowDesk.h"
#include "app/program/Monitor.h"
#include "app/window/TfrmCtrlMain.h"
#include "logging/RunLog.h"
#include "support/CloudSimProcess.h"

#include <QTemporaryDir>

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
        QString fromTime = QStringLiteral("00:00:00"); // "FromTime" as the file has it
        bool receipts = true;                          // the real receipt composer, printer list and day file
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
    Monitor& monitor() { return *m_monitor; }
    Engine& engine() { return m_monitor->engine(); }
    WindowDesk& desk() { return m_monitor->desk(); }
    RunLog& log() { return m_monitor->log(); }
    TfrmCtrlMain& window() { return *m_monitor->window(); }

    // Runs work on the engine's thread and waits for its result.
    template <typename F> auto onEngine(F&& work)
    {
        using R = decltype(work());
        if constexpr (std::is_void_v<R>) {
            QMetaObject::invokeMethod(&engine(), std::forward<F>(work), Qt::BlockingQueuedConnection);
        } else {
            R result{};
            QMetaObject::invokeMethod(
                &engine(), [&] { result = work(); }, Qt::BlockingQueuedConnection);
            return result;
        }
    }

    template <typename T = QWidget> T* find(const char* objectName) const
    {
        return m_monitor->window()->findChild<T*>(QLatin1String(objectName));
    }

private:
    bool waitForSettingsShown();

    QTemporaryDir m_dir;
    CloudSimProcess m_sim;
    std::unique_ptr<Monitor> m_monitor;
};

} // namespace kova
