// The updater's parts on their own: version numbers, the information file, the
// signatures, the swap of downloaded files, the end of an upgrade, the messages,
// the placeholder address, the settings keys and the maker's tool.

#include "i18n/Lang.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "settings/AppSettings.h"
#include "settings/Settings.h"
#include "settings/UpgradeDefaults.h"
#include "update/FileSwap.h"
#include "update/UpgradeInfo.h"
#include "update/Upgrader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace kova;

// Exercises the updater's parts without a network: numeric version comparison, reading and writing
// the JSON information file, key generation and signature checks, the swap that puts a downloaded
// .uTMP file in place of its target, the end-of-upgrade callback, the localized messages, the
// Upgrader against a host that resolves nowhere, the settings keys and the external signing tool.
// Free helpers read and write whole files, fetch an inode and give a valid information text that
// the refusal cases edit with one substitution. The fixture owns a ManualClock and a RunLog built
// on it. Declaring the metatype and registering it in initTestCase lets UpgradeResult travel in
// test columns and in QSignalSpy arguments.
Q_DECLARE_METATYPE(kova::UpgradeResult)

namespace {

// Returns empty bytes when the file cannot be opened, so a missing file compares equal to an empty
// one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Returns 0 when stat fails. Comparing inodes shows whether a file was renamed or rewritten.
ino_t inodeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// One listed file of size 3 with a 64-hex-digit digest. Every refusal case starts from this text
// and must first find it accepted.
QByteArray validInfoText()
{
    return R"({"product":"DuridEvoreKova","version":"10.3.2","files":[)"
           R"({"name":"DuridEvoreKova","size":3,"sha256":"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}]})";
}

} // namespace

// Fixture for the updater tests; the data slots feed their test slots row by row.
class TestUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void versionNumbers_data();
    void versionNumbers();

    void informationFileRoundTrip();
    void informationFileRefused_data();
    void informationFileRefused();

    void signatures();
    void keyAndSignatureTexts_data();
    void keyAndSignatureTexts();

    void fileSwap_data();
    void fileSwap();
    void swapThatCannotPlaceKeepsTheExecutable();
    void fileWithoutTemporaryNameIsLeftAlone();

    void endOfUpgrade();

    void messages_data();
    void messages();

    void placeholderAddressReachesNoServer();
    void settingsKeys();
    void makersTool();

private:
    ManualClock m_clock;
    // m_log is built from m_clock, which works only because members are constructed in declaration
    // order and m_clock comes first.
    RunLog m_log{m_clock, QString(), QStringLiteral("test")};
};

// Registration lets QSignalSpy store UpgradeResult arguments and lets finished[n][0].value read
// them back. Without signature support, the checks further on would mean nothing.
void TestUpdate::initTestCase()
{
    qRegisterMetaType<kova::UpgradeResult>();
    QVERIFY(SignaturesAvailable());
}

// ---- Version numbers ------------------------------------------------------------

void TestUpdate::versionNumbers_data()
{
    // Parts are compared as numbers, and a missing part counts as 0. Letters, blanks, empty parts,
    // a sign, more than four parts or a part beyond 32 bits make the offered text unreadable, so
    // it is not higher. For example, 10.3.10 against 10.3.9 compares 10 with 9 in the third part,
    // and 10.3.10 is higher even though text order puts it first.
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("higher");
    QTest::newRow("next patch") << "10.3.2"
                                << "10.3.1" << true;
    QTest::newRow("by number, not by text") << "10.3.10"
                                            << "10.3.9" << true;
    QTest::newRow("text order would say higher") << "10.3.9"
                                                 << "10.3.10" << false;
    QTest::newRow("equal") << "10.3.1"
                           << "10.3.1" << false;
    // 10.3 is padded to 10.3.0, equal to the running version, so it is not higher.
    QTest::newRow("missing part is 0") << "10.3"
                                       << "10.3.0" << false;
    QTest::newRow("fourth part") << "10.3.1.1"
                                 << "10.3.1" << true;
    QTest::newRow("older") << "10.2.99"
                           << "10.3.1" << false;
    QTest::newRow("major") << "11"
                           << "10.99.99" << true;
    // The leading zeros are read as 3 and 2, so 10.3.2 is higher than 10.3.1.
    QTest::newRow("leading zeros") << "10.03.02"
                                   << "10.3.1" << true;
    QTest::newRow("letters") << "10.3.2a"
                             << "10.3.1" << false;
    QTest::newRow("empty") << ""
                           << "10.3.1" << false;
    QTest::newRow("five parts") << "10.3.1.0.1"
                                << "10.3.1" << false;
    QTest::newRow("blank") << " 10.4"
                           << "10.3.1" << false;
    QTest::newRow("empty part") << "10..4"
                                << "10.3.1" << false;
    QTest::newRow("negative") << "-1.0"
                              << "10.3.1" << false;
    // Eleven digits do not fit in 32 bits, so the text is unreadable.
    QTest::newRow("beyond 32 bits") << "99999999999"
                                    << "10.3.1" << false;
}

