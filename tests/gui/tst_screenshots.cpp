// Pictures of the window as a shop owner sees it, both tabs in the three languages,
// with orders in every print state; the settings page with kitchen slips routed to two
// printers of their own and the status of the three printers in use; the window with an
// ESC/POS receipt printer ready and out of paper. Taken on a real X server (Xvfb), with
// printer simulators on loopback, and kept as artifacts of the test run under
// <build>/artifacts/window/.
#include "EscPosSim.h"
#include "WindowRig.h"

#include "app/window/Captions.h"
#include "app/window/OrderGrid.h"
#include "printing/PrinterStatus.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using namespace kova;

namespace {

int distinctColours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

struct Language
{
    const char* button;
    const char* name;
    int lang;
};
const Language Languages[] = {{"rbGB", "gb", 936}, {"rbBig5", "big5", 950}, {"rbEN", "en", 437}};

// An ESC/POS printer simulator on loopback, as the settings file names it.
QString SimPrinter(const char* name, escpossim::EscPosSim& sim)
{
    if (!sim.listen())
        return QString();
    return QLatin1String(name) + QStringLiteral("=tcp://127.0.0.1:%1").arg(sim.port());
}

bool SaveShot(TfrmCtrlMain& w, const QString& file)
{
    QTest::qWait(200);
    const QImage shot = w.grab().toImage();
    if (!shot.save(file) || shot.size() != w.size() * w.devicePixelRatio() || distinctColours(shot) <= 20) {
        qWarning("picture %s not taken", qPrintable(file));
        return false;
    }
    return true;
}

} // namespace

class TestScreenshots : public QObject
{
    Q_OBJECT
private slots:
    void bothTabsInThreeLanguages();
    void slipPrintersInThreeLanguages();
    void escPosReceiptPrinterReadyAndOutOfPaper();
};

void TestScreenshots::bothTabsInThreeLanguages()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("run under Xvfb (xvfb-run) for pictures of the real window");
    const QString out = QStringLiteral(KOVA_ARTIFACTS_DIR);
    QVERIFY(QDir().mkpath(out));

    WindowRig rig;
    QVERIFY(rig.start({.extraIniLines = {QStringLiteral("PrintBill=1"), QStringLiteral("PrintPosBill=1"),
                                         QStringLiteral("PrintDevID=1"), QStringLiteral("[Config]"),
                                         QStringLiteral("BillPrintName=Receipt PDF")}}));
    TfrmCtrlMain& w = rig.window();
    w.resize(1360, 800);
    OrderGrid* grid = w.gridPanel()->grid();
    for (int i = 0; i < 2; ++i) {
        Json order = Json::object();
        order["order_id"] = 700006 + i;
        order["time"] = i == 0 ? "15:00:00" : "16:00:00";
        order["lines"] = Json::array({Json{{"goods_id", 301}, {"qty", 2}}});
        QVERIFY(!rig.sim().addOrder(order).is_null());
    }
    QTest::mouseClick(rig.find<QPushButton>("btnGetOrderData"), Qt::LeftButton);
    QTRY_COMPARE(grid->model()->rowCount(), 6);

    // Two orders printed, one waiting for another try, the rest not handed over yet.
    auto select = [&](int row) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 6)).center());
    };
    for (int row : {0, 1}) {
        select(row);
        QTest::mouseClick(rig.find<QPushButton>("btnPrintOrder"), Qt::LeftButton);
        QTRY_COMPARE(grid->model()->index(row, GridPrintStateColumn).data(Qt::EditRole).toInt(),
                     int(OrderPrintState::Printed));
    }
    QVERIFY(rig.sim().setFault(QStringLiteral("order-goods-info"), QStringLiteral("http500"), 1));
    select(2);
    QTest::mouseClick(rig.find<QPushButton>("btnPrintOrder"), Qt::LeftButton);
    QTRY_COMPARE(grid->model()->index(2, GridPrintStateColumn).data(Qt::EditRole).toInt(),
                 int(OrderPrintState::Pending));

    // Failing for good takes several automatic polls, and the printer's own state comes
    // with the job ledger: the window is shown those two on rows 3 and 4.
    auto withEveryState = [&] {
        OrderTable table = grid->tableModel()->table();
        table.row(3).printState = OrderPrintState::Failed;
        table.row(4).printState = OrderPrintState::AtPrinter;
        QTRY_VERIFY(!grid->clickInProgress());
        grid->setTable(table);
    };

    const struct
    {
        const char* button;
        const char* name;
    } languages[] = {{"rbGB", "gb"}, {"rbBig5", "big5"}, {"rbEN", "en"}};
    auto* tabs = rig.find<QTabWidget>("pcMain");
    for (const auto& lang : languages) {
        QTest::mouseClick(rig.find<QRadioButton>(lang.button), Qt::LeftButton);
        tabs->setCurrentIndex(0);
        // The detail and the preview of the member order, in this language.
        const QImage before = w.previewImage();
        select(2);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                           grid->visualRect(grid->model()->index(2, 6)).center());
        QTRY_VERIFY(!w.previewImage().isNull() && w.previewImage() != before);
        QTRY_VERIFY(w.findChild<QPlainTextEdit*>(QStringLiteral("mmoDetail"))
                        ->toPlainText()
                        .startsWith(DetailOrderHeading(w.langCodePage(), 700004, QString())));
        withEveryState();
        for (int tab : {0, 1}) {
            tabs->setCurrentIndex(tab);
            QTest::qWait(200);
            const QImage shot = w.grab().toImage();
            const QString file =
                out + QStringLiteral("/window-%1-%2.png")
                          .arg(QLatin1String(lang.name),
                               tab == 0 ? QStringLiteral("orders") : QStringLiteral("status"));
            QVERIFY2(shot.save(file), qPrintable(file));
            QCOMPARE(shot.size(), w.size() * w.devicePixelRatio());
            QVERIFY2(distinctColours(shot) > 20, qPrintable(file));
        }
        QVERIFY(w.previewImage().save(out + QStringLiteral("/preview-%1.png").arg(QLatin1String(lang.name))));
    }
    qInfo("pictures in %s", qPrintable(out));
}

