// The Debian package as a dealer gets it: made by CPack from this build, its control
// data (dependencies found in the executables, no -dev package, the login and menu
// entries), then unpacked with dpkg-deb into a temporary root and run offscreen
// against the cloud simulator, once as installed (the package's folder with its
// marker: files under temporary XDG folders) and once as a portable copy of the
// same folder (files beside the executable, as with scripts/run.sh).
#include "app/engine/AppPaths.h"
#include "app/engine/Version.h"
#include "support/CloudSimProcess.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace kova;

namespace {

// Expected Debian package name; it is compared only with the Package field of the control data.
const QString Pkg = QStringLiteral("duridevorekova");
// Absolute path as installed; the tests prefix it with m_root, so it points into the unpacked copy
// under the temporary folder.
const QString LibExec = QStringLiteral("/usr/libexec/duridevorekova");

// An unreadable or missing file gives an empty string, so polling a file that does not exist yet
// simply compares as empty instead of failing.
QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Creates the parent folders first; true only if the folder exists, the file opens and every byte
// is written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return QDir().mkpath(QFileInfo(path).path()) && f.open(QIODevice::WriteOnly) &&
           f.write(bytes) == bytes.size();
}

// Runs a command to its end; its standard output, or nothing when it failed.
std::optional<QString> run(const QString& program, const QStringList& args, int timeoutMs = 120000,
                           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    // A timeout, a crash and a non-zero exit all give nullopt plus a warning with the standard
    // error; callers use value_or(QString()) so a failure just fails the comparison that follows.
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << program << args.join(QLatin1Char(' '))
                             << "failed:" << p.readAllStandardError();
        return std::nullopt;
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every file under a folder, relative, sorted.
QStringList filesUnder(const QString& dir)
{
    QStringList out;
    // Hidden and System entries are included so dot-files, sockets and links count too, because
    // the listing is used to prove a folder gained nothing.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    // Sorted so that two listings of the same folder compare equal whatever order the iterator
    // walked them in.
    out.sort();
    return out;
}

} // namespace

// Slots run in declaration order after initTestCase, which finds or builds the .deb, unpacks it
// into m_root and starts the simulator the printing slots send their credentials to.
class TestPackage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void controlData();
    void contents();
    void commandLineTouchesNothing();
    void printsOrders_data();
    void printsOrders();
    void waitsForTheSchedulerThenPrints();

private:
    // Reads one control field with dpkg-deb -f; a failing call gives an empty string, which then
    // fails the check that uses it.
    QString field(const QString& name) const
    {
        return run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, name})
            .value_or(QString())
            .trimmed();
    }

    // Holds the CPack output and the unpacked root; it is removed when the test object goes, after
    // every slot has run.
    QTemporaryDir m_tmp;
    QString m_deb;
    QString m_root; // the package unpacked
    // Started once and shared by both printing slots; its app id, key and API root go into each
    // ini they write.
    CloudSimProcess m_sim;
};

void TestPackage::initTestCase()
{
    // Without dpkg-deb nothing here can be checked, so the whole test case is skipped rather than
    // failed.
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
        QSKIP("dpkg-deb is not installed");
    QVERIFY(m_tmp.isValid());
    // KOVA_DEB lets an existing .deb be tested; otherwise CPack builds one from this build tree's
    // CPackConfig.cmake.
    m_deb = qEnvironmentVariable("KOVA_DEB");
    if (m_deb.isEmpty()) {
        if (!QFileInfo::exists(QStringLiteral(KOVA_CPACK)))
            QSKIP("cpack is not installed");
        const QString out = m_tmp.filePath(QStringLiteral("deb"));
        QVERIFY(run(QStringLiteral(KOVA_CPACK),
                    {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out,
                     QStringLiteral("--config"), QStringLiteral(KOVA_BINARY_DIR "/CPackConfig.cmake")})
                    .has_value());
        // The output folder is new, so exactly one .deb must be found in it; none or several fails
        // here.
        const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        m_deb = QDir(out).filePath(debs.first());
    }
    m_root = m_tmp.filePath(QStringLiteral("root"));
    // dpkg-deb -x unpacks the data files only, without maintainer scripts, so m_root mirrors the
    // layout the package would install.
    QVERIFY(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root}).has_value());

    // The scenario supplies the orders that the printing slots wait to see as receipts.
    CloudSimProcess::Options o;
    o.scenario = QStringLiteral(KOVA_GUI_DATA_DIR "/window.json");
    QVERIFY(m_sim.start(o));
}

