// The main window, clicked offscreen, over the real engine on its own thread and the
// cloud simulator over loopback.
#include "WindowRig.h"

#include "app/program/KovaApplication.h"
#include "app/window/Captions.h"
#include "app/window/OrderGrid.h"
#include "app/window/StatusPane.h"
#include "app/window/TrayIcon.h"
#include "logging/Error.h"
#include "printing/PrinterStatus.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTableWidget>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <sys/fsuid.h>
#include <unistd.h>

using namespace kova;

namespace {

// What the user reads of a control: a button's or label's text, a tab's text, the tray
// menu entries, the window title, a grid title ("grid:N"), a list item ("box:N").
QString captionOf(WindowRig& rig, const QString& key)
{
    TfrmCtrlMain& w = rig.window();
    if (key == QLatin1String("frmCtrlMain"))
        return w.windowTitle();
    if (key == QLatin1String("N3"))
        return w.trayIcon()->showAction()->text();
    if (key == QLatin1String("N4"))
        return w.trayIcon()->exitAction()->text();
    if (key.startsWith(QLatin1String("grid:")))
        return w.gridPanel()->grid()->model()->headerData(key.mid(5).toInt(), Qt::Horizontal).toString();
    if (key.contains(QLatin1Char(':'))) {
        const QStringList parts = key.split(QLatin1Char(':'));
        auto* box = w.findChild<QComboBox*>(parts[0]);
        return box ? box->itemText(parts[1].toInt()) : QStringLiteral("<no box>");
    }
    auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("pcMain"));
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->objectName() == key)
            return tabs->tabText(i);
    QObject* o = w.findChild<QObject*>(key);
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(o))
        return l->text();
    return QStringLiteral("<no control ") + key + QLatin1Char('>');
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void chooseLanguage(WindowRig& rig, int lang)
{
    const char* name = lang == 936 ? "rbGB" : lang == 950 ? "rbBig5" : "rbEN";
    QTest::mouseClick(rig.find<QRadioButton>(name), Qt::LeftButton);
}

// Answers the next message box with `answer`, once it is up; keeps its text.
void answerNextMessageBox(QMessageBox::StandardButton answer, QString* text = nullptr,
                          QString* title = nullptr)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (text)
            *text = box->text();
        if (title)
            *title = box->windowTitle();
        if (QAbstractButton* b = box->button(answer))
            QTest::mouseClick(b, Qt::LeftButton);
        poll->deleteLater();
    });
    poll->start(20);
}

// Clicks a check box on its box (a wide check box does not react to clicks beside its text).
void tick(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Puts an order into the simulator's day, paid at the time given.
void addOrder(WindowRig& rig, qint64 id, const char* time)
{
    Json order = Json::object();
    order["order_id"] = id;
    order["time"] = time;
    order["lines"] = Json::array({Json{{"goods_id", 301}, {"qty", 1}}});
    QVERIFY(!rig.sim().addOrder(order).is_null());
}

void pollByHand(WindowRig& rig)
{
    QTest::mouseClick(rig.find<QPushButton>("btnGetOrderData"), Qt::LeftButton);
}

QString firstLine(QPlainTextEdit* memo)
{
    return memo->toPlainText().section(QLatin1Char('\n'), 0, 0);
}

// The slip printers' table on the settings page, cell by cell: the code's text, the
// printer's and the fallback's names, the delay, the status shown.
struct SlipRow
{
    QString code;
    QString printer;
    QString fallback;
    int after = 0;
    QString state;
};

// A direct printer of the settings file, for a second printer in the list; nothing
// listens there, so it reads as away.
const QString BarPrinter = QStringLiteral("Bar=tcp://127.0.0.1:9");

QTableWidget* slipTable(WindowRig& rig)
{
    return rig.find<QTableWidget>("tblSlipPrinters");
}

QComboBox* slipBox(WindowRig& rig, int row, int column)
{
    return qobject_cast<QComboBox*>(slipTable(rig)->cellWidget(row, column));
}

QList<SlipRow> slipRows(WindowRig& rig)
{
    QTableWidget* t = slipTable(rig);
    QList<SlipRow> rows;
    for (int r = 0; r < t->rowCount(); ++r)
        rows << SlipRow{t->item(r, 0)->text(), slipBox(rig, r, 1)->currentData().toString(),
                        slipBox(rig, r, 2)->currentData().toString(),
                        qobject_cast<QSpinBox*>(t->cellWidget(r, 3))->value(), t->item(r, 4)->text()};
    return rows;
}

// Chooses a printer in a row's box by its name, as a pick from the list would.
void chooseSlipPrinter(WindowRig& rig, int row, int column, const QString& name)
{
    QComboBox* box = slipBox(rig, row, column);
    const int i = box->findData(name);
    QVERIFY2(i >= 0, qPrintable(name));
    box->setCurrentIndex(i);
}

QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT
private slots:
    void cleanupTestCase() { m_shared.reset(); }
    void printerStateInStatusBar_data();
    void printerStateInStatusBar();
    void captions_data();
    void captions();
    void fontsFollowTheLanguage_data();
    void fontsFollowTheLanguage();
    void languageResetsFiltersAndDetail();
    void hiddenButtonsStayHidden();
    void unattendedStartWithoutActivation();
    void closeButtonMinimises();
    void closeWithoutTrayAsksTheExitQuestion();
    void settingsReadOnceAtStart();
    void activeHoursFollowTheBoxes();
    void detailPaneAfterLanguageChange();
    void exitSaveLeavesAnUnreadableFileAlone();
    void printerNotInstalledKeepsItsName();
    void exitAnsweredNoKeepsRunning();
    void exitAnsweredYesEnds();
    void gridAfterPoll();
    void doubleClickShowsDetailAndPreview();
    void chosenOrderStaysAcrossPolls();
    void clickHoldsTheRowsUnderThePointer();
    void anchorRowKeepsItsPlace();
    void printStateShownPerOrder();
    void printStatesAtAGlance_data();
    void printStatesAtAGlance();
    void settingsRoundTrip();
    void failedSaveShowsReason();
    void accountFieldsLockAndUnlock();
    void slipPrintersEditedSavedAndReadBack();
    void slipPrinterRowRefused_data();
    void slipPrinterRowRefused();
    void slipPrinterStateFollowsThePrinter();
    void appKeyMasked();
    void neverFrozenWhileRequestStalls();
    void errorEscapingAHandlerIsLogged();

private:
    std::unique_ptr<WindowRig> m_shared;
};

void TestWindow::captions_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("expected");
    struct Row
    {
        const char* control;
        const char* gb;
        const char* big5;
        const char* en;
    };
    const Row rows[] = {
        {"frmCtrlMain", "订单打印监控软件 ----  Version=10.3.1", "訂單打印監控軟件 ----  Version=10.3.1",
         "KOVA Order Print ----  Version=10.3.1"},
        {"plTitle", "订单打印监控软件", "訂單打印監控軟件", "KOVA Order Check "},
        {"rztbshtTabSheet1", "运行状态", "運行狀態", "Status"},
        {"rztbshtMQServer", "订单队列", "訂單隊列", "Order Queue"},
        {"btnGetOrderData", "获取订单", "獲取訂單", "Order List"},
        {"btnPrintGoodsSummary", "打印商品汇总", "打印商品匯總", "Print Goods Total"},
        {"chxResend", "手动刷新", "手動刷新", "Manual"},
        {"chbShowHttp", "Http Debug", "Http Debug", "Http Debug"},
        {"RzLabel11", "货币单位", "貨幣單位", "RM"},
        {"Label29", "收据打印机", "收據打印機", "Using Printer"},
        {"btnSaveConfig", "保存设置", "保存設置", "Save Config"},
        {"N3", "显示主窗口", "顯示主窗口", "ShowForm"},
        {"N4", "退出", "退出", "Close"},
        {"cbbOrderFrom:1", "小程序", "小程序", "App"},
        {"cbbOrderType:2", "入会", "入會", "New Member"},
        {"grid:0", "收款时间", "收款時間", "Pay Time"},
        {"grid:3", "就餐类型", "就餐類型", "Dinner Type"},
        {"grid:8", "订单金额", "訂單金額", "Order Amout"},
        {"grid:15", "会员ID", "會員ID", "Member ID"},
        {"rbBig5", "Big5", "Big5", "Big5"},
    };
    for (const Row& r : rows) {
        const QString c = QLatin1String(r.control);
        QTest::newRow(qPrintable(QStringLiteral("GB ") + c)) << 936 << c << QString::fromUtf8(r.gb);
        QTest::newRow(qPrintable(QStringLiteral("Big5 ") + c)) << 950 << c << QString::fromUtf8(r.big5);
        QTest::newRow(qPrintable(QStringLiteral("EN ") + c)) << 437 << c << QString::fromUtf8(r.en);
    }
}

