#include "lookups/JsonValueText.h"

#include <cmath>
#include <limits>

namespace kova {

QString JsonValueText(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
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

std::optional<qint32> WholeNumber32(const QString& text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(v);
}

std::optional<double> DecimalNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace kova
