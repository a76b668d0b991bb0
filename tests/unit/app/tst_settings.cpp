/*
 * Checks how settings move between the INI file, the in-memory AppSettings and the page's
 * SettingsView through LoadSettings, SaveSettings, SaveSettingsAtExit and btnSaveConfigClick, each
 * of which reports into a RunLog. Each test builds a Fixture, writes raw bytes to its ini path,
 * loads them, may then edit the view and save, and compares both the bytes on disk and the
 * structs. A load must fall back to the default for any bad value, log one notice for it and go on
 * with the next key. A refused or failed save must leave the old file, the folder and the
 * in-memory settings exactly as they were. Further cases cover GBK files, CR LF line ends, key and
 * section order, file mode, the account edits' locks and the slip printer section.
 */
#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kova;

namespace {

// Fails the current test when the file cannot be written in full; QVERIFY and QCOMPARE return only
// from this helper, so the caller goes on after a failure.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// An absent file reads as "<no file>" rather than as empty bytes, so comparing before and after
// also shows that a refused save created no file.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
}

// One temporary program folder with its settings path, a run log that writes no
// file, and the printers the window would list.
struct Fixture
{
    QTemporaryDir dir;
    // dir is declared before ini, so it already exists when ini's initializer asks it for a path.
    QString ini = dir.filePath(QStringLiteral("DavarOzav.ini"));
    ManualClock clock;
    // clock is declared before log, so it is constructed first and can be handed to it.
    RunLog log{clock, QString(), QStringLiteral("SHOP-PC")};
    AppSettings settings;
    SettingsView view;

    Fixture()
    {
        // The names give PDF index 0, XP-80C index 1 and Kitchen index 2, the indices the printer
        // expectations below count on.
        view.cbbPrinterBillItems = {QStringLiteral("PDF"), QStringLiteral("XP-80C"),
                                    QStringLiteral("Kitchen")};
    }
    void load(const QByteArray& file)
    {
        writeBytes(ini, file);
        LoadSettings(ini, settings, view, log);
    }
};

// One file with every section: the app key holds '=' so only the first '=' may split a line, the
// root lacks its trailing slash, Shop_id needs more than 32 bits, Shop_No keeps its leading zeros
// as text, and the printer name is in lower case.
const QByteArray FullFile = "[Language]\n"
                            "Lang=950\n"
                            "TraditionalForm=HK\n"
                            "[main]\n"
                            "BatchNum=40\n"
                            "RoamTimer=60\n"
                            "[KovaCloud]\n"
                            "open_app_id=20417\n"
                            "open_app_key=k3y=with=equals\n"
                            "open_app_root=http://cloud.example.test/api\n"
                            "MoneyUnit=RMB\n"
                            "Shop_id=123456789012\n"
                            "Area_id=3\n"
                            "Dev_id=7\n"
                            "Shop_No=0012\n"
                            "Shop_Name=Main Street\n"
                            "[Format]\n"
                            "PrintGoods=1\n"
                            "PrintBill=1\n"
                            "PrintPosBill=0\n"
                            "PrintGoodsNo=01,02\n"
                            "FromTime=08:15:00\n"
                            "ToTime=23:45:30\n"
                            "PrintDevID=5\n"
                            "[Config]\n"
                            "BillPrintName=xp-80c\n";

// A save that cannot create a file bigger than a few bytes, even as root.
struct FileSizeLimit
{
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
        // test process.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit lim = old;
        // Only the soft limit is lowered and the hard limit is kept, so the destructor can raise
        // it again.
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void noFileGivesDefaults();
    void fullFile();
    void integers_data();
    void integers();
    void paperWidth_data();
    void paperWidth();
    void badTimesUseDefaults_data();
    void badTimesUseDefaults();
    void legacyGbkFile();
    void saveWritesInOrderAndKeepsUnknownLines_data();
    void saveWritesInOrderAndKeepsUnknownLines();
    void printerBoxKeepsTheConfiguredName_data();
    void printerBoxKeepsTheConfiguredName();
    void saveConversions_data();
    void saveConversions();
    void saveRefusesFieldsThatDoNotConvert_data();
    void saveRefusesFieldsThatDoNotConvert();
    void failedWriteLeavesOldFile_data();
    void failedWriteLeavesOldFile();
    void fileMode0600();
    void lineBreakInValueStaysOneLine();
    void exitKeys();
    void lockRules();
    void slipPrintersSavedAndReadBack();
    void slipPrintersRefused_data();
    void slipPrintersRefused();
};

