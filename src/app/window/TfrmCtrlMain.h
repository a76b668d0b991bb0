#pragma once
// The main window frmCtrlMain. Thin: the title panel, the order page and the settings
// page build and bind their own controls (TitlePanel, OrderPage, SettingsPage), the
// status bar shows the status texts (WindowStatusBar); the window holds them together,
// switches their language and runs the life cycle. Every click goes to the engine
// through the window's desk on the engine's thread, queued, in the order made, so a
// stalled request or a running print job never freezes the window.
//
// Life cycle, as the windowing layer calls it: FormCreate (constructor), FormShow
// (first show), FormActivate (every activation; the first one starts Timer1; when no
// activation comes, as with no desktop at all, it runs by itself shortly after the
// show), FormCloseQuery / FormClose (the close button only minimises; the tray's exit
// asks first).

#include "settings/Settings.h"

#include <QImage>
#include <QMainWindow>

class QLineEdit;
class QTabWidget;

namespace kova {

class Clock;
class EngineSignals;
class NewOrderSound;
class OrderGridPanel;
class OrderPage;
class RunLog;
class SettingsPage;
class TitlePanel;
class TrayIcon;
class WindowDesk;
class WindowStatusBar;

class TfrmCtrlMain : public QMainWindow
{
    Q_OBJECT
public:
    // Why the window is being closed.
    enum class CloseReason
    {
        Minimise = 0, // the close button: the program keeps running and polling
        Exit = 2,     // the tray's exit (or the updater), confirmed: the program ends
    };
    Q_ENUM(CloseReason)

    // The engine and the desk live on the engine's thread (or on this one in tests);
    // the log is only listened to. clock: the program's time. soundFolder: where
    // "NewOrder.wav" is looked up.
    TfrmCtrlMain(const EngineSignals& engine, WindowDesk& desk, RunLog& log, const Clock& clock,
                 QString soundFolder, QWidget* parent = nullptr);
    ~TfrmCtrlMain() override;

    CloseReason CloseRequest() const { return m_closeRequest; }
    int langCodePage() const { return m_lang; }
    bool settingsShown() const { return m_settingsShown; }
    OrderGridPanel* gridPanel() const;
    TrayIcon* trayIcon() const { return m_tray; }
    NewOrderSound* sound() const { return m_sound; }
    QImage previewImage() const;
    // The order whose receipt the preview shows (0: none).
    qint64 previewOrderId() const;
    // The settings page as it stands.
    SettingsView currentView() const;

    // Handlers under their window names.
    void ApplyLanguage();
    void rbGBClick();
    void N3Click();
    void N4Click();
    void btnSaveConfigClick();
    void edtApp_RootDblClick(QLineEdit* edit);
    void DBGridEh1DblClick();

signals:
    // After the page was filled from the settings file (FormShow).
    void settingsShownChanged();
    // After a save: saved or not, and why not.
    void settingsSaveFinished(bool saved, const QString& reason);
    // The version check button (the updater binds to it).
    void checkUpgradeRequested();
    // The confirmed end has been handed to the desk.
    void closing();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connectEngine(const EngineSignals& engine);

    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();

    void onSettingsLoaded(const AppSettings& settings, const SettingsView& view);
    void onSettingsSaved(bool saved, const QString& reason);
    void setCaption(const char* objectName, const QString& text);

    WindowDesk& m_desk;
    CloseReason m_closeRequest = CloseReason::Minimise;
    int m_lang = 0;
    bool m_shown = false;
    bool m_settingsShown = false;
    bool m_activated = false;
    bool m_timer1On = false;

    TitlePanel* plTitle = nullptr;
    QTabWidget* pcMain = nullptr;
    OrderPage* rztbshtMQServer = nullptr;
    SettingsPage* rztbshtTabSheet1 = nullptr;
    WindowStatusBar* m_statusBar = nullptr;
    TrayIcon* m_tray = nullptr;
    NewOrderSound* m_sound = nullptr;
};

} // namespace kova
