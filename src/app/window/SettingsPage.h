#pragma once
// The settings page "rztbshtTabSheet1": the cloud account, the printing settings with
// the receipt printer and the slip printers, the save button, and the run log with its
// switches. It shows a SettingsView and gives one back; the rules (what is checked and
// saved, which edits lock) are the settings' own.

#include "app/window/StatusTexts.h"
#include "lookups/ShopList.h"
#include "settings/Settings.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kova {

class RunLog;
class SlipPrinterTable;
class WindowDesk;

class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    SettingsPage(WindowDesk& desk, RunLog& log, QWidget* parent = nullptr);

    // The page as it stands (the active hours are the order page's).
    SettingsView view() const;
    void showView(const SettingsView& view);
    // The printer list read again: the chosen names stay chosen (marked when missing).
    void setPrinterList(const QStringList& printers);
    void setShopList(const ShopList& list);
    void setPrinterStates(const PrinterStates& states);
    // After a save: the filled account edits are locked; the rest stays as typed.
    void lockFilledAccountEdits();
    void setLanguage(int langCodePage);

    // The double-click on an account, area, device or currency edit.
    void edtApp_RootDblClick(QLineEdit* edit);

signals:
    void saveClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildAccount();
    QWidget* buildPrinting();
    QWidget* buildRunLog(RunLog& log);
    void connectControls();
    void showReadOnly(const SettingsView& view);
    // The printer box from the page's names: a missing printer's name with its mark,
    // no selection shown as the system's default printer.
    void setPrinterItems(const SettingsView& view);
    QString chosenPrinter() const;
    void showAppKey(bool shown);

    WindowDesk& m_desk;
    int m_lang = 0;
    bool m_filled = false;
    bool m_keyShown = false;
    int m_printerMissing = -1; // the printer box's item of a printer not installed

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
    SlipPrinterTable* m_slipPrinters = nullptr;
    QCheckBox* chbDebugDetail = nullptr;
    QCheckBox* chbShowHttp = nullptr;
    QCheckBox* chbRunMQ = nullptr;
    QPlainTextEdit* mmRunLog = nullptr;
};

} // namespace kova
