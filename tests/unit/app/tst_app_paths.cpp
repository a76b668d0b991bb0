// Where the files are: the portable layout is the program's folder alone; the marker
// a package ships beside the executable moves the settings to the XDG config folder
// and the rest to the XDG state folder. And what --help and --version answer.
#include "app/engine/AppPaths.h"
#include "app/program/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

using namespace kova;

// Each slot checks one part of AppPaths or CommandLineAnswer; QTest runs a slot once per row that
// its _data slot adds.
class TestAppPaths : public QObject
{
    Q_OBJECT
private slots:
    void withoutMarkerEverythingStaysInTheProgramFolder();
    void installedFolders_data();
    void installedFolders();
    void installedFoldersAreMadePrivate();
    void commandLine_data();
    void commandLine();
};

namespace {
// Stands in for the process environment that ForProgram reads, so each test sets every variable it
// sees; a name missing from vars gives an empty QString, which the rows below treat as unset.
std::function<QString(const char*)> envOf(QHash<QString, QString> vars)
{
    return [vars](const char* name) { return vars.value(QLatin1String(name)); };
}
} // namespace

void TestAppPaths::withoutMarkerEverythingStaysInTheProgramFolder()
{
    // The folder holds no marker file, so ForProgram must pick the portable layout even though
    // both XDG variables are set.
    QTemporaryDir dir;
    // The XDG variables are set, yet a folder without the marker is portable.
    const AppPaths p = AppPaths::ForProgram(
        dir.path(), envOf({{QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/x/config")},
                           {QStringLiteral("XDG_STATE_HOME"), QStringLiteral("/x/state")}}));
    QVERIFY(!p.installed);
    QCOMPARE(p.settingsFile(), dir.path() + QStringLiteral("/DavarOzav.ini"));
    QCOMPARE(p.runLogFile(), dir.path() + QStringLiteral("/DavarOzav.log"));
    QCOMPARE(p.dayFile(QDate(2024, 3, 9)), dir.path() + QStringLiteral("/log/20240309.log"));
    QCOMPARE(p.stateDir, dir.path());
    // In the portable layout makeFolders reports success yet creates nothing: the empty listing
    // shows that not even the log subfolder is made in advance.
    QVERIFY(p.makeFolders());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestAppPaths::installedFolders_data()
{
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("stateHome");
    QTest::addColumn<QString>("configDir");
    QTest::addColumn<QString>("stateDir");
    // The trailing slash of "/h/cfg/" must not double up when the folder name is appended.
    QTest::newRow("XDG variables set") << "/h/cfg/"
                                       << "/h/st"
                                       << "/h/cfg/DuridEvoreKova"
                                       << "/h/st/DuridEvoreKova";
    // Empty values count as unset, so HOME "/home/shop" supplies ".config" and ".local/state".
    QTest::newRow("unset: the home's defaults") << ""
                                                << ""
                                                << "/home/shop/.config/DuridEvoreKova"
                                                << "/home/shop/.local/state/DuridEvoreKova";
    // The base directory rules ignore a relative path.
    QTest::newRow("relative values ignored") << "cfg"
                                             << "./st"
                                             << "/home/shop/.config/DuridEvoreKova"
                                             << "/home/shop/.local/state/DuridEvoreKova";
}

void TestAppPaths::installedFolders()
{
    QFETCH(QString, configHome);
    QFETCH(QString, stateHome);
    QFETCH(QString, configDir);
    QFETCH(QString, stateDir);
    // An empty marker file is enough; only its presence in the program folder selects the
    // installed layout.
    QTemporaryDir program;
    QFile marker(program.filePath(QLatin1String(InstalledMarkerName)));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();

    const AppPaths p =
        AppPaths::ForProgram(program.path(), envOf({{QStringLiteral("HOME"), QStringLiteral("/home/shop")},
                                                    {QStringLiteral("XDG_CONFIG_HOME"), configHome},
                                                    {QStringLiteral("XDG_STATE_HOME"), stateHome}}));
    QVERIFY(p.installed);
    // programDir stays the program's own folder even though the settings and logs move away from
    // it.
    QCOMPARE(p.programDir, program.path());
    QCOMPARE(p.settingsFile(), configDir + QStringLiteral("/DavarOzav.ini"));
    QCOMPARE(p.runLogFile(), stateDir + QStringLiteral("/DavarOzav.log"));
    QCOMPARE(p.dayFile(QDate(2024, 12, 31)), stateDir + QStringLiteral("/log/20241231.log"));
}

void TestAppPaths::installedFoldersAreMadePrivate()
{
    QTemporaryDir program;
    QTemporaryDir home;
    QFile marker(program.filePath(QLatin1String(InstalledMarkerName)));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    // Only HOME is given, and the temporary home is empty, so makeFolders must also create the
    // intermediate .config and .local/state folders for the isDir checks to pass.
    const AppPaths p = AppPaths::ForProgram(program.path(), envOf({{QStringLiteral("HOME"), home.path()}}));
    QVERIFY(p.makeFolders());
    const auto privateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const QString& dir : {p.configDir, p.stateDir}) {
        QVERIFY2(QFileInfo(dir).isDir(), qPrintable(dir));
        // The User bits are masked off because they duplicate the owner bits for a file the test
        // owns; what is left must be owner read, write and execute, with no group or other bits at
        // all.
        QCOMPARE(QFile::permissions(dir) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 privateDir);
    }
    QVERIFY(p.makeFolders()); // there already
}

void TestAppPaths::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("starts");
    // An empty "starts" marks a row where CommandLineAnswer returns nothing, meaning the program
    // goes on to run.
    QTest::newRow("no arguments: runs") << QStringList{QStringLiteral("kova")} << "";
    QTest::newRow("a Qt option: runs")
        << QStringList{QStringLiteral("kova"), QStringLiteral("-platform"), QStringLiteral("offscreen")}
        << "";
    QTest::newRow("--version") << QStringList{QStringLiteral("kova"), QStringLiteral("--version")}
                               << "DuridEvoreKova 10.3.1\n";
    QTest::newRow("--help") << QStringList{QStringLiteral("kova"), QStringLiteral("--help")} << "Usage:";
    // An unknown option before "-h" still gives the help, not an error.
    QTest::newRow("-h after another")
        << QStringList{QStringLiteral("kova"), QStringLiteral("-x"), QStringLiteral("-h")} << "Usage:";
}

void TestAppPaths::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, starts);
    // Fixed installed paths let the help text's folders be checked without touching the file
    // system.
    const AppPaths paths{true, QStringLiteral("/usr/lib/duridevorekova"),
                         QStringLiteral("/home/s/.config/DuridEvoreKova"),
                         QStringLiteral("/home/s/.local/state/DuridEvoreKova")};
    const auto answer = CommandLineAnswer(arguments, paths);
    if (starts.isEmpty()) {
        QVERIFY(!answer);
        return;
    }
    QVERIFY(answer);
    QVERIFY2(answer->startsWith(starts), qPrintable(*answer));
    if (starts == QLatin1String("Usage:")) {
        // The help names this executable's folders and the variables that move them.
        for (const char* part : {"/home/s/.config/DuridEvoreKova/DavarOzav.ini",
                                 "/home/s/.local/state/DuridEvoreKova/DavarOzav.log",
                                 "/home/s/.local/state/DuridEvoreKova/receipts/", "XDG_CONFIG_HOME",
                                 "XDG_STATE_HOME", "QT_QPA_PLATFORM", "installed"})
            QVERIFY2(answer->contains(QLatin1String(part)), part);
    }
}

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_app_paths.moc"