void TestSettings::noFileGivesDefaults()
{
    Fixture f;
    LoadSettings(f.ini, f.settings, f.view, f.log);
    QCOMPARE(f.settings, AppSettings());
    // The default root is also what the page shows, and the three account edits start locked
    // because each holds a value.
    QCOMPARE(f.settings.open_app_root, QStringLiteral("http://127.0.0.1:17800/"));
    QCOMPARE(f.view.edtApp_id, QStringLiteral("10000"));
    QCOMPARE(f.view.edtApp_Key, QStringLiteral("!UNSET!ASK!YOUR!DEALER!FOR!ONE!!"));
    QCOMPARE(f.view.edtApp_Root, QStringLiteral("http://127.0.0.1:17800/"));
    QVERIFY(f.view.isReadOnly(SettingsEdit::App_Root) && f.view.isReadOnly(SettingsEdit::App_id) &&
            f.view.isReadOnly(SettingsEdit::App_Key));
    QVERIFY(!f.view.isReadOnly(SettingsEdit::Area_id));
    QCOMPARE(f.view.edtArea_id, QStringLiteral("0"));
    QCOMPARE(f.view.edtDev_id, QStringLiteral("0"));
    QCOMPARE(f.view.edtFrom, QTime(9, 0, 0));
    QCOMPARE(f.view.edtTo, QTime(3, 30, 0));
    QVERIFY(!f.view.chxPrintGoods && !f.view.chxPrintAppBill && !f.view.chxPrintPosBill);
    QCOMPARE(f.view.edtGoodsCode, QString()); // the design-time "30" is replaced
    QCOMPARE(f.view.edtPrintDev, QStringLiteral("0"));
    // No BillPrintName in memory means no printer selected in the box.
    QCOMPARE(f.view.cbbPrinterBillIndex, -1);
    // A missing file is not a problem worth a notice: the log stays empty.
    QVERIFY(f.log.memoLines().isEmpty());
    QVERIFY(!QFile::exists(f.ini)); // loading creates nothing
}

void TestSettings::fullFile()
{
    Fixture f;
    f.load(FullFile);
    const AppSettings& s = f.settings;
    QCOMPARE(s.LangCodePage, 950);
    QCOMPARE(s.TraditionalForm, QStringLiteral("HK"));
    QCOMPARE(s.BatchNum, 40);
    QCOMPARE(s.RoamTimer, 60);
    QCOMPARE(s.open_app_id, QStringLiteral("20417"));
    QCOMPARE(s.open_app_key, QStringLiteral("k3y=with=equals"));
    // Loading appends the missing trailing slash to the root.
    QCOMPARE(s.open_app_root, QStringLiteral("http://cloud.example.test/api/"));
    QCOMPARE(s.MoneyUnit, QStringLiteral("RMB"));
    QCOMPARE(s.Shop_id, Q_INT64_C(123456789012));
    QCOMPARE(s.Area_id, 3);
    QCOMPARE(s.Dev_id, 7);
    QCOMPARE(s.Shop_No, QStringLiteral("0012"));
    QCOMPARE(s.Shop_Name, QStringLiteral("Main Street"));
    QCOMPARE(s.PrintGoods, 1);
    QCOMPARE(s.PrintBill, 1);
    QCOMPARE(s.PrintPosBill, 0);
    QCOMPARE(s.PrintGoodsNo, QStringLiteral("01,02"));
    QCOMPARE(s.FromTime, QTime(8, 15));
    QCOMPARE(s.ToTime, QTime(23, 45, 30));
    QCOMPARE(s.PrintDevID, 5);
    QCOMPARE(s.BillPrintName, QStringLiteral("xp-80c"));
    QCOMPARE(s.printerIndex, 1); // printer names match without regard to case

    QCOMPARE(f.view.edtApp_Root, QStringLiteral("http://cloud.example.test/api/"));
    QCOMPARE(f.view.edtArea_id, QStringLiteral("3"));
    QCOMPARE(f.view.edtDev_id, QStringLiteral("7"));
    QCOMPARE(f.view.edtsMoneyUnit, QStringLiteral("RMB"));
    QVERIFY(f.view.chxPrintGoods && f.view.chxPrintAppBill && !f.view.chxPrintPosBill);
    QCOMPARE(f.view.edtGoodsCode, QStringLiteral("01,02"));
    QCOMPARE(f.view.edtPrintDev, QStringLiteral("5"));
    QCOMPARE(f.view.edtFrom, QTime(8, 15));
    QCOMPARE(f.view.cbbPrinterBillIndex, 1);
    QVERIFY(f.log.memoLines().isEmpty());

    // Saving the page unchanged and loading again gives the same values.
    const AppSettings first = f.settings;
    // Saving rewrites BillPrintName to the box's spelling, "XP-80C", which is the only value that
    // differs once the file is loaded again in a fresh fixture.
    QVERIFY(SaveSettings(f.ini, f.settings, f.view, f.log).saved);
    QCOMPARE(f.settings.BillPrintName, QStringLiteral("XP-80C")); // the name the box shows
    Fixture again;
    writeBytes(again.ini, readBytes(f.ini));
    LoadSettings(again.ini, again.settings, again.view, again.log);
    AppSettings expected = first;
    expected.BillPrintName = QStringLiteral("XP-80C");
    QCOMPARE(again.settings, expected);
}

