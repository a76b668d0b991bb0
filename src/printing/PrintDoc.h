#pragma once
// The print document: what the composers build and the renderers draw. A JSON
// object with a title, a closing line and three lists of rows (header, body,
// footer) under "data". Texts are written as they are (UTF-8, no "\u" escapes);
// the renderers find members by name, so member order does not matter.

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace kova {

using PrintJson = nlohmann::ordered_json;

// One row. "pos": 1 = new line at the left margin, 2 and 3 = on the line of the
// row before, further right (receipt header and footer only). A text member that
// is absent stays std::nullopt: the renderers tell "missing" from "empty".
struct PrintRow
{
    int pos = 1;
    std::optional<QString> td1;
    std::optional<QString> td2;
    std::optional<QString> td3;
    std::optional<QString> td4;

    // A row with "pos", "td1" and "td2" (and "td3" when given).
    static PrintRow Line(int pos, const QString& td1, const QString& td2);
    static PrintRow Line(int pos, const QString& td1, const QString& td2, const QString& td3);

    PrintJson toJson() const;
    // Missing "pos" counts as 1; a text member that is a number or a flag is read
    // as its JSON text; null counts as missing.
    static PrintRow fromJson(const PrintJson& row);
};

struct PrintDoc
{
    int cmd = 17;
    QString titlehead;
    QString titleend;
    qint64 timestamp = 0;
    qint64 org_id = 0;
    QString org_code;
    // std::nullopt: the array is not in "data" at all (it then counts as empty).
    std::optional<QList<PrintRow>> header;
    std::optional<QList<PrintRow>> body;
    std::optional<QList<PrintRow>> footer;

    // True when "data" holds at least one of the three arrays; a document
    // without any prints nothing.
    bool hasRowLists() const { return header || body || footer; }
    QList<PrintRow> headerRows() const { return header.value_or(QList<PrintRow>()); }
    QList<PrintRow> bodyRows() const { return body.value_or(QList<PrintRow>()); }
    QList<PrintRow> footerRows() const { return footer.value_or(QList<PrintRow>()); }

    PrintJson toJson() const;
    // The serialised document, non-ASCII characters written directly.
    QString toText() const;

    // Reads a document. Missing members give empty texts, 0 and absent arrays;
    // throws KovaError when the text is not a JSON object.
    static PrintDoc fromJson(const PrintJson& json);
    static PrintDoc fromText(const QString& text);
};

} // namespace kova