void TestUpdate::versionNumbers()
{
    QFETCH(QString, offered);
    QFETCH(QString, running);
    QFETCH(bool, higher);
    QCOMPARE(IsHigherVersion(offered, running), higher);
}

// ---- The information file -------------------------------------------------------

void TestUpdate::informationFileRoundTrip()
{
    // Writes an information file and reads it back, field by field. A name with a blank and
    // non-Latin characters, a size of 0 and 32-byte digests must all survive.
    UpgradeInfo info{QStringLiteral("DuridEvoreKova"), QStringLiteral("10.3.2"), {}};
    info.files << UpgradeFile{QStringLiteral("DuridEvoreKova"), 123456, QByteArray(32, '\x11')}
               << UpgradeFile{QStringLiteral("说明 readme.txt"), 0, QByteArray(32, '\xfe')};
    const QByteArray text = WriteUpgradeInfo(info);
    QString why;
    const auto back = ReadUpgradeInfo(text, &why);
    QVERIFY2(back, qPrintable(why));
    QCOMPARE(back->product, info.product);
    QCOMPARE(back->version, info.version);
    QCOMPARE(back->files.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(back->files[i].name, info.files[i].name);
        QCOMPARE(back->files[i].size, info.files[i].size);
        QCOMPARE(back->files[i].sha256, info.files[i].sha256);
    }
    // Members we do not know are no reason to refuse.
    QByteArray extended = validInfoText();
    // Inserts an unknown member right after the opening brace, ahead of every known one.
    extended.insert(1, R"("notes":"faster printing",)");
    QVERIFY(ReadUpgradeInfo(extended));
}

// Each row is a find and replace applied once, at the first match, to the valid text, so each case
// changes exactly one thing.
void TestUpdate::informationFileRefused_data()
{
    QTest::addColumn<QByteArray>("find");
    QTest::addColumn<QByteArray>("replace");
    const QByteArray sha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // The first brace opens the whole object, so swapping it makes the text fail to parse as JSON.
    QTest::newRow("not JSON") << QByteArray("{") << QByteArray("[");
    QTest::newRow("no product") << QByteArray(R"("product")") << QByteArray(R"("maker")");
    QTest::newRow("version not a number") << QByteArray("10.3.2") << QByteArray("latest");
    // Dropping the quotes turns the version into the JSON number 10.3.
    QTest::newRow("version as a number") << QByteArray(R"("10.3.2")") << QByteArray("10.3");
    // The first "[{" opens the files list, and this replacement turns files into an object.
    QTest::newRow("files not a list") << QByteArray("[{") << QByteArray("{\"x\":{");
    QTest::newRow("name with a folder")
        << QByteArray(R"("name":"DuridEvoreKova")") << QByteArray(R"("name":"../DuridEvoreKova")");
    QTest::newRow("name with a backslash")
        << QByteArray(R"("name":"DuridEvoreKova")") << QByteArray(R"("name":"..\\x")");
    QTest::newRow("name dot dot") << QByteArray(R"("name":"DuridEvoreKova")") << QByteArray(R"("name":"..")");
    QTest::newRow("empty name") << QByteArray(R"("name":"DuridEvoreKova")") << QByteArray(R"("name":"")");
    QTest::newRow("name with a control character")
        << QByteArray(R"("name":"DuridEvoreKova")") << QByteArray(R"("name":"a\nb")");
    // The temporary suffix inside a name is refused even in lower case.
    QTest::newRow("name holding .uTMP")
        << QByteArray(R"("name":"DuridEvoreKova")") << QByteArray(R"("name":"a.utmp.bmp")");
    QTest::newRow("negative size") << QByteArray(R"("size":3)") << QByteArray(R"("size":-3)");
    QTest::newRow("fractional size") << QByteArray(R"("size":3)") << QByteArray(R"("size":3.5)");
    QTest::newRow("size as text") << QByteArray(R"("size":3)") << QByteArray(R"("size":"3")");
    // The largest unsigned 64-bit value, above any size the reader accepts.
    QTest::newRow("size too large") << QByteArray(R"("size":3)")
                                    << QByteArray(R"("size":18446744073709551615)");
    QTest::newRow("short digest") << sha << sha.left(62);
    QTest::newRow("digest not hex") << sha << QByteArray(sha).replace(0, 1, "g");
    QTest::newRow("no digest") << QByteArray(R"("sha256")") << QByteArray(R"("md5")");
    // The first "]}" closes the files list. A second entry is appended there whose name differs
    // from the first only in case, and the pair is refused as a duplicate.
    QTest::newRow("listed twice, case ignored")
        << QByteArray("]}") << QByteArray(R"(,{"name":"duridevorekova","size":3,"sha256":")") + sha + "\"}]}";
}

