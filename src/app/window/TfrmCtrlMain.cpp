#include "app/window/TfrmCtrlMain.h"

#include "app/engine/EngineSignals.h"
#include "app/engine/WindowDesk.h"
#include "app/window/Captions.h"
#include "app/window/NewOrderSound.h"
#include "app/window/OrderGrid.h"
#include "app/window/StatusPane.h"
#include "app/window/TrayIcon.h"
#include "i18n/Lang.h"
#include "logging/RunLog.h"
#include "orders/OrderTable.h"
#include "printing/PrinterStatus.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTime>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace kova {

namespace {

// How long a shown window waits for its first activation before it starts the
// unattended work by itself (a desktop that does not hand focus to a new window).
constexpr int ActivationGraceMs = 1500;
// Status panes show their new texts once a second, this long after the second
// begins: the engine's step that writes the new second comes within 110 ms of it.
constexpr int PaneRefreshAfterSecondMs = 150;

QString designed(const char* objectName)
{
    return CaptionFor(LangGB, objectName);
}

template <typename W> W* named(W* w, const char* objectName)
{
    w->setObjectName(QLatin1String(objectName));
    return w;
}

QLabel* label(const char* objectName, const QString& text, QWidget* buddy = nullptr)
{
    auto* l = named(new QLabel(text), objectName);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

QPushButton* button(const char* objectName)
{
    return named(new QPushButton(designed(objectName)), objectName);
}

QCheckBox* checkBox(const char* objectName)
{
    return named(new QCheckBox(designed(objectName)), objectName);
}

QPlainTextEdit* memo(const char* objectName)
{
    auto* m = named(new QPlainTextEdit, objectName);
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    return m;
}

// A locked edit looks locked: the window's colour behind its text.
void repolish(QLineEdit* e)
{
    QPalette p = e->parentWidget() ? e->parentWidget()->palette() : QApplication::palette();
    if (e->isReadOnly())
        p.setColor(QPalette::Base, p.color(QPalette::Window));
    e->setPalette(p);
}

// The receipt preview: the printer's picture scaled to the width of the pane, so that
// the whole width of the receipt shows; taller receipts scroll.
class PreviewLabel : public QLabel
{
public:
    void setImage(const QImage& image)
    {
        m_image = image;
        rescale();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        if (!m_image.isNull() && pixmap().width() != width())
            rescale();
    }

private:
    void rescale()
    {
        if (m_image.isNull() || width() < 16) {
            setPixmap(QPixmap());
            return;
        }
        setPixmap(QPixmap::fromImage(m_image.scaledToWidth(width(), Qt::SmoothTransformation)));
    }

    QImage m_image;
};

bool isHeadless()
{
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

} // namespace

template <typename F> void TfrmCtrlMain::onDesk(F&& work)
{
    QMetaObject::invokeMethod(&m_desk, std::forward<F>(work), Qt::QueuedConnection);
}

// ---- construction ---------------------------------------------------------------

TfrmCtrlMain::TfrmCtrlMain(const EngineSignals& engine, WindowDesk& desk, RunLog& log, QString soundFolder,
                           QWidget* parent)
    : QMainWindow(parent), m_desk(desk)
{
    setObjectName(QStringLiteral("frmCtrlMain"));
    setWindowTitle(QStringLiteral("KOVA云端数据同步"));
    setWindowIcon(ProgramIcon());
    QFont f = font();
    f.setFamilies(DesignedFontFamilies());
    setFont(f);

    auto* central = new QWidget;
    auto* lay = new QVBoxLayout(central);
    lay->setContentsMargins(4, 4, 4, 0);
    lay->setSpacing(4);
    buildTitlePanel();
    lay->addWidget(plTitle);
    pcMain = named(new QTabWidget, "pcMain");
    rztbshtMQServer = buildOrderPage();
    rztbshtTabSheet1 = buildSettingsPage();
    pcMain->addTab(rztbshtMQServer, designed("rztbshtMQServer"));
    pcMain->addTab(rztbshtTabSheet1, designed("rztbshtTabSheet1"));
    lay->addWidget(pcMain, 1);
    setCentralWidget(central);
    buildStatusBar();

    m_tray = new TrayIcon(this);
    m_tray->setCaptions(designed("N3"), designed("N4"), windowTitle());
    connect(m_tray, &TrayIcon::N3Click, this, &TfrmCtrlMain::N3Click);
    connect(m_tray, &TrayIcon::N4Click, this, &TfrmCtrlMain::N4Click);
    m_sound = new NewOrderSound(std::move(soundFolder), this);

    connectEngine(&engine, log);
    resize(1280, 760);
    FormCreate();
}

TfrmCtrlMain::~TfrmCtrlMain() = default;

void TfrmCtrlMain::buildTitlePanel()
{
    // The title text is the panel's own caption; the language buttons sit on its right.
    plTitle = named(new QLabel, "plTitle");
    plTitle->setMinimumHeight(40);
    plTitle->setIndent(10);
    QFont big = plTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    plTitle->setFont(big);
    plTitle->setAutoFillBackground(true);
    QPalette pal = plTitle->palette();
    pal.setColor(QPalette::Window, QColor(36, 64, 110));
    pal.setColor(QPalette::WindowText, Qt::white);
    plTitle->setPalette(pal);

    rbGB = named(new QRadioButton(QStringLiteral("GB")), "rbGB");
    rbBig5 = named(new QRadioButton(QStringLiteral("Big5")), "rbBig5");
    rbEN = named(new QRadioButton(QStringLiteral("EN")), "rbEN");
    btnCheckUpgrade = button("btnCheckUpgrade");
    // The controls on the title sit on a plate in the ordinary colours and font.
    auto* plate = named(new QFrame, "plLanguage");
    plate->setAutoFillBackground(true);
    plate->setPalette(QApplication::palette());
    QFont normal = font();
    normal.setBold(false);
    normal.setPointSizeF(font().pointSizeF());
    plate->setFont(normal);
    auto* plateRow = new QHBoxLayout(plate);
    plateRow->setContentsMargins(8, 2, 4, 2);
    auto* group = new QButtonGroup(plTitle);
    for (QRadioButton* rb : {rbGB, rbBig5, rbEN}) {
        group->addButton(rb);
        plateRow->addWidget(rb);
        connect(rb, &QRadioButton::clicked, this, &TfrmCtrlMain::rbGBClick);
    }
    plateRow->addSpacing(8);
    plateRow->addWidget(btnCheckUpgrade);
    auto* row = new QHBoxLayout(plTitle);
    row->setContentsMargins(8, 4, 8, 4);
    row->addStretch(1);
    row->addWidget(plate);
    connect(btnCheckUpgrade, &QPushButton::clicked, this, &TfrmCtrlMain::checkUpgradeRequested);
}

QWidget* TfrmCtrlMain::buildOrderPage()
{
    auto* page = named(new QWidget, "rztbshtMQServer");
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(4, 4, 4, 4);

    // Tool panel: the query and its filters, then the buttons.
    auto* tools = named(new QWidget, "rzpnl1");
    auto* grid = new QGridLayout(tools);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    edtFromDate = named(new QDateEdit, "edtFromDate");
    edtFromDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edtFromDate->setCalendarPopup(true);
    cbbOrderFrom = named(new QComboBox, "cbbOrderFrom");
    cbbOrderFrom->addItems(OrderFromItems(LangGB));
    cbbOrderType = named(new QComboBox, "cbbOrderType");
    cbbOrderType->addItems(OrderTypeItems(LangGB));
    edtFrom = named(new QTimeEdit, "edtFrom");
    edtTo = named(new QTimeEdit, "edtTo");
    for (QTimeEdit* t : {edtFrom, edtTo})
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    chxResend = checkBox("chxResend");
    chxAutoRun = checkBox("chxAutoRun");
    chxAutoRun->setChecked(true);
    udMemTimer = named(new QSpinBox, "udMemTimer");
    udMemTimer->setRange(30, 120);
    udMemTimer->setValue(60);
    if (auto* edit = udMemTimer->findChild<QLineEdit*>())
        edit->setObjectName(QStringLiteral("edtRunTimer"));

    int c = 0;
    grid->addWidget(label("RzLabel1", designed("RzLabel1"), edtFromDate), 0, c++);
    grid->addWidget(edtFromDate, 0, c++);
    grid->addWidget(label("RzLabel6", designed("RzLabel6"), cbbOrderFrom), 0, c++);
    grid->addWidget(cbbOrderFrom, 0, c++);
    grid->addWidget(label("RzLabel7", designed("RzLabel7"), cbbOrderType), 0, c++);
    grid->addWidget(cbbOrderType, 0, c++);
    grid->addWidget(label("lblActiveWindow", designed("lblActiveWindow"), edtFrom), 0, c++);
    grid->addWidget(edtFrom, 0, c++);
    grid->addWidget(label("lblActiveTo", designed("lblActiveTo"), edtTo), 0, c++);
    grid->addWidget(edtTo, 0, c++);
    grid->addWidget(chxResend, 0, c++);
    grid->addWidget(chxAutoRun, 0, c++);
    grid->addWidget(label("lblRunTimer", designed("lblRunTimer"), udMemTimer), 0, c++);
    grid->addWidget(udMemTimer, 0, c++);
    grid->setColumnStretch(c, 1);

    btnGetOrderData = button("btnGetOrderData");
    btnViewOrder = button("btnViewOrder");
    btnPrintOrder = button("btnPrintOrder");
    btnPrintGoodsSummary = button("btnPrintGoodsSummary");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnGetOrderData, btnViewOrder, btnPrintOrder, btnPrintGoodsSummary})
        buttons->addWidget(b);
    // Kept for their names; never shown.
    for (const char* hidden : {"btnUpload", "btnGetGoodsList", "btnAppSummary"}) {
        QPushButton* b = button(hidden);
        b->setVisible(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    grid->addLayout(buttons, 1, 0, 1, c + 1);
    lay->addWidget(tools);

    // The grid on the left; on the right the order detail with the receipt preview
    // beside it, above the printed-order list.
    m_gridPanel = new OrderGridPanel;
    DBGridEh1 = m_gridPanel->grid();
    mmoDetail = memo("mmoDetail");
    imgPreview = named(new PreviewLabel, "imgPreview");
    imgPreview->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    imgPreview->setBackgroundRole(QPalette::Base);
    imgPreview->setAutoFillBackground(true);
    imgPreview->setMinimumWidth(16);
    auto* previewArea = named(new QScrollArea, "scrPreview");
    // Always there, so that the width the picture is scaled to does not jump.
    previewArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    previewArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    previewArea->setWidget(imgPreview);
    previewArea->setWidgetResizable(true);
    previewArea->setBackgroundRole(QPalette::Dark);
    auto* previewBox = new QWidget;
    auto* pv = new QVBoxLayout(previewBox);
    pv->setContentsMargins(0, 0, 0, 0);
    lblPreview = label("lblPreview", designed("lblPreview"));
    pv->addWidget(lblPreview);
    pv->addWidget(previewArea, 1);
    auto* detailBox = new QWidget;
    auto* dv = new QVBoxLayout(detailBox);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->addWidget(label("lblDetail", designed("lblDetail")));
    dv->addWidget(mmoDetail, 1);
    auto* detailRow = named(new QSplitter(Qt::Horizontal), "splDetail");
    detailRow->addWidget(detailBox);
    detailRow->addWidget(previewBox);
    detailRow->setStretchFactor(0, 2);
    detailRow->setStretchFactor(1, 3);
    detailRow->setSizes({240, 340});

    mmoOrderList = memo("mmoOrderList");
    auto* listBox = new QWidget;
    auto* lv = new QVBoxLayout(listBox);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->addWidget(label("lblOrderList", designed("lblOrderList")));
    lv->addWidget(mmoOrderList, 1);

    auto* right = named(new QSplitter(Qt::Vertical), "splRight");
    right->addWidget(detailRow);
    right->addWidget(listBox);
    right->setStretchFactor(0, 4);
    right->setStretchFactor(1, 1);
    auto* main = named(new QSplitter(Qt::Horizontal), "splOrders");
    main->addWidget(m_gridPanel);
    main->addWidget(right);
    main->setStretchFactor(0, 3);
    main->setStretchFactor(1, 2);
    main->setSizes({760, 600});
    lay->addWidget(main, 1);
    return page;
}

QWidget* TfrmCtrlMain::buildSettingsPage()
{
    auto* page = named(new QWidget, "rztbshtTabSheet1");
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(4, 4, 4, 4);

    auto* account = named(new QGroupBox(designed("grpAccount")), "grpAccount");
    auto* ag = new QGridLayout(account);
    edtApp_id = named(new QLineEdit, "edtApp_id");
    edtApp_Key = named(new QLineEdit, "edtApp_Key");
    edtApp_Key->setEchoMode(QLineEdit::Password); // the signature's secret is not shown in the clear
    btnShowAppKey = named(new QPushButton(designed("btnShowAppKey")), "btnShowAppKey");
    btnShowAppKey->setCheckable(true);
    edtApp_Root = named(new QLineEdit, "edtApp_Root");
    cbbShopList = named(new QComboBox, "cbbShopList");
    cbbShopList->setEditable(false);
    edtArea_id = named(new QLineEdit, "edtArea_id");
    edtDev_id = named(new QLineEdit, "edtDev_id");
    for (QLineEdit* e : {edtArea_id, edtDev_id})
        e->setToolTip(QStringLiteral("0 is ALL"));
    edtsMoneyUnit = named(new QLineEdit, "edtsMoneyUnit");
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
    ag->setColumnStretch(1, 1);
    for (QLineEdit* e : {edtApp_id, edtApp_Key, edtApp_Root, edtArea_id, edtDev_id, edtsMoneyUnit})
        e->installEventFilter(this);

    auto* print = named(new QGroupBox(designed("grpPrint")), "grpPrint");
    auto* pg = new QGridLayout(print);
    cbbPrinterBill = named(new QComboBox, "cbbPrinterBill");
    chxPrintGoods = checkBox("chxPrintGoods");
    edtGoodsCode = named(new QLineEdit(QStringLiteral("30")), "edtGoodsCode");
    chxPrintAppBill = checkBox("chxPrintAppBill");
    chxPrintPosBill = checkBox("chxPrintPosBill");
    edtPrintDev = named(new QLineEdit(QStringLiteral("30")), "edtPrintDev");
    btnSaveConfig = button("btnSaveConfig");
    r = 0;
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
        const bool orderList = std::strcmp(hidden, "btnMemOrderList") == 0;
        QPushButton* b =
            named(new QPushButton(orderList ? QStringLiteral("订单列表") : designed(hidden)), hidden);
        b->setVisible(false);
        saveRow->addWidget(b);
    }
    saveRow->addWidget(btnSaveConfig);
    pg->addLayout(saveRow, r++, 0, 1, 3);
    pg->setRowStretch(r, 1);
    pg->setColumnStretch(2, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(account, 3);
    top->addWidget(print, 2);
    lay->addLayout(top);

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
    mmRunLog->setMaximumBlockCount(RunLog::DefaultMemoLimit);
    lv->addWidget(mmRunLog, 1);
    lay->addWidget(logPanel, 1);
    return page;
}

void TfrmCtrlMain::buildStatusBar()
{
    auto* bar = named(new QStatusBar, "StatusBar1");
    static const char* const names[] = {"RzStatusPane1", "RzStatusPane2", "RzStatusPane3", "RzStatusPane4",
                                        "RzStatusPane5"};
    static const int stretch[] = {1, 2, 3, 1, 1};
    // The receipt printer's condition, first: staff must see a printer that needs them.
    lblPrinterState = named(new QLabel, "lblPrinterState");
    lblPrinterState->setContentsMargins(6, 0, 6, 0);
    lblPrinterState->setAutoFillBackground(true);
    bar->addWidget(lblPrinterState);
    for (int i = 0; i < 5; ++i) {
        m_panes[i] = named(new StatusPane, names[i]);
        m_panes[i]->setMinimumWidth(80);
        bar->addPermanentWidget(m_panes[i], stretch[i]);
    }
    setStatusBar(bar);
}

// ---- the engine's side --------------------------------------------------------------

void TfrmCtrlMain::connectEngine(const EngineSignals* e, RunLog& log)
{
    // Engine to window: its state as it changes.
    connect(e, &EngineSignals::ordersChanged, this, [this](const OrderTable& t) { DBGridEh1->setTable(t); });
    connect(e, &EngineSignals::currentRowChanged, this, [this](int row) { DBGridEh1->followEngineRow(row); });
    connect(e, &EngineSignals::printerStatusChanged, this,
            [this](const QStringList& printers, const QList<int>& conditions, const QStringList& reasons) {
                m_printerNames = printers;
                m_printerConditions = conditions;
                m_printerReasons = reasons;
                showPrinterState();
            });
    connect(e, &EngineSignals::printedOrdersChanged, this, [this](const QStringList& ids) {
        mmoOrderList->setPlainText(ids.join(QLatin1Char('\n')));
        m_printedCount = int(ids.size());
        showStatusTexts();
    });
    // The engine sends panes 1 and 4 as its steps go by. They are read at a glance,
    // so they are shown together once a second, just after the clock's second
    // changes: a status bar repainted at every step cost more than all the rest of
    // an idle monitor.
    m_paneRefresh = new QTimer(this);
    m_paneRefresh->setSingleShot(true);
    m_paneRefresh->setTimerType(Qt::PreciseTimer);
    connect(m_paneRefresh, &QTimer::timeout, this, [this] {
        for (int i = 0; i < 5; ++i) {
            if (m_pendingPanes[i] && m_panes[i]->text() != *m_pendingPanes[i])
                m_panes[i]->setText(*m_pendingPanes[i]);
            m_pendingPanes[i].reset();
        }
    });
    connect(e, &EngineSignals::statusPaneChanged, this, [this](int pane, const QString& text) {
        if (pane < 1 || pane > 5)
            return;
        m_pendingPanes[pane - 1] = text;
        if (!m_paneRefresh->isActive())
            m_paneRefresh->start(1000 - QTime::currentTime().msec() + PaneRefreshAfterSecondMs);
    });
    connect(e, &EngineSignals::titleChanged, this, [this](const QString& title) { plTitle->setText(title); });
    connect(e, &EngineSignals::queryDateChanged, this, [this](const QDate& d) {
        const QSignalBlocker b(edtFromDate);
        edtFromDate->setDate(d);
    });
    connect(e, &EngineSignals::manualModeChanged, this, [this](bool on) {
        const QSignalBlocker b(chxResend);
        chxResend->setChecked(on);
    });
    connect(e, &EngineSignals::autoRunChanged, this, [this](bool on) {
        const QSignalBlocker b(chxAutoRun);
        chxAutoRun->setChecked(on);
    });
    connect(e, &EngineSignals::orderFromChanged, this, [this](int i) {
        const QSignalBlocker b(cbbOrderFrom);
        cbbOrderFrom->setCurrentIndex(i);
    });
    connect(e, &EngineSignals::orderTypeChanged, this, [this](int i) {
        const QSignalBlocker b(cbbOrderType);
        cbbOrderType->setCurrentIndex(i);
    });
    connect(e, &EngineSignals::shopListChanged, this, &TfrmCtrlMain::setShopList);
    connect(e, &EngineSignals::timer1EnabledChanged, this, [this](bool on) { m_timer1On = on; });
    connect(e, &EngineSignals::pollFinished, this, [this](bool ok) {
        m_lastPoll = QTime::currentTime();
        m_lastPollOk = ok;
        showStatusTexts();
    });
    connect(e, &EngineSignals::newOrderSound, m_sound, &NewOrderSound::play);
    // The lines so far, then each new one as it is written, from whichever thread.
    log.attachMemo(
        mmRunLog, [this](const QStringList& lines) { mmRunLog->setPlainText(lines.join(QLatin1Char('\n'))); },
        [edit = mmRunLog](const QString& line) { edit->appendPlainText(line); });

    // The desk's answers.
    connect(&m_desk, &WindowDesk::printerListReady, this, &TfrmCtrlMain::onPrinterList);
    // The printers are read again whenever the settings page comes up: a queue added,
    // renamed or removed since shows as it is now.
    connect(pcMain, &QTabWidget::currentChanged, this, [this](int index) {
        if (pcMain->widget(index) == rztbshtTabSheet1)
            onDesk([d = &m_desk] { d->readPrinterList(); });
    });
    // The scheduler follows the active hours as the boxes show them.
    for (QTimeEdit* t : {edtFrom, edtTo})
        connect(t, &QTimeEdit::timeChanged, this, [this] {
            onDesk(
                [d = &m_desk, from = edtFrom->time(), to = edtTo->time()] { d->setActiveHours(from, to); });
        });
    connect(&m_desk, &WindowDesk::settingsLoaded, this, &TfrmCtrlMain::onSettingsLoaded);
    connect(&m_desk, &WindowDesk::settingsSaved, this, &TfrmCtrlMain::onSettingsSaved);
    connect(&m_desk, &WindowDesk::previewReady, this, [this](const QImage& image, qint64 orderId) {
        m_preview = image;
        m_previewOrderId = image.isNull() ? 0 : orderId;
        static_cast<PreviewLabel*>(imgPreview)->setImage(image);
        lblPreview->setText(PreviewCaption(m_lang, m_previewOrderId));
    });
    // The composer's lines under a line naming their order.
    connect(&m_desk, &WindowDesk::detailShown, this,
            [this](qint64 orderId, const QString& orderCode, const QStringList& lines) {
                QStringList shown = lines;
                if (orderId != 0)
                    shown.prepend(DetailOrderHeading(m_lang, orderId, orderCode));
                mmoDetail->setPlainText(shown.join(QLatin1Char('\n')));
            });

    // Window to engine: every click queued behind the engine's running work.
    connect(btnGetOrderData, &QPushButton::clicked, this,
            [this] { onDesk([d = &m_desk] { d->btnGetOrderDataClick(); }); });
    // View and print name the order selected here: by the time the request runs, the
    // engine's rows may have moved under a poll.
    connect(btnViewOrder, &QPushButton::clicked, this,
            [this] { onDesk([d = &m_desk, id = DBGridEh1->currentOrderId()] { d->viewOrder(id); }); });
    connect(btnPrintOrder, &QPushButton::clicked, this,
            [this] { onDesk([d = &m_desk, id = DBGridEh1->currentOrderId()] { d->printOrder(id); }); });
    connect(btnPrintGoodsSummary, &QPushButton::clicked, this,
            [this] { onDesk([d = &m_desk] { d->btnPrintGoodsSummaryClick(); }); });
    if (auto* goods = findChild<QPushButton*>(QStringLiteral("btnGetGoodsList")))
        connect(goods, &QPushButton::clicked, this,
                [this] { onDesk([d = &m_desk] { d->btnGetGoodsListClick(); }); });
    connect(DBGridEh1, &OrderGrid::currentOrderChanged, this,
            [this](qint64 id) { onDesk([d = &m_desk, id] { d->selectOrder(id); }); });
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TfrmCtrlMain::DBGridEh1DblClick);
    connect(edtFromDate, &QDateEdit::dateChanged, this,
            [this](const QDate& d) { onDesk([desk = &m_desk, d] { desk->setQueryDate(d); }); });
    connect(cbbOrderFrom, &QComboBox::activated, this,
            [this](int i) { onDesk([d = &m_desk, i] { d->setOrderFrom(i); }); });
    connect(cbbOrderType, &QComboBox::activated, this,
            [this](int i) { onDesk([d = &m_desk, i] { d->setOrderType(i); }); });
    connect(chxResend, &QCheckBox::clicked, this,
            [this](bool on) { onDesk([d = &m_desk, on] { d->chxResendClick(on); }); });
    connect(chxAutoRun, &QCheckBox::clicked, this,
            [this](bool on) { onDesk([d = &m_desk, on] { d->chxAutoRunClick(on); }); });
    connect(chbShowHttp, &QCheckBox::clicked, this,
            [this](bool on) { onDesk([d = &m_desk, on] { d->setHttpDebug(on); }); });
    connect(chbDebugDetail, &QCheckBox::clicked, this,
            [this](bool on) { onDesk([d = &m_desk, on] { d->setDetailDebug(on); }); });
    connect(cbbShopList, &QComboBox::activated, this,
            [this](int i) { onDesk([d = &m_desk, i] { d->cbbShopListClick(i); }); });
    for (QCheckBox* box : {chxPrintAppBill, chxPrintPosBill}) {
        connect(box, &QCheckBox::clicked, this, [this] {
            onDesk([d = &m_desk, app = chxPrintAppBill->isChecked(), pos = chxPrintPosBill->isChecked()] {
                d->setReceiptBoxes(app, pos);
            });
        });
    }
    connect(btnSaveConfig, &QPushButton::clicked, this, &TfrmCtrlMain::btnSaveConfigClick);
    connect(btnShowAppKey, &QPushButton::toggled, this, &TfrmCtrlMain::showAppKey);
}

// The window's own status panes: the last poll (2) and the orders printed today (5).
void TfrmCtrlMain::showStatusTexts()
{
    if (m_lastPoll.isValid())
        m_panes[1]->setText(
            m_lastPoll.toString(QStringLiteral("HH:mm:ss ")) +
            (m_lastPollOk ? LangText(m_lang, QStringLiteral("订单已更新"), QStringLiteral("orders updated"))
                          : LangText(m_lang, QStringLiteral("获取订单失败"),
                                     QStringLiteral("fetching the orders failed"))));
    m_panes[4]->setText(LangText(m_lang, QStringLiteral("已打印 "), QStringLiteral("Printed ")) +
                        QString::number(m_printedCount));
}

// The printers in use (the receipt printer first) with their conditions, coloured by
// the worst: green when they print, amber when paper runs low, red when one needs
// someone.
void TfrmCtrlMain::showPrinterState()
{
    QStringList shown;
    QStringList tips;
    bool fault = false;
    bool low = false;
    for (qsizetype i = 0; i < m_printerNames.size() && i < m_printerConditions.size(); ++i) {
        const PrinterStatus status{PrinterCondition(m_printerConditions.at(i)), m_printerReasons.value(i)};
        const QString name = m_printerNames.at(i).isEmpty() ? LangText(m_lang, QStringLiteral("默认打印机"),
                                                                       QStringLiteral("Default printer"))
                                                            : m_printerNames.at(i);
        shown << name + QStringLiteral(": ") + PrinterConditionText(m_lang, status.condition);
        if (!status.reasons.isEmpty())
            tips << name + QStringLiteral(": ") + status.reasons;
        fault = fault || status.fault();
        low = low || status.condition == PrinterCondition::PaperLow;
    }
    lblPrinterState->setText(shown.join(QStringLiteral("   ")));
    lblPrinterState->setToolTip(tips.join(QLatin1Char('\n')));
    if (shown.isEmpty())
        return;
    QPalette p = lblPrinterState->palette();
    if (fault) {
        p.setColor(QPalette::Window, QColor(0xc6, 0x28, 0x28));
        p.setColor(QPalette::WindowText, Qt::white);
    } else {
        p.setColor(QPalette::Window, low ? QColor(0xff, 0xe0, 0x82) : QColor(0xc8, 0xe6, 0xc9));
        p.setColor(QPalette::WindowText, Qt::black);
    }
    lblPrinterState->setPalette(p);
}

// ---- life cycle -----------------------------------------------------------------------

void TfrmCtrlMain::FormCreate()
{
    m_closeRequest = 0;
    pcMain->setCurrentWidget(rztbshtMQServer);
    onDesk([d = &m_desk] { d->publishState(); });
    onDesk([d = &m_desk] { d->FormCreate(); });
}

void TfrmCtrlMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmCtrlMain::FormShow()
{
    onDesk([d = &m_desk] { d->FormShow(); });
    // Unattended: with no desktop (or one that does not activate new windows) no
    // activation event ever comes; the work must start all the same.
    QTimer::singleShot(isHeadless() ? 0 : ActivationGraceMs, this, [this] {
        if (!m_activated)
            FormActivate();
    });
}

void TfrmCtrlMain::onSettingsLoaded(const AppSettings& settings, const SettingsView& view)
{
    m_lang = settings.LangCodePage;
    applyView(view);
    ApplyLanguage();
    // Checking the matching language button runs its click handler, as a click would.
    checkLanguageButton();
    rbGBClick();
    udMemTimer->setValue(settings.RoamTimer);
    m_settingsShown = true;
    emit settingsShownChanged();
}

void TfrmCtrlMain::checkLanguageButton()
{
    QRadioButton* rb = m_lang == LangGB     ? rbGB
                       : m_lang == LangEN   ? rbEN
                       : m_lang == LangBig5 ? rbBig5
                                            : nullptr;
    if (rb) {
        const QSignalBlocker b(rb);
        rb->setChecked(true);
    }
}

void TfrmCtrlMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TfrmCtrlMain::FormActivate()
{
    if (!m_activated && !m_timer1On && m_settingsShown)
        checkLanguageButton();
    m_activated = true;
    onDesk([d = &m_desk] { d->FormActivate(); });
}

void TfrmCtrlMain::N3Click()
{
    showNormal();
    raise();
    activateWindow();
}

void TfrmCtrlMain::N4Click()
{
    m_closeRequest = 2;
    close();
}

void TfrmCtrlMain::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    FormClose();
}

