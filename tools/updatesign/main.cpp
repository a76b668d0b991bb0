// updatesign: the maker's tool for upgrades.
//
//   updatesign keygen SECRET-KEY-FILE      new key pair; the secret key is written
//                                          (mode 0600, never over an existing file),
//                                          the public key printed for the settings
//   updatesign public-key SECRET-KEY-FILE  prints the public key of a secret key
//   updatesign sign SECRET-KEY-FILE VERSION FOLDER
//                                          writes FOLDER/upgrade.inf for every file of
//                                          FOLDER (size, SHA-256) and its signature
//                                          FOLDER/upgrade.inf.sig
//   updatesign verify PUBLIC-KEY FOLDER    checks the signature and every listed file
//
// Keep the secret key file off the program's source tree and off the shop PCs.

#include "settings/UpgradeDefaults.h"
#include "update/UpgradeInfo.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace kova;

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "updatesign: %s\n", qPrintable(message));
    return 1;
}

void say(const QString& text)
{
    std::printf("%s\n", qPrintable(text));
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
// short write (fewer bytes than given) leaves the old file in place; the error text comes from the
// save file.
bool writeFile(const QString& path, const QByteArray& bytes, QString& error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        error = f.errorString();
        return false;
    }
    return true;
}

// Reads the whole file as Latin-1 text and parses it; an empty optional means either the file
// cannot be opened or its text holds no key, and `error` then names the path and the reason.
std::optional<QByteArray> readSecretKey(const QString& path, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(": ") + f.errorString();
        return std::nullopt;
    }
    const auto key = SecretKeyFromText(QString::fromLatin1(f.readAll()));
    if (!key)
        error = path + QStringLiteral(" holds no secret key");
    return key;
}

int keygen(const QString& path)
{
    // An empty secret key is how a failed key generation shows here, so nothing is created on disk
    // in that case.
    const SigningKeyPair pair = GenerateSigningKeyPair();
    if (pair.secretKey.isEmpty())
        return fail(QStringLiteral("libsodium cannot be initialised"));
    // O_EXCL: an existing key is never replaced by accident.
    const QByteArray name = QFile::encodeName(path);
    // If the file already exists the open fails (EEXIST) and that system error text is reported;
    // the 0600 mode applies only to the newly created file.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return fail(path + QStringLiteral(": ") + qt_error_string(errno));
    const QByteArray text = KeyText(pair.secretKey).toLatin1() + '\n';
    // A partial write counts as failure, and `ok` is taken before close so that both a bad write
    // and a bad close remove the half-written key file.
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    if (::close(fd) != 0 || !ok) {
        ::unlink(name.constData());
        return fail(path + QStringLiteral(": cannot be written"));
    }
    // The public key is printed only after the secret key is safely on disk, so a printed key
    // always has its secret counterpart.
    say(KeyText(pair.publicKey));
    return 0;
}

// Signs exactly the bytes that become upgrade.inf, so verification checks the same bytes the
// installer reads; the key is loaded before the folder is scanned, so a bad key fails before any
// hashing.
int sign(const QString& keyPath, const QString& version, const QString& folder, const QString& product)
{
    QString error;
    const auto key = readSecretKey(keyPath, error);
    if (!key)
        return fail(error);
    const auto info = DescribeFolder(folder, product, version, &error);
    if (!info)
        return fail(error);
    const QByteArray bytes = WriteUpgradeInfo(*info);
    const QByteArray signature = SignBytes(bytes, *key);
    if (signature.isEmpty())
        return fail(QStringLiteral("cannot sign"));
    // Both writes share `error`; with ||, the signature file is not attempted once upgrade.inf
    // fails.
    const QDir dir(folder);
    if (!writeFile(dir.filePath(QStringLiteral("upgrade.inf")), bytes, error) ||
        !writeFile(dir.filePath(QStringLiteral("upgrade.inf.sig")), SignatureFileBytes(signature), error))
        return fail(error);
    // One line per file: hex SHA-256, size right-aligned to width 10 (1234 becomes six spaces then
    // 1234), then the name.
    for (const UpgradeFile& f : info->files)
        say(QStringLiteral("%1  %2  %3")
                .arg(QString::fromLatin1(f.sha256.toHex()))
                .arg(f.size, 10)
                .arg(f.name));
    // Printing the public key derived from the secret key lets the operator compare it with the
    // key in the settings.
    say(QStringLiteral("signed %1 version %2 (%3 files); public key %4")
            .arg(product, version)
            .arg(info->files.size())
            .arg(KeyText(PublicKeyOf(*key))));
    return 0;
}