void TestSettings::integers_data()
{
    QTest::addColumn<QByteArray>("line"); // under [main] or [KovaCloud]
    QTest::addColumn<bool>("cloud");
    QTest::addColumn<qint64>("expected"); // BatchNum (default 30) or Shop_id (default 0)

    // A value must parse as a whole, in decimal or 0x/0X hex with an optional sign, blanks around
    // key and value trimmed and the key matched in any case; anything else keeps the default.
    QTest::newRow("decimal") << QByteArray("BatchNum=12") << false << qint64(12);
    QTest::newRow("negative") << QByteArray("BatchNum=-3") << false << qint64(-3);
    QTest::newRow("plus sign") << QByteArray("BatchNum=+4") << false << qint64(4);
    QTest::newRow("blanks around") << QByteArray("BatchNum =  7  ") << false << qint64(7);
    QTest::newRow("hex") << QByteArray("BatchNum=0x1F") << false << qint64(31);
    QTest::newRow("hex, capital X") << QByteArray("BatchNum=0X1f") << false << qint64(31);
    QTest::newRow("key in other case") << QByteArray("batchnum=9") << false << qint64(9);
    QTest::newRow("junk") << QByteArray("BatchNum=abc") << false << qint64(30);
    QTest::newRow("number then junk") << QByteArray("BatchNum=12abc") << false << qint64(30);
    QTest::newRow("decimal point") << QByteArray("BatchNum=1.5") << false << qint64(30);
    QTest::newRow("0x alone") << QByteArray("BatchNum=0x") << false << qint64(30);
    QTest::newRow("0x then junk") << QByteArray("BatchNum=0xZZ") << false << qint64(30);
    QTest::newRow("empty") << QByteArray("BatchNum=") << false << qint64(30);
    // 4294967296 is 2^32: BatchNum falls back to 30, while Shop_id in the next row takes the full
    // value.
    QTest::newRow("beyond 32 bits") << QByteArray("BatchNum=4294967296") << false << qint64(30);
    QTest::newRow("wide shop id") << QByteArray("Shop_id=4294967296") << true << qint64(4294967296);
    QTest::newRow("shop id hex") << QByteArray("Shop_id=0x10") << true << qint64(16);
    QTest::newRow("shop id junk") << QByteArray("Shop_id=12 34") << true << qint64(0);
}

void TestSettings::integers()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, cloud);
    QFETCH(qint64, expected);
    Fixture f;
    f.load((cloud ? "[KovaCloud]\n" : "[main]\n") + line + "\n");
    // BatchNum is widened to qint64 so that both kinds of row compare against the one column.
    QCOMPARE(cloud ? f.settings.Shop_id : qint64(f.settings.BatchNum), expected);
}

void TestSettings::paperWidth_data()
{
    QTest::addColumn<QByteArray>("format"); // the [Format] section's lines
    QTest::addColumn<int>("expected");
    // Only 58 and 80 are accepted; 76 and "58mm" both give 80.
    QTest::newRow("no key: 80 mm") << QByteArray() << 80;
    QTest::newRow("58 mm") << QByteArray("PaperWidth=58\n") << 58;
    QTest::newRow("80 mm") << QByteArray("PaperWidth=80\n") << 80;
    QTest::newRow("other width: 80 mm") << QByteArray("PaperWidth=76\n") << 80;
    QTest::newRow("junk: 80 mm") << QByteArray("PaperWidth=58mm\n") << 80;
}

void TestSettings::paperWidth()
{
    QFETCH(QByteArray, format);
    QFETCH(int, expected);
    Fixture f;
    f.load("[Format]\n" + format);
    QCOMPARE(f.settings.PaperWidth, expected);
}

void TestSettings::badTimesUseDefaults_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QTime>("fromTime");
    QTest::addColumn<QTime>("toTime");
    QTest::addColumn<QStringList>("logged"); // fragments of the notice lines, in order

    // Hours and minutes alone, or fractional seconds, are valid: "9:05" gives 09:05 and
    // "23:59:59.5" gives 500 ms.
    QTest::newRow("short forms are times") << QByteArray("9:05") << QByteArray("23:59:59.5") << QTime(9, 5)
                                           << QTime(23, 59, 59, 500) << QStringList();
    // A bad value replaces only its own key with the default (09:00 for FromTime, 03:30 for
    // ToTime) and logs one notice quoting the text; an empty ToTime counts as bad too.
    QTest::newRow("hour 25") << QByteArray("25:00:00") << QByteArray("04:00:00") << QTime(9, 0) << QTime(4, 0)
                             << QStringList{QStringLiteral("FromTime \"25:00:00\"")};
    QTest::newRow("both junk") << QByteArray("noon") << QByteArray("") << QTime(9, 0) << QTime(3, 30)
                               << QStringList{QStringLiteral("FromTime \"noon\""),
                                              QStringLiteral("ToTime \"\"")};
    QTest::newRow("minute 60") << QByteArray("10:00") << QByteArray("12:60:00") << QTime(10, 0)
                               << QTime(3, 30) << QStringList{QStringLiteral("ToTime \"12:60:00\"")};
}

void TestSettings::badTimesUseDefaults()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QTime, fromTime);
    QFETCH(QTime, toTime);
    QFETCH(QStringList, logged);
    Fixture f;
    // Keys come after the time keys in the file, so the checks below can show that loading carried
    // on past a bad time.
    f.load("[KovaCloud]\nShop_id=77\nShop_Name=East\n[Format]\nFromTime=" + from + "\nToTime=" + to +
           "\nPrintDevID=9\n[Config]\nBillPrintName=Kitchen\n");
    QCOMPARE(f.settings.FromTime, fromTime);
    QCOMPARE(f.settings.ToTime, toTime);
    QCOMPARE(f.view.edtFrom, fromTime);
    QCOMPARE(f.view.edtTo, toTime);
    // The load went on past the bad key: the shop, the device number, the page and the printer are set.
    QCOMPARE(f.settings.Shop_id, 77);
    QCOMPARE(f.settings.Shop_Name, QStringLiteral("East"));
    QCOMPARE(f.settings.PrintDevID, 9);
    QCOMPARE(f.view.edtPrintDev, QStringLiteral("9"));
    // Index 2 is Kitchen in the fixture's printer list.
    QCOMPARE(f.settings.printerIndex, 2);
    QCOMPARE(f.log.memoLines().size(), logged.size());
    for (qsizetype i = 0; i < logged.size(); ++i)
        QVERIFY2(f.log.memoLines().at(i).contains(logged.at(i)), qPrintable(f.log.memoLines().at(i)));
    // Each notice counts as one log event as well as one memo line.
    QCOMPARE(f.log.LogEventCount(), int(logged.size()));
}