bool TfrmCtrlMain::FormCloseQuery()
{
    // Without a tray there is nothing to bring the window back from or to end it with:
    // the close button asks as the tray's exit does.
    const bool noTray = !m_tray->isAvailable();
    if (m_closeRequest == 2 || noTray) {
        QMessageBox ask(QMessageBox::Question,
                        LangText(m_lang, QStringLiteral("询问"), QStringLiteral("Are you sure?")),
                        LangText(m_lang, QStringLiteral("是否退出同步程序, 退出后数据将无法同步了?"),
                                 QStringLiteral("Do you want to close the sync program? ")),
                        QMessageBox::Yes | QMessageBox::No, this);
        ask.setObjectName(QStringLiteral("msgExitQuestion"));
        ask.setDefaultButton(QMessageBox::No);
        ask.setWindowFlag(Qt::WindowStaysOnTopHint);
        ask.setFont(font());
        m_closeRequest = ask.exec() == QMessageBox::Yes ? 2 : 0;
        if (noTray)
            return m_closeRequest == 2; // "no" leaves the window as it is
    }
    if (m_closeRequest == 2)
        return true;
    // The program keeps running and polling.
    showMinimized();
    return false;
}

void TfrmCtrlMain::FormClose()
{
    if (m_tray->icon())
        m_tray->icon()->hide();
    emit closing();
    onDesk([d = &m_desk] { d->FormClose(); });
}