// Checking first that the baseline is accepted and holds the find text ensures the refusal comes
// from this row's change, and the refusal must give a reason.
void TestUpdate::informationFileRefused()
{
    QFETCH(QByteArray, find);
    QFETCH(QByteArray, replace);
    QByteArray text = validInfoText();
    QVERIFY(ReadUpgradeInfo(text));
    QVERIFY(text.contains(find));
    text.replace(text.indexOf(find), find.size(), replace);
    QString why;
    QVERIFY2(!ReadUpgradeInfo(text, &why), text.constData());
    QVERIFY(!why.isEmpty());
}

// ---- Signatures -----------------------------------------------------------------

void TestUpdate::signatures()
{
    // Two fresh pairs: the public key has the documented size and can be derived again from the
    // secret key, and two pairs differ.
    const SigningKeyPair maker = GenerateSigningKeyPair();
    const SigningKeyPair other = GenerateSigningKeyPair();
    QCOMPARE(maker.publicKey.size(), PublicKeyBytes);
    QCOMPARE(PublicKeyOf(maker.secretKey), maker.publicKey);
    QVERIFY(maker.publicKey != other.publicKey);

    const QByteArray text = validInfoText();
    const QByteArray sig = SignBytes(text, maker.secretKey);
    QCOMPARE(sig.size(), SignatureBytes);
    QVERIFY(VerifySignature(text, sig, maker.publicKey));

    QByteArray flippedText = text;
    // Flips one bit of the signed text at byte 40, which must break verification.
    flippedText[40] = char(flippedText[40] ^ 0x20);
    QVERIFY(!VerifySignature(flippedText, sig, maker.publicKey));
    QVERIFY(!VerifySignature(text + '\n', sig, maker.publicKey)); // exact bytes, even a line end
    // Flips a bit at the first, a middle and the last byte of the signature.
    for (int at : {0, 31, 63}) {
        QByteArray flippedSig = sig;
        flippedSig[at] = char(flippedSig[at] ^ 0x01);
        QVERIFY(!VerifySignature(text, flippedSig, maker.publicKey));
    }
    QVERIFY(!VerifySignature(text, sig, other.publicKey));
    // A truncated signature, a truncated key and a signature of only zero bytes are each refused.
    QVERIFY(!VerifySignature(text, sig.left(63), maker.publicKey));
    QVERIFY(!VerifySignature(text, sig, maker.publicKey.left(31)));
    QVERIFY(!VerifySignature(text, QByteArray(64, '\0'), maker.publicKey));
}

