/*
 * Handles the upgrade information file: parsing and comparing version numbers, writing and
 * strictly reading the JSON file list, hashing files, and Ed25519 keys and detached signatures
 * through libsodium. ReadUpgradeInfo rejects the whole document at the first bad entry and reports
 * why through an optional out-parameter; DescribeFolder builds the same structure from a folder
 * for WriteUpgradeInfo to write. The signing functions return an empty array or false when
 * libsodium cannot start or a key or signature has the wrong length. Keys and signatures travel as
 * Base64 text, accepted only when decoding gives exactly the expected length.
 */
#include "update/UpgradeInfo.h"

#include "i18n/ParseText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>

namespace kova {

using InfoJson = nlohmann::ordered_json;

// ---- Version numbers ----------------------------------------------------------

std::optional<QList<quint32>> ParseVersionNumber(const QString& text)
{
    // One to four dot-separated groups of 1 to 9 digits, so every group fits in quint32; leading
    // zeros pass: "01.2" gives [1, 2].
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}(\\.[0-9]{1,9}){0,3}")));
    if (!re.match(text).hasMatch())
        return std::nullopt;
    QList<quint32> parts;
    for (const QString& p : text.split(QLatin1Char('.')))
        parts << static_cast<quint32>(
            ReadWholeNumber(p, WholeNumberForm::Digits).value_or(0)); // 9 digits at most
    return parts;
}

