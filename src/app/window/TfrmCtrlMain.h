#pragma once
// The main window frmCtrlMain. Thin: it builds the controls with their names, shows
// the engine's state from its signals and forwards every click to the engine (or to
// the window's desk on the engine's thread), queued, in the order they were made.
// The engine runs on its own thread, so a stalled request or a running print job
// never freezes the window.
//
// Life cycle, as the windowing layer calls it: FormCreate (constructor), FormShow
// (first show), FormActivate (every activation; the first one starts Timer1; when no
// activation comes, as with no desktop at all, it runs by itself shortly after the
// show), FormCloseQuery / FormClose (the close button only minimises; the tray's exit
// asks first).

#include "lookups/ShopList.h"
#include "orders/OrderTable.h"
#include "settings/Settings.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QTime>

#include <optional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QTimer;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

namespace kova {

class EngineSignals;
class NewOrderSound;
class OrderGrid;
class OrderGridPanel;
class RunLog;
class StatusPane;
class TrayIcon;
class WindowDesk;

class TfrmCtrlMain : public QMainWindow
{
    Q_OBJECT
public:
    // The engine and the desk live on the engine's thread (or on this one in tests);
    // the log is only listened to. soundFolder: where "NewOrder.wav" is looked up.
    TfrmCtrlMain(const EngineSignals& engine, WindowDesk& desk, RunLog& log, QString soundFolder,
                 QWidget* parent = nullptr);
    ~TfrmCtrlMain() override;

    int CloseRequest() const { return m_closeRequest; }
    int langCodePage() const { return m_lang; }
    bool settingsShown() const { return m_settingsShown; }
    OrderGridPanel* gridPanel() const { return m_gridPanel; }
    TrayIcon* trayIcon() const { return m_tray; }
    NewOrderSound* sound() const { return m_sound; }
    QImage previewImage() const { return m_preview; }
    // The order whose receipt the preview shows (0: none).
    qint64 previewOrderId() const { return m_previewOrderId; }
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTitlePanel();
    QWidget* buildOrderPage();
    QWidget* buildSettingsPage();
    void buildStatusBar();
    void connectEngine(const EngineSignals* engine, RunLog& log);

    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();

    void onSettingsLoaded(const AppSettings& settings, const SettingsView& view);
    void onSettingsSaved(bool saved, const QString& reason, const SettingsView& view);
    void applyView(const SettingsView& view);
    // The printer box from the page's names: a missing printer's name with its mark,
    // no selection shown as the system's default printer.
    void setPrinterItems(const SettingsView& view);
    // The printer list read again: the chosen name stays chosen (marked when missing).
    void onPrinterList(const QStringList& printers);
    QString chosenPrinter() const;
    void setShopList(const ShopList& list);
    void checkLanguageButton();
    void showAppKey(bool shown);
    void setCaption(const char* objectName, const QString& text);
    void showStatusTexts();
    void showPrinterState();

    template <typename F> void onDesk(F&& work);

    WindowDesk& m_desk;
    int m_closeRequest = 0;
    int m_printerMissing = -1; // the printer box's item of a printer not installed
    int m_lang = 0;
    bool m_shown = false;
    bool m_settingsShown = false;
    bool m_activated = false;
    bool m_timer1On = false;
    bool m_keyShown = false;
    int m_printedCount = 0;
    // The printers in use and their conditions as the engine last told them.
    QLabel* lblPrinterState = nullptr;
    QStringList m_printerNames;
    QList<int> m_printerConditions;
    QStringList m_printerReasons;
    QTime m_lastPoll;
    bool m_lastPollOk = false;
    QImage m_preview;
    qint64 m_previewOrderId = 0;

    // Title panel.
    QLabel* plTitle = nullptr;
    QRadioButton* rbGB = nullptr;
    QRadioButton* rbBig5 = nullptr;
    QRadioButton* rbEN = nullptr;
    QPushButton* btnCheckUpgrade = nullptr;
    QTabWidget* pcMain = nullptr;
    QWidget* rztbshtMQServer = nullptr;
    QWidget* rztbshtTabSheet1 = nullptr;
    // Order page.
    QDateEdit* edtFromDate = nullptr;
    QComboBox* cbbOrderFrom = nullptr;
    QComboBox* cbbOrderType = nullptr;
    QTimeEdit* edtFrom = nullptr;
    QTimeEdit* edtTo = nullptr;
    QCheckBox* chxResend = nullptr;
    QCheckBox* chxAutoRun = nullptr;
    QSpinBox* udMemTimer = nullptr;
    QPushButton* btnGetOrderData = nullptr;
    QPushButton* btnViewOrder = nullptr;
    QPushButton* btnPrintOrder = nullptr;
    QPushButton* btnPrintGoodsSummary = nullptr;
    OrderGridPanel* m_gridPanel = nullptr;
    OrderGrid* DBGridEh1 = nullptr;
    QPlainTextEdit* mmoDetail = nullptr;
    QLabel* imgPreview = nullptr;
    QLabel* lblPreview = nullptr;
    QPlainTextEdit* mmoOrderList = nullptr;
    // Settings page.
    QLineEdit* edtApp_id = nullptr;
    QLineEdit* edtApp_Key = nullptr;
    QPushButton* btnShowAppKey = nullptr;
    QLineEdit* edtApp_Root = nullptr;
    QComboBox* cbbShopList = nullptr;
    QLineEdit* edtArea_id = nullptr;
    QLineEdit* edtDev_id = nullptr;
    QLineEdit* edtsMoneyUnit = nullptr;
    QComboBox* cbbPrinterBill = nullptr;
    QCheckBox* chxPrintGoods = nullptr;
    QLineEdit* edtGoodsCode = nullptr;
    QCheckBox* chxPrintAppBill = nullptr;
    QCheckBox* chxPrintPosBill = nullptr;
    QLineEdit* edtPrintDev = nullptr;
    QPushButton* btnSaveConfig = nullptr;
    QCheckBox* chbDebugDetail = nullptr;
    QCheckBox* chbShowHttp = nullptr;
    QCheckBox* chbRunMQ = nullptr;
    QPlainTextEdit* mmRunLog = nullptr;
    // Status bar panes 1 to 5, and the texts the engine sent that are not shown yet.
    StatusPane* m_panes[5] = {};
    std::optional<QString> m_pendingPanes[5];
    QTimer* m_paneRefresh = nullptr;

    TrayIcon* m_tray = nullptr;
    NewOrderSound* m_sound = nullptr;
};

} // namespace kova