// The settings page with categories 30 and 31 routed to the kitchen's and the bar's
// printers (two printer simulators), the receipts on "Receipt PDF": the table with
// each printer's condition, and the status bar with the three printers in use, the
// bar's out of paper.
void TestScreenshots::slipPrintersInThreeLanguages()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("run under Xvfb (xvfb-run) for pictures of the real window");
    const QString out = QStringLiteral(KOVA_ARTIFACTS_DIR);
    QVERIFY(QDir().mkpath(out));
    escpossim::EscPosSim kitchen;
    escpossim::EscPosSim bar;
    const QString kitchenLine = SimPrinter("Kitchen", kitchen);
    const QString barLine = SimPrinter("Bar", bar);
    QVERIFY(!kitchenLine.isEmpty() && !barLine.isEmpty());
    bar.paperOut = true;

    WindowRig rig;
    QVERIFY(rig.start(
        {.extraIniLines = {QStringLiteral("PrintBill=1"), QStringLiteral("PrintGoods=1"),
                           QStringLiteral("PrintGoodsNo=30,31"), QStringLiteral("[Config]"),
                           QStringLiteral("BillPrintName=Receipt PDF"), QStringLiteral("[SlipPrinters]"),
                           QStringLiteral("30=Kitchen;fallback=Receipt PDF;after=120"),
                           QStringLiteral("31=Bar"), QStringLiteral("[EscPosPrinters]"), kitchenLine,
                           barLine}}));
    TfrmCtrlMain& w = rig.window();
    w.resize(1360, 800);
    auto* tabs = rig.find<QTabWidget>("pcMain");
    tabs->setCurrentIndex(1);
    auto* table = rig.find<QTableWidget>("tblSlipPrinters");
    QCOMPARE(table->rowCount(), 2);
    auto* state = rig.find<QLabel>("lblPrinterState");
    for (const Language& lang : Languages) {
        QTest::mouseClick(rig.find<QRadioButton>(lang.button), Qt::LeftButton);
        QTest::mouseClick(rig.find<QPushButton>("btnGetOrderData"), Qt::LeftButton);
        // The conditions as the printers answered them, in this language.
        const QString barOut = PrinterConditionText(lang.lang, PrinterCondition::PaperOut);
        QTRY_VERIFY_WITH_TIMEOUT(state->text().contains(QStringLiteral("Bar: ") + barOut), 10000);
        QVERIFY2(state->text().contains(QStringLiteral("Receipt PDF: ")), qPrintable(state->text()));
        QVERIFY2(state->text().contains(QStringLiteral("Kitchen: ") +
                                        PrinterConditionText(lang.lang, PrinterCondition::Ready)),
                 qPrintable(state->text()));
        QTRY_COMPARE(table->item(1, 4)->text(), barOut);
        QVERIFY(SaveShot(w, out + QStringLiteral("/slip-printers-%1.png").arg(QLatin1String(lang.name))));
    }
}