void TestPackage::controlData()
{
    QCOMPARE(field(QStringLiteral("Package")), Pkg);
    // Must equal the AppVersion built into this build, so a stale .deb given through KOVA_DEB
    // fails here.
    QCOMPARE(field(QStringLiteral("Version")), QLatin1String(AppVersion));
    QCOMPARE(field(QStringLiteral("Section")), QStringLiteral("misc"));
    // Maintainer must read as a name followed by an address in angle brackets.
    QVERIFY(field(QStringLiteral("Maintainer")).contains(QRegularExpression(QStringLiteral("^.+ <.+@.+>$"))));
    QVERIFY(!field(QStringLiteral("Description")).isEmpty());

    // Entries are split on ", " and cut to their first word, dropping version limits: "libc6 (>=
    // 2.34)" becomes "libc6".
    const QStringList depends = field(QStringLiteral("Depends")).split(QStringLiteral(", "));
    QStringList names;
    for (const QString& d : depends)
        names << d.section(QLatin1Char(' '), 0, 0);
    // Found in the executables by dpkg-shlibdeps, and what the program needs beside them.
    for (const char* need : {"libqt6widgets6", "libcups2", "libcurl4", "libicu72", "libopencc1.1",
                             "libsodium23", "fonts-noto-cjk", "cups-client"})
        QVERIFY2(names.contains(QLatin1String(need)), need);
    // No development package or build tool may be a dependency: nothing ending in -dev or starting
    // with gcc, g++, clang, cmake or build-essential.
    for (const QString& name : names) {
        QVERIFY2(!name.endsWith(QLatin1String("-dev")), qPrintable(name));
        QVERIFY2(!QRegularExpression(QStringLiteral("^(gcc|g\\+\\+|clang|cmake|build-essential)"))
                      .match(name)
                      .hasMatch(),
                 qPrintable(name));
    }
    // Pulls the conffiles member out of the control archive through a shell pipe; it must list the
    // login entry and nothing else.
    const QString conffiles =
        run(QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("dpkg-deb --ctrl-tarfile '%1' | tar -xO "
                                                  "./conffiles")
                                       .arg(m_deb)})
            .value_or(QString());
    QCOMPARE(conffiles, QStringLiteral("/etc/xdg/autostart/duridevorekova.desktop\n"));
}

void TestPackage::contents()
{
    // The monitor in a folder of its own with the marker; links in /usr/bin.
    QVERIFY(QFileInfo(m_root + LibExec + QStringLiteral("/DuridEvoreKova")).isExecutable());
    // The marker beside the executable marks the installed layout; printsOrders copies only the
    // two executables to get a folder without it.
    QVERIFY(QFileInfo::exists(m_root + LibExec + QLatin1Char('/') + QLatin1String(InstalledMarkerName)));
    QVERIFY(QFileInfo::exists(m_root + LibExec + QStringLiteral("/scenarios/demo.json")));
    // symLinkTarget gives an absolute path, so it matches the canonical target inside m_root only
    // when the link in the package resolves there.
    QCOMPARE(QFileInfo(m_root + QStringLiteral("/usr/bin/duridevorekova")).symLinkTarget(),
             QFileInfo(m_root + LibExec + QStringLiteral("/DuridEvoreKova")).canonicalFilePath());
    QCOMPARE(QFileInfo(m_root + QStringLiteral("/usr/bin/duridevorekova-cloudsim")).symLinkTarget(),
             QFileInfo(m_root + LibExec + QStringLiteral("/cloudsim")).canonicalFilePath());
    QVERIFY(QFileInfo::exists(m_root +
                              QStringLiteral("/usr/share/icons/hicolor/scalable/apps/duridevorekova.svg")));
    QVERIFY(QFileInfo::exists(m_root + QStringLiteral("/usr/share/doc/duridevorekova/copyright")));

    // The menu entry and the login entry start the linked command with the icon.
    for (const char* entry :
         {"/usr/share/applications/duridevorekova.desktop", "/etc/xdg/autostart/duridevorekova.desktop"}) {
        // Each entry must begin with the group header and contain each key as a whole line; the
        // surrounding newlines stop a longer Exec value from matching.
        const QString text = fileText(m_root + QLatin1String(entry));
        QVERIFY2(text.startsWith(QLatin1String("[Desktop Entry]\n")), entry);
        for (const char* line : {"\nType=Application\n", "\nExec=duridevorekova\n", "\nIcon=duridevorekova\n",
                                 "\nTerminal=false\n"})
            QVERIFY2(text.contains(QLatin1String(line)), line);
    }
    // The packaged simulator runs (its libraries are there).
    QVERIFY(
        run(m_root + QStringLiteral("/usr/bin/duridevorekova-cloudsim"), {QStringLiteral("--help")}, 20000)
            .value_or(QString())
            .contains(QLatin1String("--scenario")));
}