// ---- captions -----------------------------------------------------------------------------

void TfrmCtrlMain::setCaption(const char* objectName, const QString& text)
{
    const QString name = QLatin1String(objectName);
    if (name == QLatin1String("frmCtrlMain") || name == QLatin1String("N3") || name == QLatin1String("N4") ||
        name == QLatin1String("btnShowAppKey") || name == QLatin1String("btnHideAppKey") ||
        name == QLatin1String("colPrintState") || name == QLatin1String("lblPreview"))
        return; // set with their own rules below
    if (name == rztbshtMQServer->objectName() || name == rztbshtTabSheet1->objectName()) {
        QWidget* page = name == rztbshtMQServer->objectName() ? rztbshtMQServer : rztbshtTabSheet1;
        pcMain->setTabText(pcMain->indexOf(page), text);
        return;
    }
    QObject* o = name == QLatin1String("plTitle") ? plTitle : findChild<QObject*>(name);
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(o))
        l->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(o))
        g->setTitle(text);
}

void TfrmCtrlMain::ApplyLanguage()
{
    const int lang = m_lang;
    // Fonts: the window's font is inherited by every control on it.
    const QStringList families = LanguageFontFamilies(lang);
    if (!families.isEmpty()) {
        QFont f = font();
        f.setFamilies(families);
        setFont(f);
        QFont title = plTitle->font();
        title.setFamilies(families);
        plTitle->setFont(title);
        if (auto* plate = plTitle->findChild<QFrame*>(QStringLiteral("plLanguage"))) {
            QFont normal = plate->font();
            normal.setFamilies(families);
            plate->setFont(normal);
        }
        m_tray->setMenuFont(f);
    }
    for (const CaptionPair& p : WindowCaptions())
        setCaption(p.objectName, CaptionText(lang, p));
    for (const CaptionPair& p : LayoutCaptions())
        setCaption(p.objectName, CaptionText(lang, p));

    // Both lists get their items replaced in place and go back to "all".
    const QStringList from = OrderFromItems(lang), type = OrderTypeItems(lang);
    for (int i = 0; i < 3; ++i) {
        cbbOrderFrom->setItemText(i, from.at(i));
        cbbOrderType->setItemText(i, type.at(i));
    }
    {
        const QSignalBlocker b1(cbbOrderFrom), b2(cbbOrderType);
        cbbOrderFrom->setCurrentIndex(0);
        cbbOrderType->setCurrentIndex(0);
    }

    m_tray->setCaptions(CaptionFor(lang, "N3"), CaptionFor(lang, "N4"), WindowTitle(lang));

    OrderTableModel* table = DBGridEh1->tableModel();
    for (int c = 0; c < OrderCol::Count; ++c)
        if (const QString l = FieldLabel(lang, c); !l.isEmpty())
            table->setHeaderData(c, Qt::Horizontal, l);
    QStringList titles;
    for (int c = 0; c < GridPrintStateColumn; ++c)
        titles << GridTitle(lang, c);
    titles << CaptionFor(lang, "colPrintState");
    OrderGridModel* grid = DBGridEh1->gridModel();
    grid->setTitles(titles);
    grid->setDiningTypeItems(DiningTypeItems(lang));
    QStringList states;
    for (int s = 0; s < OrderPrintStateCount; ++s)
        states << PrintStateText(lang, OrderPrintState(s));
    grid->setPrintStateTexts(states);
    lblPreview->setText(PreviewCaption(lang, m_previewOrderId));

    // The pane's one content is the desk's: cleared there, shown when it answers.
    onDesk([d = &m_desk, heading = DetailHeading(lang)] { d->clearDetail(heading); });
    if (m_settingsShown)
        onPrinterList(currentView().cbbPrinterBillItems.mid(0, m_printerMissing < 0 ? -1 : m_printerMissing));
    showStatusTexts();
    showPrinterState();
    m_panes[2]->clear();
    btnShowAppKey->setText(CaptionFor(lang, m_keyShown ? "btnHideAppKey" : "btnShowAppKey"));
    setWindowTitle(WindowTitle(lang));
}