void TestSettings::legacyGbkFile()
{
    Fixture f;
    // The Qt build must provide the GBK codec; without it the test fails here.
    QStringEncoder gbk("GBK");
    QVERIFY(gbk.isValid());
    const QByteArray bytes = gbk.encode(QStringLiteral("[KovaCloud]\r\nShop_Name=川味小馆（二店）\r\n"
                                                       "MoneyUnit=￥\r\n[Format]\r\nPrintGoodsNo=饮品\r\n"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString asUtf8 = utf8.decode(bytes);
    // UTF-8 decoding reports an error on these bytes, so the correct names below can come only
    // from reading them as GBK.
    QVERIFY(utf8.hasError()); // the fixture really is not UTF-8
    f.load(bytes);
    QCOMPARE(f.settings.Shop_Name, QStringLiteral("川味小馆（二店）"));
    QCOMPARE(f.settings.MoneyUnit, QStringLiteral("￥"));
    QCOMPARE(f.view.edtGoodsCode, QStringLiteral("饮品"));

    // Saving writes the whole file as UTF-8 and keeps its CR LF line ends.
    QVERIFY(SaveSettings(f.ini, f.settings, f.view, f.log).saved);
    const QByteArray saved = readBytes(f.ini);
    QVERIFY(saved.contains(QStringLiteral("Shop_Name=川味小馆（二店）\r\n").toUtf8()));
    QVERIFY(saved.contains(QStringLiteral("MoneyUnit=￥\r\n").toUtf8()));
    // Every LF belongs to a CR LF pair: the save added no bare LF line.
    QCOMPARE(saved.count("\n"), saved.count("\r\n"));
}

void TestSettings::saveWritesInOrderAndKeepsUnknownLines_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // A new file lists sections in the order their first key is written (Language, main,
    // KovaCloud, Format, Config); the root gains its slash and PrintBill is 0 because its box is
    // unticked.
    QTest::newRow("new file: sections in the order their first key is written")
        << QByteArray()
        << QByteArray("[Language]\n"
                      "Lang=936\n"
                      "[main]\n"
                      "BatchNum=30\n"
                      "RoamTimer=2\n"
                      "[KovaCloud]\n"
                      "open_app_id=20417\n"
                      "open_app_key=secret\n"
                      "open_app_root=http://cloud.example.test/\n"
                      "MoneyUnit=$\n"
                      "Shop_id=42\n"
                      "Shop_No=0012\n"
                      "Shop_Name=Main Street\n"
                      "Area_id=3\n"
                      "Dev_id=0\n"
                      "[Format]\n"
                      "PrintGoods=1\n"
                      "PrintGoodsNo=01\n"
                      "PrintBill=0\n"
                      "PrintPosBill=1\n"
                      "PrintDevID=12\n"
                      "FromTime=08:00:00\n"
                      "ToTime=22:30:15\n"
                      "[Config]\n"
                      "BillPrintName=XP-80C\n");

    // Comments, blank lines, unknown keys and unknown sections stay where they were; "shop_id = 1"
    // is matched in any case and rewritten with the file's spelling and no blanks; missing keys go
    // at the end of their section, before its blank line, and absent sections at the end of the
    // file.
    QTest::newRow("hand-edited file: lines kept in place, missing keys added to their section")
        << QByteArray("; dealer notes\n"
                      "[KovaCloud]\n"
                      "shop_id = 1\n"
                      "Proxy=http://10.0.0.1:3128\n"
                      "open_app_id=old\n"
                      "\n"
                      "[ERPUpload]\n"
                      "ERP_APP_ID=\n"
                      "[Format]\n"
                      "FromTime=07:00:00\n"
                      "[Language]\n"
                      "Lang=437\n"
                      "TraditionalForm=HK\n")
        << QByteArray("; dealer notes\n"
                      "[KovaCloud]\n"
                      "shop_id=42\n"
                      "Proxy=http://10.0.0.1:3128\n"
                      "open_app_id=20417\n"
                      "open_app_key=secret\n"
                      "open_app_root=http://cloud.example.test/\n"
                      "MoneyUnit=$\n"
                      "Shop_No=0012\n"
                      "Shop_Name=Main Street\n"
                      "Area_id=3\n"
                      "Dev_id=0\n"
                      "\n"
                      "[ERPUpload]\n"
                      "ERP_APP_ID=\n"
                      "[Format]\n"
                      "FromTime=08:00:00\n"
                      "PrintGoods=1\n"
                      "PrintGoodsNo=01\n"
                      "PrintBill=0\n"
                      "PrintPosBill=1\n"
                      "PrintDevID=12\n"
                      "ToTime=22:30:15\n"
                      "[Language]\n"
                      "Lang=936\n"
                      "TraditionalForm=HK\n"
                      "[main]\n"
                      "BatchNum=30\n"
                      "RoamTimer=2\n"
                      "[Config]\n"
                      "BillPrintName=XP-80C\n");
}

void TestSettings::saveWritesInOrderAndKeepsUnknownLines()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    Fixture f;
    // An empty "before" leaves no file, so the save has to create one.
    if (!before.isEmpty())
        writeBytes(f.ini, before);
    // Values that have no edit on the page are set in AppSettings; the others go into the view,
    // and the save takes both.
    f.settings.LangCodePage = 936;
    f.settings.Shop_id = 42;
    f.settings.Shop_No = QStringLiteral("0012");
    f.settings.Shop_Name = QStringLiteral("Main Street");
    SettingsView& v = f.view;
    v.edtApp_id = QStringLiteral("20417");
    v.edtApp_Key = QStringLiteral("secret");
    v.edtApp_Root = QStringLiteral("http://cloud.example.test");
    v.edtsMoneyUnit = QStringLiteral("$");
    v.edtArea_id = QStringLiteral("3");
    v.edtDev_id = QStringLiteral("0");
    v.chxPrintGoods = true;
    v.chxPrintPosBill = true;
    v.edtGoodsCode = QStringLiteral("01");
    v.edtPrintDev = QStringLiteral("12");
    v.edtFrom = QTime(8, 0);
    v.edtTo = QTime(22, 30, 15);
    v.cbbPrinterBillIndex = 1;
    const SettingsSaveResult r = SaveSettings(f.ini, f.settings, v, f.log);
    QVERIFY2(r.saved, qPrintable(r.reason));
    QCOMPARE(readBytes(f.ini), after);
}

