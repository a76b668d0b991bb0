/*
 * Builds a throwaway install folder and a signed release folder for the updater tests, and
 * publishes the release on a test server. make() must run first: it creates both folders under the
 * temporary root, writes their files and generates the signing key that signatureBytes() and
 * publicKeyText() rely on. infoBytes() lists whatever sits in release/ when it is called, so files
 * added to release/ after make() are listed too. publish() serves the release folder and then adds
 * upgrade.inf and its signature file beside it.
 */
#include "UpgradeFixture.h"

#include "UpgradeServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kova {

QMap<QString, QString> FolderDigest(const QString& dir)
{
    QMap<QString, QString> digest;
    const QDir d(dir);
    // Only the folder's own entries are read, not its subfolders, so a change inside a subfolder
    // leaves its digest unchanged.
    for (const QFileInfo& fi :
         d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // A directory has no bytes to hash and is marked "dir", so the digest still notices a file
        // turned into a folder or the other way round.
        const QString sha =
            fi.isFile() ? QString::fromLatin1(FileSha256(fi.filePath()).toHex()) : QStringLiteral("dir");
        // The mode is the Qt permission flags in hex, so a lost executable bit changes the value
        // just as changed bytes do.
        digest.insert(fi.fileName(),
                      sha + QStringLiteral(" mode ") + QString::number(int(fi.permissions()), 16));
    }
    return digest;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads back as empty, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as failure.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool UpgradeFixture::make(const QByteArray& newExecutable)
{
    if (!m_root.isValid() || !QDir(m_root.path()).mkpath(QStringLiteral("install")) ||
        !QDir(m_root.path()).mkpath(QStringLiteral("release")))
        return false;
    m_key = GenerateSigningKeyPair();
    // The default new executable is 20014 bytes and the old one 15014, so sizes alone tell them
    // apart.
    const QByteArray newExe =
        newExecutable.isEmpty() ? QByteArray(20000, 'N') + "new executable" : newExecutable;
    // Both readme texts are 12 bytes long, so the two readme files differ in bytes but not in
    // size.
    bool ok = WriteAll(installed(QLatin1String(ExeName)), QByteArray(15000, 'O') + "old executable") &&
              WriteAll(installed(QStringLiteral("DuridEvoreKova.bak")), "an older backup") &&
              WriteAll(installed(QStringLiteral("DuridEvoreKova.001")), "a stale exit-time copy") &&
              WriteAll(installed(QStringLiteral("logo.bmp")), QByteArray(100, 'l')) &&
              WriteAll(installed(QStringLiteral("readme.txt")), "read me, old") &&
              WriteAll(released(QLatin1String(ExeName)), newExe) &&
              WriteAll(released(QStringLiteral("logo.bmp")), QByteArray(180, 'L')) &&
              WriteAll(released(QStringLiteral("readme.txt")), "read me, new") &&
              WriteAll(released(QStringLiteral("NewOrder.wav")), "RIFF a sound");
    ok = ok && QFile::setPermissions(exePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                    QFile::ExeOther);
    // An empty secret key fails the setup, since nothing could be signed with it.
    return ok && !m_key.secretKey.isEmpty();
}

QString UpgradeFixture::exePath() const
{
    return installed(QLatin1String(ExeName));
}
QString UpgradeFixture::installed(const QString& name) const
{
    return QDir(installDir()).filePath(name);
}
QString UpgradeFixture::released(const QString& name) const
{
    return QDir(releaseDir()).filePath(name);
}

QByteArray UpgradeFixture::infoBytes(const QString& version, const QString& product) const
{
    UpgradeInfo info;
    info.product = product;
    info.version = version;
    const QDir dir(releaseDir());
    // Only plain files are listed, in name order, each with its size and SHA-256.
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files, QDir::Name))
        info.files << UpgradeFile{fi.fileName(), fi.size(), FileSha256(fi.filePath())};
    return WriteUpgradeInfo(info);
}

void UpgradeFixture::publish(UpgradeServer& server, const QByteArray& info,
                             const QByteArray& signatureFile) const
{
    const QString folder = QLatin1String(UrlFolder);
    server.publishFolder(releaseDir(), folder);
    server.putBytes(folder + QStringLiteral("upgrade.inf"), info);
    server.putBytes(folder + QStringLiteral("upgrade.inf.sig"), signatureFile);
}

void UpgradeFixture::publish(UpgradeServer& server) const
{
    // Uses the default version and product, signed with this fixture's own key.
    const QByteArray info = infoBytes();
    publish(server, info, signatureBytes(info));
}

} // namespace kova
