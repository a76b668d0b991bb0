#pragma once
// The one way to the cloud service's open API: a signed JSON envelope posted over
// HTTP(S), the reply cut to its first "{" and its "\u" escapes decoded.
// (Interface fixed first so that callers can be written beside it; the client
// and its helpers live in this folder.)

#include "logging/Clock.h"
#include "logging/RunLog.h"

#include <QByteArray>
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
    bool parsed = false; // the text was a JSON object
    bool hasStatus = false; // "s" present and not null
    qint64 s = -1;
    QString m;
    bool hasData = false;
    Json d;
};
ApiEnvelope ReadEnvelope(const QByteArray& replyText);

} // namespace kova
