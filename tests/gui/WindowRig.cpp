#include "WindowRig.h"

#include "app/AppPaths.h"
#include "app/ReceiptPrinting.h"
#include "app/ui/ReceiptPreview.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtDebug>

namespace kova {

namespace {
// The receipts as the program wires them, with the PDF printer as the only printer.
struct Receipts
{
    Receipts(Engine& engine, const Clock& clock, RunLog& log, OpenApi& api, WindowDesk& desk)
        : desk(engine, clock, log, api, nullptr),
          preview(this->desk.receipts(), api, clock, [&desk](const QString& doc) { desk.renderPreview(doc); })
    {
        engine.setReceiptComposer(&preview);
    }
    ReceiptDesk desk;
    ReceiptPreviewComposer preview;
};
} // namespace

WindowRig::WindowRig() = default;

WindowRig::~WindowRig()
{
    m_window.reset();
    if (m_thread.isRunning()) {
        // Timer1 is stopped where it lives, and the engine comes back to be deleted here.
        QThread* here = QThread::currentThread();
        QMetaObject::invokeMethod(
            m_engine.get(),
            [this, here] {
                m_engine->setTimer1Enabled(false);
                m_engine->moveToThread(here);
                m_desk->moveToThread(here);
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    m_receipts.reset();
    m_desk.reset();
    m_engine.reset();
}

QString WindowRig::scenarioPath()
{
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
    so.scenario = options.scenario.isEmpty() ? scenarioPath() : options.scenario;
    if (!m_sim.start(so)) {
        qWarning("the cloud simulator did not start");
        return false;
    }

    QStringList ini{QStringLiteral("[Language]"),
                    QStringLiteral("Lang=") + QString::number(options.lang),
                    QStringLiteral("[KovaCloud]"),
                    QStringLiteral("open_app_id=") + m_sim.appId(),
                    QStringLiteral("open_app_key=") + m_sim.appKey(),
                    QStringLiteral("open_app_root=") + m_sim.apiRoot(),
                    QStringLiteral("Shop_id=1024"),
                    QStringLiteral("[Format]"),
                    QStringLiteral("FromTime=00:00:00"),
                    QStringLiteral("ToTime=23:59:59")};
    ini << options.extraIniLines;
    QFile f(iniPath());
    if (!f.open(QIODevice::WriteOnly) ||
        f.write((ini.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0)
        return false;
    f.close();

    m_log = std::make_unique<RunLog>(m_clock, logPath(), QStringLiteral("testbox"));
    m_api = std::make_unique<OpenApiClient>(*m_log, m_clock, m_sim.config());
    m_engine = std::make_unique<Engine>(m_clock, *m_log, *m_api, AppSettings(), folder());
    OpenApiClient* api = m_api.get();
    m_engine->setSettingsListener([api](const AppSettings& s) {
        api->setConfig({s.open_app_id, s.open_app_key, s.open_app_root});
    });
    m_desk = std::make_unique<WindowDesk>(*m_engine, folder(), executablePath());
    if (options.receipts) {
        auto receipts = std::make_shared<Receipts>(*m_engine, m_clock, *m_log, *m_api, *m_desk);
        ReceiptDesk* rd = &receipts->desk;
        m_desk->setPrinterList([rd] { return rd->printService().PrinterList(); });
        m_receipts = receipts;
    }
    m_engine->moveToThread(&m_thread);
    m_desk->moveToThread(&m_thread);
    m_thread.start();
    return showWindow();
}

bool WindowRig::showWindow()
{
    m_window = std::make_unique<TfrmCtrlMain>(*m_engine, *m_desk, *m_log, folder());
    QSignalSpy shown(m_window.get(), &TfrmCtrlMain::settingsShownChanged);
    m_window->show();
    if (!m_window->settingsShown() && !shown.wait(10000)) {
        qWarning("the window did not show the settings");
        return false;
    }
    return true;
}

bool WindowRig::reopenWindow()
{
    m_window.reset();
    return showWindow();
}

} // namespace kova