void TestPackage::commandLineTouchesNothing()
{
    // A new HOME with the XDG config and state variables removed, so the program falls back to
    // ~/.config and ~/.local/state under it, and the help text must show those paths.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_STATE_HOME"));
    // The runtime folder is that same HOME, so a lock made there would also appear in the final
    // listing.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    const QString exe = m_root + QStringLiteral("/usr/bin/duridevorekova");
    // The expected line is written out in full, so it must change whenever the version does.
    QCOMPARE(run(exe, {QStringLiteral("--version")}, 20000, env).value_or(QString()),
             QStringLiteral("DuridEvoreKova 10.3.1\n"));
    const QString help = run(exe, {QStringLiteral("--help")}, 20000, env).value_or(QString());
    QVERIFY2(help.contains(home.path() + QStringLiteral("/.config/DuridEvoreKova/DavarOzav.ini")),
             qPrintable(help));
    QVERIFY2(help.contains(home.path() + QStringLiteral("/.local/state/DuridEvoreKova/DavarOzav.log")),
             qPrintable(help));
    // HOME must still be empty after --version and --help.
    QCOMPARE(filesUnder(home.path()), QStringList()); // no lock, no folder, no file
}

void TestPackage::printsOrders_data()
{
    // Each row runs printsOrders once: true runs the installed layout, false a portable copy.
    QTest::addColumn<bool>("installed");
    QTest::newRow("installed") << true;
    QTest::newRow("portable copy") << false;
}

