// The order-print monitor. Without a window for now: loads the settings, starts the
// engine on its own thread with the refresh timer running, and prints the run-log
// memo lines to stdout until SIGINT or SIGTERM.

#include "app/AppPaths.h"
#include "app/Engine.h"
#include "app/Settings.h"
#include "app/Version.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "openapi/OpenApiClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTextStream>
#include <QThread>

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

kova::OpenApiConfig apiConfigOf(const kova::AppSettings& s) { return {s.open_app_id, s.open_app_key, s.open_app_root}; }

// Until receipts are composed and printed, a new order is only logged and recorded
// in memory, so that each one is handed over once per run.
class LoggingHandOver final : public kova::OrderReceiptComposer
{
public:
    explicit LoggingHandOver(kova::RunLog& log) : m_log(log) {}
    kova::ReceiptOutcome ComposeOrderReceipt(const kova::ReceiptRequest& request, kova::ReceiptContext&) override
    {
        m_log.WriteLog(2, QStringLiteral("New order ") + QString::number(request.orderId), false);
        return kova::ReceiptOutcome::Printed;
    }

private:
    kova::RunLog& m_log;
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString appDir = QCoreApplication::applicationDirPath();

    kova::SystemClock clock;
    kova::RunLog log(clock, kova::RunLogFilePath(appDir), QHostInfo::localHostName());
    QTextStream out(stdout);
    // Lines come from the engine's thread while it runs, from this one before and after.
    QObject::connect(&log, &kova::RunLog::memoLineAdded, [&out](const QString& line) { out << line << Qt::endl; });

    log.WriteLog(1, QStringLiteral("Start...") + QLatin1String(kova::AppVersion), false);

    kova::AppSettings settings;
    kova::SettingsView view;
    kova::LoadSettings(kova::SettingsFilePath(appDir), settings, view, log);

    QThread engineThread;
    engineThread.setObjectName(QStringLiteral("engine"));
    kova::Engine* engine = nullptr;
    kova::OpenApiClient api(log, clock, apiConfigOf(settings), [&engine] { return engine && engine->httpDebug(); });
    LoggingHandOver handOver(log);
    engine = new kova::Engine(clock, log, api, settings, appDir, &handOver);
    engine->setSettingsListener([&api](const kova::AppSettings& s) { api.setConfig(apiConfigOf(s)); });
    engine->moveToThread(&engineThread);
    engineThread.start();

    // As the window does when it is first shown and activated: the shop list, then the
    // shop line and the refresh timer.
    QMetaObject::invokeMethod(engine, &kova::Engine::LoadShopList, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        engine,
        [engine, &log] {
            log.WriteLog(2, engine->settings().Shop_No + QLatin1Char(' ') + engine->settings().Shop_Name, false);
            engine->setTimer1Enabled(true);
        },
        Qt::QueuedConnection);

    // End cleanly on Ctrl-C or a service stop: the running piece of work finishes first.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_sigFd) == 0) {
        auto* notifier = new QSocketNotifier(g_sigFd[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&] {
            char c;
            [[maybe_unused]] auto n = ::read(g_sigFd[1], &c, 1);
            QCoreApplication::quit();
        });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }

    const int rc = QCoreApplication::exec();
    QMetaObject::invokeMethod(engine, [engine] { engine->setTimer1Enabled(false); }, Qt::BlockingQueuedConnection);
    engineThread.quit();
    engineThread.wait();
    delete engine; // its thread has ended: nothing runs on it any more
    log.WriteLog(1, QStringLiteral("Exited"), false);
    return rc;
}