void TestWindow::captions()
{
    QFETCH(int, lang);
    QFETCH(QString, control);
    QFETCH(QString, expected);
    if (!m_shared) { // one window for the whole table
        m_shared = std::make_unique<WindowRig>();
        QVERIFY(m_shared->start());
    }
    WindowRig* rig = m_shared.get();
    // Start from another language each time, so that every row sees a switch.
    chooseLanguage(*rig, lang == 437 ? 936 : 437);
    chooseLanguage(*rig, lang);
    QCOMPARE(rig->window().langCodePage(), lang);
    QCOMPARE(captionOf(*rig, control), expected);
}

void TestWindow::fontsFollowTheLanguage_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("family");
    QTest::newRow("GB") << 936 << QStringLiteral("Noto Sans CJK SC");
    QTest::newRow("Big5") << 950 << QStringLiteral("Noto Sans CJK TC");
    QTest::newRow("EN") << 437 << QStringLiteral("DejaVu Sans");
}

void TestWindow::fontsFollowTheLanguage()
{
    QFETCH(int, lang);
    QFETCH(QString, family);
    WindowRig rig;
    QVERIFY(rig.start({.lang = lang == 437 ? 936 : 437}));
    chooseLanguage(rig, lang);
    for (const char* name : {"btnGetOrderData", "DBGridEh1", "mmoDetail", "mmRunLog", "chxPrintAppBill"}) {
        QWidget* w = rig.find(name);
        QVERIFY2(w, name);
        QCOMPARE(w->font().families().value(0), family);
        // The family is really there: the font database resolves it to itself.
        QCOMPARE(QFontInfo(w->font()).family(), family);
    }
    QCOMPARE(rig.window().trayIcon()->menu()->font().families().value(0), family);
}

void TestWindow::languageResetsFiltersAndDetail()
{
    WindowRig rig;
    QVERIFY(rig.start());
    auto* from = rig.find<QComboBox>("cbbOrderFrom");
    from->setCurrentIndex(2);
    emit from->activated(2); // as the user's pick
    QTRY_COMPARE(rig.onEngine([&] { return rig.engine().orderFrom(); }), 2);
    rig.find<QPlainTextEdit>("mmoDetail")->setPlainText(QStringLiteral("order 700001 ..."));

    chooseLanguage(rig, 437);
    QCOMPARE(from->currentIndex(), 0);
    QCOMPARE(from->currentText(), QStringLiteral("(All)"));
    QTRY_COMPARE(rig.find<QPlainTextEdit>("mmoDetail")->toPlainText(),
                 QStringLiteral("Goods_ID  Goods_name      Qty  Price Amount"));
    // The engine polls with the filter the box shows.
    QTRY_COMPARE(rig.onEngine([&] { return rig.engine().orderFrom(); }), 0);
    // The language reaches the settings file with the next save, and at exit.
    QTRY_COMPARE(rig.onEngine([&] { return rig.engine().settings().LangCodePage; }), 437);
}

void TestWindow::hiddenButtonsStayHidden()
{
    WindowRig rig;
    QVERIFY(rig.start());
    const char* hidden[] = {"btnUpload", "btnGetGoodsList", "btnAppSummary", "btnGetGoodsInfo",
                            "btnMemOrderList"};
    for (int lang : {437, 950, 936}) {
        chooseLanguage(rig, lang);
        rig.find<QTabWidget>("pcMain")->setCurrentIndex(1);
        rig.find<QTabWidget>("pcMain")->setCurrentIndex(0);
        for (const char* name : hidden) {
            auto* b = rig.find<QPushButton>(name);
            QVERIFY2(b, name);
            QVERIFY2(!b->isVisible(), name);
        }
    }
    // Their captions are kept up all the same.
    QCOMPARE(rig.find<QPushButton>("btnUpload")->text(), QStringLiteral("上传数据"));
    QCOMPARE(rig.find<QPushButton>("btnMemOrderList")->text(), QStringLiteral("订单列表"));
    rig.find<QTabWidget>("pcMain")->setCurrentIndex(1);
    QVERIFY(rig.find<QPushButton>("btnSaveConfig")->isVisible());
}