void TestPackage::printsOrders()
{
    QFETCH(bool, installed);
    // Everything the program may write goes under this folder, which is removed when the row ends.
    QTemporaryDir tmp;
    const QString home = tmp.filePath(QStringLiteral("home"));
    const QString runtime = tmp.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(runtime));
    // The runtime folder is limited to its owner, the mode XDG_RUNTIME_DIR is expected to have.
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // Installed: the unpacked package, its folder read-only. Portable: a copy of the
    // folder without the marker, as a folder copied by hand.
    QString programDir = m_root + LibExec;
    // The installed row starts through the /usr/bin link; the portable row starts its own copied
    // executable.
    QString exe = m_root + QStringLiteral("/usr/bin/duridevorekova");
    if (!installed) {
        programDir = tmp.filePath(QStringLiteral("kova"));
        QVERIFY(QDir().mkpath(programDir));
        for (const char* name : {"DuridEvoreKova", "cloudsim"})
            QVERIFY(QFile::copy(m_root + LibExec + QLatin1Char('/') + QLatin1String(name),
                                programDir + QLatin1Char('/') + QLatin1String(name)));
        exe = programDir + QStringLiteral("/DuridEvoreKova");
    }
    // Listing taken before the run and compared afterwards to show the installed folder gained
    // nothing.
    const QStringList programFiles = filesUnder(programDir);
    const auto writable = QFile::permissions(programDir);
    // With write permission removed, any attempt to write beside the installed executable fails
    // instead of leaving files there.
    if (installed)
        QVERIFY(QFile::setPermissions(programDir, writable & ~(QFile::WriteOwner | QFile::WriteUser |
                                                               QFile::WriteGroup | QFile::WriteOther)));
    // Write permission is put back however the row ends, so the temporary folder can still be
    // removed.
    const auto restore = qScopeGuard([&] { QFile::setPermissions(programDir, writable); });

    // Installed: config and state go in a DuridEvoreKova subfolder of the XDG folders set below.
    // Portable: both live in the program's own folder.
    const QString configDir = installed ? home + QStringLiteral("/cfg/DuridEvoreKova") : programDir;
    const QString stateDir = installed ? home + QStringLiteral("/state/DuridEvoreKova") : programDir;
    const QStringList ini{QStringLiteral("[KovaCloud]"),
                          QStringLiteral("open_app_id=") + m_sim.appId(),
                          QStringLiteral("open_app_key=") + m_sim.appKey(),
                          QStringLiteral("open_app_root=") + m_sim.apiRoot(),
                          QStringLiteral("Shop_id=1024"),
                          QStringLiteral("[Format]"),
                          QStringLiteral("FromTime=00:00:00"),
                          QStringLiteral("ToTime=23:59:59"),
                          QStringLiteral("PrintBill=1"),
                          QStringLiteral("PrintPosBill=1"),
                          QStringLiteral("PrintDevID=1"),
                          QStringLiteral("[Config]"),
                          QStringLiteral("BillPrintName=Receipt PDF")};
    // Written before the program starts, so its first read of the settings finds them.
    QVERIFY(
        writeFile(configDir + QStringLiteral("/DavarOzav.ini"), ini.join(QLatin1Char('\n')).toUtf8() + '\n'));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Offscreen lets the GUI run with no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    // These make configDir and stateDir above the folders the installed program uses.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/cfg"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home);
    // The output is never read; results are checked only through the files the program writes.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, {});
    QVERIFY(p.waitForStarted());

    // Receipt folders and day logs are named by date in yyyyMMdd form.
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const QString receipts = stateDir + QStringLiteral("/receipts/") + day;
    // Polls up to 40 s until four receipt PDFs exist for today.
    QTRY_COMPARE_WITH_TIMEOUT(
        QDir(receipts).entryList({QStringLiteral("*-receipt*.pdf")}, QDir::Files).size(), 4, 40000);
    const QString dayFile = stateDir + QStringLiteral("/log/") + day + QStringLiteral(".log");
    // The day log must then have four non-empty lines, the same count as the receipts.
    QTRY_COMPARE_WITH_TIMEOUT(fileText(dayFile).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 4, 5000);
    QVERIFY(fileText(stateDir + QStringLiteral("/DavarOzav.log")).contains(QLatin1String("Start...10.3.1")));
    // terminate sends SIGTERM; the program must stop within 15 s with exit code 0.
    p.terminate();
    QVERIFY(p.waitForFinished(15000));
    QCOMPARE(p.exitCode(), 0);

    if (installed) {
        // The package's folder is as it was; the state folder the program made is the
        // user's alone (the config folder was made by the test here).
        QCOMPARE(filesUnder(programDir), programFiles);
        // None of the group or other permission bits may be set on the state folder.
        for (const QString& dir : {stateDir})
            QCOMPARE(QFile::permissions(dir) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                     QFile::Permissions());
        QVERIFY(fileText(stateDir + QStringLiteral("/DavarOzav.log"))
                    .contains(QLatin1String("Installed: settings in ")));
        // No run log may appear beside the installed executable.
        QVERIFY(!QFileInfo::exists(programDir + QStringLiteral("/DavarOzav.log")));
    } else {
        // Nothing outside the program's folder, the instance lock included.
        QCOMPARE(filesUnder(home), QStringList());
        // In the portable layout the run log sits in the program's folder.
        QVERIFY(filesUnder(programDir).contains(QStringLiteral("DavarOzav.log")));
    }
}

