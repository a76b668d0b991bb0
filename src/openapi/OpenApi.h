#pragma once
// The one way to the cloud service's open API: a signed JSON envelope posted over
// HTTP(S), the reply cut to its first "{" and its "\u" escapes decoded.
// The concrete client is OpenApiClient (OpenApiClient.h); the helpers below are
// free functions so that callers and tests can use them on their own.

#include "logging/Clock.h"
#include "logging/RunLog.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

namespace kova {

using Json = nlohmann::ordered_json;

struct OpenApiConfig
{
    QString appId = QStringLiteral("10000");
    QString appKey;
    QString apiRoot; // ends in "/"
};

// Seen by the engine and by tests: any caller of the service goes through this.
class OpenApi
{
public:
    virtual ~OpenApi() = default;
    // Returns the reply text (UTF-8, cut, escapes decoded); empty on any transport
    // failure. Throws ConversionError on a malformed escape.
    virtual QByteArray CallOpenApi(const QString& apiPath, const QByteArray& jsonBody) = 0;
};

// The reply envelope "s"/"m"/"d" as every caller reads it.
struct ApiEnvelope
{
    bool parsed = false;    // the text was a JSON object
    bool hasStatus = false; // "s" present and not null
    qint64 s = -1;          // a status that is not a whole number reads as -1 (a failure)
    QString m;              // a string as it stands; any other value as its JSON text
    bool hasData = false;   // "d" present and not null
    Json d;
};
// Never throws: a text that is not a JSON object gives parsed == false.
ApiEnvelope ReadEnvelope(const QByteArray& replyText);
ApiEnvelope ReadEnvelope(const Json& reply);

// ---- Envelope and signature -------------------------------------------------

// RFC 4648 Base64, standard alphabet, "=" padding, no line breaks; bytes as given.
QByteArray Base64Encode(const QByteArray& text);
// MD5 of appId + base64Body + appKey (UTF-8 bytes), 32 lower-case hex digits.
QByteArray SignBody(const QByteArray& base64Body, const QString& appId, const QString& appKey);

// ---- Time stamps ------------------------------------------------------------
// Local date-times and Unix seconds, through the real UTC offset of the moment in
// question (daylight saving included). Seconds are rounded to the nearest whole
// second, a half going to the even neighbour.

qint64 UnixTimeNow(const Clock& clock);
qint64 DateTimeToUnix(const QDateTime& localDateTime);
QDateTime UnixToDateTime(qint64 seconds); // local time
// "yyyy-MM-dd HH:mm:ss " (time left out at exactly 00:00:00, the blank kept); "" for 0.
QString UnixToLocalText(qint32 seconds);

// ---- Reply text -------------------------------------------------------------

// Drops everything before the first "{"; a text without "{" is returned unchanged.
QByteArray CutReplyToFirstBrace(const QByteArray& reply);

// Replaces "\uXXXX" escapes by the UTF-8 of their character, keeping the text valid
// JSON: escapes of the quote, the backslash and control characters stay escaped, a
// surrogate pair becomes one character, a lone surrogate stays escaped, and an
// escaped backslash followed by "u" is no escape. Fewer than four digits at the very
// end are read as they are. Throws ConversionError when "\u" is followed by no
// digit or by a character that is not a hexadecimal digit.
QByteArray DecodeUnicodeEscapes(const QByteArray& text);

// Escapes every character outside ASCII as "\u" and four lower-case hex digits
// (a character beyond the BMP as its surrogate pair). Texts of 0 or 1 bytes are
// returned unchanged. The text is UTF-8 (a byte that is not becomes U+FFFD).
QByteArray EncodeUnicodeEscapes(const QByteArray& text);

// Several JSON objects back to back: the last one counts. While the text holds
// "}{", it is cut to start at the "{" of the first "}{" and parsed again; a "}{"
// inside a string value is treated the same way. The result is null when the last
// text does not parse.
Json LastObjectRule(const QByteArray& replyText);

// Parses without throwing; a text that is not JSON gives a null value.
Json ParseJsonText(const QByteArray& text);

// ---- Transport --------------------------------------------------------------

struct HttpOptions
{
    // Certificate authorities to trust instead of the system's store (tests only).
    QString caFile;
};

// One POST of a JSON text. Never throws: any failure (no connection, 5 s of silence,
// an HTTP error status, a refused redirect, a TLS failure) writes its message to the
// run log at level 3, not counted, and gives the empty reply.
QByteArray HttpPostJson(const QString& address, const QByteArray& jsonText, RunLog& log,
                        const HttpOptions& options = {});

} // namespace kova