// 64 bytes encode to 88 Base64 characters. The file text is accepted only when it decodes strictly
// to exactly 64 bytes, with surrounding blanks and line ends allowed.
void TestUpdate::keyAndSignatureTexts_data()
{
    QTest::addColumn<QByteArray>("fileBytes");
    QTest::addColumn<bool>("accepted");
    const QByteArray b64 = QByteArray(64, '\x5a').toBase64();
    QTest::newRow("as written") << b64 + "\n" << true;
    QTest::newRow("CR LF and blanks") << "  " + b64 + "\r\n" << true;
    // 80 characters decode to 60 bytes, too short.
    QTest::newRow("truncated") << b64.left(80) << false;
    QTest::newRow("one byte short") << QByteArray(63, '\x5a').toBase64() << false;
    QTest::newRow("one byte long") << QByteArray(65, '\x5a').toBase64() << false;
    // A star at position 10 is outside the Base64 alphabet.
    QTest::newRow("not Base64") << QByteArray(b64).replace(10, 1, "*") << false;
    QTest::newRow("raw bytes") << QByteArray(64, '\x5a') << false;
    QTest::newRow("empty") << QByteArray() << false;
}

// Decodes the signature file text, and when it is accepted the bytes must be the 64 encoded ones.
// Then the key parsers are checked on fresh keys.
void TestUpdate::keyAndSignatureTexts()
{
    QFETCH(QByteArray, fileBytes);
    QFETCH(bool, accepted);
    const auto sig = SignatureFromFileBytes(fileBytes);
    QCOMPARE(bool(sig), accepted);
    if (accepted)
        QCOMPARE(*sig, QByteArray(64, '\x5a'));

    // Keys: the same strict decoding, with their own lengths.
    const SigningKeyPair pair = GenerateSigningKeyPair();
    QCOMPARE(PublicKeyFromText(KeyText(pair.publicKey)).value_or(QByteArray()), pair.publicKey);
    QCOMPARE(SecretKeyFromText(KeyText(pair.secretKey)).value_or(QByteArray()), pair.secretKey);
    // Each parser takes only its own key length, so a secret key's text is not a public key and
    // the reverse.
    QVERIFY(!PublicKeyFromText(KeyText(pair.secretKey)));
    QVERIFY(!SecretKeyFromText(KeyText(pair.publicKey)));
    QVERIFY(!PublicKeyFromText(KeyText(pair.publicKey).left(20)));
    // The built-in key is a usable public key.
    QVERIFY(PublicKeyFromText(QLatin1String(DefaultUpgradePublicKey)));
}

// ---- The swap of downloaded files -----------------------------------------------

void TestUpdate::fileSwap_data()
{
    // Each row names the downloaded file, the target it must become, whether that target is the
    // running executable and which companion file must be removed.
    QTest::addColumn<QString>("tempName");
    QTest::addColumn<QString>("targetName");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("companion"); // removed; every other ".001" stays

    // The executable's own name with the suffix replaces it, and its .001 companion goes.
    QTest::newRow("the executable") << "DuridEvoreKova.uTMP"
                                    << "DuridEvoreKova" << true << "DuridEvoreKova.001";
    // The name is matched without case, so the new file lands on the existing executable's name.
    QTest::newRow("the executable, upper case") << "DURIDEVOREKOVA.uTMP"
                                                << "DuridEvoreKova" << true << "DuridEvoreKova.001";
    QTest::newRow("suffix in other case") << "DuridEvoreKova.UTMP"
                                          << "DuridEvoreKova" << true << "DuridEvoreKova.001";
    QTest::newRow("logo") << "logo.bmp.uTMP"
                          << "logo.bmp" << false << "";
    // Lands on the existing lower-case logo rather than creating a second name.
    QTest::newRow("logo, upper case") << "LOGO.BMP.uTMP"
                                      << "logo.bmp" << false << "";
    // A target that does not exist yet is created.
    QTest::newRow("a file new to the folder") << "NewOrder.wav.uTMP"
                                              << "NewOrder.wav" << false << "";
    // The companion is named from the base without .exe, so helper.exe clears helper.001.
    QTest::newRow("a name holding .exe") << "helper.exe.uTMP"
                                         << "helper.exe" << false << "helper.001";
}

