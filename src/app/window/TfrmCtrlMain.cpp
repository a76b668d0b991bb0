/*
 * The main window: a title panel, a tab widget with the order page and the settings page, a status
 * bar, a tray icon and a new-order sound. It does not drive the work itself: it listens to
 * EngineSignals and WindowDesk signals and sends every request to the desk through CallDesk. Each
 * life cycle step (FormCreate, FormShow, FormActivate, FormClose) is passed on to the desk, and
 * activation is forced after a grace delay when no activation event comes. Closing either
 * minimises or exits, depending on m_closeRequest and on whether a tray exists, and each language
 * change reaches every part through ApplyLanguage.
 */
#include "app/window/TfrmCtrlMain.h"

#include "app/engine/EngineSignals.h"
#include "app/engine/WindowDesk.h"
#include "app/window/Captions.h"
#include "app/window/Controls.h"
#include "app/window/NewOrderSound.h"
#include "app/window/OrderPage.h"
#include "app/window/SettingsPage.h"
#include "app/window/TitlePanel.h"
#include "app/window/TrayIcon.h"
#include "app/window/WindowStatusBar.h"
#include "i18n/Lang.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kova {

using controls::designed;

namespace {

// How long a shown window waits for its first activation before it starts the
// unattended work by itself (a desktop that does not hand focus to a new window).
constexpr int ActivationGraceMs = 1500;

// On these platforms no window ever becomes active, so FormShow starts the work without waiting.
bool isHeadless()
{
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

} // namespace

// ---- construction ---------------------------------------------------------------

TfrmCtrlMain::TfrmCtrlMain(const EngineSignals& engine, WindowDesk& desk, RunLog& log, const Clock& clock,
                           QString soundFolder, QWidget* parent)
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
    // The title panel is built after the designed font families are set, so it takes that font.
    plTitle = new TitlePanel(font());
    lay->addWidget(plTitle);
    pcMain = controls::named(new QTabWidget, "pcMain");
    rztbshtMQServer = new OrderPage(engine, desk);
    rztbshtTabSheet1 = new SettingsPage(desk, log);
    pcMain->addTab(rztbshtMQServer, designed("rztbshtMQServer"));
    pcMain->addTab(rztbshtTabSheet1, designed("rztbshtTabSheet1"));
    lay->addWidget(pcMain, 1);
    setCentralWidget(central);
    m_statusBar = new WindowStatusBar(clock);
    setStatusBar(m_statusBar);

    m_tray = new TrayIcon(this);
    // These are the designed captions; ApplyLanguage replaces them once the settings are loaded.
    m_tray->setCaptions(designed("N3"), designed("N4"), windowTitle());
    connect(m_tray, &TrayIcon::N3Click, this, &TfrmCtrlMain::N3Click);
    connect(m_tray, &TrayIcon::N4Click, this, &TfrmCtrlMain::N4Click);
    m_sound = new NewOrderSound(std::move(soundFolder), this);

    // The engine and desk signals are connected before FormCreate sends its first requests, so the
    // answers find their receivers.
    connectEngine(engine);
    resize(1280, 760);
    FormCreate();
}

TfrmCtrlMain::~TfrmCtrlMain() = default;

OrderGridPanel* TfrmCtrlMain::gridPanel() const
{
    return rztbshtMQServer->gridPanel();
}

QImage TfrmCtrlMain::previewImage() const
{
    return rztbshtMQServer->previewImage();
}

qint64 TfrmCtrlMain::previewOrderId() const
{
    return rztbshtMQServer->previewOrderId();
}