void TfrmCtrlMain::rbGBClick()
{
    if (rbGB->isChecked())
        m_lang = LangGB;
    if (rbBig5->isChecked())
        m_lang = LangBig5;
    if (rbEN->isChecked())
        m_lang = LangEN;
    onDesk([d = &m_desk, lang = m_lang] { d->setLanguage(lang); });
    ApplyLanguage();
}

// ---- settings page ----------------------------------------------------------------------

SettingsView TfrmCtrlMain::currentView() const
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
    for (int i = 0; i < cbbPrinterBill->count(); ++i)
        v.cbbPrinterBillItems << cbbPrinterBill->itemData(i).toString();
    v.cbbPrinterBillIndex = cbbPrinterBill->currentIndex();
    v.cbbPrinterBillMissing = m_printerMissing;
    v.edtFrom = edtFrom->time();
    v.edtTo = edtTo->time();
    v.setReadOnly(SettingsEdit::App_id, edtApp_id->isReadOnly());
    v.setReadOnly(SettingsEdit::App_Key, edtApp_Key->isReadOnly());
    v.setReadOnly(SettingsEdit::App_Root, edtApp_Root->isReadOnly());
    v.setReadOnly(SettingsEdit::Area_id, edtArea_id->isReadOnly());
    v.setReadOnly(SettingsEdit::Dev_id, edtDev_id->isReadOnly());
    v.setReadOnly(SettingsEdit::sMoneyUnit, edtsMoneyUnit->isReadOnly());
    return v;
}