void TestWindow::unattendedStartWithoutActivation()
{
    WindowRig rig;
    QVERIFY(rig.start());
    // Timer1 runs although no activation came, and the shop line was written once.
    QTRY_VERIFY_WITH_TIMEOUT(rig.onEngine([&] { return rig.engine().isTimer1Enabled(); }), 5000);
    QTRY_VERIFY(fileText(rig.logPath()).contains(QStringLiteral(" S001 测试一店\r\n")));
    QCOMPARE(fileText(rig.logPath()).count(QStringLiteral(" S001 测试一店\r\n")), 1);

    // The status bar follows the steps (shown at most twice a second): the step count
    // and the event count, then the clock.
    auto* steps = rig.find<StatusPane>("RzStatusPane1");
    auto* clock = rig.find<StatusPane>("RzStatusPane4");
    static const QRegularExpression stepText(QStringLiteral("^(\\d+)-\\d+$"));
    QTRY_VERIFY(stepText.match(steps->text()).hasMatch());
    const int first = stepText.match(steps->text()).captured(1).toInt();
    QTRY_VERIFY(stepText.match(steps->text()).captured(1).toInt() > first);
    QVERIFY2(
        QDateTime::fromString(QString::number(QDate::currentDate().year()) + QLatin1Char('-') + clock->text(),
                              QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            .isValid(),
        qPrintable(clock->text()));
}

void TestWindow::closeButtonMinimises()
{
    WindowRig rig;
    QVERIFY(rig.start());
    rig.window().trayIcon()->setAvailabilityProbe([] { return true; }); // a desktop with a tray
    QSignalSpy closing(&rig.window(), &TfrmCtrlMain::closing);
    QVERIFY(!rig.window().close());
    QVERIFY(rig.window().isMinimized());
    QCOMPARE(rig.window().CloseRequest(), TfrmCtrlMain::CloseReason::Minimise);
    QVERIFY(!QApplication::activeModalWidget()); // no question for the close button
    QCOMPARE(closing.count(), 0);
    // The program keeps running and polling.
    QTRY_VERIFY(rig.onEngine([&] { return rig.engine().isTimer1Enabled(); }));
    // The tray's "N3" brings it back.
    rig.window().trayIcon()->showAction()->trigger();
    QVERIFY(!rig.window().isMinimized());
    QVERIFY(rig.window().isVisible());
}

void TestWindow::exitAnsweredNoKeepsRunning()
{
    WindowRig rig;
    QVERIFY(rig.start({.lang = 437}));
    rig.window().trayIcon()->setAvailabilityProbe([] { return true; }); // a desktop with a tray
    QSignalSpy closing(&rig.window(), &TfrmCtrlMain::closing);
    QString text, title;
    answerNextMessageBox(QMessageBox::No, &text, &title);
    rig.window().trayIcon()->exitAction()->trigger();
    QCOMPARE(text, QStringLiteral("Do you want to close the sync program? "));
    QCOMPARE(title, QStringLiteral("Are you sure?"));
    QCOMPARE(rig.window().CloseRequest(), TfrmCtrlMain::CloseReason::Minimise);
    QVERIFY(rig.window().isMinimized());
    QCOMPARE(closing.count(), 0);
    // The next close button again only minimises, without a question.
    rig.window().showNormal();
    rig.window().close();
    QVERIFY(rig.window().isMinimized());
    QCOMPARE(closing.count(), 0);
    QVERIFY(!fileText(rig.logPath()).contains(QStringLiteral("Exited")));
}

void TestWindow::closeWithoutTrayAsksTheExitQuestion()
{
    WindowRig rig;
    QVERIFY(rig.start());
    bool trayThere = false; // started before the desktop's panel
    rig.window().trayIcon()->setAvailabilityProbe([&] { return trayThere; });
    QString text;
    answerNextMessageBox(QMessageBox::No, &text);
    QVERIFY(!rig.window().close());
    QCOMPARE(text, QStringLiteral("是否退出同步程序, 退出后数据将无法同步了?"));
    QVERIFY(!rig.window().isMinimized()); // "no" leaves it as it was
    QCOMPARE(rig.window().CloseRequest(), TfrmCtrlMain::CloseReason::Minimise);
    // The icon was asked to show from the start: Qt puts it in the tray once one is there.
    QVERIFY(rig.window().trayIcon()->icon()->isVisible());
    // Once a tray is there the close button minimises again.
    trayThere = true;
    QVERIFY(!rig.window().close());
    QVERIFY(rig.window().isMinimized());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestWindow::settingsReadOnceAtStart()
{
    WindowRig rig;
    WindowRig::Options o;
    o.fromTime = QStringLiteral("25:61:00");
    QVERIFY(rig.start(o));
    QTest::qWait(300); // anything queued behind the first show
    const QString log = fileText(rig.logPath());
    QCOMPARE(log.count(QStringLiteral("FromTime \"25:61:00\" is not a valid time")), 1);
    QCOMPARE(rig.find<QTimeEdit>("edtFrom")->time(), QTime(9, 0)); // its default
}

void TestWindow::activeHoursFollowTheBoxes()
{
    WindowRig rig;
    QVERIFY(rig.start());
    rig.find<QTimeEdit>("edtFrom")->setTime(QTime(10, 30));
    rig.find<QTimeEdit>("edtTo")->setTime(QTime(11, 45));
    // The scheduler compares the clock with these, before any save.
    QTRY_COMPARE(rig.onEngine([&] { return rig.engine().settings().FromTime; }), QTime(10, 30));
    QTRY_COMPARE(rig.onEngine([&] { return rig.engine().settings().ToTime; }), QTime(11, 45));
    QVERIFY(fileText(rig.iniPath()).contains(QStringLiteral("FromTime=00:00:00")));
}

void TestWindow::detailPaneAfterLanguageChange()
{
    WindowRig rig;
    QVERIFY(rig.start());
    auto* pane = rig.find<QPlainTextEdit>("mmoDetail");
    const QString orderLine = QStringLiteral("单号=A-0001");
    // The engine's pane as a composed order leaves it.
    rig.onEngine([&] { emit rig.engine().detailChanged({orderLine}); });
    QTRY_VERIFY(pane->toPlainText().contains(orderLine));
    chooseLanguage(rig, 437);
    const QString heading = QStringLiteral("Goods_ID  Goods_name      Qty  Price Amount");
    QTRY_COMPARE(pane->toPlainText(), heading);
    // The goods summary adds its lines to the engine's pane: they follow the heading,
    // and the previous order's lines do not come back.
    const QString summaryLine = QStringLiteral("01 Tea cup 12.00*2 24.00");
    rig.onEngine([&] { emit rig.engine().detailChanged({orderLine, summaryLine}); });
    QTRY_COMPARE(pane->toPlainText(), heading + QLatin1Char('\n') + summaryLine);
    // An order composed afresh replaces the pane.
    rig.onEngine([&] { emit rig.engine().detailChanged({QStringLiteral("单号=B-0002")}); });
    QTRY_VERIFY(pane->toPlainText().endsWith(QStringLiteral("单号=B-0002")));
    QVERIFY(!pane->toPlainText().contains(summaryLine));
}

void TestWindow::exitSaveLeavesAnUnreadableFileAlone()
{
    WindowRig rig;
    QVERIFY(rig.start());
    chooseLanguage(rig, 950); // the exit would write "Lang=950"
    QTRY_COMPARE(rig.onEngine([&] { return rig.engine().settings().LangCodePage; }), 950);
    const QByteArray before = fileBytes(rig.iniPath());
    QVERIFY(before.contains(QByteArray("open_app_key=" + rig.sim().appKey().toUtf8())));
    // The file cannot be read by the process that saves (root reads any file: the
    // engine's thread then works as another user for its file access).
    QVERIFY(QFile::setPermissions(rig.iniPath(), QFile::WriteOwner));
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        QVERIFY(QFile::setPermissions(rig.folder(), QFile::Permissions(0x7777)));
        rig.onEngine([] { ::setfsuid(65534); });
    }
    const auto restore = qScopeGuard([&] {
        if (asRoot)
            rig.onEngine([] { ::setfsuid(0); });
        QFile::setPermissions(rig.iniPath(), QFile::ReadOwner | QFile::WriteOwner);
    });
    bool closed = false;
    connect(&rig.desk(), &WindowDesk::closed, this, [&] { closed = true; });
    answerNextMessageBox(QMessageBox::Yes);
    rig.window().trayIcon()->exitAction()->trigger();
    QTRY_VERIFY(closed);
    if (asRoot)
        rig.onEngine([] { ::setfsuid(0); });
    QFile::setPermissions(rig.iniPath(), QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(fileBytes(rig.iniPath()), before); // the application key and all, untouched
    QVERIFY(!fileBytes(rig.iniPath()).contains("Lang=950"));
}

void TestWindow::printerNotInstalledKeepsItsName()
{
    WindowRig rig;
    WindowRig::Options o;
    o.extraIniLines = {QStringLiteral("[Config]"), QStringLiteral("BillPrintName=Kitchen")};
    QVERIFY(rig.start(o));
    auto* box = rig.find<QComboBox>("cbbPrinterBill");
    rig.find<QTabWidget>("pcMain")->setCurrentIndex(1);
    QTRY_COMPARE(box->currentText(), QStringLiteral("Kitchen（未安装）"));
    chooseLanguage(rig, 437);
    QTRY_COMPARE(box->currentText(), QStringLiteral("Kitchen (not installed)"));
    // Saved as it stands: the name, unchanged.
    QSignalSpy saved(&rig.window(), &TfrmCtrlMain::settingsSaveFinished);
    QTest::mouseClick(rig.find<QPushButton>("btnSaveConfig"), Qt::LeftButton);
    QVERIFY(saved.wait(5000));
    QVERIFY(saved.at(0).at(0).toBool());
    QVERIFY(fileText(rig.iniPath()).contains(QStringLiteral("BillPrintName=Kitchen\n")));

    // The queue is installed now: the list is read again when the page comes up.
    rig.onEngine([&] {
        rig.desk().setPrinterList([] {
            return QStringList{QStringLiteral("kitchen"), QStringLiteral("Receipt PDF")};
        });
    });
    rig.find<QTabWidget>("pcMain")->setCurrentIndex(0);
    rig.find<QTabWidget>("pcMain")->setCurrentIndex(1);
    QTRY_COMPARE(box->currentText(), QStringLiteral("kitchen"));
    QCOMPARE(box->count(), 2);

    // No printer chosen: the system's default, saved as an empty name.
    box->setCurrentIndex(-1);
    QCOMPARE(box->placeholderText(), QStringLiteral("(the system's default printer)"));
    QTest::mouseClick(rig.find<QPushButton>("btnSaveConfig"), Qt::LeftButton);
    QVERIFY(saved.wait(5000));
    QVERIFY(fileText(rig.iniPath()).contains(QStringLiteral("BillPrintName=\n")));
}

void TestWindow::exitAnsweredYesEnds()
{
    WindowRig rig;
    // A downloaded new version waits beside the executable.
    QFile update(rig.folder() + QStringLiteral("/DuridEvoreKova.001"));
    QVERIFY(update.open(QIODevice::WriteOnly));
    update.write("new version");
    update.close();
    QVERIFY(rig.start());
    chooseLanguage(rig, 950);
    bool closed = false;
    connect(&rig.desk(), &WindowDesk::closed, this, [&] { closed = true; });
    QString text;
    answerNextMessageBox(QMessageBox::Yes, &text);
    rig.window().trayIcon()->exitAction()->trigger();
    QCOMPARE(text, QStringLiteral("是否退出同步程序, 退出後數據將無法同步了?"));
    QTRY_VERIFY(closed);

    const QString log = fileText(rig.logPath());
    QVERIFY2(log.endsWith(QStringLiteral(" Exited\r\n")), qPrintable(log.right(200)));
    QVERIFY(!rig.onEngine([&] { return rig.engine().isTimer1Enabled(); }));
    // The three keys of the exit, the language as chosen.
    const QString ini = fileText(rig.iniPath());
    QVERIFY2(ini.contains(QStringLiteral("Lang=950\n")), qPrintable(ini));
    QVERIFY(ini.contains(QStringLiteral("BatchNum=30\n")));
    QVERIFY(ini.contains(QStringLiteral("RoamTimer=2\n")));
    // The exit-time copy of the update.
    QCOMPARE(fileText(rig.folder() + QStringLiteral("/DuridEvoreKova1")), QStringLiteral("new version"));
}

void TestWindow::gridAfterPoll()
{
    WindowRig rig;
    QVERIFY(rig.start());
    OrderGridPanel* panel = rig.window().gridPanel();
    OrderGrid* grid = panel->grid();
    QCOMPARE(grid->objectName(), QStringLiteral("DBGridEh1"));
    QTest::mouseClick(rig.find<QPushButton>("btnGetOrderData"), Qt::LeftButton);
    // The unpaid order is left out.
    QTRY_COMPARE(grid->model()->rowCount(), 4);

    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    auto cell = [&](int row, int col) { return grid->model()->index(row, col).data().toString(); };
    QCOMPARE(cell(0, 0), day + QLatin1Char(' ')); // paid at exactly midnight: the date and one blank
    QCOMPARE(cell(1, 0), day + QStringLiteral(" 11:30:30 "));
    QCOMPARE(cell(0, 1), QStringLiteral("A1"));
    QCOMPARE(cell(0, 3), QStringLiteral("堂食"));
    QCOMPARE(cell(1, 3), QStringLiteral("打包"));
    QCOMPARE(cell(1, 5), QStringLiteral("700002"));
    QCOMPARE(cell(1, 8), QStringLiteral("12.5"));
    QCOMPARE(grid->model()->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                 Qt::AlignHorizontal_Mask,
             Qt::AlignHCenter);
    QCOMPARE(grid->model()->index(0, 8).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                 Qt::AlignHorizontal_Mask,
             Qt::AlignRight);
    chooseLanguage(rig, 437);
    QCOMPARE(cell(1, 3), QStringLiteral("Take Away"));

    // Footer: count of orders, sums of money, stored value and coins.
    QStringList footer = panel->footerTexts();
    QCOMPARE(footer.value(5), QStringLiteral("4"));
    QCOMPARE(footer.value(8), QStringLiteral("44.5"));
    QCOMPARE(footer.value(9), QStringLiteral("19"));
    QCOMPARE(footer.value(12), QStringLiteral("32"));
    QCOMPARE(footer.value(0), QString());

    // The look of the grid.
    QCOMPARE(grid->rowHeight(0), 20);
    QCOMPARE(grid->columnWidth(0), 149);
    QCOMPARE(grid->columnWidth(6), 96);
    QVERIFY(grid->alternatingRowColors());
    QCOMPARE(grid->palette().color(QPalette::AlternateBase), QColor(166, 202, 240));
    QVERIFY(grid->verticalHeader()->isVisible()); // the row indicator
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->model()->headerData(grid->currentOrderRow(), Qt::Vertical).toString(),
             QStringLiteral("\u25B6"));

    // The footer follows the next change.
    Json order = Json::object();
    order["order_id"] = 700006;
    order["time"] = "15:00:00";
    order["lines"] = Json::array({Json{{"goods_id", 301}, {"qty", 1}}});
    QVERIFY(!rig.sim().addOrder(order).is_null());
    QTest::mouseClick(rig.find<QPushButton>("btnGetOrderData"), Qt::LeftButton);
    QTRY_COMPARE(grid->model()->rowCount(), 5);
    footer = panel->footerTexts();
    QCOMPARE(footer.value(5), QStringLiteral("5"));
    QCOMPARE(footer.value(8), QStringLiteral("54"));
}

void TestWindow::doubleClickShowsDetailAndPreview()
{
    WindowRig rig;
    QVERIFY(rig.start());
    OrderGrid* grid = rig.window().gridPanel()->grid();
    QTest::mouseClick(rig.find<QPushButton>("btnGetOrderData"), Qt::LeftButton);
    QTRY_COMPARE(grid->model()->rowCount(), 4);
    const QRect cell = grid->visualRect(grid->model()->index(1, 6));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());

    // The detail lines of order 700002, as the composer writes them.
    auto* detail = rig.find<QPlainTextEdit>("mmoDetail");
    QTRY_VERIFY(detail->toPlainText().contains(QStringLiteral("台号=B2")));
    QVERIFY(detail->toPlainText().contains(QStringLiteral("获取订单明细成功！")));
    QVERIFY(detail->toPlainText().contains(QStringLiteral("700002")));
    // Beside them the receipt as the printer would print it: 78 mm at 203 dpi, with ink on it.
    QTRY_VERIFY(!rig.window().previewImage().isNull());
    const QImage image = rig.window().previewImage().convertToFormat(QImage::Format_Grayscale8);
    QVERIFY2(qAbs(image.width() - 623) <= 2, qPrintable(QString::number(image.width())));
    QVERIFY(image.height() > 200);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += image.pixelColor(x, y).value() < 128;
    QVERIFY2(dark > 500, qPrintable(QString::number(dark)));
    QVERIFY(!rig.find<QLabel>("imgPreview")->pixmap().isNull());
    // Viewing prints and records nothing.
    QVERIFY(rig.find<QPlainTextEdit>("mmoOrderList")->toPlainText().isEmpty());
    QVERIFY(!QDir(rig.folder() + QStringLiteral("/receipts")).exists());
}

