// A whole upgrade through the window, offscreen: the check-version button, the
// question answered Yes, the files put in place with the old executable as the
// backup, the end of the upgrade asking the exit question; Yes ends the program and
// the executable in the folder is then the new version, No leaves the old program
// running. The executable is a small stand-in built as 10.3.1 and as 10.3.2.

#include "UpgradeFixture.h"
#include "UpgradeServer.h"

#include "app/engine/AppPaths.h"
#include "app/engine/Version.h"
#include "app/engine/WindowDesk.h"
#include "app/program/Monitor.h"
#include "app/window/TfrmCtrlMain.h"
#include "i18n/Lang.h"
#include "update/Upgrader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace kova;

namespace {

// Returns nullptr while no visible top-level message box has that objectName, so it can serve as a
// polling condition.
QMessageBox* visibleBox(const QString& objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w);
            box && box->isVisible() && box->objectName() == objectName)
            return box;
    return nullptr;
}

// Answers the window's exit question (a modal box with its own event loop) once it is up.
void answerExitQuestion(QMessageBox::StandardButton answer, QString* text)
{
    // The Yes click opens the exit question in a modal loop of its own and does not return until
    // it is closed, so this timer must be running before the click; it keeps firing inside that
    // loop.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        QMessageBox* box = visibleBox(QStringLiteral("msgExitQuestion"));
        if (!box)
            return;
        *text = box->text();
        QTest::mouseClick(box->button(answer), Qt::LeftButton);
        // Deleting the timer after the first click means the answer is given once; text must stay
        // valid until then.
        poll->deleteLater();
    });
    poll->start(20);
}