void TfrmCtrlMain::applyView(const SettingsView& v)
{
    edtApp_id->setText(v.edtApp_id);
    edtApp_Key->setText(v.edtApp_Key);
    edtApp_Root->setText(v.edtApp_Root);
    edtArea_id->setText(v.edtArea_id);
    edtDev_id->setText(v.edtDev_id);
    edtsMoneyUnit->setText(v.edtsMoneyUnit);
    edtApp_id->setReadOnly(v.isReadOnly(SettingsEdit::App_id));
    edtApp_Key->setReadOnly(v.isReadOnly(SettingsEdit::App_Key));
    edtApp_Root->setReadOnly(v.isReadOnly(SettingsEdit::App_Root));
    edtArea_id->setReadOnly(v.isReadOnly(SettingsEdit::Area_id));
    edtDev_id->setReadOnly(v.isReadOnly(SettingsEdit::Dev_id));
    edtsMoneyUnit->setReadOnly(v.isReadOnly(SettingsEdit::sMoneyUnit));
    chxPrintGoods->setChecked(v.chxPrintGoods);
    chxPrintAppBill->setChecked(v.chxPrintAppBill);
    chxPrintPosBill->setChecked(v.chxPrintPosBill);
    edtGoodsCode->setText(v.edtGoodsCode);
    edtPrintDev->setText(v.edtPrintDev);
    setPrinterItems(v);
    edtFrom->setTime(v.edtFrom);
    edtTo->setTime(v.edtTo);
    for (QLineEdit* e : {edtApp_id, edtApp_Key, edtApp_Root, edtArea_id, edtDev_id, edtsMoneyUnit})
        repolish(e);
}