void TestWindow::chosenOrderStaysAcrossPolls()
{
    // Order A (700004, the third row) is chosen; two polls bring new orders paid
    // earlier, which come before it. The marker stays on A, and view and print act on
    // A, wherever its row is by then.
    WindowRig rig;
    QVERIFY(rig.start({.extraIniLines = {QStringLiteral("PrintBill=1"), QStringLiteral("[Config]"),
                                         QStringLiteral("BillPrintName=Receipt PDF")}}));
    // Manual mode: no automatic poll hands orders over during the test.
    tick(rig.find<QCheckBox>("chxResend"));
    QTRY_VERIFY(rig.onEngine([&] { return rig.engine().manualMode(); }));
    OrderGrid* grid = rig.window().gridPanel()->grid();
    QTest::mouseClick(rig.find<QPushButton>("btnGetOrderData"), Qt::LeftButton);
    QTRY_COMPARE(grid->model()->rowCount(), 4);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(2, 6)).center());
    QCOMPARE(grid->currentOrderId(), 700004);

    const QString codeOfA = grid->model()->index(2, 6).data().toString();
    QVERIFY(!codeOfA.isEmpty());

    for (int poll = 0; poll < 2; ++poll) {
        addOrder(rig, 700010 + poll, poll == 0 ? "09:00:00" : "10:00:00");
        pollByHand(rig);
        QTRY_COMPARE(grid->model()->rowCount(), 5 + poll);
        QTest::qWait(100); // the engine's row after the poll has come in
        QCOMPARE(grid->currentOrderId(), 700004);
    }
    QCOMPARE(grid->currentOrderRow(), 4); // two rows came before it
    QCOMPARE(grid->model()->headerData(4, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
    QCOMPARE(grid->selectionModel()->selectedRows().value(0).row(), 4);

    QTest::mouseClick(rig.find<QPushButton>("btnViewOrder"), Qt::LeftButton);
    auto* detail = rig.find<QPlainTextEdit>("mmoDetail");
    QTRY_VERIFY(detail->toPlainText().contains(QStringLiteral("台号=A4")));
    // The composer's lines under a line that names their order.
    const QString headingOfA = QStringLiteral("订单ID 700004  订单号 ") + codeOfA;
    QCOMPARE(firstLine(detail), headingOfA);
    QCOMPARE(detail->toPlainText().section(QLatin1Char('\n'), 1, 1), QStringLiteral("获取订单明细成功！ "));
    QTRY_VERIFY(!rig.window().previewImage().isNull());
    QCOMPARE(rig.window().previewOrderId(), 700004);
    QCOMPARE(rig.find<QLabel>("lblPreview")->text(), QStringLiteral("收据预览  订单ID 700004"));
    QTest::mouseClick(rig.find<QPushButton>("btnPrintOrder"), Qt::LeftButton);
    QTRY_COMPARE(rig.find<QPlainTextEdit>("mmoOrderList")->toPlainText(), QStringLiteral("700004"));
    QCOMPARE(grid->currentOrderId(), 700004);

    // The day's summary adds its lines to the pane: they come after those of A, under
    // the same heading.
    const int before = detail->blockCount();
    QTest::mouseClick(rig.find<QPushButton>("btnPrintGoodsSummary"), Qt::LeftButton);
    QTRY_VERIFY(detail->blockCount() > before);
    QCOMPARE(firstLine(detail), headingOfA);
}

void TestWindow::clickHoldsTheRowsUnderThePointer()
{
    // A poll lands between the press and the double click: both clicks of the double
    // click still fall on order A, and the new rows come once the click is over.
    WindowRig rig;
    QVERIFY(rig.start());
    tick(rig.find<QCheckBox>("chxResend"));
    QTRY_VERIFY(rig.onEngine([&] { return rig.engine().manualMode(); }));
    OrderGrid* grid = rig.window().gridPanel()->grid();
    pollByHand(rig);
    QTRY_COMPARE(grid->model()->rowCount(), 4);
    const QPoint pointer = grid->visualRect(grid->model()->index(2, 6)).center(); // order A, 700004

    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, pointer);
    QCOMPARE(grid->currentOrderId(), 700004);
    addOrder(rig, 700010, "09:00:00");
    addOrder(rig, 700011, "10:00:00");
    rig.onEngine([&] { rig.engine().btnGetOrderDataClick(); });
    QTest::qWait(50);                       // the new table has reached the window
    QCOMPARE(grid->model()->rowCount(), 4); // held back
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, pointer);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, pointer);

    QTRY_COMPARE(rig.window().previewOrderId(), 700004);
    QVERIFY(rig.find<QPlainTextEdit>("mmoDetail")->toPlainText().contains(QStringLiteral("台号=A4")));
    QTRY_COMPARE(grid->model()->rowCount(), 6);
    QCOMPARE(grid->currentOrderId(), 700004);
    QCOMPARE(grid->currentOrderRow(), 4);
}

