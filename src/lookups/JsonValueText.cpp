/*
 * Turns the service's JSON values into text; JsonMemberText checks the object and the member, then
 * hands the value to JsonValueText.
 */
#include "lookups/JsonValueText.h"

namespace kova {

QString JsonValueText(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
    // A discarded value, which a non-throwing parse gives on failure, is read like null.
    case Json::value_t::discarded:
        return QString();
    case Json::value_t::string: {
        const auto& s = value.get_ref<const std::string&>();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::number_float:
        return FloatText(value.get<double>());
    default:
        // Objects and arrays land here and come back as their compact JSON text.
        return QString::fromStdString(value.dump());
    }
}

QString JsonMemberText(const Json& object, const char* member)
{
    if (!object.is_object())
        return QString();
    const auto it = object.find(member);
    return it == object.end() ? QString() : JsonValueText(*it);
}

} // namespace kova