void TfrmCtrlMain::connectEngine(const EngineSignals& e)
{
    // One PrinterStates feeds both the status bar's summary and the settings page's slip printer
    // table.
    connect(&e, &EngineSignals::printerStatusChanged, this,
            [this](const QStringList& printers, const QList<int>& conditions, const QStringList& reasons) {
                const PrinterStates states(printers, conditions, reasons);
                m_statusBar->setPrinterStates(states);
                rztbshtTabSheet1->setPrinterStates(states);
            });
    connect(&e, &EngineSignals::printedOrdersChanged, this,
            [this](const QStringList& ids) { m_statusBar->setPrintedCount(int(ids.size())); });
    connect(&e, &EngineSignals::statusPaneChanged, m_statusBar, &WindowStatusBar::setEnginePane);
    connect(&e, &EngineSignals::titleChanged, plTitle, &QLabel::setText);
    connect(&e, &EngineSignals::shopListChanged, rztbshtTabSheet1, &SettingsPage::setShopList);
    // Kept only so that FormActivate can decide whether to show the language buttons again.
    connect(&e, &EngineSignals::timer1EnabledChanged, this, [this](bool on) { m_timer1On = on; });
    connect(&e, &EngineSignals::pollFinished, m_statusBar, &WindowStatusBar::pollFinished);
    connect(&e, &EngineSignals::newOrderSound, m_sound, &NewOrderSound::play);

    // The desk's answers.
    connect(&m_desk, &WindowDesk::printerListReady, rztbshtTabSheet1, &SettingsPage::setPrinterList);
    // The printers are read again whenever the settings page comes up: a queue added,
    // renamed or removed since shows as it is now.
    connect(pcMain, &QTabWidget::currentChanged, this, [this](int index) {
        // Only a switch to the settings tab asks for the list; leaving the tab asks nothing.
        if (pcMain->widget(index) == rztbshtTabSheet1)
            CallDesk(m_desk, [d = &m_desk] { d->readPrinterList(); });
    });
    connect(&m_desk, &WindowDesk::settingsLoaded, this, &TfrmCtrlMain::onSettingsLoaded);
    // The view sent with the result is not used; the page keeps what was typed.
    connect(
        &m_desk, &WindowDesk::settingsSaved, this,
        [this](bool saved, const QString& reason, const SettingsView&) { onSettingsSaved(saved, reason); });

    connect(plTitle, &TitlePanel::languageClicked, this, &TfrmCtrlMain::rbGBClick);
    connect(plTitle, &TitlePanel::checkUpgradeRequested, this, &TfrmCtrlMain::checkUpgradeRequested);
    connect(rztbshtTabSheet1, &SettingsPage::saveClicked, this, &TfrmCtrlMain::btnSaveConfigClick);
}

// ---- life cycle -----------------------------------------------------------------------

void TfrmCtrlMain::FormCreate()
{
    // A close minimises by default; only the tray's exit sets Exit.
    m_closeRequest = CloseReason::Minimise;
    pcMain->setCurrentWidget(rztbshtMQServer);
    CallDesk(m_desk, [d = &m_desk] { d->publishState(); });
    CallDesk(m_desk, [d = &m_desk] { d->FormCreate(); });
}

void TfrmCtrlMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // m_shown limits FormShow to the first show, so a later restore from minimised does not run it
    // again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmCtrlMain::FormShow()
{
    CallDesk(m_desk, [d = &m_desk] { d->FormShow(); });
    // Unattended: with no desktop (or one that does not activate new windows) no
    // activation event ever comes; the work must start all the same.
    QTimer::singleShot(isHeadless() ? 0 : ActivationGraceMs, this, [this] {
        // When a real activation has already run FormActivate, the timer does nothing.
        if (!m_activated)
            FormActivate();
    });
}

void TfrmCtrlMain::onSettingsLoaded(const AppSettings& settings, const SettingsView& view)
{
    // m_lang is set first so that the page, the language buttons and ApplyLanguage all use the
    // saved language.
    m_lang = settings.LangCodePage;
    rztbshtTabSheet1->showView(view);
    rztbshtMQServer->showActiveHours(view.edtFrom, view.edtTo);
    ApplyLanguage();
    // Checking the matching language button runs its click handler, as a click would.
    plTitle->showLanguage(m_lang);
    // rbGBClick reads the checked button back into m_lang, tells the desk and applies the language
    // again.
    rbGBClick();
    rztbshtMQServer->showRoamTimer(settings.RoamTimer);
    // From now on, FormActivate may show the language buttons again.
    m_settingsShown = true;
    emit settingsShownChanged();
}

void TfrmCtrlMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Every activation calls FormActivate, not just the first one, so the desk hears of each.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TfrmCtrlMain::FormActivate()
{
    // Only on the first activation, with timer1 off and the settings shown, are the language
    // buttons set to m_lang again.
    if (!m_activated && !m_timer1On && m_settingsShown)
        plTitle->showLanguage(m_lang);
    m_activated = true;
    CallDesk(m_desk, [d = &m_desk] { d->FormActivate(); });
}

void TfrmCtrlMain::N3Click()
{
    showNormal();
    raise();
    activateWindow();
}

void TfrmCtrlMain::N4Click()
{
    m_closeRequest = CloseReason::Exit;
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
    // Asks on a tray exit, or on any close when there is no tray. The answer sets m_closeRequest:
    // yes exits, no falls back to minimising.
    if (m_closeRequest == CloseReason::Exit || noTray) {
        QMessageBox ask(QMessageBox::Question,
                        LangText(m_lang, QStringLiteral("询问"), QStringLiteral("Are you sure?")),
                        LangText(m_lang, QStringLiteral("是否退出同步程序, 退出后数据将无法同步了?"),
                                 QStringLiteral("Do you want to close the sync program? ")),
                        QMessageBox::Yes | QMessageBox::No, this);
        ask.setObjectName(QStringLiteral("msgExitQuestion"));
        // No is the default, so pressing Enter does not end the program.
        ask.setDefaultButton(QMessageBox::No);
        ask.setWindowFlag(Qt::WindowStaysOnTopHint);
        ask.setFont(font());
        m_closeRequest = ask.exec() == QMessageBox::Yes ? CloseReason::Exit : CloseReason::Minimise;
        if (noTray)
            return m_closeRequest == CloseReason::Exit; // "no" leaves the window as it is
    }
    if (m_closeRequest == CloseReason::Exit)
        return true;
    // The program keeps running and polling.
    showMinimized();
    // false makes closeEvent ignore the close, so the window only minimises.
    return false;
}