// Builds a folder with an owner-executable program, an older backup, a stale .001, a logo and a
// helper with its copy. It records the executable's inode, places one downloaded file and then
// checks contents, the backup, the companion and the exact set of names left.
void TestUpdate::fileSwap()
{
    QFETCH(QString, tempName);
    QFETCH(QString, targetName);
    QFETCH(bool, executable);
    QFETCH(QString, companion);

    QTemporaryDir dir;
    const QDir d(dir.path());
    const QString exe = d.filePath(QStringLiteral("DuridEvoreKova"));
    const QByteArray oldExe = "old executable";
    QVERIFY(writeAll(exe, oldExe));
    QVERIFY(QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(writeAll(d.filePath(QStringLiteral("DuridEvoreKova.bak")), "an older backup"));
    QVERIFY(writeAll(d.filePath(QStringLiteral("DuridEvoreKova.001")), "stale copy"));
    QVERIFY(writeAll(d.filePath(QStringLiteral("logo.bmp")), "old logo"));
    QVERIFY(writeAll(d.filePath(QStringLiteral("helper.exe")), "old helper"));
    QVERIFY(writeAll(d.filePath(QStringLiteral("helper.001")), "helper copy"));
    const QStringList before = d.entryList(QDir::Files);
    const ino_t exeInode = inodeOf(exe);

    const QString temp = d.filePath(tempName);
    const QByteArray fresh = "new bytes of " + tempName.toUtf8();
    QVERIFY(writeAll(temp, fresh));
    // Arguments: the downloaded file, the folder and the running executable's path.
    const FileSwapResult r = AutoUpgraderPro1FileDone(temp, dir.path(), exe);
    QVERIFY2(r.placed, qPrintable(r.error));
    QCOMPARE(r.executable, executable);
    // The target uses the name already on disk, not the case of the downloaded name.
    QCOMPARE(r.target, d.filePath(targetName));

    QCOMPARE(readAll(d.filePath(targetName)), fresh);
    QVERIFY(!QFileInfo::exists(temp));
    // For the executable, the old file is moved to .bak in place of the older backup, and the new
    // file keeps execute permission.
    if (executable) {
        // The running file was renamed, never written into: same inode, old bytes.
        QCOMPARE(readAll(d.filePath(QStringLiteral("DuridEvoreKova.bak"))), oldExe);
        QCOMPARE(inodeOf(d.filePath(QStringLiteral("DuridEvoreKova.bak"))), exeInode);
        QVERIFY(QFileInfo(exe).isExecutable());
    } else {
        QCOMPARE(readAll(exe), oldExe);
        QCOMPARE(readAll(d.filePath(QStringLiteral("DuridEvoreKova.bak"))), QByteArray("an older backup"));
    }
    QCOMPARE(r.companionRemoved, !companion.isEmpty());

    // Exactly the expected names remain: no second file differing only in case.
    QStringList expected = before;
    if (!expected.contains(targetName))
        expected << targetName;
    if (!companion.isEmpty())
        expected.removeAll(companion);
    expected.sort();
    QCOMPARE(d.entryList(QDir::Files, QDir::Name), expected);
}

// The downloaded file was never written. The call reports failure with a reason, makes no backup
// and leaves the executable and its companion as they were.
void TestUpdate::swapThatCannotPlaceKeepsTheExecutable()
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    const QString exe = d.filePath(QStringLiteral("DuridEvoreKova"));
    QVERIFY(writeAll(exe, "old executable"));
    QVERIFY(writeAll(d.filePath(QStringLiteral("DuridEvoreKova.001")), "stale copy"));
    // The downloaded file went missing before it could be put in place.
    const FileSwapResult r =
        AutoUpgraderPro1FileDone(d.filePath(QStringLiteral("DuridEvoreKova.uTMP")), dir.path(), exe);
    QVERIFY(!r.placed);
    QVERIFY(!r.error.isEmpty());
    QVERIFY(!r.backedUp);
    QCOMPARE(readAll(exe), QByteArray("old executable"));
    QVERIFY(!QFileInfo::exists(d.filePath(QStringLiteral("DuridEvoreKova.bak"))));
    QVERIFY(QFileInfo::exists(d.filePath(QStringLiteral("DuridEvoreKova.001"))));
}

