#pragma once
// A stand-in for the cloud service in unit tests: replies per API path, set by the
// test, and a record of every call. The last reply queued for a path repeats.

#include "logging/Error.h"
#include "openapi/OpenApi.h"

#include <QHash>
#include <QList>

#include <functional>

namespace kova::test {

class FakeOpenApi final : public OpenApi
{
public:
    struct Call
    {
        QString path;
        QByteArray body;
    };

    QByteArray CallOpenApi(const QString& apiPath, const QByteArray& jsonBody) override
    {
        calls.append({apiPath, jsonBody});
        if (onCall)
            onCall(apiPath, jsonBody);
        QList<QByteArray>& queue = replies[apiPath];
        if (queue.isEmpty())
            return QByteArray();
        const QByteArray reply = queue.size() > 1 ? queue.takeFirst() : queue.first();
        if (reply == "!throw")
            throw ConversionError(QStringLiteral("malformed escape"));
        return reply;
    }

    void reply(const QString& path, QList<QByteArray> texts) { replies[path] = std::move(texts); }
    void reply(const QString& path, const QByteArray& text) { replies[path] = {text}; }

    QList<Call> callsTo(const QString& path) const
    {
        QList<Call> out;
        for (const Call& c : calls) {
            if (c.path == path)
                out.append(c);
        }
        return out;
    }

    QHash<QString, QList<QByteArray>> replies;
    QList<Call> calls;
    std::function<void(const QString&, const QByteArray&)> onCall;
};

} // namespace kova::test