// Missing groups count as 0 and groups compare as numbers: [1, 2] against [1, 2, 0] gives 0; [1,
// 10] against [1, 9] gives 1.
int CompareVersionNumbers(const QList<quint32>& a, const QList<quint32>& b)
{
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const quint32 x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool IsHigherVersion(const QString& offered, const QString& running)
{
    const auto a = ParseVersionNumber(offered), b = ParseVersionNumber(running);
    // When either side does not parse the result is false, so a malformed offered version never
    // counts as higher.
    return a && b && CompareVersionNumbers(*a, *b) > 0;
}

// ---- The information file -----------------------------------------------------

bool IsAcceptableFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // A name holding ".utmp" would be cut by the ".uTMP" removal in AutoUpgraderPro1FileDone and
    // land under another name.
    if (name.contains(QLatin1String(".utmp"), Qt::CaseInsensitive))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

QByteArray WriteUpgradeInfo(const UpgradeInfo& info)
{
    // ordered_json keeps insertion order, so the keys are written in this order; toHex gives
    // lowercase digits.
    InfoJson files = InfoJson::array();
    for (const UpgradeFile& f : info.files)
        files.push_back(
            {{"name", f.name.toStdString()}, {"size", f.size}, {"sha256", f.sha256.toHex().toStdString()}});
    const InfoJson doc{
        {"product", info.product.toStdString()}, {"version", info.version.toStdString()}, {"files", files}};
    return QByteArray::fromStdString(doc.dump(2)) + '\n';
}

namespace {

std::optional<UpgradeInfo> invalid(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

const InfoJson* member(const InfoJson& object, const char* name)
{
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

std::optional<UpgradeInfo> ReadUpgradeInfo(const QByteArray& bytes, QString* why)
{
    // With exceptions off, a parse error gives a discarded value, which is not an object and so
    // ends here.
    const InfoJson doc = InfoJson::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!doc.is_object())
        return invalid(why, QStringLiteral("not a JSON object"));
    UpgradeInfo info;
    const InfoJson* product = member(doc, "product");
    if (!product || !product->is_string())
        return invalid(why, QStringLiteral("\"product\" is missing"));
    info.product = QString::fromStdString(product->get<std::string>());
    const InfoJson* version = member(doc, "version");
    // Checked as a version number but stored as the text it was.
    if (!version || !version->is_string() ||
        !ParseVersionNumber(QString::fromStdString(version->get<std::string>())))
        return invalid(why, QStringLiteral("\"version\" is not a version number"));
    info.version = QString::fromStdString(version->get<std::string>());
    const InfoJson* files = member(doc, "files");
    if (!files || !files->is_array())
        return invalid(why, QStringLiteral("\"files\" is not a list"));

    static const QRegularExpression hex(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{64}")));
    QSet<QString> seen;
    for (const InfoJson& f : *files) {
        if (!f.is_object())
            return invalid(why, QStringLiteral("a file entry is not an object"));
        const InfoJson* name = member(f, "name");
        const InfoJson* size = member(f, "size");
        const InfoJson* sha = member(f, "sha256");
        if (!name || !name->is_string())
            return invalid(why, QStringLiteral("a file entry has no name"));
        UpgradeFile file;
        file.name = QString::fromStdString(name->get<std::string>());
        if (!IsAcceptableFileName(file.name))
            return invalid(why, QStringLiteral("unacceptable file name \"") + file.name + QLatin1Char('"'));
        // Case-insensitive, matching the case-ignoring targets of the file swap: "A.bin" after
        // "a.bin" is a duplicate.
        if (seen.contains(file.name.toLower()))
            return invalid(why, QStringLiteral("file \"") + file.name + QStringLiteral("\" is listed twice"));
        // Unsigned values over the limit are caught here, before get<qint64> could wrap them;
        // negative integers come through as signed and are caught below; fractional numbers fail
        // is_number_integer. Example: -5 passes here and gives file.size -5, which the next check
        // rejects.
        if (!size || !size->is_number_integer() ||
            (size->is_number_unsigned() && size->get<quint64>() > quint64(MaxUpgradeFileBytes)))
            return invalid(why,
                           QStringLiteral("file \"") + file.name + QStringLiteral("\" has no valid size"));
        file.size = size->get<qint64>();
        if (file.size < 0 || file.size > MaxUpgradeFileBytes)
            return invalid(why,
                           QStringLiteral("file \"") + file.name + QStringLiteral("\" has no valid size"));
        if (!sha || !sha->is_string() ||
            !hex.match(QString::fromStdString(sha->get<std::string>())).hasMatch())
            return invalid(why,
                           QStringLiteral("file \"") + file.name + QStringLiteral("\" has no valid SHA-256"));
        // Recorded only after every check on the entry has passed.
        seen.insert(file.name.toLower());
        // 64 validated hex digits give exactly 32 bytes.
        file.sha256 = QByteArray::fromHex(QByteArray::fromStdString(sha->get<std::string>()));
        info.files << file;
    }
    return info;
}

// Empty on an open or read failure; a real SHA-256 is always 32 bytes, so emptiness marks the
// error.
QByteArray FileSha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return QByteArray();
    return hash.result();
}

std::optional<UpgradeInfo> DescribeFolder(const QString& folder, const QString& product,
                                          const QString& version, QString* why)
{
    if (!ParseVersionNumber(version))
        return invalid(why, QStringLiteral("\"") + version + QStringLiteral("\" is not a version number"));
    const QDir dir(folder);
    if (!dir.exists())
        return invalid(why, QStringLiteral("no folder ") + folder);
    UpgradeInfo info{product, version, {}};
    // One level only: subfolders are not listed; hidden files are, sorted by name.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : entries) {
        const QString name = fi.fileName();
        // The information file and its signature are not listed in themselves.
        if (name == QLatin1String("upgrade.inf") || name == QLatin1String("upgrade.inf.sig"))
            continue;
        if (!IsAcceptableFileName(name))
            return invalid(why, QStringLiteral("unacceptable file name \"") + name + QLatin1Char('"'));
        const QByteArray sha = FileSha256(fi.filePath());
        if (sha.isEmpty())
            return invalid(why, QStringLiteral("cannot read ") + fi.filePath());
        // The size is the one seen when listing; the hash was read afterwards.
        info.files << UpgradeFile{name, fi.size(), sha};
    }
    return info;
}

// ---- Keys and signatures ------------------------------------------------------

bool SignaturesAvailable()
{
    // sodium_init gives 0, or 1 when already initialised, on success and -1 on failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

SigningKeyPair GenerateSigningKeyPair()
{
    SigningKeyPair pair;
    if (!SignaturesAvailable())
        return pair;
    pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                        reinterpret_cast<unsigned char*>(pair.secretKey.data()));
    return pair;
}

QByteArray PublicKeyOf(const QByteArray& secretKey)
{
    if (!SignaturesAvailable() || secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return QByteArray();
    // libsodium's Ed25519 secret key holds the public key in its second half; sk_to_pk takes it
    // from there.
    QByteArray pk(crypto_sign_PUBLICKEYBYTES, '\0');
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(pk.data()),
                                 reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return pk;
}

QByteArray SignBytes(const QByteArray& bytes, const QByteArray& secretKey)
{
    if (!SignaturesAvailable() || secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return QByteArray();
    QByteArray sig(crypto_sign_BYTES, '\0');
    // Detached: only the signature is written, the message is not copied; the length output is not
    // needed since it is always crypto_sign_BYTES.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return sig;
}

bool VerifySignature(const QByteArray& bytes, const QByteArray& signature, const QByteArray& publicKey)
{
    if (!SignaturesAvailable() || signature.size() != crypto_sign_BYTES ||
        publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(bytes.constData()),
                                       size_t(bytes.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

namespace {

std::optional<QByteArray> fromBase64Exact(const QByteArray& text, qsizetype length)
{
    // Trimming drops surrounding whitespace such as the newline that SignatureFileBytes appends;
    // any non-Base64 character rejects the whole text.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != length)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

QString KeyText(const QByteArray& key)
{
    return QString::fromLatin1(key.toBase64());
}

std::optional<QByteArray> PublicKeyFromText(const QString& text)
{
    // Characters outside Latin-1 become '?', which is not Base64, so such text is rejected.
    return fromBase64Exact(text.toLatin1(), crypto_sign_PUBLICKEYBYTES);
}

std::optional<QByteArray> SecretKeyFromText(const QString& text)
{
    return fromBase64Exact(text.toLatin1(), crypto_sign_SECRETKEYBYTES);
}

QByteArray SignatureFileBytes(const QByteArray& signature)
{
    // The newline makes the signature file one text line; fromBase64Exact trims it away again.
    return signature.toBase64() + '\n';
}

std::optional<QByteArray> SignatureFromFileBytes(const QByteArray& bytes)
{
    return fromBase64Exact(bytes, crypto_sign_BYTES);
}

} // namespace kova