void TestWindow::printerStateInStatusBar_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("fault");
    QTest::newRow("ready, English") << 437 << "Receipt PDF"
                                    << "Receipt PDF: ready" << false;
    QTest::newRow("not installed, English") << 437 << "Gone 80"
                                            << "Gone 80: not installed" << true;
    QTest::newRow("not installed, simplified") << 936 << "Gone 80"
                                               << "Gone 80: 未安装" << true;
    QTest::newRow("not installed, traditional") << 950 << "Gone 80"
                                                << "Gone 80: 未安裝" << true;
}

void TestWindow::printerStateInStatusBar()
{
    // The receipt printer's condition is read at every poll and shown, coloured, in
    // the status bar in the window's language.
    QFETCH(int, lang);
    QFETCH(QString, printer);
    QFETCH(QString, shown);
    QFETCH(bool, fault);
    WindowRig rig;
    QVERIFY(rig.start({.lang = lang,
                       .extraIniLines = {QStringLiteral("PrintBill=1"), QStringLiteral("[Config]"),
                                         QStringLiteral("BillPrintName=") + printer}}));
    pollByHand(rig);
    auto* state = rig.find<QLabel>("lblPrinterState");
    QTRY_COMPARE(state->text(), shown);
    QVERIFY(state->isVisible());
    const QColor back = state->palette().color(QPalette::Window);
    QCOMPARE(back.red() > back.green(), fault); // red for a fault, green when it prints
}

void TestWindow::anchorRowKeepsItsPlace()
{
    // More orders than the grid shows; the user scrolled down and chose one. New
    // orders listed before it do not move it on screen.
    WindowRig rig;
    QVERIFY(rig.start());
    tick(rig.find<QCheckBox>("chxResend"));
    QTRY_VERIFY(rig.onEngine([&] { return rig.engine().manualMode(); }));
    for (int i = 0; i < 40; ++i)
        addOrder(rig, 710000 + i,
                 qPrintable(QTime(14, 10).addSecs(60 * i).toString(QStringLiteral("HH:mm:ss"))));
    OrderGrid* grid = rig.window().gridPanel()->grid();
    pollByHand(rig);
    QTRY_COMPARE(grid->model()->rowCount(), 44);
    QVERIFY(grid->verticalScrollBar()->maximum() > 0);
    grid->scrollToBottom();
    QApplication::processEvents();
    const QPoint pointer(grid->columnViewportPosition(6) + 10, grid->viewport()->height() / 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, pointer);
    const qint64 chosen = grid->currentOrderId();
    QVERIFY(chosen >= 710000);
    const QRect before = grid->visualRect(grid->model()->index(grid->currentOrderRow(), 6));

    addOrder(rig, 700010, "09:00:00");
    addOrder(rig, 700011, "10:00:00");
    pollByHand(rig);
    QTRY_COMPARE(grid->model()->rowCount(), 46);
    QCOMPARE(grid->currentOrderId(), chosen);
    QCOMPARE(grid->visualRect(grid->model()->index(grid->currentOrderRow(), 6)), before);
    QCOMPARE(grid->indexAt(pointer).row(), grid->currentOrderRow());
}

void TestWindow::printStateShownPerOrder()
{
    WindowRig rig;
    QVERIFY(rig.start({.extraIniLines = {QStringLiteral("PrintBill=1"), QStringLiteral("PrintPosBill=1"),
                                         QStringLiteral("PrintDevID=1"), QStringLiteral("[Config]"),
                                         QStringLiteral("BillPrintName=Receipt PDF")}}));
    OrderGrid* grid = rig.window().gridPanel()->grid();
    QTest::mouseClick(rig.find<QPushButton>("btnGetOrderData"), Qt::LeftButton);
    QTRY_COMPARE(grid->model()->rowCount(), 4);
    const QModelIndex state = grid->model()->index(0, GridPrintStateColumn);
    QCOMPARE(state.data().toString(), QString()); // listed by hand: not handed over
    QCOMPARE(grid->model()->headerData(GridPrintStateColumn, Qt::Horizontal).toString(),
             QStringLiteral("打印状态"));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 6)).center());

    // The receipt cannot be composed: the order stays pending, and its row says so.
    QVERIFY(rig.sim().setFault(QStringLiteral("order-goods-info"), QStringLiteral("http500"), 1));
    QTest::mouseClick(rig.find<QPushButton>("btnPrintOrder"), Qt::LeftButton);
    QTRY_COMPARE(grid->model()->index(0, GridPrintStateColumn).data().toString(), QStringLiteral("待重试"));
    QCOMPARE(grid->model()->index(0, 2).data(Qt::BackgroundRole).value<QColor>(),
             QColor(GridPendingRowColour));
    QCOMPARE(grid->model()->index(1, 2).data(Qt::BackgroundRole), QVariant());

    QTest::mouseClick(rig.find<QPushButton>("btnPrintOrder"), Qt::LeftButton);
    QTRY_COMPARE(grid->model()->index(0, GridPrintStateColumn).data().toString(), QStringLiteral("已打印"));
    QCOMPARE(grid->model()->index(0, 2).data(Qt::BackgroundRole), QVariant());
    QTRY_COMPARE(rig.find<QPlainTextEdit>("mmoOrderList")->toPlainText(), QStringLiteral("700001"));
    QCOMPARE(rig.window().gridPanel()->footerTexts().value(GridPrintStateColumn),
             QStringLiteral("已打印 1   打印中 0   待重试 0   打印失败 0"));
    chooseLanguage(rig, 437);
    QCOMPARE(grid->model()->index(0, GridPrintStateColumn).data().toString(), QStringLiteral("Printed"));
    QCOMPARE(rig.window().gridPanel()->footerTexts().value(GridPrintStateColumn),
             QStringLiteral("Printed 1   At Printer 0   Pending 0   Failed 0"));
}

