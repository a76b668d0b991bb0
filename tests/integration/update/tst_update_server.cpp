// The updater against a version server over loopback: a whole upgrade, the
// refusals (each leaves the install folder byte for byte as it was), https, and
// the check running in the background.

#include "UpgradeFixture.h"
#include "UpgradeServer.h"

#include "i18n/Lang.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "update/FileSwap.h"
#include "update/Upgrader.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace kova;

// Lets QVariant, and so QSignalSpy and QFETCH, hold the result enum; initTestCase also registers
// it at run time.
Q_DECLARE_METATYPE(kova::UpgradeResult)

namespace {

// The signature is looked for beside this file as upgrade.inf.sig, and the released files in the
// same folder.
const QString InfoPath = QStringLiteral("/KOVA/DuridEvore/upgrade.inf");

QByteArray flipByte(QByteArray bytes, qsizetype at)
{
    // Toggling the lowest bit changes exactly one byte; '2' (0x32) becomes '3' (0x33), which is
    // how InfoByteFlipped turns 10.3.2 into 10.3.3. bytes arrives by value, so the caller's array
    // stays as it was.
    bytes[at] = char(bytes[at] ^ 0x01);
    return bytes;
}

QStringList leftovers(const QString& dir)
{
    // Temporary download files still in the folder, hidden ones included; a finished upgrade must
    // leave none.
    return QDir(dir).entryList({QStringLiteral("*.uTMP")}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestUpdateServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void upgradeInPlace();
    void restartFlagLeftSetRestartsTheProgram();
    void answerNoTouchesNothing();
    void refusals_data();
    void refusals();
    void httpsWithTestCertificate();
    void httpsToHttpRedirectIsRefused();
    void checkRunsInTheBackground();
    void automaticCheckShowsOnlyOffersAndRefusals();

private:
    // Result stays Cancelled when finished does not come within the wait in press.
    struct Run
    {
        UpgradeResult result = UpgradeResult::Cancelled;
        QStringList questions;
        QStringList messages;
        int endCalls = 0;
        QStringList restarts;
    };
    // One press of the check button, answering the question with `yes`; the end
    // handler is the program's unless `leaveRestart`.
    Run press(const UpgradeFixture& fx, const QString& address, const QString& publicKey, bool yes,
              const DownloadOptions& download = {}, int lang = LangEN, bool leaveRestart = false);

    ManualClock m_clock;
    // One run log with an empty path and a manual clock, shared by every Upgrader the tests build.
    RunLog m_log{m_clock, QString(), QStringLiteral("test")};
};

void TestUpdateServer::initTestCase()
{
    qRegisterMetaType<kova::UpgradeResult>();
    // Every test signs or verifies, so without signatures the whole suite stops here.
    QVERIFY(SignaturesAvailable());
}

TestUpdateServer::Run TestUpdateServer::press(const UpgradeFixture& fx, const QString& address,
                                              const QString& publicKey, bool yes,
                                              const DownloadOptions& download, int lang, bool leaveRestart)
{
    Run run;
    // The running version is 10.3.1 in every press, so a server offering 10.3.2 is an upgrade.
    UpgraderConfig config{fx.installDir(), fx.exePath(), QStringLiteral("10.3.1"),
                          QStringLiteral("DuridEvoreKova"), download};
    Upgrader up(config, m_log);
    int closes = 0;
    // Unless leaveRestart, the program's own end step runs here; it must ask the program to close
    // (bumping closes) and clear restartNow, so the restarter is not called.
    up.setEndUpgradeHandler([&](bool& restartNow) {
        ++run.endCalls;
        if (!leaveRestart)
            AutoUpgraderPro1EndUpgrade(restartNow, [&closes] { ++closes; });
    });
    // Only records the executable and reports success; no process is started.
    up.setRestarter([&](const QString& exe) {
        run.restarts << exe;
        return true;
    });
    // Answering from inside the signal lets the upgrade go on in the same run, with no event loop
    // turn needed.
    connect(&up, &Upgrader::askUpgrade, &up, [&](const QString&, const QString& question) {
        run.questions << question;
        up.answerUpgrade(yes);
    });
    connect(&up, &Upgrader::showMessage, &up,
            [&](const QString&, const QString& text, bool) { run.messages << text; });
    QSignalSpy finished(&up, &Upgrader::finished);
    up.btnCheckUpgradeClick(address, publicKey, lang);
    // finished may already have fired inside btnCheckUpgradeClick, for a refusal found before any
    // request, so the spy is read before waiting. After 30 seconds without it, the run returns
    // Cancelled.
    if (finished.isEmpty() && !finished.wait(30000))
        return run;
    run.result = finished.first().at(0).value<UpgradeResult>();
    // An install whose end step did not close the program exactly once sets endCalls to -1, which
    // the callers' comparison with 1 then rejects.
    if (run.result == UpgradeResult::Installed && !leaveRestart && closes != 1)
        run.endCalls = -1; // the program was not asked to end
    return run;
}

void TestUpdateServer::upgradeInPlace()
{
    UpgradeFixture fx;
    QVERIFY(fx.make());
    UpgradeServer server;
    QVERIFY(server.start());
    fx.publish(server);
    const QByteArray oldExe = ReadAll(fx.exePath());
    // Digest of readme.txt before the upgrade, compared after it to show the file was not
    // replaced.
    const QString readmeBefore = FolderDigest(fx.installDir()).value(QStringLiteral("readme.txt"));

    const Run run = press(fx, server.url(InfoPath), fx.publicKeyText(), true);
    QCOMPARE(run.result, UpgradeResult::Installed);
    QCOMPARE(run.questions.size(), 1);
    QVERIFY2(run.questions[0].contains(QLatin1String("10.3.2")) &&
                 run.questions[0].contains(QLatin1String("10.3.1")),
             qPrintable(run.questions[0]));
    QCOMPARE(run.endCalls, 1);
    QVERIFY(run.restarts.isEmpty()); // the handler cleared the restart flag
    QVERIFY(run.messages.isEmpty());

    // The new files are in place, the running executable is the backup.
    QCOMPARE(ReadAll(fx.exePath()), ReadAll(fx.released(QStringLiteral("DuridEvoreKova"))));
    QVERIFY(QFileInfo(fx.exePath()).isExecutable());
    // The replaced executable becomes the .bak; no numbered copy such as .001 may be left beside
    // it.
    QCOMPARE(ReadAll(fx.installed(QStringLiteral("DuridEvoreKova.bak"))), oldExe);
    QVERIFY(!QFileInfo::exists(fx.installed(QStringLiteral("DuridEvoreKova.001"))));
    QCOMPARE(ReadAll(fx.installed(QStringLiteral("logo.bmp"))),
             ReadAll(fx.released(QStringLiteral("logo.bmp"))));
    QCOMPARE(ReadAll(fx.installed(QStringLiteral("NewOrder.wav"))),
             ReadAll(fx.released(QStringLiteral("NewOrder.wav"))));
    QCOMPARE(leftovers(fx.installDir()), QStringList());

    // A file of the same size is neither downloaded nor replaced.
    QCOMPARE(FolderDigest(fx.installDir()).value(QStringLiteral("readme.txt")), readmeBefore);
    // The request log shows which files were actually downloaded, not only which ones ended up
    // installed.
    const QStringList asked = server.requests();
    QVERIFY2(!asked.contains(QStringLiteral("/KOVA/DuridEvore/readme.txt")), qPrintable(asked.join(u' ')));
    QVERIFY(asked.contains(QStringLiteral("/KOVA/DuridEvore/NewOrder.wav")));

    // Checking again: this program is still 10.3.1 to the updater, so the server's
    // 10.3.2 is offered again; with 10.3.2 running, nothing is offered.
    UpgraderConfig config{
        fx.installDir(), fx.exePath(), QStringLiteral("10.3.2"), QStringLiteral("DuridEvoreKova"), {}};
    Upgrader up(config, m_log);
    QSignalSpy finished(&up, &Upgrader::finished);
    QSignalSpy asks(&up, &Upgrader::askUpgrade);
    up.btnCheckUpgradeClick(server.url(InfoPath), fx.publicKeyText(), LangEN);
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().at(0).value<UpgradeResult>(), UpgradeResult::NoUpdate);
    QCOMPARE(asks.size(), 0);
}

void TestUpdateServer::restartFlagLeftSetRestartsTheProgram()
{
    UpgradeFixture fx;
    QVERIFY(fx.make());
    UpgradeServer server;
    QVERIFY(server.start());
    fx.publish(server);
    // With leaveRestart the end handler leaves restartNow as the Upgrader set it, so the restarter
    // receives the executable path exactly once.
    const Run run = press(fx, server.url(InfoPath), fx.publicKeyText(), true, {}, LangEN, true);
    QCOMPARE(run.result, UpgradeResult::Installed);
    QCOMPARE(run.endCalls, 1);
    QCOMPARE(run.restarts, QStringList{fx.exePath()});
}

void TestUpdateServer::answerNoTouchesNothing()
{
    UpgradeFixture fx;
    QVERIFY(fx.make());
    UpgradeServer server;
    QVERIFY(server.start());
    fx.publish(server);
    const auto before = FolderDigest(fx.installDir());
    // Declining must happen before any download: the only requests allowed are the information
    // file and its signature.
    const Run run = press(fx, server.url(InfoPath), fx.publicKeyText(), false);
    QCOMPARE(run.result, UpgradeResult::Declined);
    QCOMPARE(run.questions.size(), 1);
    QCOMPARE(run.endCalls, 0);
    QCOMPARE(FolderDigest(fx.installDir()), before);
    for (const QString& path : server.requests())
        QVERIFY2(path.endsWith(QLatin1String("upgrade.inf")) ||
                     path.endsWith(QLatin1String("upgrade.inf.sig")),
                 qPrintable(path));
}

// One way of spoiling the server or the check's inputs per value; refusals_data pairs each with
// the result and message text it must produce.
enum class Tamper
{
    InfoByteFlipped,
    SignatureByteFlipped,
    FileByteFlipped,
    WrongKey,
    TruncatedSignature,
    OlderVersion,
    EqualVersion,
    FileLargerThanListed,
    FileLargerChunked,
    NoSignature,
    OtherProduct,
    FileMissing,
    NoInfoFile,
    ConnectionLost,
    HostUnreachable,
    ServerError,
    BadPublicKey,
};
Q_DECLARE_METATYPE(Tamper)

void TestUpdateServer::refusals_data()
{
    QTest::addColumn<Tamper>("tamper");
    QTest::addColumn<UpgradeResult>("expected");
    QTest::addColumn<QString>("messagePart"); // of the English message the user sees

    const QString refused = QStringLiteral("the upgrade was refused");
    QTest::newRow("information file byte flipped")
        << Tamper::InfoByteFlipped << UpgradeResult::BadSignature << refused;
    QTest::newRow("signature byte flipped")
        << Tamper::SignatureByteFlipped << UpgradeResult::BadSignature << refused;
    QTest::newRow("file byte flipped") << Tamper::FileByteFlipped << UpgradeResult::FileDiffers
                                       << QStringLiteral("The file logo.bmp does not match");
    QTest::newRow("signed with another key") << Tamper::WrongKey << UpgradeResult::BadSignature << refused;
    QTest::newRow("truncated signature")
        << Tamper::TruncatedSignature << UpgradeResult::BadSignature << refused;
    QTest::newRow("older version") << Tamper::OlderVersion << UpgradeResult::NoUpdate
                                   << QStringLiteral("No update available");
    QTest::newRow("equal version") << Tamper::EqualVersion << UpgradeResult::NoUpdate
                                   << QStringLiteral("No update available");
    // This row sends Content-Length one byte over the listed size; the chunked row below gives no
    // length, so the excess can only be found while reading.
    QTest::newRow("file larger than listed") << Tamper::FileLargerThanListed << UpgradeResult::FileTooLarge
                                             << QStringLiteral("The file DuridEvoreKova is larger than");
    QTest::newRow("file larger than listed, no length given")
        << Tamper::FileLargerChunked << UpgradeResult::FileTooLarge
        << QStringLiteral("The file logo.bmp is larger than");
    QTest::newRow("signature missing") << Tamper::NoSignature << UpgradeResult::NoSignature << refused;
    QTest::newRow("another product") << Tamper::OtherProduct << UpgradeResult::WrongProduct << refused;
    QTest::newRow("file missing on the server")
        << Tamper::FileMissing << UpgradeResult::FileMissing
        << QStringLiteral("The file NewOrder.wav is missing on the upgrade server");
    QTest::newRow("no information file") << Tamper::NoInfoFile << UpgradeResult::NoInfoFile
                                         << QStringLiteral("There is no upgrade information file");
    QTest::newRow("connection lost") << Tamper::ConnectionLost << UpgradeResult::ConnectionLost
                                     << QStringLiteral("connection to the upgrade server was lost");
    QTest::newRow("host unreachable") << Tamper::HostUnreachable << UpgradeResult::HostUnreachable
                                      << QStringLiteral("The upgrade server 127.0.0.1 cannot be reached");
    QTest::newRow("server error") << Tamper::ServerError << UpgradeResult::ServerError
                                  << QStringLiteral("answered with error 500");
    QTest::newRow("public key not valid") << Tamper::BadPublicKey << UpgradeResult::BadPublicKey
                                          << QStringLiteral("public key in the settings is not valid");
}

void TestUpdateServer::refusals()
{
    QFETCH(Tamper, tamper);
    QFETCH(UpgradeResult, expected);
    QFETCH(QString, messagePart);

    UpgradeFixture fx;
    QVERIFY(fx.make());
    UpgradeServer server;
    QVERIFY(server.start());
    // Same folder as InfoPath, where publish puts the signature and the released files.
    const QString folder = QLatin1String(UpgradeFixture::UrlFolder);
    QByteArray info = fx.infoBytes();
    // The valid signature of the untouched information file, reused by the cases that change only
    // one side.
    QByteArray sig = fx.signatureBytes(info);
    QString address = server.url(InfoPath);
    QString publicKey = fx.publicKeyText();
    auto file = [&](const QString& name) { return ReadAll(fx.released(name)); };

    switch (tamper) {
    case Tamper::InfoByteFlipped:
        // Offset 5 inside "10.3.2" is its last digit.
        fx.publish(server, flipByte(info, info.indexOf("10.3.2") + 5),
                   sig); // "10.3.3", signature of "10.3.2"
        break;
    case Tamper::SignatureByteFlipped: {
        // The raw signature is unwrapped, changed at byte 17 and wrapped again, so the file keeps
        // its form and only the verification fails.
        const QByteArray raw = *SignatureFromFileBytes(sig);
        fx.publish(server, info, SignatureFileBytes(flipByte(raw, 17)));
        break;
    }
    case Tamper::FileByteFlipped:
        fx.publish(server);
        server.putBytes(folder + QStringLiteral("logo.bmp"), flipByte(file(QStringLiteral("logo.bmp")), 90));
        break;
    case Tamper::WrongKey:
        // A fresh key pair signs the correct information file; the configured public key cannot
        // verify it.
        fx.publish(server, info, SignatureFileBytes(SignBytes(info, GenerateSigningKeyPair().secretKey)));
        break;
    case Tamper::TruncatedSignature:
        fx.publish(server, info, sig.left(60));
        break;
    case Tamper::OlderVersion:
    case Tamper::EqualVersion: {
        // Both versions are signed correctly, so NoUpdate comes from the version comparison alone:
        // 10.2.9 is older and 10.3.1 equals the running version.
        const QByteArray older = fx.infoBytes(tamper == Tamper::OlderVersion ? QStringLiteral("10.2.9")
                                                                             : QStringLiteral("10.3.1"));
        fx.publish(server, older, fx.signatureBytes(older));
        break;
    }
    case Tamper::FileLargerThanListed:
        fx.publish(server);
        server.putBytes(folder + QStringLiteral("DuridEvoreKova"),
                        file(QStringLiteral("DuridEvoreKova")) + "!");
        break;
    case Tamper::FileLargerChunked: {
        fx.publish(server);
        UpgradeServer::Reply r;
        // 9000 extra bytes beyond the released logo, sent in 4096-byte chunks with no
        // Content-Length.
        r.body = file(QStringLiteral("logo.bmp")) + QByteArray(9000, 'x');
        r.chunked = true;
        server.put(folder + QStringLiteral("logo.bmp"), r);
        break;
    }
    case Tamper::NoSignature:
        fx.publish(server);
        server.remove(folder + QStringLiteral("upgrade.inf.sig"));
        break;
    case Tamper::OtherProduct: {
        const QByteArray other = fx.infoBytes(QStringLiteral("10.3.2"), QStringLiteral("AnotherProgram"));
        fx.publish(server, other, fx.signatureBytes(other));
        break;
    }
    case Tamper::FileMissing:
        fx.publish(server);
        server.remove(folder + QStringLiteral("NewOrder.wav"));
        break;
    case Tamper::NoInfoFile:
        fx.publish(server);
        server.remove(folder + QStringLiteral("upgrade.inf"));
        break;
    case Tamper::ConnectionLost: {
        fx.publish(server);
        UpgradeServer::Reply r;
        r.body = file(QStringLiteral("DuridEvoreKova"));
        // The whole executable is announced, but the server drops the connection after 5000 bytes.
        r.breakAfter = 5000;
        server.put(folder + QStringLiteral("DuridEvoreKova"), r);
        break;
    }
    case Tamper::HostUnreachable: {
        // Binding a free loopback port and closing it again yields an address where nothing
        // accepts connections.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        address = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()) + InfoPath;
        closed.close(); // nobody listens there any more
        break;
    }
    case Tamper::ServerError:
        fx.publish(server);
        // Only logo.bmp answers 500; the information file and its signature still verify.
        server.put(folder + QStringLiteral("logo.bmp"), UpgradeServer::Reply{500, "broken"});
        break;
    case Tamper::BadPublicKey:
        fx.publish(server);
        // A shortened key must be refused before any request, which the last check of this test
        // confirms.
        publicKey = publicKey.left(20);
        break;
    }

    // Every refusal must leave the install folder unchanged, never reach the end handler, and show
    // exactly one message.
    const auto before = FolderDigest(fx.installDir());
    const Run run = press(fx, address, publicKey, true);
    QCOMPARE(run.result, expected);
    QCOMPARE(run.endCalls, 0);
    QCOMPARE(run.messages.size(), 1);
    QVERIFY2(run.messages[0].contains(messagePart, Qt::CaseInsensitive), qPrintable(run.messages[0]));
    QCOMPARE(FolderDigest(fx.installDir()), before);
    if (tamper == Tamper::BadPublicKey)
        QCOMPARE(server.requests(), QStringList()); // refused before asking anyone
}

void TestUpdateServer::httpsWithTestCertificate()
{
    QTemporaryDir dir;
    QString cert, key;
    QVERIFY2(UpgradeServer::MakeCertificate(dir.path(), cert, key), "openssl could not make a certificate");
    UpgradeFixture fx;
    QVERIFY(fx.make());
    UpgradeServer server;
    QVERIFY(server.start(cert, key));
    fx.publish(server);
    QVERIFY(server.url(InfoPath).startsWith(QLatin1String("https://")));

    // The system's store does not know the test certificate.
    const auto before = FolderDigest(fx.installDir());
    Run run = press(fx, server.url(InfoPath), fx.publicKeyText(), true);
    QCOMPARE(run.result, UpgradeResult::TlsFailure);
    QCOMPARE(FolderDigest(fx.installDir()), before);

    // caFile makes the Upgrader accept the self-signed certificate, so the same server now yields
    // a complete install.
    DownloadOptions trusting;
    trusting.caFile = cert;
    run = press(fx, server.url(InfoPath), fx.publicKeyText(), true, trusting);
    QCOMPARE(run.result, UpgradeResult::Installed);
    QCOMPARE(ReadAll(fx.exePath()), ReadAll(fx.released(QStringLiteral("DuridEvoreKova"))));
}

void TestUpdateServer::httpsToHttpRedirectIsRefused()
{
    QTemporaryDir dir;
    QString cert, key;
    QVERIFY(UpgradeServer::MakeCertificate(dir.path(), cert, key));
    UpgradeFixture fx;
    QVERIFY(fx.make());
    UpgradeServer tls, plain;
    QVERIFY(tls.start(cert, key));
    QVERIFY(plain.start());
    fx.publish(tls);
    fx.publish(plain);
    // The executable's download is sent to plain http.
    const QString exePath = QStringLiteral("/KOVA/DuridEvore/DuridEvoreKova");
    // The plain server holds every file too, so only the change from https to http can cause the
    // refusal.
    tls.put(exePath, UpgradeServer::Reply{302, {}, plain.url(exePath)});

    DownloadOptions trusting;
    trusting.caFile = cert;
    const auto before = FolderDigest(fx.installDir());
    const Run run = press(fx, tls.url(InfoPath), fx.publicKeyText(), true, trusting);
    QCOMPARE(run.result, UpgradeResult::InsecureRedirect);
    QCOMPARE(run.messages.size(), 1);
    QCOMPARE(FolderDigest(fx.installDir()), before);
    QCOMPARE(plain.requests(), QStringList()); // nothing went out in the clear
    QVERIFY(tls.requests().contains(exePath));
}

void TestUpdateServer::checkRunsInTheBackground()
{
    UpgradeFixture fx;
    QVERIFY(fx.make());
    UpgradeServer server;
    QVERIFY(server.start());
    fx.publish(server);
    const QByteArray info = fx.infoBytes();
    UpgradeServer::Reply slow{200, info};
    // 1.5 seconds of delay on the information file keep the check waiting while the test looks at
    // the event loop.
    slow.delayMs = 1500;
    server.put(InfoPath, slow);

    UpgraderConfig config{
        fx.installDir(), fx.exePath(), QStringLiteral("10.3.1"), QStringLiteral("DuridEvoreKova"), {}};
    Upgrader up(config, m_log);
    QSignalSpy finished(&up, &Upgrader::finished);
    QSignalSpy asks(&up, &Upgrader::askUpgrade);
    QSignalSpy messages(&up, &Upgrader::showMessage);
    up.btnCheckUpgradeClick(server.url(InfoPath), fx.publicKeyText(), LangEN);
    // The button returned while the server is still sitting on the request, and the
    // event loop keeps serving this thread meanwhile.
    QVERIFY(up.isBusy());
    QCOMPARE(asks.size(), 0);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    // Five ticks of a 20 ms timer within one second show that this thread's event loop is not
    // blocked by the check.
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 5, 1000);
    QCOMPARE(asks.size(), 0);