void TfrmCtrlMain::setPrinterItems(const SettingsView& v)
{
    const QSignalBlocker b(cbbPrinterBill);
    cbbPrinterBill->clear();
    for (int i = 0; i < v.cbbPrinterBillItems.size(); ++i) {
        const QString& name = v.cbbPrinterBillItems.at(i);
        const QString shown =
            i == v.cbbPrinterBillMissing
                ? name + LangText(m_lang, QStringLiteral("（未安装）"), QStringLiteral(" (not installed)"))
                : name;
        cbbPrinterBill->addItem(shown, name);
    }
    m_printerMissing = v.cbbPrinterBillMissing;
    const int selected = v.cbbPrinterBillIndex;
    cbbPrinterBill->setCurrentIndex(selected >= 0 && selected < cbbPrinterBill->count() ? selected : -1);
    // No printer named: receipts go to the system's default printer.
    cbbPrinterBill->setPlaceholderText(LangText(m_lang, QStringLiteral("（系统默认打印机）"),
                                                QStringLiteral("(the system's default printer)")));
}

QString TfrmCtrlMain::chosenPrinter() const
{
    return cbbPrinterBill->currentIndex() < 0 ? QString() : cbbPrinterBill->currentData().toString();
}

void TfrmCtrlMain::onPrinterList(const QStringList& printers)
{
    SettingsView v;
    v.setPrinterList(printers, chosenPrinter());
    setPrinterItems(v);
}

