#pragma once
// An install folder of the monitor and a signed release beside it, for the
// updater's tests.
//
// install/: DuridEvoreKova (0755), DuridEvoreKova.bak (an older backup),
//           DuridEvoreKova.001 (a stale exit-time copy), logo.bmp, readme.txt
// release/: DuridEvoreKova (new), logo.bmp (new, other size), readme.txt (other
//           bytes, same size: not downloaded), NewOrder.wav (a file the install lacks)

#include "update/UpgradeInfo.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace kova {

class UpgradeServer;

// Every file of a folder (hidden ones too) with its bytes' SHA-256 and its mode.
QMap<QString, QString> FolderDigest(const QString& dir);
QByteArray ReadAll(const QString& path);
bool WriteAll(const QString& path, const QByteArray& bytes);

class UpgradeFixture
{
public:
    static constexpr const char* UrlFolder = "/KOVA/DuridEvore/";
    static constexpr const char* ExeName = "DuridEvoreKova";

    bool make(const QByteArray& newExecutable = QByteArray());

    QString installDir() const { return m_root.filePath(QStringLiteral("install")); }
    QString releaseDir() const { return m_root.filePath(QStringLiteral("release")); }
    QString rootDir() const { return m_root.path(); }
    QString exePath() const;
    QString installed(const QString& name) const;
    QString released(const QString& name) const;
    const SigningKeyPair& key() const { return m_key; }
    QString publicKeyText() const { return KeyText(m_key.publicKey); }

    // The release's information file for a version (all release files listed).
    QByteArray infoBytes(const QString& version = QStringLiteral("10.3.2"),
                         const QString& product = QStringLiteral("DuridEvoreKova")) const;
    QByteArray signatureBytes(const QByteArray& info) const
    {
        return SignatureFileBytes(SignBytes(info, m_key.secretKey));
    }

    // Puts the release files, upgrade.inf and upgrade.inf.sig on the server.
    void publish(UpgradeServer& server, const QByteArray& info, const QByteArray& signatureFile) const;
    void publish(UpgradeServer& server) const;

private:
    QTemporaryDir m_root;
    SigningKeyPair m_key;
};

} // namespace kova