// The signature is checked over the raw file bytes before they are parsed, so unsigned content is
// never interpreted; the product must then match the --product value.
int verify(const QString& publicKeyText, const QString& folder, const QString& product)
{
    const auto key = PublicKeyFromText(publicKeyText);
    if (!key)
        return fail(QStringLiteral("not a public key: ") + publicKeyText);
    const QDir dir(folder);
    QFile inf(dir.filePath(QStringLiteral("upgrade.inf"))),
        sig(dir.filePath(QStringLiteral("upgrade.inf.sig")));
    if (!inf.open(QIODevice::ReadOnly) || !sig.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("upgrade.inf or upgrade.inf.sig cannot be read in ") + folder);
    const QByteArray bytes = inf.readAll();
    const auto signature = SignatureFromFileBytes(sig.readAll());
    if (!signature || !VerifySignature(bytes, *signature, *key))
        return fail(QStringLiteral("the signature does not verify"));
    QString why;
    const auto info = ReadUpgradeInfo(bytes, &why);
    if (!info)
        return fail(QStringLiteral("upgrade.inf: ") + why);
    if (info->product != product)
        return fail(QStringLiteral("upgrade.inf is for ") + info->product);
    // Counts every mismatching file instead of stopping at the first, so all differences are
    // reported in one run.
    int bad = 0;
    for (const UpgradeFile& f : info->files) {
        const QString path = dir.filePath(f.name);
        // Sizes are compared first; || skips hashing a file whose size already differs.
        if (QFileInfo(path).size() != f.size || FileSha256(path) != f.sha256) {
            std::fprintf(stderr, "updatesign: %s differs from upgrade.inf\n", qPrintable(f.name));
            ++bad;
        }
    }
    // Mismatches were already reported on stderr, so only the exit code 1 is returned and no
    // summary is printed.
    if (bad)
        return 1;
    say(QStringLiteral("%1 version %2: signature and %3 files verified")
            .arg(info->product, info->version)
            .arg(info->files.size()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("updatesign"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Creates signing keys and signs upgrade information files."));
    p.addHelpOption();
    // Defaults to UpgradeProduct; sign writes this name into upgrade.inf and verify rejects a file
    // naming another product.
    const QCommandLineOption productOpt(QStringLiteral("product"),
                                        QStringLiteral("Product name in upgrade.inf."),
                                        QStringLiteral("name"), QLatin1String(UpgradeProduct));
    p.addOption(productOpt);
    p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("keygen | public-key | sign | verify"));
    p.process(app);
    const QStringList a = p.positionalArguments();
    const QString command = a.value(0);
    const QString product = p.value(productOpt);

    // Each command needs its exact number of positional arguments; anything else falls through to
    // the help text with exit code 2, which keeps usage errors apart from failed operations (1).
    if (command == QLatin1String("keygen") && a.size() == 2)
        return keygen(a[1]);
    if (command == QLatin1String("public-key") && a.size() == 2) {
        QString error;
        const auto key = readSecretKey(a[1], error);
        if (!key)
            return fail(error);
        // Prints the derived public key in the same text form keygen prints.
        say(KeyText(PublicKeyOf(*key)));
        return 0;
    }
    if (command == QLatin1String("sign") && a.size() == 4)
        return sign(a[1], a[2], a[3], product);
    if (command == QLatin1String("verify") && a.size() == 3)
        return verify(a[1], a[2], product);
    std::fprintf(stderr, "%s\n", qPrintable(p.helpText()));
    return 2;
}
