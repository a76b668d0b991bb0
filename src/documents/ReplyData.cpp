/*
 * Turns the service's reply text into JSON and reads members from it leniently. ParseReply decodes
 * Unicode escapes before parsing. ReplyDataObject unwraps the reply's "d" member and throws
 * KovaError, naming the API path, when the reply or its data is unusable. The member readers give
 * 0 for an absent or unreadable member, while WholeNumberOrThrow throws ConversionError.
 */
#include "documents/ReplyData.h"

#include "i18n/ParseText.h"
#include "logging/Error.h"
#include "lookups/JsonValueText.h"

#include <cmath>

namespace kova {

Json ParseReply(const QByteArray& replyText)
{
    return ParseJsonText(DecodeUnicodeEscapes(replyText));
}

Json ReplyDataObject(const QString& apiPath, const QByteArray& replyText)
{
    const Json reply = ParseReply(replyText);
    if (!reply.is_object())
        throw KovaError(apiPath + QStringLiteral(": the reply is not JSON"));
    const auto it = reply.find("d");
    // A missing or null "d" is an error; the reply's "m" text, when present, is added in
    // parentheses.
    if (it == reply.end() || it->is_null()) {
        const QString m = JsonMemberText(reply, "m");
        throw KovaError(apiPath + QStringLiteral(": the reply carries no data") +
                        (m.isEmpty() ? QString() : QStringLiteral(" (") + m + QLatin1Char(')')));
    }
    Json d = *it;
    // A string "d" holds JSON text and is parsed again; a null result counts as not JSON.
    if (d.is_string()) {
        const std::string& text = d.get_ref<const std::string&>();
        d = ParseJsonText(QByteArray(text.data(), qsizetype(text.size())));
        if (d.is_null())
            throw KovaError(apiPath + QStringLiteral(": the reply's data is not JSON"));
    }
    // Data that is an array or a scalar yields an empty object, so callers read its members as
    // absent.
    return d.is_object() ? d : Json::object();
}

bool HasMember(const Json& object, const char* member)
{
    return object.is_object() && object.contains(member);
}

qint64 IntegerMember(const Json& object, const char* member)
{
    if (!HasMember(object, member))
        return 0;
    const Json& v = object.at(member);
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_unsigned())
        return qint64(v.get<quint64>());
    if (v.is_number_float())
        return std::isfinite(v.get<double>()) ? qint64(v.get<double>()) : 0;
    if (v.is_string()) {
        const QString text = JsonValueText(v);
        if (const auto n = ReadWholeNumber(text))
            return *n;
        // A string that is not a whole number is read as a decimal and truncated, e.g. "3.7" gives
        // 3.
        const auto f = DecimalNumber(text);
        return f ? qint64(*f) : 0;
    }
    return 0;
}

double FloatMember(const Json& object, const char* member)
{
    if (!HasMember(object, member))
        return 0;
    const Json& v = object.at(member);
    if (v.is_number())
        return v.get<double>();
    if (v.is_string())
        return DecimalNumber(JsonValueText(v)).value_or(0);
    return 0;
}

qint64 WholeNumberOrThrow(const QString& text)
{
    const auto n = ReadWholeNumber(text);
    if (!n)
        throw ConversionError(QLatin1Char('\'') + text + QStringLiteral("' is not a valid integer value"));
    return *n;
}

QByteArray BodyText(const Json& body)
{
    return QByteArray::fromStdString(body.dump());
}

} // namespace kova
