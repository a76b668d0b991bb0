/*
 * Builds the shop-list request, reads the reply into parallel lists of display items and org_id
 * values, picks the entry to select, and splits a chosen entry back into id, number and name.
 * FetchShopList appends to both lists together, because ChooseShop searches only values and
 * ShopValuesOf reads both lists at one index.
 */
#include "lookups/ShopList.h"

#include "i18n/GbkText.h"
#include "i18n/ParseText.h"
#include "logging/Error.h"
#include "lookups/JsonValueText.h"

namespace kova {

QByteArray ShopListRequestBody()
{
    Json body = Json::object();
    body["page"] = 1;
    body["limit"] = 200;
    body["lng"] = "";
    body["lat"] = "";
    return QByteArray::fromStdString(body.dump());
}

ShopList FetchShopList(OpenApi& api)
{
    ShopList out;
    try {
        const QByteArray reply =
            api.CallOpenApi(QStringLiteral("get-org-list"), EncodeUnicodeEscapes(ShopListRequestBody()));
        const ApiEnvelope env = ReadEnvelope(LastObjectRule(reply));
        if (!env.hasStatus || env.s != 0 || !env.d.is_object())
            return out;
        const auto list = env.d.find("list");
        if (list == env.d.end() || !list->is_array())
            return out;
        for (const Json& shop : *list) {
            // The first entry that is not an object ends the listing; the entries before it are
            // kept.
            if (!shop.is_object())
                break;
            const QString id = JsonMemberText(shop, "org_id");
            out.items.append(id + QLatin1Char(',') + JsonMemberText(shop, "org_code") + QLatin1Char(',') +
                             JsonMemberText(shop, "org_cname"));
            out.values.append(id);
        }
    } catch (const std::exception&) {
        // swallowed: the configured shop stays in force
    }
    return out;
}

ShopSelection ChooseShop(const ShopList& list, qint64 configuredShopId)
{
    ShopSelection sel;
    // The configured id is compared as decimal text against the org_id texts.
    const qsizetype at = list.values.indexOf(QString::number(configuredShopId));
    // A match at index 0 falls through: it gives index 0 with runClick true, the same result as no
    // match (indexOf's -1).
    if (at >= 1) {
        sel.index = int(at);
        return sel;
    }
    if (!list.values.isEmpty()) {
        sel.index = 0;
        sel.runClick = true;
    }
    return sel;
}

ShopValues ShopValuesOf(const ShopList& list, int index)
{
    ShopValues v;
    if (index < 0 || index >= list.values.size() || index >= list.items.size())
        return v;
    const QString& value = list.values.at(index);
    const auto shopId = ReadWholeNumber(value);
    if (!shopId)
        throw ConversionError(QStringLiteral("\"") + value +
                              QStringLiteral("\" is not a valid integer value"));
    v.Shop_id = *shopId;
    const QString& item = list.items.at(index);
    // Example: item "7,A01,Main" leaves "A01,Main" after the first comma, giving number "A01" and
    // name "Main". An item without a comma makes indexOf return -1, so the whole item is taken.
    QString rest = GbkLeft(QStringView(item).mid(item.indexOf(QLatin1Char(',')) + 1), 200);
    const qsizetype noEnd = rest.indexOf(QLatin1Char(','));
    v.Shop_No = noEnd < 0 ? rest : rest.left(noEnd);
    // With no second comma the name is empty.
    rest = noEnd < 0 ? QString() : GbkLeft(QStringView(rest).mid(noEnd + 1), 200);
    const qsizetype nameEnd = rest.indexOf(QLatin1Char(','));
    v.Shop_Name = nameEnd < 0 ? rest : rest.left(nameEnd);
    return v;
}

} // namespace kova
