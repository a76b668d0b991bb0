// Signature, time stamps and the reply envelope reader.
#include "openapi/OpenApi.h"

#include "i18n/ParseText.h"

#include <QCryptographicHash>

#include <cmath>
#include <cstdint>
#include <limits>

namespace kova {

QByteArray Base64Encode(const QByteArray& text)
{
    return text.toBase64();
}

QByteArray SignBody(const QByteArray& base64Body, const QString& appId, const QString& appKey)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    md5.addData(appId.toUtf8());
    md5.addData(base64Body);
    md5.addData(appKey.toUtf8());
    return md5.result().toHex(); // toHex writes lower case
}

qint64 UnixTimeNow(const Clock& clock)
{
    return DateTimeToUnix(clock.now());
}

qint64 DateTimeToUnix(const QDateTime& localDateTime)
{
    // The date-time carries its own zone; a local one is converted with the offset
    // that applies at that very moment.
    const qint64 ms = localDateTime.toMSecsSinceEpoch();
    qint64 secs = ms / 1000;
    qint64 rest = ms % 1000;
    if (rest < 0) { // floor for times before 1970
        rest += 1000;
        --secs;
    }
    if (rest > 500 || (rest == 500 && (secs & 1)))
        ++secs;
    return secs;
}

QDateTime UnixToDateTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
}

QString UnixToLocalText(qint32 seconds)
{
    if (seconds == 0)
        return QString();
    const QDateTime t = UnixToDateTime(seconds);
    // Like the default date-time format: the time is left out at exactly midnight.
    if (t.time() == QTime(0, 0))
        return t.toString(QStringLiteral("yyyy-MM-dd "));
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss "));
}

Json ParseJsonText(const QByteArray& text)
{
    Json j = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (j.is_discarded())
        return Json();
    return j;
}

ApiEnvelope ReadEnvelope(const QByteArray& replyText)
{
    return ReadEnvelope(ParseJsonText(replyText));
}

ApiEnvelope ReadEnvelope(const Json& reply)
{
    ApiEnvelope e;
    if (!reply.is_object())
        return e;
    e.parsed = true;
    if (const auto s = reply.find("s"); s != reply.end() && !s->is_null()) {
        e.hasStatus = true;
        if (s->is_number_unsigned()) {
            const auto u = s->get<std::uint64_t>();
            e.s = u <= std::uint64_t(std::numeric_limits<qint64>::max()) ? qint64(u) : -1;
        } else if (s->is_number_integer()) {
            e.s = s->get<qint64>();
        } else if (s->is_number_float()) {
            // Only a whole number in range is a status: 0.5 is no success, and a
            // value beyond 64 bits must not be cast (undefined behaviour).
            const double v = s->get<double>();
            e.s = std::trunc(v) == v && std::fabs(v) < 9.2e18 ? qint64(v) : -1;
        } else if (s->is_string()) {
            e.s = ReadWholeNumber(QString::fromStdString(s->get<std::string>())).value_or(-1);
        }
    }
    if (const auto m = reply.find("m"); m != reply.end() && !m->is_null())
        e.m = m->is_string() ? QString::fromStdString(m->get<std::string>())
                             : QString::fromStdString(m->dump());
    if (const auto d = reply.find("d"); d != reply.end() && !d->is_null()) {
        e.hasData = true;
        e.d = *d;
    }
    return e;
}

} // namespace kova
