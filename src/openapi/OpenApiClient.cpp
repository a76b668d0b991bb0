/*
 * Implements OpenApi: wraps the JSON body in a signed envelope, posts it to apiRoot + "open/" +
 * path, cuts the reply to its first brace and decodes its escapes. When the httpDebug callback
 * returns true, each stage is also written to the run-log memo.
 */
#include "openapi/OpenApiClient.h"

namespace kova {

OpenApiClient::OpenApiClient(RunLog& log, const Clock& clock, OpenApiConfig config,
                             std::function<bool()> httpDebug)
    : m_log(log), m_clock(clock), m_config(std::move(config)), m_httpDebug(std::move(httpDebug))
{
}

// The signature covers appId, the Base64 text and appKey. base64Out hands back the very Base64
// text that was signed, so the debug line shows what was sent.
QByteArray OpenApiClient::BuildEnvelope(const QByteArray& jsonBody, QByteArray* base64Out) const
{
    const QByteArray base64 = Base64Encode(jsonBody);
    Json envelope;
    envelope["app_id"] = m_config.appId.toStdString();
    envelope["body"] = base64.toStdString();
    envelope["time"] = UnixTimeNow(m_clock);
    envelope["sign"] = SignBody(base64, m_config.appId, m_config.appKey).toStdString();
    if (base64Out)
        *base64Out = base64;
    return QByteArray::fromStdString(envelope.dump());
}

QByteArray OpenApiClient::CallOpenApi(const QString& apiPath, const QByteArray& jsonBody)
{
    // Debug lines go to the memo only: never to the file and never counted.
    const bool debug = m_httpDebug && m_httpDebug();
    if (debug) {
        m_log.AddMemoLine(QString());
        m_log.AddMemoLine(QStringLiteral("data=") + QString::fromUtf8(jsonBody));
    }
    QByteArray base64;
    const QByteArray envelope = BuildEnvelope(jsonBody, &base64);
    if (debug)
        m_log.AddMemoLine(QStringLiteral("Base64=") + QString::fromLatin1(base64));

    const QString address = m_config.apiRoot + QStringLiteral("open/") + apiPath;
    if (debug) {
        m_log.AddMemoLine(QStringLiteral("URL=") + address);
        m_log.AddMemoLine(QStringLiteral("Http Send:") + QString::fromUtf8(envelope));
    }

    // A failed post gives an empty text, which the cut leaves unchanged.
    const QByteArray reply = CutReplyToFirstBrace(HttpPostJson(address, envelope, m_log, m_httpOptions));
    if (debug)
        m_log.AddMemoLine(QStringLiteral("Http Reply:") + QString::fromUtf8(reply));

    // A malformed escape throws ConversionError out of CallOpenApi, after the debug lines written
    // so far.
    QByteArray decoded = DecodeUnicodeEscapes(reply);
    if (debug)
        m_log.AddMemoLine(QStringLiteral("Http Reply decode:") + QString::fromUtf8(decoded));
    return decoded;
}

} // namespace kova