void TestSettings::printerBoxKeepsTheConfiguredName_data()
{
    QTest::addColumn<QString>("configured"); // BillPrintName in the file
    QTest::addColumn<QStringList>("items");  // the box's names after loading
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("missing");
    QTest::addColumn<QByteArray>("savedLine");

    const QStringList installed{QStringLiteral("PDF"), QStringLiteral("XP-80C"), QStringLiteral("Kitchen")};
    // A name installed in another case selects that printer and is saved in the installed
    // spelling, "Kitchen".
    QTest::newRow("installed, other case")
        << QStringLiteral("kitchen") << installed << 2 << -1 << QByteArray("BillPrintName=Kitchen");
    // A name not installed is appended to the box, selected, and marked missing at its index 3.
    QTest::newRow("not installed: kept at the end")
        << QStringLiteral("Bar Printer") << (installed + QStringList{QStringLiteral("Bar Printer")}) << 3 << 3
        << QByteArray("BillPrintName=Bar Printer");
    QTest::newRow("no name: the system's default")
        << QString() << installed << -1 << -1 << QByteArray("BillPrintName=");
}

void TestSettings::printerBoxKeepsTheConfiguredName()
{
    QFETCH(QString, configured);
    QFETCH(QStringList, items);
    QFETCH(int, index);
    QFETCH(int, missing);
    QFETCH(QByteArray, savedLine);
    Fixture f;
    f.load("[Config]\nBillPrintName=" + configured.toUtf8() + "\n");
    QCOMPARE(f.view.cbbPrinterBillItems, items);
    QCOMPARE(f.view.cbbPrinterBillIndex, index);
    QCOMPARE(f.view.cbbPrinterBillMissing, missing);
    // Saved with nothing touched: the name as it was (a missing printer's too).
    QVERIFY(SaveSettings(f.ini, f.settings, f.view, f.log).saved);
    QVERIFY2(readBytes(f.ini).split('\n').contains(savedLine), readBytes(f.ini).constData());

    // The list read again once the printer is there: it is selected, no longer missing.
    if (missing >= 0) {
        // The new list starts with "Bar Printer"; passing the current text reselects it by name,
        // so it moves to index 0 and is no longer missing.
        f.view.setPrinterList(QStringList{QStringLiteral("Bar Printer")} + items.mid(0, 1),
                              f.view.cbbPrinterBillText());
        QCOMPARE(f.view.cbbPrinterBillIndex, 0);
        QCOMPARE(f.view.cbbPrinterBillMissing, -1);
    }
}

void TestSettings::saveConversions_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("dev");
    QTest::addColumn<QString>("printDev");
    QTest::addColumn<int>("printerIndex");
    QTest::addColumn<QByteArrayList>("expectedLines"); // lines the file must hold

    // Area_id and Dev_id are trimmed, PrintDevID drops leading zeros ("007" saves 7), an empty
    // print-device edit saves 0, an empty root saves "/", and index -1 saves an empty printer
    // name.
    QTest::newRow("root without slash") << QStringLiteral("http://h/api") << QStringLiteral("1")
                                        << QStringLiteral("2") << QStringLiteral("3") << 0
                                        << QByteArrayList{"open_app_root=http://h/api/", "Area_id=1",
                                                          "Dev_id=2", "PrintDevID=3", "BillPrintName=PDF"};
    QTest::newRow("empty root becomes /")
        << QString() << QStringLiteral("0") << QStringLiteral("0") << QString() << 2
        << QByteArrayList{"open_app_root=/", "BillPrintName=Kitchen"};
    QTest::newRow("empty device-number edit saves 0")
        << QStringLiteral("http://h/") << QStringLiteral("0") << QStringLiteral("0") << QString() << 0
        << QByteArrayList{"PrintDevID=0"};
    QTest::newRow("device number with leading zeros")
        << QStringLiteral("http://h/") << QStringLiteral("-1") << QStringLiteral(" 8 ")
        << QStringLiteral("007") << 0 << QByteArrayList{"Area_id=-1", "Dev_id=8", "PrintDevID=7"};
    QTest::newRow("printer not selected: empty name")
        << QStringLiteral("http://h/") << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("1")
        << -1 << QByteArrayList{"BillPrintName="};
}