// Started at login before the CUPS scheduler answers (its socket not there yet): the
// monitor keeps running, the order for the CUPS printer waits, and when the scheduler
// answers the waiting orders print.
void TestPackage::waitsForTheSchedulerThenPrints()
{
    // The real scheduler's socket; later a link to it makes the scheduler appear to the monitor.
    const QString realSocket = QStringLiteral("/run/cups/cups.sock");
    const QString queue = QStringLiteral("KovaLateScheduler");
    int rc = -1;
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // The helper script sets up the queue; exit code 2 or a missing socket skips the test, and
        // any other non-zero code fails at the comparison below.
        p.start(QStringLiteral(KOVA_SOURCE_DIR "/tests/integration/printing/cups-pdf-queue.sh"), {queue});
        // A timeout or crash becomes -1, so it fails that comparison.
        rc = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        if (rc == 2 || !QFileInfo(realSocket).exists())
            QSKIP(qPrintable(QStringLiteral("no CUPS scheduler here: ") + QString::fromUtf8(p.readAll())));
    }
    QCOMPARE(rc, 0);
    // The queue is deleted however the test ends; lpadmin is tried in /usr/sbin first and
    // otherwise looked up on PATH.
    const auto removeQueue = qScopeGuard([&queue] {
        const QString lpadmin = QFile::exists(QStringLiteral("/usr/sbin/lpadmin"))
                                    ? QStringLiteral("/usr/sbin/lpadmin")
                                    : QStringLiteral("lpadmin");
        QProcess::execute(lpadmin, {QStringLiteral("-x"), queue});
    });

    QTemporaryDir tmp;
    const QString home = tmp.filePath(QStringLiteral("home"));
    const QString runtime = tmp.filePath(QStringLiteral("runtime"));
    // A socket path where nothing listens at first; the monitor is pointed at it through
    // CUPS_SERVER.
    const QString socket = tmp.filePath(QStringLiteral("cups.sock"));
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // No XDG overrides in this run, so state falls back to ~/.local/state under the temporary
    // home.
    const QString stateDir = home + QStringLiteral("/.local/state/DuridEvoreKova");
    const QStringList ini{QStringLiteral("[KovaCloud]"),
                          QStringLiteral("open_app_id=") + m_sim.appId(),
                          QStringLiteral("open_app_key=") + m_sim.appKey(),
                          QStringLiteral("open_app_root=") + m_sim.apiRoot(),
                          QStringLiteral("Shop_id=1024"),
                          QStringLiteral("[Format]"),
                          QStringLiteral("FromTime=00:00:00"),
                          QStringLiteral("ToTime=23:59:59"),
                          QStringLiteral("PrintBill=1"),
                          QStringLiteral("PrintPosBill=1"),
                          QStringLiteral("PrintDevID=1"),
                          QStringLiteral("[Config]"),
                          QStringLiteral("BillPrintName=") + queue};
    QVERIFY(writeFile(home + QStringLiteral("/.config/DuridEvoreKova/DavarOzav.ini"),
                      ini.join(QLatin1Char('\n')).toUtf8() + '\n'));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_STATE_HOME"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("CUPS_SERVER"), socket); // nothing listens there yet
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(m_root + QStringLiteral("/usr/bin/duridevorekova"), {});
    QVERIFY(p.waitForStarted());
    // Stops the monitor on every exit path: SIGTERM first, then a kill if it has not ended within
    // 15 s.
    const auto stop = qScopeGuard([&p] {
        p.terminate();
        if (!p.waitForFinished(15000))
            p.kill();
    });

    const QString runLog = stateDir + QStringLiteral("/DavarOzav.log");
    const QString dayFile = stateDir + QStringLiteral("/log/") +
                            QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                            QStringLiteral(".log");
    // Told as the printer's condition (the scheduler does not answer) or as an order waiting.
    QTRY_VERIFY_WITH_TIMEOUT(fileText(runLog).contains(QLatin1String("waits for the printer")) ||
                                 fileText(runLog).contains(QStringLiteral("Printer %1: ").arg(queue)),
                             40000);
    // The monitor must still be running while the scheduler cannot be reached, and the day log
    // must have no lines yet.
    QCOMPARE(p.state(), QProcess::Running);
    QCOMPARE(fileText(dayFile).trimmed(), QString()); // nothing printed yet

    // The scheduler answers: its socket appears where the monitor looks.
    QVERIFY(QFile::link(realSocket, socket));
    // All four waiting orders must then print within 40 s.
    QTRY_COMPARE_WITH_TIMEOUT(fileText(dayFile).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 4,
                              40000);
    QCOMPARE(p.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