// A path without the temporary suffix is not placed, and its file is left unchanged; the
// executable path points at nothing.
void TestUpdate::fileWithoutTemporaryNameIsLeftAlone()
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    QVERIFY(writeAll(d.filePath(QStringLiteral("logo.bmp")), "logo"));
    const FileSwapResult r = AutoUpgraderPro1FileDone(d.filePath(QStringLiteral("logo.bmp")), dir.path(),
                                                      d.filePath(QStringLiteral("x")));
    QVERIFY(!r.placed);
    QCOMPARE(readAll(d.filePath(QStringLiteral("logo.bmp"))), QByteArray("logo"));
}

// The flag is passed in set. It must be cleared before the close callback runs, and the callback
// must run exactly once.
void TestUpdate::endOfUpgrade()
{
    bool restartNow = true;
    int closes = 0;
    AutoUpgraderPro1EndUpgrade(restartNow, [&] {
        QVERIFY(!restartNow); // cleared before the program is asked to end
        ++closes;
    });
    QVERIFY(!restartNow);
    QCOMPARE(closes, 1);
}

// ---- Messages ---------------------------------------------------------------------

void TestUpdate::messages_data()
{
    // Each row gives a result, a language, the subject put into the sentence and the exact text
    // expected, for example version 10.3.1 inside the no-update message.
    QTest::addColumn<UpgradeResult>("result");
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("expected");
    using R = UpgradeResult;
    QTest::newRow("no update, EN") << R::NoUpdate << int(LangEN) << "10.3.1"
                                   << "No update available: version 10.3.1 is the latest.";
    QTest::newRow("no update, GB") << R::NoUpdate << int(LangGB) << "10.3.1"
                                   << "没有可用的更新，当前版本 10.3.1 已是最新。";
    QTest::newRow("no update, Big5") << R::NoUpdate << int(LangBig5) << "10.3.1"
                                     << "沒有可用的更新，當前版本 10.3.1 已是最新。";
    QTest::newRow("connection lost, GB") << R::ConnectionLost << int(LangGB) << ""
                                         << "与升级服务器的连接中断。";
    QTest::newRow("connection lost, EN") << R::ConnectionLost << int(LangEN) << ""
                                         << "The connection to the upgrade server was lost.";
    QTest::newRow("host unreachable, EN") << R::HostUnreachable << int(LangEN) << "example.invalid"
                                          << "The upgrade server example.invalid cannot be reached.";
    QTest::newRow("file missing, GB") << R::FileMissing << int(LangGB) << "logo.bmp"
                                      << "升级服务器上缺少文件 logo.bmp。";
    QTest::newRow("no information file, Big5") << R::NoInfoFile << int(LangBig5) << ""
                                               << "升級服務器上沒有升級信息文件。";
    QTest::newRow("installed by a package, GB") << R::PackageManaged << int(LangGB) << ""
                                                << "本程序是作为软件包安装的，更新由系统的软件包管理器提供。";
    QTest::newRow("installed by a package, Big5")
        << R::PackageManaged << int(LangBig5) << ""
        << "本程序是作為軟件包安裝的，更新由系統的軟件包管理器提供。";
    QTest::newRow("installed by a package, EN")
        << R::PackageManaged << int(LangEN) << ""
        << "This program was installed as a package: updates come from the system's package manager.";
    QTest::newRow("refusal, EN")
        << R::BadSignature << int(LangEN) << ""
        << "The signature of the upgrade information file is not valid; the upgrade was refused.";
}

// Compares the message for one result, language and subject with the expected text.
void TestUpdate::messages()
{
    QFETCH(UpgradeResult, result);
    QFETCH(int, lang);
    QFETCH(QString, subject);
    QFETCH(QString, expected);
    QCOMPARE(UpgradeMessage(result, lang, subject), expected);
}

// ---- The placeholder address ------------------------------------------------------