void TestSettings::saveConversions()
{
    QFETCH(QString, root);
    QFETCH(QString, area);
    QFETCH(QString, dev);
    QFETCH(QString, printDev);
    QFETCH(int, printerIndex);
    QFETCH(QByteArrayList, expectedLines);
    Fixture f;
    f.view.edtApp_Root = root;
    f.view.edtArea_id = area;
    f.view.edtDev_id = dev;
    f.view.edtPrintDev = printDev;
    f.view.cbbPrinterBillIndex = printerIndex;
    f.view.edtFrom = QTime(9, 0);
    f.view.edtTo = QTime(3, 30);
    QVERIFY(SaveSettings(f.ini, f.settings, f.view, f.log).saved);
    const QByteArrayList lines = readBytes(f.ini).split('\n');
    for (const QByteArray& line : expectedLines)
        QVERIFY2(lines.contains(line), line.constData());
    // The values in memory are the fields' values.
    QCOMPARE(f.settings.Area_id, area.trimmed().toLongLong());
    QCOMPARE(f.settings.Dev_id, dev.trimmed().toLongLong());
    QCOMPARE(f.settings.PrintDevID, printDev.toLongLong());
    QCOMPARE(f.settings.printerIndex, printerIndex);
    QCOMPARE(f.settings.BillPrintName,
             printerIndex < 0 ? QString() : f.view.cbbPrinterBillItems.at(printerIndex));
    QVERIFY(f.settings.open_app_root.endsWith(QLatin1Char('/')));
}

void TestSettings::saveRefusesFieldsThatDoNotConvert_data()
{
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("dev");
    QTest::addColumn<QString>("printDev");
    QTest::addColumn<QString>("named"); // the refused text, quoted in the reason

    // Area_id and Dev_id must be non-empty integers; the print device may be empty but may not
    // hold a blank or be negative; the reason quotes the refused text in single quotes.
    QTest::newRow("empty area") << QString() << QStringLiteral("0") << QStringLiteral("0")
                                << QStringLiteral("''");
    QTest::newRow("area with a decimal point")
        << QStringLiteral("1.5") << QStringLiteral("0") << QString() << QStringLiteral("'1.5'");
    QTest::newRow("empty device") << QStringLiteral("0") << QString() << QString() << QStringLiteral("''");
    QTest::newRow("device not a number")
        << QStringLiteral("0") << QStringLiteral("two") << QString() << QStringLiteral("'two'");
    QTest::newRow("device number with a blank")
        << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral(" 5") << QStringLiteral("' 5'");
    QTest::newRow("negative device number")
        << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("-5") << QStringLiteral("'-5'");
}

void TestSettings::saveRefusesFieldsThatDoNotConvert()
{
    QFETCH(QString, area);
    QFETCH(QString, dev);
    QFETCH(QString, printDev);
    QFETCH(QString, named);
    // Runs once without and once with a file, to show that neither case writes anything.
    for (const bool fileExists : {false, true}) {
        Fixture f;
        if (fileExists)
            f.load(FullFile);
        f.settings.LangCodePage = 437;
        const AppSettings before = f.settings;
        const QByteArray fileBefore = readBytes(f.ini);
        // Fields that would convert change too, so that a partial update would show.
        f.view.edtApp_Key = QStringLiteral("changed");
        f.view.chxPrintGoods = !f.view.chxPrintGoods;
        f.view.edtArea_id = area;
        f.view.edtDev_id = dev;
        f.view.edtPrintDev = printDev;
        // btnSaveConfigClick is the page's save action, which also handles the lock state and the
        // log.
        const SettingsSaveResult r = btnSaveConfigClick(f.ini, f.settings, f.view, f.log);
        QVERIFY(!r.saved);
        QVERIFY2(r.reason.contains(named), qPrintable(r.reason));
        QCOMPARE(f.settings, before);
        QCOMPARE(readBytes(f.ini), fileBefore);
        // Hidden files are listed too, so no temporary file may be left beside the ini.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), fileExists ? 1 : 0);
        // Without a file the view was never loaded and its edits start unlocked; a failed save
        // must not lock them. After a load they are locked already.
        QVERIFY(!f.view.isReadOnly(SettingsEdit::App_Key) || fileExists); // not locked by a failed save
        QCOMPARE(f.log.memoLines().size(), 1);
        // The one memo line is "SaveSettings " followed by the reason returned.
        QVERIFY(f.log.memoLines().first().contains(QStringLiteral("SaveSettings ") + r.reason));
    }
}

void TestSettings::failedWriteLeavesOldFile_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("write fails half-way (file size limit)") << false;
    QTest::newRow("read-only folder") << true;
}

