// The goods catalogue load from a "goods/a2-list" reply: never throws, keeps its
// texts within their widths, and finds the first item of an id.

#include "FuzzSupport.h"

#include "i18n/GbkText.h"
#include "lookups/GoodsCatalogue.h"

using namespace kova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ReplyApi api(fuzz::Bytes(data, size));
    GoodsCatalogue goods;
    goods.replace({GoodsItem{1, QStringLiteral("A"), QStringLiteral("kept"), QString(), 2.5}});
    const GoodsCatalogue before = goods;
    const bool loaded = LoadGoodsCatalogue(api, 1024, 936, goods, fuzz::Log());
    KOVA_FUZZ_CHECK(goods.isOpen());
    if (!loaded) {
        KOVA_FUZZ_CHECK(goods.items() == before.items());
        return 0;
    }
    for (qsizetype i = 0; i < goods.items().size(); ++i) {
        const GoodsItem& item = goods.items().at(i);
        KOVA_FUZZ_CHECK(GbkWidth(item.goods_code) <= 50);
        KOVA_FUZZ_CHECK(GbkWidth(item.goods_cname) <= 100);
        KOVA_FUZZ_CHECK(GbkWidth(item.unit_cname) <= 50);
        const GoodsItem* found = goods.find(item.goods_id);
        KOVA_FUZZ_CHECK(found != nullptr);
        KOVA_FUZZ_CHECK(found <= &item); // the first of several with one id
    }
    return 0;
}
