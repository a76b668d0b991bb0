// Pictures of the window as a shop owner sees it, both tabs in the three languages,
// with orders in every print state, taken on a real X server (Xvfb) and kept as
// artifacts of the test run under <build>/artifacts/window/.
#include "WindowRig.h"

#include "app/window/Captions.h"
#include "app/window/OrderGrid.h"

#include <QDir>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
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

} // namespace

class TestScreenshots : public QObject
{
    Q_OBJECT
private slots:
    void bothTabsInThreeLanguages();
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

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