void TestSettings::failedWriteLeavesOldFile()
{
    QFETCH(bool, readOnlyFolder);
    // root writes into a read-only folder anyway, so this row could not fail.
    if (readOnlyFolder && ::geteuid() == 0)
        QSKIP("root writes into read-only folders");
    Fixture f;
    f.load(FullFile);
    const AppSettings before = f.settings;
    // 4000 extra characters make the new file exceed the FullFile.size() + 100 limit, so the write
    // fails part-way instead of at open.
    f.view.edtsMoneyUnit = QString(4000, QLatin1Char('M')); // the new file is far bigger than the old one
    SettingsSaveResult r;
    if (readOnlyFolder) {
        // The ini itself stays writable, so a failed save here shows that the save creates a new
        // file in the folder instead of rewriting the old file in place.
        QVERIFY(QFile::setPermissions(f.dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        r = SaveSettings(f.ini, f.settings, f.view, f.log);
        // Write permission is given back so that QTemporaryDir can remove the folder.
        QFile::setPermissions(f.dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    } else {
        // The limit holds only around the save; its destructor restores it before the checks that
        // follow.
        FileSizeLimit limit(FullFile.size() + 100);
        r = SaveSettings(f.ini, f.settings, f.view, f.log);
    }
    QVERIFY(!r.saved);
    // The reason names the settings file's path.
    QVERIFY(r.reason.contains(f.ini));
    QCOMPARE(readBytes(f.ini), FullFile);
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("DavarOzav.ini")});
    QCOMPARE(f.settings, before); // nothing taken into memory that is not on disk
    QCOMPARE(f.log.memoLines().size(), 1);
}

void TestSettings::fileMode0600()
{
    Fixture f;
    LoadSettings(f.ini, f.settings, f.view, f.log);
    // With umask 0 nothing masks the mode, so the file is 0600 only if the save sets it so itself;
    // the old mask comes back right after.
    const mode_t oldMask = ::umask(0);
    QVERIFY(SaveSettings(f.ini, f.settings, f.view, f.log).saved);
    ::umask(oldMask);
    const auto ownerRw = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QCOMPARE(QFile::permissions(f.ini) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), ownerRw);

    // A file a dealer left readable by all becomes private again on the next save.
    QVERIFY(QFile::setPermissions(f.ini, ownerRw | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // The exit save resets the mode too, not only the page's save.
    QVERIFY(SaveSettingsAtExit(f.ini, f.settings).saved);
    QCOMPARE(QFile::permissions(f.ini) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), ownerRw);
}

// The shop name comes from the cloud; a line break in it must not become a line of its own.
void TestSettings::lineBreakInValueStaysOneLine()
{
    Fixture f;
    f.load("[KovaCloud]\nopen_app_root=http://good/\n");
    f.settings.Shop_Name = QStringLiteral("East\r\n[KovaCloud]\nopen_app_root=http://evil/");
    QVERIFY(SaveSettings(f.ini, f.settings, f.view, f.log).saved);
    // A CR LF pair becomes one blank and a lone LF one blank, so the value stays on the Shop_Name
    // line and cannot start a section or key of its own.
    QVERIFY(readBytes(f.ini).contains("\nShop_Name=East [KovaCloud] open_app_root=http://evil/\n"));
    Fixture again;
    writeBytes(again.ini, readBytes(f.ini));
    LoadSettings(again.ini, again.settings, again.view, again.log);
    // Read back, the root is still the one from the file, because the [KovaCloud] text is part of
    // the shop name's value.
    QCOMPARE(again.settings.open_app_root, QStringLiteral("http://good/"));
}

void TestSettings::exitKeys()
{
    Fixture f;
    const QByteArray before = "[Language]\r\nLang=936\r\n[KovaCloud]\r\nopen_app_key=secret\r\n";
    writeBytes(f.ini, before);
    f.settings.LangCodePage = 437;
    f.settings.BatchNum = 31;
    f.settings.RoamTimer = 90;
    f.settings.open_app_key = QStringLiteral("not written at exit");
    // The exit save writes only Lang, BatchNum and RoamTimer: the key in memory is not written,
    // the file's CR LF line ends are kept, and the missing [main] section is appended with them.
    QVERIFY(SaveSettingsAtExit(f.ini, f.settings).saved);
    QCOMPARE(readBytes(f.ini), QByteArray("[Language]\r\nLang=437\r\n[KovaCloud]\r\nopen_app_key=secret\r\n"
                                          "[main]\r\nBatchNum=31\r\nRoamTimer=90\r\n"));
}

void TestSettings::lockRules()
{
    Fixture f;
    // An empty root loads as "/", which counts as a value and is locked.
    f.load("[KovaCloud]\nopen_app_id=20417\nopen_app_key=\nopen_app_root=\n");
    // The root became "/" and is locked; the empty key stays open.
    QVERIFY(f.view.isReadOnly(SettingsEdit::App_id));
    QVERIFY(f.view.isReadOnly(SettingsEdit::App_Root));
    QVERIFY(!f.view.isReadOnly(SettingsEdit::App_Key));

    // Each double click on App_id toggles its lock: unlocked after the first, locked again after
    // the second.
    f.view.edtApp_RootDblClick(SettingsEdit::App_id);
    QVERIFY(!f.view.isReadOnly(SettingsEdit::App_id));
    f.view.edtApp_RootDblClick(SettingsEdit::App_id);
    QVERIFY(f.view.isReadOnly(SettingsEdit::App_id));
    f.view.edtApp_RootDblClick(SettingsEdit::Dev_id);
    QVERIFY(f.view.isReadOnly(SettingsEdit::Dev_id));

    // A successful save locks the account edits that now hold a value.
    f.view.edtApp_Key = QStringLiteral("secret");
    // Once the key holds a value, a successful save locks its edit.
    QVERIFY(btnSaveConfigClick(f.ini, f.settings, f.view, f.log).saved);
    QVERIFY(f.view.isReadOnly(SettingsEdit::App_Key));
}

// The slip printers' section as the table gives it: the whole section rewritten in the
// table's order, removed rows gone, the comment kept, the rest of the file untouched;
// read back equal.
void TestSettings::slipPrintersSavedAndReadBack()
{
    Fixture f;
    f.load(FullFile + "[SlipPrinters]\n; kitchen and bar\n30=Kitchen\n31=Bar;fallback=PDF;after=60\n"
                      "32=Old\n[Other]\nkeep=1\n");
    QCOMPARE(f.view.slipPrinters.size(), 3);
    // Each route is code, printer, fallback and wait; a route with no fallback and a wait of 120
    // is written as just "code=printer", as "40=Kitchen" shows.
    const QList<SlipRoute> edited = {
        SlipRoute{QStringLiteral("31"), QStringLiteral("Bar"), QString(), 45},
        SlipRoute{QStringLiteral("30"), QStringLiteral("XP-80C"), QStringLiteral("Receipt PDF"), 90},
        SlipRoute{QStringLiteral("40"), QStringLiteral("Kitchen"), QString(), 120}};
    f.view.slipPrinters = edited;
    const SettingsSaveResult r = SaveSettings(f.ini, f.settings, f.view, f.log);
    QVERIFY2(r.saved, qPrintable(r.reason));
    QCOMPARE(f.settings.SlipPrinters, edited);
    const QByteArray file = readBytes(f.ini);
    QVERIFY2(file.contains("[SlipPrinters]\n; kitchen and bar\n31=Bar;after=45\n"
                           "30=XP-80C;fallback=Receipt PDF;after=90\n40=Kitchen\n[Other]\nkeep=1\n"),
             file.constData());
    QVERIFY(!file.contains("32="));

    // A fresh AppSettings and view, so the routes read back can come only from the file.
    AppSettings again;
    SettingsView view;
    LoadSettings(f.ini, again, view, f.log);
    QCOMPARE(again.SlipPrinters, edited);
    QCOMPARE(view.slipPrinters, edited);
}

void TestSettings::slipPrintersRefused_data()
{
    QTest::addColumn<QList<SlipRoute>>("routes");
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("reason");
    // Every route built here waits 120 before the fallback, so the rows differ only in code,
    // printer and fallback.
    const auto route = [](const char* code, const char* printer, const char* fallback = "") {
        return SlipRoute{QString::fromUtf8(code), QString::fromUtf8(printer), QString::fromUtf8(fallback),
                         120};
    };
    // Five rules are shown: the code must be digits, codes must differ once blanks are trimmed ("
    // 30" counts as "30"), a printer is required, names may not hold ';' or '=', and the fallback
    // may not be the route's own printer, compared without regard to case.
    QTest::newRow("code not digits") << QList<SlipRoute>{route("3a", "Kitchen")} << 437
                                     << QStringLiteral("The slip category code '3a' is not a number");
    // LangCodePage picks the wording of the reason: the 437 rows give English, the 936 and 950
    // rows give the other two wordings.
    QTest::newRow("empty code, simplified")
        << QList<SlipRoute>{route("", "Kitchen")} << 936 << QStringLiteral("分单类别不是数字：“”");
    QTest::newRow("code twice, traditional") << QList<SlipRoute>{route("30", "Kitchen"), route(" 30", "Bar")}
                                             << 950 << QStringLiteral("分單類別 30 出現了兩次");
    QTest::newRow("no printer") << QList<SlipRoute>{route("30", "")} << 437
                                << QStringLiteral("No printer chosen for the slip category 30");
    QTest::newRow("separator in a name")
        << QList<SlipRoute>{route("30", "Kitchen", "Bar;after=1")} << 437
        << QStringLiteral("A printer name cannot hold ';' or '=': Bar;after=1");
    QTest::newRow("fallback is the printer")
        << QList<SlipRoute>{route("30", "Kitchen", "kitchen")} << 437
        << QStringLiteral("The fallback printer of the slip category 30 is its own printer");
}

void TestSettings::slipPrintersRefused()
{
    QFETCH(QList<SlipRoute>, routes);
    QFETCH(int, lang);
    QFETCH(QString, reason);
    Fixture f;
    // The file already has a one-route section, so an unchanged file also proves that the old
    // section survives the refusal.
    f.load(FullFile + "[SlipPrinters]\n30=Kitchen\n");
    f.settings.LangCodePage = lang;
    const AppSettings before = f.settings;
    const QByteArray fileBefore = readBytes(f.ini);
    f.view.slipPrinters = routes;
    const SettingsSaveResult r = SaveSettings(f.ini, f.settings, f.view, f.log);
    QVERIFY(!r.saved);
    QCOMPARE(r.reason, reason);
    // A refused route changes neither the settings in memory nor the file.
    QCOMPARE(f.settings, before);
    QCOMPARE(readBytes(f.ini), fileBefore);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