void TestWindow::printStatesAtAGlance_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QStringList>("captions"); // by OrderPrintState
    QTest::addColumn<QString>("footer");
    QTest::addColumn<QString>("heading");
    QTest::newRow("GB") << 936
                        << QStringList{QString(), QStringLiteral("已打印"), QStringLiteral("待重试"),
                                       QStringLiteral("打印失败"), QStringLiteral("打印中")}
                        << QStringLiteral("已打印 2   打印中 1   待重试 1   打印失败 1")
                        << QStringLiteral("订单ID 700004  订单号 XS04");
    QTest::newRow("Big5") << 950
                          << QStringList{QString(), QStringLiteral("已打印"), QStringLiteral("待重試"),
                                         QStringLiteral("打印失敗"), QStringLiteral("打印中")}
                          << QStringLiteral("已打印 2   打印中 1   待重試 1   打印失敗 1")
                          << QStringLiteral("訂單ID 700004  訂單號 XS04");
    QTest::newRow("EN") << 437
                        << QStringList{QString(), QStringLiteral("Printed"), QStringLiteral("Pending"),
                                       QStringLiteral("Failed"), QStringLiteral("At Printer")}
                        << QStringLiteral("Printed 2   At Printer 1   Pending 1   Failed 1")
                        << QStringLiteral("Order ID 700004  Order Code XS04");
}

void TestWindow::printStatesAtAGlance()
{
    // One order in each state, one more printed, on a grid as wide as a small screen.
    QFETCH(int, lang);
    QFETCH(QStringList, captions);
    QFETCH(QString, footer);
    QFETCH(QString, heading);
    QCOMPARE(DetailOrderHeading(lang, 700004, QStringLiteral("XS04")), heading);

    OrderGridPanel panel;
    panel.resize(900, 400);
    OrderGrid* grid = panel.grid();
    QStringList texts;
    for (int s = 0; s < OrderPrintStateCount; ++s)
        texts << PrintStateText(lang, OrderPrintState(s));
    QCOMPARE(texts, captions);
    grid->gridModel()->setPrintStateTexts(texts);
    OrderTable table;
    const OrderPrintState states[] = {OrderPrintState::Printed,   OrderPrintState::None,
                                      OrderPrintState::AtPrinter, OrderPrintState::Pending,
                                      OrderPrintState::Failed,    OrderPrintState::Printed};
    for (OrderPrintState s : states) {
        OrderRow row;
        row.setInteger(OrderCol::order_id, 700001 + table.rowCount());
        row.printState = s;
        table.append(row);
    }
    grid->setTable(table);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // First on screen, whole, without scrolling.
    QCOMPARE(grid->horizontalHeader()->visualIndex(GridPrintStateColumn), 0);
    QCOMPARE(grid->columnViewportPosition(GridPrintStateColumn), 0);
    QCOMPARE(grid->horizontalScrollBar()->value(), 0);
    const QAbstractItemModel* m = grid->model();
    const QFontMetrics fm(grid->font());
    for (int r = 0; r < table.rowCount(); ++r) {
        const OrderPrintState s = states[r];
        const QModelIndex cell = m->index(r, GridPrintStateColumn);
        QCOMPARE(cell.data().toString(), captions.at(int(s)));
        QVERIFY2(fm.horizontalAdvance(cell.data().toString()) + 12 + 8 <=
                     grid->columnWidth(GridPrintStateColumn),
                 qPrintable(cell.data().toString())); // mark and caption fit
        // Every handed-over order carries its mark; printed ones too.
        const QIcon mark = cell.data(Qt::DecorationRole).value<QIcon>();
        QCOMPARE(mark.isNull(), s == OrderPrintState::None);
        if (!mark.isNull()) {
            const QImage img = mark.pixmap(12, 12).toImage();
            bool inColour = false;
            for (int y = 0; y < img.height() && !inColour; ++y)
                for (int x = 0; x < img.width() && !inColour; ++x)
                    inColour = img.pixelColor(x, y).alpha() == 255 &&
                               img.pixelColor(x, y).rgb() == GridPrintStateMarkColours[size_t(s)];
            QVERIFY2(inColour, qPrintable(captions.at(int(s))));
        }
    }
    auto background = [&](int row, int col) { return m->index(row, col).data(Qt::BackgroundRole); };
    // Printed: a pale cell, the rest of the row as it was. Waiting and failed: the whole row.
    QCOMPARE(background(0, GridPrintStateColumn).value<QColor>(), QColor(GridPrintedCellColour));
    QCOMPARE(background(0, 5), QVariant());
    QCOMPARE(background(1, GridPrintStateColumn), QVariant());
    QCOMPARE(background(2, GridPrintStateColumn).value<QColor>(), QColor(GridAtPrinterCellColour));
    QCOMPARE(background(3, 5).value<QColor>(), QColor(GridPendingRowColour));
    QCOMPARE(background(4, 5).value<QColor>(), QColor(GridFailedRowColour));

    // The footer counts the orders of each state, written on from under the state
    // column over the empty footer cells after it.
    QCOMPARE(panel.footerTexts().value(GridPrintStateColumn), footer);
    QCOMPARE(panel.footerTexts().value(5), QStringLiteral("6"));
    const QImage foot = panel.footer()->grab().toImage();
    const int from = grid->verticalHeader()->width() + grid->columnWidth(GridPrintStateColumn) + 10;
    int inked = 0;
    for (int y = 0; y < foot.height(); ++y)
        for (int x = from; x < qMin(foot.width(), from + 120); ++x)
            inked += foot.pixelColor(x, y).value() < 100;
    QVERIFY2(inked > 20, qPrintable(QString::number(inked)));
}

void TestWindow::settingsRoundTrip()
{
    WindowRig rig;
    QVERIFY(rig.start());
    QCOMPARE(rig.find<QLineEdit>("edtApp_Root")->text(), rig.sim().apiRoot());
    rig.find<QTabWidget>("pcMain")->setCurrentIndex(1);
    rig.find<QLineEdit>("edtArea_id")->setText(QStringLiteral("3"));
    rig.find<QLineEdit>("edtDev_id")->setText(QStringLiteral("2"));
    rig.find<QLineEdit>("edtsMoneyUnit")->setText(QStringLiteral("RM"));
    tick(rig.find<QCheckBox>("chxPrintGoods"));
    tick(rig.find<QCheckBox>("chxPrintAppBill"));
    rig.find<QLineEdit>("edtGoodsCode")->setText(QStringLiteral("10,20"));
    rig.find<QLineEdit>("edtPrintDev")->setText(QStringLiteral("5"));
    rig.find<QTimeEdit>("edtFrom")->setTime(QTime(8, 15, 0));
    auto* printer = rig.find<QComboBox>("cbbPrinterBill");
    const int printerIndex = printer->count() - 1;
    printer->setCurrentIndex(printerIndex);
    const QString printerName = printer->currentText();

    QSignalSpy saved(&rig.window(), &TfrmCtrlMain::settingsSaveFinished);
    QTest::mouseClick(rig.find<QPushButton>("btnSaveConfig"), Qt::LeftButton);
    QVERIFY(saved.wait(5000));
    QCOMPARE(saved.at(0).at(0).toBool(), true);
    const QString ini = fileText(rig.iniPath());
    for (const QString& line :
         {QStringLiteral("Area_id=3"), QStringLiteral("Dev_id=2"), QStringLiteral("MoneyUnit=RM"),
          QStringLiteral("PrintGoods=1"), QStringLiteral("PrintBill=1"), QStringLiteral("PrintPosBill=0"),
          QStringLiteral("PrintGoodsNo=10,20"), QStringLiteral("PrintDevID=5"),
          QStringLiteral("FromTime=08:15:00"), QString(QStringLiteral("BillPrintName=") + printerName),
          QStringLiteral("Shop_No=S001")})
        QVERIFY2(ini.contains(line + QLatin1Char('\n')), qPrintable(line + QStringLiteral(" in\n") + ini));
    // The engine works with what was saved.
    QCOMPARE(rig.onEngine([&] { return rig.engine().settings().Area_id; }), 3);

    // A window made afresh reads the same page back.
    QVERIFY(rig.reopenWindow());
    QCOMPARE(rig.find<QLineEdit>("edtArea_id")->text(), QStringLiteral("3"));
    QCOMPARE(rig.find<QLineEdit>("edtsMoneyUnit")->text(), QStringLiteral("RM"));
    QVERIFY(rig.find<QCheckBox>("chxPrintGoods")->isChecked());
    QVERIFY(rig.find<QCheckBox>("chxPrintAppBill")->isChecked());
    QVERIFY(!rig.find<QCheckBox>("chxPrintPosBill")->isChecked());
    QCOMPARE(rig.find<QLineEdit>("edtGoodsCode")->text(), QStringLiteral("10,20"));
    QCOMPARE(rig.find<QLineEdit>("edtPrintDev")->text(), QStringLiteral("5"));
    QCOMPARE(rig.find<QTimeEdit>("edtFrom")->time(), QTime(8, 15, 0));
    QCOMPARE(rig.find<QComboBox>("cbbPrinterBill")->currentIndex(), printerIndex);
}