QString runProgram(const QString& path)
{
    QProcess p;
    p.start(path, {});
    // A failed start, a crash, a timeout or a non-zero exit all give this marker, which never
    // equals a version string.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("(did not run)");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString lastLogLine(const QString& path)
{
    // The run log ends its lines with CRLF; empty pieces are dropped so a trailing line break does
    // not hide the last line.
    const QStringList lines =
        QString::fromUtf8(ReadAll(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace

class TestUpdateWindow : public QObject
{
    Q_OBJECT
private slots:
    void fullRun_data();
    void fullRun();
    void installedCopyLeavesUpdatesToThePackageManager_data();
    void installedCopyLeavesUpdatesToThePackageManager();
};

void TestUpdateWindow::fullRun_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<bool>("exitYes");
    QTest::addColumn<QString>("questionPart");
    QTest::addColumn<QString>("exitText");
    QTest::newRow("English, exit confirmed") << int(LangEN) << true << QStringLiteral("Upgrade now?")
                                             << QStringLiteral("Do you want to close the sync program? ");
    QTest::newRow("Chinese, exit declined") << int(LangGB) << false << QStringLiteral("是否现在升级")
                                            << QStringLiteral("是否退出同步程序, 退出后数据将无法同步了?");
}

void TestUpdateWindow::fullRun()
{
    QFETCH(int, lang);
    QFETCH(bool, exitYes);
    QFETCH(QString, questionPart);
    QFETCH(QString, exitText);

    UpgradeFixture fx;
    QVERIFY(fx.make(ReadAll(QStringLiteral(KOVA_PROBE_NEW))));
    const QString exe = fx.exePath();
    QVERIFY(QFile::remove(exe) && QFile::copy(QStringLiteral(KOVA_PROBE_OLD), exe));
    const QByteArray oldExe = ReadAll(exe);
    const QString logFile = RunLogFilePath(fx.installDir());
    QCOMPARE(runProgram(exe), QStringLiteral("10.3.1"));
    QVERIFY(lastLogLine(logFile).endsWith(QLatin1String("Start...10.3.1")));

    UpgradeServer server;
    QVERIFY(server.start());
    fx.publish(server);
    const QString address = server.url(QStringLiteral("/KOVA/DuridEvore/upgrade.inf"));
    // The settings file points the upgrade at the test server and the cloud root at port 1 of
    // loopback.
    QVERIFY(WriteAll(SettingsFilePath(fx.installDir()),
                     QStringLiteral("[Language]\nLang=%1\n[Upgrade]\nInfoAddress=%2\nPublicKey=%3\n"
                                    "[KovaCloud]\nopen_app_root=http://127.0.0.1:1/\n")
                         .arg(lang)
                         .arg(address, fx.publicKeyText())
                         .toUtf8()));

    // The program as main() builds it, with this folder as the program's folder.
    MonitorOptions options;
    options.programDir = fx.installDir();
    options.executablePath = exe;
    options.computerName = QStringLiteral("testbox");
    options.systemPrinters = false;
    options.commandPort = false;
    // Automatic checks are off, so the only check is the button press below.
    options.autoUpdateCheck = false;
    Monitor monitor(options);
    QSignalSpy ended(&monitor.desk(), &WindowDesk::closed);
    AppSettings loaded;
    QObject here;
    connect(&monitor.desk(), &WindowDesk::settingsLoaded, &here,
            [&loaded](const AppSettings& s, const SettingsView&) { loaded = s; });
    {
        monitor.start();
        TfrmCtrlMain& window = *monitor.window();
        Upgrader& upgrader = *monitor.upgrader();
        QSignalSpy shown(&window, &TfrmCtrlMain::settingsShownChanged);
        // Shown settings mean they were loaded, so loaded has been filled by the time this passes.
        QVERIFY(window.settingsShown() || shown.wait(10000));
        QCOMPARE(loaded.UpgradeInfoAddress, address);

        QSignalSpy finished(&upgrader, &Upgrader::finished);
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("btnCheckUpgrade")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(visibleBox(QStringLiteral("msgUpgradeQuestion")), 30000);
        QMessageBox* question = visibleBox(QStringLiteral("msgUpgradeQuestion"));
        QVERIFY2(question->text().contains(questionPart) &&
                     question->text().contains(QLatin1String("10.3.2")),
                 qPrintable(question->text()));
        QCOMPARE(ReadAll(exe), oldExe); // nothing happens before the answer

        QString asked;
        // Armed before the click, because the exit question opens inside the upgrade's end step
        // while that click is still running.
        answerExitQuestion(exitYes ? QMessageBox::Yes : QMessageBox::No, &asked);
        QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        // asked is filled only when the poller answers the exit box, so this also waits for that
        // answer.
        QTRY_COMPARE_WITH_TIMEOUT(asked, exitText, 10000);

        // The files are in place; the old executable is the backup.
        QCOMPARE(ReadAll(exe), ReadAll(QStringLiteral(KOVA_PROBE_NEW)));
        QCOMPARE(ReadAll(exe + QStringLiteral(".bak")), oldExe);
        QVERIFY(!QFileInfo::exists(exe + QStringLiteral(".001")));
        QCOMPARE(ReadAll(fx.installed(QStringLiteral("logo.bmp"))),
                 ReadAll(fx.released(QStringLiteral("logo.bmp"))));
        QCOMPARE(visibleBox(QStringLiteral("msgUpgradeMessage")), nullptr); // nothing went wrong

        // Yes turns the close into an exit and hides the window; No keeps it a minimise with the
        // window still shown.
        if (exitYes) {
            QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000); // the program ends
            QCOMPARE(window.CloseRequest(), TfrmCtrlMain::CloseReason::Exit);
            QVERIFY(!window.isVisible());
        } else {
            // The old program keeps running: the window is there and keeps working.
            QTest::qWait(300);
            QCOMPARE(ended.size(), 0);
            QCOMPARE(window.CloseRequest(), TfrmCtrlMain::CloseReason::Minimise);
            QVERIFY(window.isVisible());
        }
    }
    QVERIFY(monitor.stop(10000)); // the window closed, the engine ended: nothing writes the log now
    if (exitYes)
        QVERIFY(lastLogLine(logFile).endsWith(QLatin1String("Exited")));

    // Started again, it is the new version.
    QCOMPARE(runProgram(exe), QStringLiteral("10.3.2"));
    QVERIFY2(lastLogLine(logFile).endsWith(QLatin1String("Start...10.3.2")),
             qPrintable(lastLogLine(logFile)));
}

void TestUpdateWindow::installedCopyLeavesUpdatesToThePackageManager_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("message");
    QTest::newRow("English") << int(LangEN)
                             << QStringLiteral(
                                    "This program was installed as a package: updates come from the "
                                    "system's package manager.");
    QTest::newRow("simplified Chinese")
        << int(LangGB) << QStringLiteral("本程序是作为软件包安装的，更新由系统的软件包管理器提供。");
    QTest::newRow("traditional Chinese")
        << int(LangBig5) << QStringLiteral("本程序是作為軟件包安裝的，更新由系統的軟件包管理器提供。");
}

// A package's folder (the marker beside the executable): the settings come from the
// XDG config folder, the run log goes to the state folder, and the check-version
// button asks no server and changes nothing in the program's folder, though a newer
// signed release is on offer.
void TestUpdateWindow::installedCopyLeavesUpdatesToThePackageManager()
{
    QFETCH(int, lang);
    QFETCH(QString, message);

    UpgradeFixture fx;
    QVERIFY(fx.make());
    // The marker beside the executable makes the program treat the folder as a package install;
    // the digest is taken after it, so the marker is part of the state that must stay unchanged.
    QVERIFY(WriteAll(QDir(fx.installDir()).filePath(QLatin1String(InstalledMarkerName)), "package\n"));
    const QMap<QString, QString> before = FolderDigest(fx.installDir());
    UpgradeServer server;
    QVERIFY(server.start());
    fx.publish(server);
    const QString address = server.url(QStringLiteral("/KOVA/DuridEvore/upgrade.inf"));

    const QString xdg = fx.rootDir() + QStringLiteral("/home");
    // Both XDG folders point inside the fixture root, where the program must then find its
    // settings and put its run log.
    qputenv("XDG_CONFIG_HOME", (xdg + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_STATE_HOME", (xdg + QStringLiteral("/state")).toUtf8());
    const QString configDir = xdg + QStringLiteral("/config/DuridEvoreKova");
    const QString stateDir = xdg + QStringLiteral("/state/DuridEvoreKova");
    QVERIFY(QDir().mkpath(configDir));
    // The settings exist only in the config folder; the program's folder has none.
    QVERIFY(WriteAll(SettingsFilePath(configDir),
                     QStringLiteral("[Language]\nLang=%1\n[Upgrade]\nInfoAddress=%2\nPublicKey=%3\n"
                                    "[KovaCloud]\nopen_app_root=http://127.0.0.1:1/\n")
                         .arg(lang)
                         .arg(address, fx.publicKeyText())
                         .toUtf8()));

    MonitorOptions options;
    options.programDir = fx.installDir();
    options.executablePath = fx.exePath();
    options.systemPrinters = false;
    options.commandPort = false;
    Monitor monitor(options);
    QVERIFY(monitor.paths().installed);
    QCOMPARE(monitor.paths().stateDir, stateDir);
    AppSettings loaded;
    QObject here;
    connect(&monitor.desk(), &WindowDesk::settingsLoaded, &here,
            [&loaded](const AppSettings& s, const SettingsView&) { loaded = s; });
    {
        monitor.start();
        TfrmCtrlMain& window = *monitor.window();
        QSignalSpy shown(&window, &TfrmCtrlMain::settingsShownChanged);
        QVERIFY(window.settingsShown() || shown.wait(10000));
        QCOMPARE(loaded.UpgradeInfoAddress, address); // read from the config folder

        QSignalSpy finished(monitor.upgrader(), &Upgrader::finished);
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("btnCheckUpgrade")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(visibleBox(QStringLiteral("msgUpgradeMessage")), 10000);
        QMessageBox* box = visibleBox(QStringLiteral("msgUpgradeMessage"));
        // An Information box with the package message is the only reply, and finished has already
        // reported PackageManaged.
        QCOMPARE(box->text(), message);
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].value<UpgradeResult>(), UpgradeResult::PackageManaged);
        box->close();

        // A save replaces the settings file where it was read, readable by its owner only.
        QVERIFY(QFile::setPermissions(SettingsFilePath(configDir), QFile::ReadOwner | QFile::WriteOwner |
                                                                       QFile::ReadGroup | QFile::ReadOther));
        QSignalSpy saved(&monitor.desk(), &WindowDesk::settingsSaved);
        window.btnSaveConfigClick();
        QVERIFY(saved.wait(10000));
        QVERIFY(saved[0][0].toBool());
        // ReadUser, WriteUser and ExeUser describe the current user rather than the owner and are
        // masked out; what remains must be owner read and write only.
        QCOMPARE(QFile::permissions(SettingsFilePath(configDir)) &
                     ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        // The save writes back to the config folder and creates no settings file in the program's
        // folder.
        QCOMPARE(QFileInfo(SettingsFilePath(fx.installDir())).exists(), false);
    }
    QVERIFY(monitor.stop(10000));
    // No request reached the server, and the program's folder is byte for byte as before, marker
    // included.
    QCOMPARE(server.requests(), QStringList());
    QCOMPARE(FolderDigest(fx.installDir()), before);
    // The run log in the state folder records the updater's refusal.
    QVERIFY(lastLogLine(RunLogFilePath(stateDir)).contains(QLatin1String("AutoUpgraderPro1 ")));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_STATE_HOME");
}

QTEST_MAIN(TestUpdateWindow)
#include "tst_update_window.moc"