void TestUpdate::placeholderAddressReachesNoServer()
{
    // Configures an updater in a temporary folder with running version 10.3.1 and no further
    // field. Its default information address names a host that cannot resolve, so no request
    // leaves the machine.
    QTemporaryDir dir;
    UpgraderConfig config{dir.path(),
                          QDir(dir.path()).filePath(QStringLiteral("DuridEvoreKova")),
                          QStringLiteral("10.3.1"),
                          QStringLiteral("DuridEvoreKova"),
                          {}};
    Upgrader up(config, m_log);
    QCOMPARE(up.objectName(), QStringLiteral("AutoUpgraderPro1"));
    QCOMPARE(QUrl(up.infoAddress()).host(), QStringLiteral("no-server.invalid"));
    // The spies are attached before any check starts, so no signal can be missed.
    QSignalSpy finished(&up, &Upgrader::finished);
    QSignalSpy messages(&up, &Upgrader::showMessage);
    QSignalSpy asks(&up, &Upgrader::askUpgrade);
    const qsizetype logged = m_log.memoLines().size();

    // The automatic check: nothing shown, nothing logged.
    up.startAutoCheck(10);
    // Nothing has finished right after the call, so the check runs later from the event loop,
    // which QTRY_COMPARE spins until the result arrives.
    QVERIFY(finished.isEmpty());
    QTRY_COMPARE(finished.size(), 1);
    // The automatic check fails silently: the result is HostUnreachable, with no message, no
    // question and no log line.
    QCOMPARE(finished[0][0].value<UpgradeResult>(), UpgradeResult::HostUnreachable);
    QCOMPARE(messages.size(), 0);
    QCOMPARE(asks.size(), 0);
    QCOMPARE(m_log.memoLines().size(), logged);

    // The button with the settings' defaults: a host under ".invalid" is not even
    // looked up, and the user is told in the chosen language.
    QVERIFY(QUrl(QLatin1String(DefaultUpgradeInfoAddress)).host().endsWith(QLatin1String(".invalid")));
    QCOMPARE(QUrl(QLatin1String(DefaultUpgradeInfoAddress)).path(),
             QStringLiteral("/KOVA/DuridEvore/upgrade.inf"));
    // The button with the default address and key reaches the same result, but shows one GB
    // message naming the host and adds one log line saying the address names no server.
    up.btnCheckUpgradeClick(QLatin1String(DefaultUpgradeInfoAddress), QLatin1String(DefaultUpgradePublicKey),
                            LangGB);
    QTRY_COMPARE(finished.size(), 2);
    QCOMPARE(finished[1][0].value<UpgradeResult>(), UpgradeResult::HostUnreachable);
    QCOMPARE(messages.size(), 1);
    // The second argument of showMessage holds the text.
    QCOMPARE(messages[0][1].toString(), QStringLiteral("无法连接升级服务器 version-server.invalid。"));
    QCOMPARE(m_log.memoLines().size(), logged + 1);
    QVERIFY2(m_log.memoLines().last().contains(QLatin1String("names no server")),
             qPrintable(m_log.memoLines().last()));
}

// ---- Settings and the maker's tool ------------------------------------------------

void TestUpdate::settingsKeys()
{
    // A missing ini gives the default address and key. Written keys override both, and the short
    // key text is kept as written, both on load and on the next save.
    QTemporaryDir dir;
    const QString ini = QDir(dir.path()).filePath(QStringLiteral("DavarOzav.ini"));
    AppSettings s;
    SettingsView view;
    LoadSettings(ini, s, view, m_log);
    QCOMPARE(s.UpgradeInfoAddress, QLatin1String(DefaultUpgradeInfoAddress));
    QCOMPARE(s.UpgradePublicKey, QLatin1String(DefaultUpgradePublicKey));

    QVERIFY(writeAll(ini, "[Upgrade]\nInfoAddress=https://versions.example.test/KOVA/DuridEvore/upgrade.inf\n"
                          "PublicKey=AAAA\n"));
    LoadSettings(ini, s, view, m_log);
    QCOMPARE(s.UpgradeInfoAddress,
             QStringLiteral("https://versions.example.test/KOVA/DuridEvore/upgrade.inf"));
    QCOMPARE(s.UpgradePublicKey, QStringLiteral("AAAA"));
    // A save of the settings page keeps them as the dealer wrote them.
    QVERIFY(SaveSettings(ini, s, view, m_log).saved);
    QVERIFY(readAll(ini).contains("PublicKey=AAAA"));
}