void TestWindow::failedSaveShowsReason()
{
    WindowRig rig;
    QVERIFY(rig.start());
    const QString before = fileText(rig.iniPath());
    rig.find<QLineEdit>("edtArea_id")->setText(QStringLiteral("x3"));
    rig.find<QLineEdit>("edtsMoneyUnit")->setText(QStringLiteral("RM"));
    QSignalSpy saved(&rig.window(), &TfrmCtrlMain::settingsSaveFinished);
    rig.find<QTabWidget>("pcMain")->setCurrentIndex(1);
    QTest::mouseClick(rig.find<QPushButton>("btnSaveConfig"), Qt::LeftButton);
    QVERIFY(saved.wait(5000));
    QCOMPARE(saved.at(0).at(0).toBool(), false);
    const QString reason = saved.at(0).at(1).toString();
    QVERIFY(!reason.isEmpty());
    auto* box = rig.window().findChild<QMessageBox*>(QStringLiteral("msgSaveFailed"));
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->text(), reason);
    QCOMPARE(fileText(rig.iniPath()), before); // nothing written
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
}

void TestWindow::accountFieldsLockAndUnlock()
{
    WindowRig rig;
    QVERIFY(rig.start());
    rig.find<QTabWidget>("pcMain")->setCurrentIndex(1);
    auto* id = rig.find<QLineEdit>("edtApp_id");
    auto* area = rig.find<QLineEdit>("edtArea_id");
    QVERIFY(id->isReadOnly()); // filled account fields are locked when loaded
    QVERIFY(rig.find<QLineEdit>("edtApp_Key")->isReadOnly());
    QVERIFY(!area->isReadOnly());
    QTest::mouseDClick(id, Qt::LeftButton);
    QVERIFY(!id->isReadOnly());
    QTest::mouseDClick(area, Qt::LeftButton);
    QVERIFY(area->isReadOnly());
    QTest::mouseDClick(area, Qt::LeftButton);
    QVERIFY(!area->isReadOnly());

    // A save locks the filled account fields again, and only those.
    QSignalSpy saved(&rig.window(), &TfrmCtrlMain::settingsSaveFinished);
    QTest::mouseClick(rig.find<QPushButton>("btnSaveConfig"), Qt::LeftButton);
    QVERIFY(saved.wait(5000));
    QVERIFY(id->isReadOnly());
    QVERIFY(!area->isReadOnly());
}

void TestWindow::slipPrintersEditedSavedAndReadBack()
{
    WindowRig rig;
    QVERIFY(rig.start({.lang = 437,
                       .extraIniLines = {QStringLiteral("[SlipPrinters]"), QStringLiteral("30=Kitchen"),
                                         QStringLiteral("32=Bar;fallback=Receipt PDF;after=60"),
                                         QStringLiteral("[EscPosPrinters]"), BarPrinter}}));
    rig.find<QTabWidget>("pcMain")->setCurrentIndex(1);
    QList<SlipRow> rows = slipRows(rig);
    QCOMPARE(rows.size(), 2);
    // Printers that are not installed keep their names, marked.
    QCOMPARE(rows[0].code, QStringLiteral("30"));
    QCOMPARE(rows[0].printer, QStringLiteral("Kitchen"));
    QCOMPARE(slipBox(rig, 0, 1)->currentText(), QStringLiteral("Kitchen (not installed)"));
    QCOMPARE(rows[1].fallback, QStringLiteral("Receipt PDF"));
    QCOMPARE(rows[1].after, 60);

    // Kitchen's slips to the PDF printer now, the bar's row gone, a new row for 31.
    chooseSlipPrinter(rig, 0, 1, QStringLiteral("Receipt PDF"));
    slipTable(rig)->setCurrentCell(1, 0);
    QTest::mouseClick(rig.find<QPushButton>("btnRemoveSlipPrinter"), Qt::LeftButton);
    QTest::mouseClick(rig.find<QPushButton>("btnAddSlipPrinter"), Qt::LeftButton);
    QCOMPARE(slipTable(rig)->rowCount(), 2);
    QCOMPARE(slipTable(rig)->item(1, 0)->text(), QStringLiteral("31")); // the next free code
    chooseSlipPrinter(rig, 1, 2, QStringLiteral("Receipt PDF"));
    chooseSlipPrinter(rig, 1, 1, QStringLiteral("Bar"));
    qobject_cast<QSpinBox*>(slipTable(rig)->cellWidget(1, 3))->setValue(45);

    QSignalSpy saved(&rig.window(), &TfrmCtrlMain::settingsSaveFinished);
    QTest::mouseClick(rig.find<QPushButton>("btnSaveConfig"), Qt::LeftButton);
    QVERIFY(saved.wait(5000));
    QVERIFY2(saved.at(0).at(0).toBool(), qPrintable(saved.at(0).at(1).toString()));
    const QList<SlipRoute> expected = {
        SlipRoute{QStringLiteral("30"), QStringLiteral("Receipt PDF"), QString(), 120},
        SlipRoute{QStringLiteral("31"), QStringLiteral("Bar"), QStringLiteral("Receipt PDF"), 45}};
    QCOMPARE(ReadSlipRoutes(IniDocument::fromBytes(fileBytes(rig.iniPath()))), expected);
    // The engine routes by what was saved.
    QCOMPARE(rig.onEngine([&] { return rig.engine().settings().SlipPrinters; }), expected);

    // A window made afresh shows the same rows.
    QVERIFY(rig.reopenWindow());
    rows = slipRows(rig);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].code + QLatin1Char('=') + rows[0].printer + QLatin1Char(';') + rows[0].fallback,
             QStringLiteral("30=Receipt PDF;"));
    QCOMPARE(rows[1].code + QLatin1Char('=') + rows[1].printer + QLatin1Char(';') + rows[1].fallback,
             QStringLiteral("31=Bar;Receipt PDF"));
    QCOMPARE(rows[1].after, 45);
}

void TestWindow::slipPrinterRowRefused_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("reason");
    QTest::newRow("code not digits, English")
        << 437 << QStringLiteral("3a") << QStringLiteral("Receipt PDF") << QString()
        << QStringLiteral("The slip category code '3a' is not a number");
    QTest::newRow("code twice, simplified") << 936 << QStringLiteral("30") << QStringLiteral("Receipt PDF")
                                            << QString() << QStringLiteral("分单类别 30 出现了两次");
    QTest::newRow("fallback is the printer, traditional")
        << 950 << QStringLiteral("31") << QStringLiteral("Receipt PDF") << QStringLiteral("Receipt PDF")
        << QStringLiteral("分單類別 31 的備用打印機與打印機相同");
}

