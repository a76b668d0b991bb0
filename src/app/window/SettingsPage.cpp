/*
 * Builds the settings page: the account group, the printing group above the slip-printer table,
 * and the run log with its switches. Values pass both ways through SettingsView. showView fills
 * every box from a view. view() reads the boxes back, together with the receipt printer's items,
 * the slip-printer routes and each account edit's read-only flag. Switch and receipt-box clicks
 * are queued to the desk through CallDesk, and the save button is passed on as saveClicked. The
 * receipt-printer list can hold a missing printer at index m_printerMissing; setLanguage rebuilds
 * that list from the installed names, but only after showView has set m_filled.
 */
#include "app/window/SettingsPage.h"

#include "app/engine/WindowDesk.h"
#include "app/window/Controls.h"
#include "app/window/SlipPrinterTable.h"
#include "logging/RunLog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>

namespace kova {

using namespace controls;

SettingsPage::SettingsPage(WindowDesk& desk, RunLog& log, QWidget* parent) : QWidget(parent), m_desk(desk)
{
    setObjectName(QStringLiteral("rztbshtTabSheet1"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    auto* top = new QHBoxLayout;
    // The account group takes three parts of the width and the printing column takes two.
    top->addWidget(buildAccount(), 3);
    auto* printing = new QVBoxLayout;
    printing->addWidget(buildPrinting());
    m_slipPrinters = new SlipPrinterTable;
    // The slip-printer table stretches to fill the height below the printing group.
    printing->addWidget(m_slipPrinters, 1);
    top->addLayout(printing, 2);
    lay->addLayout(top);
    // The run log takes all the height the two groups leave.
    lay->addWidget(buildRunLog(log), 1);
    connectControls();
}

QWidget* SettingsPage::buildAccount()
{
    auto* account = named(new QGroupBox(designed("grpAccount")), "grpAccount");
    auto* ag = new QGridLayout(account);
    edtApp_id = named(new QLineEdit, "edtApp_id");
    edtApp_Key = named(new QLineEdit, "edtApp_Key");
    edtApp_Key->setEchoMode(QLineEdit::Password); // the signature's secret is not shown in the clear
    btnShowAppKey = named(new QPushButton(designed("btnShowAppKey")), "btnShowAppKey");
    // Checkable, so toggled carries the shown or hidden state to showAppKey.
    btnShowAppKey->setCheckable(true);
    edtApp_Root = named(new QLineEdit, "edtApp_Root");
    cbbShopList = named(new QComboBox, "cbbShopList");
    cbbShopList->setEditable(false);
    edtArea_id = named(new QLineEdit, "edtArea_id");
    edtDev_id = named(new QLineEdit, "edtDev_id");
    for (QLineEdit* e : {edtArea_id, edtDev_id})
        e->setToolTip(QStringLiteral("0 is ALL"));
    edtsMoneyUnit = named(new QLineEdit, "edtsMoneyUnit");
    // r advances only on the last widget of each row, so each label shares a row with its edit; on
    // the key row the edit takes column 1 and the show button takes column 2.
    int r = 0;
    ag->addWidget(label("lblApp_id", QStringLiteral("APP_ID"), edtApp_id), r, 0);
    ag->addWidget(edtApp_id, r++, 1, 1, 2);
    ag->addWidget(label("lblApp_Key", QStringLiteral("APP_KEY"), edtApp_Key), r, 0);
    ag->addWidget(edtApp_Key, r, 1);
    ag->addWidget(btnShowAppKey, r++, 2);
    ag->addWidget(label("lblApp_Root", QStringLiteral("APP_Root"), edtApp_Root), r, 0);
    ag->addWidget(edtApp_Root, r++, 1, 1, 2);
    ag->addWidget(label("RzLabel5", designed("RzLabel5"), cbbShopList), r, 0);
    ag->addWidget(cbbShopList, r++, 1, 1, 2);
    ag->addWidget(label("RzLabel8", designed("RzLabel8"), edtArea_id), r, 0);
    ag->addWidget(edtArea_id, r++, 1, 1, 2);
    ag->addWidget(label("RzLabel10", designed("RzLabel10"), edtDev_id), r, 0);
    ag->addWidget(edtDev_id, r++, 1, 1, 2);
    ag->addWidget(label("RzLabel11", designed("RzLabel11"), edtsMoneyUnit), r, 0);
    ag->addWidget(edtsMoneyUnit, r++, 1, 1, 2);
    // The stretch row after the last row keeps the rows at the top, and column 1 takes the spare
    // width.
    ag->setRowStretch(r, 1);
    ag->setColumnStretch(1, 1);
    for (QLineEdit* e : {edtApp_id, edtApp_Key, edtApp_Root, edtArea_id, edtDev_id, edtsMoneyUnit})
        e->installEventFilter(this);
    return account;
}

QWidget* SettingsPage::buildPrinting()
{
    auto* print = named(new QGroupBox(designed("grpPrint")), "grpPrint");
    auto* pg = new QGridLayout(print);
    cbbPrinterBill = named(new QComboBox, "cbbPrinterBill");
    chxPrintGoods = checkBox("chxPrintGoods");
    edtGoodsCode = named(new QLineEdit(QStringLiteral("30")), "edtGoodsCode");
    chxPrintAppBill = checkBox("chxPrintAppBill");
    chxPrintPosBill = checkBox("chxPrintPosBill");
    edtPrintDev = named(new QLineEdit(QStringLiteral("30")), "edtPrintDev");
    btnSaveConfig = button("btnSaveConfig");
    int r = 0;
    pg->addWidget(label("Label29", designed("Label29"), cbbPrinterBill), r, 0);
    pg->addWidget(cbbPrinterBill, r++, 1, 1, 2);
    pg->addWidget(chxPrintGoods, r, 0);
    pg->addWidget(label("lblGoodsCode", designed("lblGoodsCode"), edtGoodsCode), r, 1);
    pg->addWidget(edtGoodsCode, r++, 2);
    pg->addWidget(chxPrintAppBill, r++, 0, 1, 3);
    pg->addWidget(chxPrintPosBill, r, 0);
    pg->addWidget(label("lblPrintDev", designed("lblPrintDev"), edtPrintDev), r, 1);
    pg->addWidget(edtPrintDev, r++, 2);
    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    for (const char* hidden : {"btnGetGoodsInfo", "btnMemOrderList"}) {
        // Only btnMemOrderList gets a fixed caption; the other hidden button takes its designed
        // text.
        const bool orderList = std::strcmp(hidden, "btnMemOrderList") == 0;
        QPushButton* b =
            named(new QPushButton(orderList ? QStringLiteral("订单列表") : designed(hidden)), hidden);
        b->setVisible(false);
        saveRow->addWidget(b);
    }
    saveRow->addWidget(btnSaveConfig);
    // The stretch at the start of the row pushes the save button to the right across all three
    // columns.
    pg->addLayout(saveRow, r++, 0, 1, 3);
    pg->setColumnStretch(2, 1);
    return print;
}

QWidget* SettingsPage::buildRunLog(RunLog& log)
{
    // The run log with its switches.
    auto* logPanel = named(new QWidget, "rzpnl2");
    auto* lv = new QVBoxLayout(logPanel);
    lv->setContentsMargins(0, 0, 0, 0);
    auto* switches = new QHBoxLayout;
    switches->addWidget(label("lbl3", designed("lbl3")));
    chbDebugDetail = checkBox("chbDebugDetail");
    chbShowHttp = checkBox("chbShowHttp");
    chbRunMQ = checkBox("chbRunMQ");
    for (QCheckBox* b : {chbDebugDetail, chbShowHttp, chbRunMQ})
        switches->addWidget(b);
    switches->addStretch(1);
    lv->addLayout(switches);
    mmRunLog = memo("mmRunLog");
    // QPlainTextEdit drops the oldest lines once the block count passes DefaultMemoLimit, so the
    // memo never holds more lines than that.
    mmRunLog->setMaximumBlockCount(RunLog::DefaultMemoLimit);
    lv->addWidget(mmRunLog, 1);
    // The lines so far, then each new one as it is written, from whichever thread.
    log.attachMemo(
        mmRunLog,
        [edit = mmRunLog](const QStringList& lines) { edit->setPlainText(lines.join(QLatin1Char('\n'))); },
        [edit = mmRunLog](const QString& line) { edit->appendPlainText(line); });
    return logPanel;
}

void SettingsPage::connectControls()
{
    WindowDesk* d = &m_desk;
    // setChecked in showView emits no clicked, so filling the page sends nothing to the desk.
    connect(chbShowHttp, &QCheckBox::clicked, this,
            [d](bool on) { CallDesk(*d, [d, on] { d->setHttpDebug(on); }); });
    connect(chbDebugDetail, &QCheckBox::clicked, this,
            [d](bool on) { CallDesk(*d, [d, on] { d->setDetailDebug(on); }); });
    connect(cbbShopList, &QComboBox::activated, this,
            [d](int i) { CallDesk(*d, [d, i] { d->cbbShopListClick(i); }); });
    for (QCheckBox* box : {chxPrintAppBill, chxPrintPosBill}) {
        connect(box, &QCheckBox::clicked, this, [this, d] {
            // Both boxes are read at the click, so a click on either one sends the pair: checking
            // the POS box while the app box is already checked sends (true, true).
            CallDesk(*d, [d, app = chxPrintAppBill->isChecked(), pos = chxPrintPosBill->isChecked()] {
                d->setReceiptBoxes(app, pos);
            });
        });
    }
    connect(btnSaveConfig, &QPushButton::clicked, this, &SettingsPage::saveClicked);
    // toggled also fires when the checked state is set from code, so the echo mode and the caption
    // follow the button in every case.
    connect(btnShowAppKey, &QPushButton::toggled, this, &SettingsPage::showAppKey);
}

SettingsView SettingsPage::view() const
{
    SettingsView v;
    v.edtApp_id = edtApp_id->text();
    v.edtApp_Key = edtApp_Key->text();
    v.edtApp_Root = edtApp_Root->text();
    v.edtArea_id = edtArea_id->text();
    v.edtDev_id = edtDev_id->text();
    v.edtsMoneyUnit = edtsMoneyUnit->text();
    v.chxPrintGoods = chxPrintGoods->isChecked();
    v.chxPrintAppBill = chxPrintAppBill->isChecked();
    v.chxPrintPosBill = chxPrintPosBill->isChecked();
    v.edtGoodsCode = edtGoodsCode->text();
    v.edtPrintDev = edtPrintDev->text();
    // Reads the item data, which setPrinterItems sets to the bare name, so the not-installed mark
    // added to the missing printer's text never reaches the view.
    for (int i = 0; i < cbbPrinterBill->count(); ++i)
        v.cbbPrinterBillItems << cbbPrinterBill->itemData(i).toString();
    v.cbbPrinterBillIndex = cbbPrinterBill->currentIndex();
    v.cbbPrinterBillMissing = m_printerMissing;
    v.slipPrinters = m_slipPrinters->routes();
    // The lock flags travel with the view, so passing it back to showView or showReadOnly restores
    // which edits were locked.
    v.setReadOnly(SettingsEdit::App_id, edtApp_id->isReadOnly());
    v.setReadOnly(SettingsEdit::App_Key, edtApp_Key->isReadOnly());
    v.setReadOnly(SettingsEdit::App_Root, edtApp_Root->isReadOnly());
    v.setReadOnly(SettingsEdit::Area_id, edtArea_id->isReadOnly());
    v.setReadOnly(SettingsEdit::Dev_id, edtDev_id->isReadOnly());
    v.setReadOnly(SettingsEdit::sMoneyUnit, edtsMoneyUnit->isReadOnly());
    return v;
}

void SettingsPage::showReadOnly(const SettingsView& v)
{
    const std::pair<QLineEdit*, SettingsEdit> edits[] = {
        {edtApp_id, SettingsEdit::App_id},     {edtApp_Key, SettingsEdit::App_Key},
        {edtApp_Root, SettingsEdit::App_Root}, {edtArea_id, SettingsEdit::Area_id},
        {edtDev_id, SettingsEdit::Dev_id},     {edtsMoneyUnit, SettingsEdit::sMoneyUnit}};
    for (const auto& [edit, which] : edits) {
        edit->setReadOnly(v.isReadOnly(which));
        repolish(edit);
    }
}

void SettingsPage::showView(const SettingsView& v)
{
    edtApp_id->setText(v.edtApp_id);
    edtApp_Key->setText(v.edtApp_Key);
    edtApp_Root->setText(v.edtApp_Root);
    edtArea_id->setText(v.edtArea_id);
    edtDev_id->setText(v.edtDev_id);
    edtsMoneyUnit->setText(v.edtsMoneyUnit);
    chxPrintGoods->setChecked(v.chxPrintGoods);
    chxPrintAppBill->setChecked(v.chxPrintAppBill);
    chxPrintPosBill->setChecked(v.chxPrintPosBill);
    edtGoodsCode->setText(v.edtGoodsCode);
    edtPrintDev->setText(v.edtPrintDev);
    setPrinterItems(v);
    // The slip printers choose from the installed printers (not the receipt printer's
    // missing one).
    m_slipPrinters->setPrinterList(
        v.cbbPrinterBillItems.mid(0, v.cbbPrinterBillMissing < 0 ? -1 : v.cbbPrinterBillMissing));
    m_slipPrinters->setRoutes(v.slipPrinters);
    showReadOnly(v);
    // Tells setLanguage that the box now holds a list it may rebuild.
    m_filled = true;
}

void SettingsPage::lockFilledAccountEdits()
{
    // The rule is the settings' own; the rest of the page stays as typed.
    SettingsView v = view();
    // The page is read into a view only to carry the read-only flags; showReadOnly applies just
    // those and leaves every text as it is.
    v.lockFilledAccountEdits();
    showReadOnly(v);
}

void SettingsPage::setPrinterItems(const SettingsView& v)
{
    const QSignalBlocker b(cbbPrinterBill);
    cbbPrinterBill->clear();
    for (int i = 0; i < v.cbbPrinterBillItems.size(); ++i) {
        const QString& name = v.cbbPrinterBillItems.at(i);
        // The text carries the mark but the data keeps the bare name, which chosenPrinter and
        // view() return.
        cbbPrinterBill->addItem(i == v.cbbPrinterBillMissing ? name + NotInstalledMark(m_lang) : name, name);
    }
    m_printerMissing = v.cbbPrinterBillMissing;
    const int selected = v.cbbPrinterBillIndex;
    // An index out of range, such as 5 with three items, or -1 leaves nothing chosen, so the
    // placeholder shows.
    cbbPrinterBill->setCurrentIndex(selected >= 0 && selected < cbbPrinterBill->count() ? selected : -1);
    // No printer named: receipts go to the system's default printer.
    cbbPrinterBill->setPlaceholderText(LangText(m_lang, QStringLiteral("（系统默认打印机）"),
                                                QStringLiteral("(the system's default printer)")));
}

QString SettingsPage::chosenPrinter() const
{
    // Gives an empty string when nothing is chosen.
    return cbbPrinterBill->currentIndex() < 0 ? QString() : cbbPrinterBill->currentData().toString();
}

void SettingsPage::setPrinterList(const QStringList& printers)
{
    SettingsView v;
    // The view works out the items, the index and the missing entry from the new list and the name
    // chosen now, so a choice made before keeps its place by name.
    v.setPrinterList(printers, chosenPrinter());
    setPrinterItems(v);
    // The slip printers get the installed list as it came, with no missing entry.
    m_slipPrinters->setPrinterList(printers);
}

void SettingsPage::setShopList(const ShopList& list)
{
    const QSignalBlocker b(cbbShopList);
    QStringList current;
    for (int i = 0; i < cbbShopList->count(); ++i)
        current << cbbShopList->itemText(i);
    // The items are rewritten only when their texts differ, so an unchanged list is left alone;
    // the index is set either way.
    if (current != list.items) {
        cbbShopList->clear();
        cbbShopList->addItems(list.items);
    }
    cbbShopList->setCurrentIndex(list.selected);
}

void SettingsPage::setPrinterStates(const PrinterStates& states)
{
    m_slipPrinters->setPrinterStates(states);
}

void SettingsPage::setLanguage(int langCodePage)
{
    m_lang = langCodePage;
    m_slipPrinters->setLanguage(langCodePage);
    // The marks of a missing printer in this language.
    if (m_filled)
        setPrinterList(view().cbbPrinterBillItems.mid(0, m_printerMissing < 0 ? -1 : m_printerMissing));
    // The caption follows m_keyShown, so a key that is shown keeps its hide caption in the new
    // language.
    btnShowAppKey->setText(CaptionFor(langCodePage, m_keyShown ? "btnHideAppKey" : "btnShowAppKey"));
}

void SettingsPage::edtApp_RootDblClick(QLineEdit* edit)
{
    // Flips the lock either way, so a double-click unlocks an edit that lockFilledAccountEdits or
    // showReadOnly locked.
    edit->setReadOnly(!edit->isReadOnly());
    repolish(edit);
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        // The filter is installed only on the six account edits, so any QLineEdit that reaches
        // here is one of them.
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            edtApp_RootDblClick(edit);
            // Returning true consumes the double-click, so the edit does not also receive it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsPage::showAppKey(bool shown)
{
    m_keyShown = shown;
    // Normal echo shows the key in the clear; m_keyShown keeps the state for setLanguage's
    // caption.
    edtApp_Key->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    btnShowAppKey->setText(CaptionFor(m_lang, shown ? "btnHideAppKey" : "btnShowAppKey"));
}

} // namespace kova
