#pragma once
// The upgrade information file and its signature.
//
// upgrade.inf is a small JSON text naming the product, the version it offers and
// every file of that version with its size and SHA-256:
//
//   {"product":"DuridEvoreKova","version":"10.3.2",
//    "files":[{"name":"DuridEvoreKova","size":123456,"sha256":"<64 hex digits>"}, ...]}
//
// upgrade.inf.sig, beside it, holds the Ed25519 signature (libsodium, detached)
// over the exact bytes of upgrade.inf, Base64-encoded on one line. Nothing in the
// information file is read before its signature has been checked against the
// maker's public key.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kova {

// ---- Version numbers ----------------------------------------------------------

// "10.3.1" and the like: one to four whole numbers separated by dots. Missing
// parts count as 0 ("10.3" equals "10.3.0"). Nothing else is a version number.
std::optional<QList<quint32>> ParseVersionNumber(const QString& text);
// Negative, 0 or positive as a is lower than, equal to or higher than b; both must parse.
int CompareVersionNumbers(const QList<quint32>& a, const QList<quint32>& b);
// True only when both texts are version numbers and offered is the higher one.
bool IsHigherVersion(const QString& offered, const QString& running);

// ---- The information file -----------------------------------------------------

struct UpgradeFile
{
    QString name; // a plain file name in the program's folder
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
};

struct UpgradeInfo
{
    QString product;
    QString version;
    QList<UpgradeFile> files;
};

// The largest information file and file size we accept.
inline constexpr qint64 MaxInfoFileBytes = 1024 * 1024;
inline constexpr qint64 MaxSignatureFileBytes = 1024;
inline constexpr qint64 MaxUpgradeFileBytes = qint64(2) * 1024 * 1024 * 1024;

// A name the information file may list: a plain file name (no folder part, not
// "." or "..", no control characters) that does not hold ".uTMP", which the
// hand-over of downloaded files uses in its temporary names.
bool IsAcceptableFileName(const QString& name);

// The text the maker's tool writes (UTF-8 JSON, members in the order above).
QByteArray WriteUpgradeInfo(const UpgradeInfo& info);
// Strict reading: any missing or mistyped member, an unacceptable or repeated
// name (repeats compared without regard to case), a size outside 0..MaxUpgradeFileBytes
// or a digest that is not 64 hex digits makes the whole file invalid; `why` says
// which. Members we do not know are ignored.
std::optional<UpgradeInfo> ReadUpgradeInfo(const QByteArray& bytes, QString* why = nullptr);

// Describes every regular file directly in `folder` (sorted by name), except the
// information file and its signature. Fails (with `why`) on a name that
// IsAcceptableFileName refuses or on a file that cannot be read.
std::optional<UpgradeInfo> DescribeFolder(const QString& folder, const QString& product,
                                          const QString& version, QString* why = nullptr);

// SHA-256 of a file's bytes, or an empty array when it cannot be read.
QByteArray FileSha256(const QString& path);

// ---- Keys and signatures (Ed25519) -------------------------------------------

inline constexpr int PublicKeyBytes = 32;
inline constexpr int SecretKeyBytes = 64;
inline constexpr int SignatureBytes = 64;

struct SigningKeyPair
{
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes; never leaves the maker's machine
};

// False when libsodium cannot be initialised (then nothing verifies).
bool SignaturesAvailable();
SigningKeyPair GenerateSigningKeyPair();
// The public half of a secret key.
QByteArray PublicKeyOf(const QByteArray& secretKey);
// Detached signature over the exact bytes; empty when the key is not 64 bytes.
QByteArray SignBytes(const QByteArray& bytes, const QByteArray& secretKey);
// True only for a 64-byte signature by the 32-byte key over exactly these bytes.
bool VerifySignature(const QByteArray& bytes, const QByteArray& signature, const QByteArray& publicKey);

// Keys and signatures as text: standard Base64 on one line. Decoding is strict
// (surrounding blanks and line breaks allowed) and checks the length.
QString KeyText(const QByteArray& key);
std::optional<QByteArray> PublicKeyFromText(const QString& text);
std::optional<QByteArray> SecretKeyFromText(const QString& text);
QByteArray SignatureFileBytes(const QByteArray& signature); // Base64 + "\n"
std::optional<QByteArray> SignatureFromFileBytes(const QByteArray& bytes);

} // namespace kova