void TestWindow::slipPrinterRowRefused()
{
    QFETCH(int, lang);
    QFETCH(QString, code);
    QFETCH(QString, printer);
    QFETCH(QString, fallback);
    QFETCH(QString, reason);
    WindowRig rig;
    QVERIFY(rig.start(
        {.lang = lang, .extraIniLines = {QStringLiteral("[SlipPrinters]"), QStringLiteral("30=Kitchen")}}));
    const QByteArray before = fileBytes(rig.iniPath());
    rig.find<QTabWidget>("pcMain")->setCurrentIndex(1);
    QTest::mouseClick(rig.find<QPushButton>("btnAddSlipPrinter"), Qt::LeftButton);
    slipTable(rig)->item(1, 0)->setText(code);
    chooseSlipPrinter(rig, 1, 1, printer);
    if (!fallback.isEmpty())
        chooseSlipPrinter(rig, 1, 2, fallback);

    QSignalSpy saved(&rig.window(), &TfrmCtrlMain::settingsSaveFinished);
    QTest::mouseClick(rig.find<QPushButton>("btnSaveConfig"), Qt::LeftButton);
    QVERIFY(saved.wait(5000));
    QCOMPARE(saved.at(0).at(0).toBool(), false);
    auto* box = rig.window().findChild<QMessageBox*>(QStringLiteral("msgSaveFailed"));
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->text(), reason);
    QCOMPARE(fileBytes(rig.iniPath()), before); // nothing written
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    QCOMPARE(slipTable(rig)->rowCount(), 2); // the page stays as typed
}

void TestWindow::slipPrinterStateFollowsThePrinter()
{
    WindowRig rig;
    QVERIFY(rig.start({.lang = 437,
                       .extraIniLines = {QStringLiteral("PrintGoods=1"), QStringLiteral("PrintGoodsNo=30,31"),
                                         QStringLiteral("[SlipPrinters]"), QStringLiteral("30=Kitchen"),
                                         QStringLiteral("31=Receipt PDF"), QStringLiteral("[EscPosPrinters]"),
                                         BarPrinter}}));
    rig.find<QTabWidget>("pcMain")->setCurrentIndex(1);
    // Not told yet: nothing is said.
    QCOMPARE(slipRows(rig).value(0).state, QString());
    // The engine's own reading of the printers in use.
    pollByHand(rig);
    QTRY_COMPARE(slipRows(rig).value(0).state, PrinterConditionText(437, PrinterCondition::NotInstalled));
    QCOMPARE(slipRows(rig).value(1).state, PrinterConditionText(437, PrinterCondition::Ready));

    // A change as the engine tells it: the rows follow, and a row whose printer is
    // chosen anew shows that printer's condition.
    const auto tell = [&](const QList<int>& conditions) {
        rig.onEngine([&] {
            emit rig.engine().printerStatusChanged(
                {QString(), QStringLiteral("KITCHEN"), QStringLiteral("Receipt PDF"), QStringLiteral("Bar")},
                conditions, {QString(), QStringLiteral("media-empty"), QString(), QString()});
        });
    };
    tell({int(PrinterCondition::Ready), int(PrinterCondition::PaperOut), int(PrinterCondition::PaperLow),
          int(PrinterCondition::CoverOpen)});
    QTRY_COMPARE(slipRows(rig).value(0).state, PrinterConditionText(437, PrinterCondition::PaperOut));
    QCOMPARE(slipTable(rig)->item(0, 4)->toolTip(), QStringLiteral("media-empty"));
    QCOMPARE(slipRows(rig).value(1).state, PrinterConditionText(437, PrinterCondition::PaperLow));
    chooseSlipPrinter(rig, 1, 1, QStringLiteral("Bar"));
    QCOMPARE(slipRows(rig).value(1).state, PrinterConditionText(437, PrinterCondition::CoverOpen));
    // In the window's language.
    chooseLanguage(rig, 936);
    QCOMPARE(slipRows(rig).value(0).state, PrinterConditionText(936, PrinterCondition::PaperOut));
    QCOMPARE(slipTable(rig)->horizontalHeaderItem(4)->text(), CaptionFor(936, "colSlipState"));
}

void TestWindow::appKeyMasked()
{
    WindowRig rig;
    QVERIFY(rig.start());
    rig.find<QTabWidget>("pcMain")->setCurrentIndex(1);
    auto* key = rig.find<QLineEdit>("edtApp_Key");
    QCOMPARE(key->text(), rig.sim().appKey());
    QCOMPARE(key->echoMode(), QLineEdit::Password);
    QVERIFY(!key->displayText().contains(rig.sim().appKey()));
    auto* reveal = rig.find<QPushButton>("btnShowAppKey");
    QTest::mouseClick(reveal, Qt::LeftButton);
    QCOMPARE(key->echoMode(), QLineEdit::Normal);
    QCOMPARE(key->displayText(), rig.sim().appKey());
    QCOMPARE(reveal->text(), QStringLiteral("隐藏"));
    QTest::mouseClick(reveal, Qt::LeftButton);
    QCOMPARE(key->echoMode(), QLineEdit::Password);
    QCOMPARE(reveal->text(), QStringLiteral("显示"));
}

void TestWindow::neverFrozenWhileRequestStalls()
{
    WindowRig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.sim().setFault(QStringLiteral("order-food-list"), QStringLiteral("stall"), 1,
                               Json{{"delay_ms", 3000}}));
    QTest::mouseClick(rig.find<QPushButton>("btnGetOrderData"), Qt::LeftButton);
    // A click made while the request stalls.
    tick(rig.find<QCheckBox>("chxResend"));
    QElapsedTimer t;
    t.start();
    // Meanwhile the window answers at once: tabs switch, it minimises and comes back.
    int ticks = 0;
    QTimer beat;
    connect(&beat, &QTimer::timeout, this, [&] { ++ticks; });
    beat.start(50);
    auto* tabs = rig.find<QTabWidget>("pcMain");
    tabs->setCurrentIndex(1);
    QTest::qWait(400);
    rig.window().showMinimized();
    QTest::qWait(400);
    rig.window().showNormal();
    tabs->setCurrentIndex(0);
    QTest::qWait(400);
    QVERIFY(t.elapsed() < 2500); // all this while the request still stalls
    QVERIFY2(ticks >= 15, qPrintable(QString::number(ticks)));
    QVERIFY(rig.window().gridPanel()->grid()->model()->rowCount() == 0);
    // The click is served after the poll, in order: the poll ran as an ordinary one and
    // the manual mode came after it.
    QTRY_COMPARE_WITH_TIMEOUT(rig.window().gridPanel()->grid()->model()->rowCount(), 4, 10000);
    QTRY_VERIFY(rig.onEngine([&] { return rig.engine().manualMode(); }));
    QVERIFY(rig.find<QCheckBox>("chxResend")->isChecked());
    QVERIFY(!rig.find<QCheckBox>("chxAutoRun")->isChecked());
}

void TestWindow::errorEscapingAHandlerIsLogged()
{
    WindowRig rig;
    QVERIFY(rig.start());
    auto* app = static_cast<KovaApplication*>(qApp);
    // As the program wires it: to the run log, from this thread.
    Monitor* monitor = &rig.monitor();
    app->setErrorHandler([monitor](const QString& message) { monitor->reportError(message); });
    QTimer::singleShot(0, &rig.window(), [] { throw KovaError(QStringLiteral("boom in a handler")); });
    QTRY_VERIFY(fileText(rig.logPath())
                    .contains(QStringLiteral(" ApplicationEvents1Exception boom in a handler\r\n")));
    QTRY_COMPARE(rig.log().LogEventCount(), 1); // counted
    // The program goes on: the next click is served.
    QTest::mouseClick(rig.find<QPushButton>("btnGetOrderData"), Qt::LeftButton);
    QTRY_COMPARE(rig.window().gridPanel()->grid()->model()->rowCount(), 4);
    app->setErrorHandler({});
}

// The application object of the program, which catches what escapes a handler.
int main(int argc, char** argv)
{
    KovaApplication app(argc, argv);
    TestWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_window.moc"
