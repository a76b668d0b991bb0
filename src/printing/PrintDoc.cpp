/*
 * Converts print documents and their rows between these structs and nlohmann ordered JSON. Writing
 * puts the scalar members in every time, but puts optional texts and row arrays in only when they
 * are present. Reading goes through the lenient TextMember and IntMember helpers, so members of
 * the wrong type become defaults rather than errors. fromText puts a JSON parse step in front of
 * fromJson. A text that does not parse, or a top level that is not an object, throws KovaError.
 */
#include "printing/PrintDoc.h"

#include "i18n/ParseText.h"
#include "logging/Error.h"

#include <cmath>

namespace kova {

namespace {

std::string Utf8(const QString& s)
{
    // QString::toStdString encodes as UTF-8, the encoding nlohmann json works in.
    return s.toStdString();
}

// A member read as text: strings as they are, numbers and flags as their JSON
// text; absent or null gives nullopt.
std::optional<QString> TextMember(const PrintJson& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // Other types come back as their JSON text: the number 12 gives "12" and true gives "true";
    // arrays and objects are dumped the same way.
    return QString::fromStdString(it->dump());
}

qint64 IntMember(const PrintJson& obj, const char* key, qint64 missing)
{
    const auto it = obj.find(key);
    if (it == obj.end())
        return missing;
    if (it->is_number_integer() || it->is_number_unsigned())
        return it->get<qint64>();
    // A float is truncated toward zero, so 3.9 reads as 3.
    if (it->is_number_float()) {
        const double v = it->get<double>();
        // Out of range (or not a number) counts as missing rather than wrapping.
        return std::isfinite(v) && std::fabs(v) < 9e18 ? static_cast<qint64>(v) : missing;
    }
    if (it->is_string()) {
        // A numeric string such as "42" is parsed; a string that ReadWholeNumber rejects gives the
        // default.
        return ReadWholeNumber(QString::fromStdString(it->get<std::string>())).value_or(missing);
    }
    // Flags, arrays, objects and null all end here with the default; unlike TextMember, null is
    // not caught earlier.
    return missing;
}

PrintJson RowsToJson(const QList<PrintRow>& rows)
{
    PrintJson a = PrintJson::array();
    for (const PrintRow& r : rows)
        a.push_back(r.toJson());
    return a;
}

std::optional<QList<PrintRow>> RowsFromJson(const PrintJson& data, const char* key)
{
    if (!data.is_object())
        return std::nullopt;
    const auto it = data.find(key);
    // A missing or non-array member stays nullopt, so hasRowLists can tell an absent list from an
    // empty one.
    if (it == data.end() || !it->is_array())
        return std::nullopt;
    QList<PrintRow> rows;
    rows.reserve(static_cast<qsizetype>(it->size()));
    for (const PrintJson& r : *it)
        rows.append(PrintRow::fromJson(r));
    return rows;
}

} // namespace

PrintRow PrintRow::Line(int pos, const QString& td1, const QString& td2)
{
    PrintRow r;
    r.pos = pos;
    r.td1 = td1;
    r.td2 = td2;
    return r;
}

PrintRow PrintRow::Line(int pos, const QString& td1, const QString& td2, const QString& td3)
{
    PrintRow r = Line(pos, td1, td2);
    r.td3 = td3;
    return r;
}

PrintJson PrintRow::toJson() const
{
    PrintJson o = PrintJson::object();
    // "pos" is always written, but texts only when set, so an absent text stays absent after a
    // round trip.
    o["pos"] = pos;
    if (td1)
        o["td1"] = Utf8(*td1);
    if (td2)
        o["td2"] = Utf8(*td2);
    if (td3)
        o["td3"] = Utf8(*td3);
    if (td4)
        o["td4"] = Utf8(*td4);
    return o;
}

PrintRow PrintRow::fromJson(const PrintJson& row)
{
    PrintRow r;
    if (!row.is_object())
        return r; // a row that is not an object has no texts: it leaves an empty line
    r.pos = static_cast<int>(IntMember(row, "pos", 1));
    r.td1 = TextMember(row, "td1");
    r.td2 = TextMember(row, "td2");
    r.td3 = TextMember(row, "td3");
    r.td4 = TextMember(row, "td4");
    return r;
}

PrintJson PrintDoc::toJson() const
{
    PrintJson o = PrintJson::object();
    // The scalar members are always written, even when they are empty or 0.
    o["cmd"] = cmd;
    o["titlehead"] = Utf8(titlehead);
    o["titleend"] = Utf8(titleend);
    o["timestamp"] = timestamp;
    o["org_id"] = org_id;
    o["org_code"] = Utf8(org_code);
    PrintJson data = PrintJson::object();
    if (header)
        data["header"] = RowsToJson(*header);
    if (body)
        data["body"] = RowsToJson(*body);
    if (footer)
        data["footer"] = RowsToJson(*footer);
    o["data"] = std::move(data);
    return o;
}

QString PrintDoc::toText() const
{
    return QString::fromStdString(toJson().dump());
}

PrintDoc PrintDoc::fromJson(const PrintJson& json)
{
    if (!json.is_object())
        throw KovaError(QStringLiteral("The print document is not a JSON object"));
    PrintDoc d;
    // A missing "cmd" reads as 0, not the struct's default of 17.
    d.cmd = static_cast<int>(IntMember(json, "cmd", 0));
    d.titlehead = TextMember(json, "titlehead").value_or(QString());
    d.titleend = TextMember(json, "titleend").value_or(QString());
    d.timestamp = IntMember(json, "timestamp", 0);
    d.org_id = IntMember(json, "org_id", 0);
    d.org_code = TextMember(json, "org_code").value_or(QString());
    // A "data" member that is not an object leaves all three arrays absent, through RowsFromJson's
    // object check.
    const auto data = json.find("data");
    if (data != json.end()) {
        d.header = RowsFromJson(*data, "header");
        d.body = RowsFromJson(*data, "body");
        d.footer = RowsFromJson(*data, "footer");
    }
    return d;
}

PrintDoc PrintDoc::fromText(const QString& text)
{
    PrintJson json;
    // Parse failures are rethrown as KovaError, so callers see the same error type as for a
    // document that is not an object.
    try {
        json = PrintJson::parse(text.toStdString());
    } catch (const PrintJson::exception& e) {
        throw KovaError(QStringLiteral("The print document is not valid JSON: ") +
                        QString::fromUtf8(e.what()));
    }
    return fromJson(json);
}

} // namespace kova
