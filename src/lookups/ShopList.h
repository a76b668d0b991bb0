#pragma once
// The account's shop list (cbbShopList): items "org_id,org_code,org_cname" shown to
// the user and, at the same positions, the org_id values.

#include "openapi/OpenApi.h"

#include <QString>
#include <QStringList>

namespace kova {

struct ShopList
{
    QStringList items;
    QStringList values;
    int selected = -1; // position of the selected entry; -1 for none
    bool operator==(const ShopList&) const = default;
};

QByteArray ShopListRequestBody();

// LoadShopList without the selection: asks "get-org-list" and lists "d"."list" in
// order when "s" is 0 (of several objects sent back to back the last one counts).
// Any failure ends the listing silently, keeping the entries read so far. Never throws.
ShopList FetchShopList(OpenApi& api);

// The selection rule after a load. The configured shop stays selected wherever it
// stands: further down the list it keeps its configured number and name (the click
// handler does not run); as the first entry, or when it is not in the list, the first
// entry is selected and the click handler runs, taking the values from the list.
struct ShopSelection
{
    int index = -1;        // entry to select; -1 for none (empty list)
    bool runClick = false; // whether cbbShopListClick runs for it
};
ShopSelection ChooseShop(const ShopList& list, qint64 configuredShopId);

// What cbbShopListClick makes of an entry.
struct ShopValues
{
    qint64 Shop_id = 0;
    QString Shop_No;
    QString Shop_Name;
    bool operator==(const ShopValues&) const = default;
};
// No entry (index out of range): id 0 and empty texts. Otherwise the id from the value
// and the number and name from the item: after the first comma, at most 200 columns,
// the number up to the next comma, the name up to the comma after it (or the whole
// rest). Throws ConversionError when the value is not a whole number.
ShopValues ShopValuesOf(const ShopList& list, int index);

} // namespace kova