void TfrmCtrlMain::setShopList(const ShopList& list)
{
    const QSignalBlocker b(cbbShopList);
    QStringList current;
    for (int i = 0; i < cbbShopList->count(); ++i)
        current << cbbShopList->itemText(i);
    if (current != list.items) {
        cbbShopList->clear();
        cbbShopList->addItems(list.items);
    }
    cbbShopList->setCurrentIndex(list.selected);
}

void TfrmCtrlMain::btnSaveConfigClick()
{
    onDesk([d = &m_desk, view = currentView()] { d->btnSaveConfigClick(view); });
}

void TfrmCtrlMain::onSettingsSaved(bool saved, const QString& reason, const SettingsView& view)
{
    if (saved) {
        // The filled account fields are locked now; the rest of the page stays as typed.
        edtApp_id->setReadOnly(edtApp_id->isReadOnly() || view.isReadOnly(SettingsEdit::App_id));
        edtApp_Key->setReadOnly(edtApp_Key->isReadOnly() || view.isReadOnly(SettingsEdit::App_Key));
        edtApp_Root->setReadOnly(edtApp_Root->isReadOnly() || view.isReadOnly(SettingsEdit::App_Root));
        for (QLineEdit* e : {edtApp_id, edtApp_Key, edtApp_Root})
            repolish(e);
        m_panes[2]->setText(LangText(m_lang, QStringLiteral("设置已保存"), QStringLiteral("Settings saved")));
    } else {
        auto* box = new QMessageBox(QMessageBox::Warning, CaptionFor(m_lang, "btnSaveConfig"), reason,
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("msgSaveFailed"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setFont(font());
        box->open();
    }
    emit settingsSaveFinished(saved, reason);
}

void TfrmCtrlMain::edtApp_RootDblClick(QLineEdit* edit)
{
    edit->setReadOnly(!edit->isReadOnly());
    repolish(edit);
}

bool TfrmCtrlMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            edtApp_RootDblClick(edit);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmCtrlMain::showAppKey(bool shown)
{
    m_keyShown = shown;
    edtApp_Key->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    btnShowAppKey->setText(CaptionFor(m_lang, shown ? "btnHideAppKey" : "btnShowAppKey"));
}

void TfrmCtrlMain::DBGridEh1DblClick()
{
    onDesk([d = &m_desk, id = DBGridEh1->currentOrderId()] { d->viewOrder(id); });
}

} // namespace kova