// Runs the external signing tool, whose path is fixed at build time, through keygen, public-key,
// sign and verify on a release folder of two files.
void TestUpdate::makersTool()
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    QVERIFY(d.mkpath(QStringLiteral("release")));
    const QString release = d.filePath(QStringLiteral("release"));
    QVERIFY(writeAll(release + QStringLiteral("/DuridEvoreKova"), "a new executable"));
    QVERIFY(writeAll(release + QStringLiteral("/logo.bmp"), QByteArray(300, 'L')));
    const QString secretKey = d.filePath(QStringLiteral("maker.key"));

    // Returns -1 when the tool runs past 30 seconds or crashes, and its exit code otherwise.
    // Standard output goes, trimmed, into out when it is given.
    auto run = [](const QStringList& args, QByteArray* out = nullptr) {
        QProcess p;
        p.start(QStringLiteral(KOVA_UPDATESIGN_PATH), args);
        if (!p.waitForFinished(30000))
            return -1;
        if (out)
            *out = p.readAllStandardOutput().trimmed();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QByteArray publicKey;
    QCOMPARE(run({QStringLiteral("keygen"), secretKey}, &publicKey), 0);
    // The secret key file must have no group or other read or write bits.
    QCOMPARE(QFileInfo(secretKey).permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    QVERIFY(PublicKeyFromText(QString::fromLatin1(publicKey)));
    // An existing key is never replaced.
    const QByteArray keyBytes = readAll(secretKey);
    // A second keygen on the same path fails and leaves the key's bytes unchanged.
    QVERIFY(run({QStringLiteral("keygen"), secretKey}) != 0);
    QCOMPARE(readAll(secretKey), keyBytes);
    QByteArray shown;
    QCOMPARE(run({QStringLiteral("public-key"), secretKey}, &shown), 0);
    QCOMPARE(shown, publicKey);

    // Signing writes upgrade.inf and upgrade.inf.sig into the release folder, and the signature
    // must verify with the key the tool printed.
    QCOMPARE(run({QStringLiteral("sign"), secretKey, QStringLiteral("10.3.2"), release}), 0);
    const QByteArray info = readAll(release + QStringLiteral("/upgrade.inf"));
    const auto sig = SignatureFromFileBytes(readAll(release + QStringLiteral("/upgrade.inf.sig")));
    QVERIFY(sig);
    QVERIFY(VerifySignature(info, *sig, *PublicKeyFromText(QString::fromLatin1(publicKey))));
    const auto parsed = ReadUpgradeInfo(info);
    QVERIFY(parsed);
    QCOMPARE(parsed->product, QStringLiteral("DuridEvoreKova"));
    QCOMPARE(parsed->version, QStringLiteral("10.3.2"));
    QCOMPARE(parsed->files.size(), 2); // the information file does not list itself
    QCOMPARE(parsed->files[1].name, QStringLiteral("logo.bmp"));
    QCOMPARE(parsed->files[1].size, 300);
    // The listed digest equals the digest of the file on disk.
    QCOMPARE(parsed->files[1].sha256, FileSha256(release + QStringLiteral("/logo.bmp")));

    // Verify passes, then fails once the logo's content changes at the same size, because the
    // digest catches what the size cannot.
    QCOMPARE(run({QStringLiteral("verify"), QString::fromLatin1(publicKey), release}), 0);
    QVERIFY(writeAll(release + QStringLiteral("/logo.bmp"), QByteArray(300, 'X')));
    QVERIFY(run({QStringLiteral("verify"), QString::fromLatin1(publicKey), release}) != 0);
    // A version that is not numeric is refused at signing.
    QVERIFY(run({QStringLiteral("sign"), secretKey, QStringLiteral("ten"), release}) != 0);
}

// Provides main with a non-GUI application object, which the event loop behind QTRY_COMPARE and
// QProcess needs.
QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