// The receipt printer is an ESC/POS printer (a simulator): the window while it is
// ready, and after it ran out of paper, in the three languages.
void TestScreenshots::escPosReceiptPrinterReadyAndOutOfPaper()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("run under Xvfb (xvfb-run) for pictures of the real window");
    const QString out = QStringLiteral(KOVA_ARTIFACTS_DIR);
    QVERIFY(QDir().mkpath(out));
    escpossim::EscPosSim counter;
    const QString counterLine = SimPrinter("Counter", counter);
    QVERIFY(!counterLine.isEmpty());

    WindowRig rig;
    QVERIFY(rig.start({.extraIniLines = {QStringLiteral("PrintBill=1"), QStringLiteral("PrintPosBill=1"),
                                         QStringLiteral("PrintDevID=1"), QStringLiteral("[Config]"),
                                         QStringLiteral("BillPrintName=Counter"),
                                         QStringLiteral("[EscPosPrinters]"), counterLine}}));
    TfrmCtrlMain& w = rig.window();
    w.resize(1360, 800);
    OrderGrid* grid = w.gridPanel()->grid();
    QTest::mouseClick(rig.find<QPushButton>("btnGetOrderData"), Qt::LeftButton);
    QTRY_VERIFY(grid->model()->rowCount() > 1);
    auto* state = rig.find<QLabel>("lblPrinterState");
    const auto printRow = [&](int row) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 6)).center());
        QTest::mouseClick(rig.find<QPushButton>("btnPrintOrder"), Qt::LeftButton);
    };
    const auto printState = [&](int row) {
        return OrderPrintState(grid->model()->index(row, GridPrintStateColumn).data(Qt::EditRole).toInt());
    };
    // One order printed by the printer while it has paper.
    printRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(printState(0), OrderPrintState::Printed, 10000);
    QCOMPARE(counter.jobs().size(), 1);
    bool waiting = false;
    for (const Language& lang : Languages) {
        QTest::mouseClick(rig.find<QRadioButton>(lang.button), Qt::LeftButton);
        for (const bool paperOut : {false, true}) {
            counter.paperOut = paperOut;
            QTest::mouseClick(rig.find<QPushButton>("btnGetOrderData"), Qt::LeftButton);
            if (paperOut && !waiting) {
                // Another order while the paper is out: it waits, nothing comes out.
                printRow(1);
                QTRY_VERIFY_WITH_TIMEOUT(printState(1) != OrderPrintState::None, 10000);
                QVERIFY(printState(1) != OrderPrintState::Printed);
                QCOMPARE(counter.jobs().size(), 1);
                waiting = true;
            }
            const PrinterCondition expected = paperOut ? PrinterCondition::PaperOut : PrinterCondition::Ready;
            QTRY_COMPARE_WITH_TIMEOUT(state->text(),
                                      QStringLiteral("Counter: ") + PrinterConditionText(lang.lang, expected),
                                      10000);
            QVERIFY(
                SaveShot(w, out + QStringLiteral("/escpos-%1-%2.png")
                                      .arg(QLatin1String(lang.name), paperOut ? QStringLiteral("paper-out")
                                                                              : QStringLiteral("ready"))));
        }
    }
}

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