    // A second press meanwhile is turned away with a message and changes nothing.
    up.btnCheckUpgradeClick(server.url(InfoPath), fx.publicKeyText(), LangEN);
    QCOMPARE(messages.size(), 1);
    // Argument 1 of showMessage is the message text.
    QVERIFY(messages.first().at(1).toString().contains(QLatin1String("already running")));

    QTRY_COMPARE_WITH_TIMEOUT(asks.size(), 1, 30000);
    // The answer ends the run at once, so finished is counted right after it.
    up.answerUpgrade(false);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).value<UpgradeResult>(), UpgradeResult::Declined);
}

void TestUpdateServer::automaticCheckShowsOnlyOffersAndRefusals()
{
    UpgradeFixture fx;
    QVERIFY(fx.make());
    UpgradeServer server;
    QVERIFY(server.start());
    UpgraderConfig config{
        fx.installDir(), fx.exePath(), QStringLiteral("10.3.1"), QStringLiteral("DuridEvoreKova"), {}};
    Upgrader up(config, m_log);
    up.setInfoAddress(server.url(InfoPath));
    up.setPublicKey(fx.publicKeyText());
    QSignalSpy finished(&up, &Upgrader::finished);
    QSignalSpy asks(&up, &Upgrader::askUpgrade);
    QSignalSpy messages(&up, &Upgrader::showMessage);

    // The same version as the running one: the automatic check ends NoUpdate and shows nothing.
    const QByteArray same = fx.infoBytes(QStringLiteral("10.3.1"));
    fx.publish(server, same, fx.signatureBytes(same));
    up.startAutoCheck(0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(finished[0][0].value<UpgradeResult>(), UpgradeResult::NoUpdate);
    QCOMPARE(messages.size(), 0);

    const QByteArray newer = fx.infoBytes();
    // The newer information file goes out with the signature of the older one; the BadSignature
    // this causes is shown even in an automatic check.
    fx.publish(server, newer, fx.signatureBytes(same));
    QVERIFY(up.check(false));
    // The same Upgrader is reused, so finished and messages keep counting from the earlier runs.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
    QCOMPARE(finished[1][0].value<UpgradeResult>(), UpgradeResult::BadSignature);
    QCOMPARE(messages.size(), 1);

    fx.publish(server, newer, fx.signatureBytes(newer));
    QVERIFY(up.check(false));
    QTRY_COMPARE_WITH_TIMEOUT(asks.size(), 1, 30000);
    // Declining an offer adds a finished signal but no message.
    up.answerUpgrade(false);
    QCOMPARE(finished.size(), 3);
    QCOMPARE(messages.size(), 1);
}

QTEST_GUILESS_MAIN(TestUpdateServer)
#include "tst_update_server.moc"
