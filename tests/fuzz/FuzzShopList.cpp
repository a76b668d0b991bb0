// The shop list from a "get-org-list" reply, the selection rule and the values an
// entry gives: never throws except the documented conversion error, and the lists
// shown and kept stay side by side.

#include "FuzzSupport.h"

#include "i18n/GbkText.h"
#include "logging/Error.h"
#include "lookups/ShopList.h"

using namespace kova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the configured shop among the entries (or none).
    const int pick = data[0];
    fuzz::ReplyApi api(fuzz::Bytes(data + 1, size - 1));
    const ShopList list = FetchShopList(api);
    KOVA_FUZZ_CHECK(list.items.size() == list.values.size());

    qint64 configured = 0;
    if (pick < list.values.size())
        configured = list.values.at(pick).toLongLong();
    const ShopSelection sel = ChooseShop(list, configured);
    KOVA_FUZZ_CHECK(list.items.isEmpty() ? sel.index == -1 : (sel.index >= 0 && sel.index < list.items.size()));

    for (int i = -1; i <= list.items.size(); ++i) {
        try {
            const ShopValues v = ShopValuesOf(list, i);
            if (i < 0 || i >= list.items.size())
                KOVA_FUZZ_CHECK(v == ShopValues());
            KOVA_FUZZ_CHECK(GbkWidth(v.Shop_No) + GbkWidth(v.Shop_Name) <= 200);
        } catch (const ConversionError&) {
            KOVA_FUZZ_CHECK(i >= 0 && i < list.items.size());
        }
    }
    return 0;
}