void TfrmCtrlMain::FormClose()
{
    // The tray icon is hidden, and closing emitted, before the desk is asked to close.
    if (m_tray->icon())
        m_tray->icon()->hide();
    emit closing();
    CallDesk(m_desk, [d = &m_desk] { d->FormClose(); });
}

// ---- language ---------------------------------------------------------------------------

void TfrmCtrlMain::setCaption(const char* objectName, const QString& text)
{
    const QString name = QLatin1String(objectName);
    if (name == QLatin1String("frmCtrlMain") || name == QLatin1String("N3") || name == QLatin1String("N4") ||
        name == QLatin1String("btnShowAppKey") || name == QLatin1String("btnHideAppKey") ||
        name == QLatin1String("lblPreview"))
        return; // set with their own rules by their owners
    // A page's name sets its tab's text, since a page has no caption of its own.
    if (name == rztbshtMQServer->objectName() || name == rztbshtTabSheet1->objectName()) {
        QWidget* page =
            name == rztbshtMQServer->objectName() ? static_cast<QWidget*>(rztbshtMQServer) : rztbshtTabSheet1;
        pcMain->setTabText(pcMain->indexOf(page), text);
        return;
    }
    // plTitle is matched by name directly, the rest through findChild. Only buttons, labels and
    // group boxes take a text; an unknown name does nothing.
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
    // An empty family list keeps the current fonts.
    if (!families.isEmpty()) {
        QFont f = font();
        f.setFamilies(families);
        setFont(f);
        plTitle->setFontFamilies(families);
        m_tray->setMenuFont(f);
    }
    // Window captions go first, then layout captions, so a name that is in both ends with the
    // layout text.
    for (const CaptionPair& p : WindowCaptions())
        setCaption(p.objectName, CaptionText(lang, p));
    for (const CaptionPair& p : LayoutCaptions())
        setCaption(p.objectName, CaptionText(lang, p));
    // The tray and the window title are set here because setCaption skips their names.
    m_tray->setCaptions(CaptionFor(lang, "N3"), CaptionFor(lang, "N4"), WindowTitle(lang));
    rztbshtMQServer->setLanguage(lang);
    rztbshtTabSheet1->setLanguage(lang);
    m_statusBar->setLanguage(lang);
    setWindowTitle(WindowTitle(lang));
}

void TfrmCtrlMain::rbGBClick()
{
    // A chosen language of 0 (no button checked) keeps m_lang as it is.
    if (const int chosen = plTitle->chosenLanguage())
        m_lang = chosen;
    // The engine takes the language and sets its filters back to "all".
    CallDesk(m_desk, [d = &m_desk, lang = m_lang] { d->setLanguage(lang); });
    ApplyLanguage();
}

// ---- settings page ----------------------------------------------------------------------

SettingsView TfrmCtrlMain::currentView() const
{
    // The active hours come from the order page and replace whatever the settings page gave.
    SettingsView v = rztbshtTabSheet1->view();
    v.edtFrom = rztbshtMQServer->activeFrom();
    v.edtTo = rztbshtMQServer->activeTo();
    return v;
}

void TfrmCtrlMain::btnSaveConfigClick()
{
    // The view is taken by value when the button is clicked, so later edits do not change what the
    // desk saves.
    CallDesk(m_desk, [d = &m_desk, view = currentView()] { d->btnSaveConfigClick(view); });
}

void TfrmCtrlMain::onSettingsSaved(bool saved, const QString& reason)
{
    if (saved) {
        rztbshtTabSheet1->lockFilledAccountEdits();
        m_statusBar->showSettingsSaved();
    } else {
        // A failure shows a warning that is not modal and deletes itself when closed, titled with
        // the save button's caption.
        auto* box = new QMessageBox(QMessageBox::Warning, CaptionFor(m_lang, "btnSaveConfig"), reason,
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("msgSaveFailed"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setFont(font());
        box->open();
    }
    // Emitted on success and on failure alike, after the page, the bar or the warning has been
    // dealt with.
    emit settingsSaveFinished(saved, reason);
}

void TfrmCtrlMain::edtApp_RootDblClick(QLineEdit* edit)
{
    // Passed on to the settings page, which owns the account edits.
    rztbshtTabSheet1->edtApp_RootDblClick(edit);
}

void TfrmCtrlMain::DBGridEh1DblClick()
{
    rztbshtMQServer->DBGridEh1DblClick();
}

} // namespace kova
