/*
 * Holds the goods catalogue as a list plus a hash from id to list position, and fills it from the
 * service's goods list. LoadGoodsCatalogue builds the request body, posts it through OpenApi,
 * reads the envelope and converts each entry, then hands the finished list to replace(). replace()
 * rebuilds the hash from the new list, and find() reads through the hash into the list, so the two
 * are always rebuilt together. close() empties both and marks the table closed.
 */
#include "lookups/GoodsCatalogue.h"

#include "i18n/GbkText.h"
#include "i18n/Lang.h"
#include "i18n/ParseText.h"
#include "logging/RunLog.h"
#include "lookups/JsonValueText.h"

namespace kova {

const GoodsItem* GoodsCatalogue::find(qint32 goodsId) const
{
    const auto it = m_byId.constFind(goodsId);
    // The hash holds positions in m_items, so the returned pointer is valid only until the next
    // replace() or close().
    return it == m_byId.cend() ? nullptr : &m_items.at(*it);
}

void GoodsCatalogue::replace(QList<GoodsItem> items)
{
    m_items = std::move(items);
    m_byId.clear();
    m_byId.reserve(m_items.size());
    // Backwards, so that of several items with one id the first one is found.
    for (qsizetype i = m_items.size() - 1; i >= 0; --i)
        m_byId.insert(m_items.at(i).goods_id, i);
    // An empty list still opens the table, so a load that found no entries leaves it open with no
    // rows.
    m_open = true;
}

void GoodsCatalogue::close()
{
    m_items.clear();
    m_byId.clear();
    m_open = false;
}

QByteArray GoodsListRequestBody(qint64 shopId)
{
    Json body = Json::object();
    body["org_id"] = shopId;
    body["goods_status"] = "";
    body["date_fr"] = "";
    body["date_to"] = "";
    body["rn_id"] = "";
    body["group_id"] = "";
    body["auth_flag"] = "";
    body["dir_id"] = "";
    body["type_id"] = 6;
    body["page"] = 1;
    body["limit"] = 2000;
    return QByteArray::fromStdString(body.dump());
}

bool LoadGoodsCatalogue(OpenApi& api, qint64 shopId, int langCodePage, GoodsCatalogue& goods, RunLog& log)
{
    ApiEnvelope reply;
    try {
        reply = ReadEnvelope(api.CallOpenApi(QStringLiteral("goods/a2-list"),
                                             EncodeUnicodeEscapes(GoodsListRequestBody(shopId))));
    } catch (const std::exception&) {
        return false; // a failed request leaves the catalogue as it was, silently
    }
    // Text that is not a JSON object, or a reply without "s", returns false without any memo line.
    if (!reply.hasStatus)
        return false;
    if (reply.s != 0) {
        log.AddMemoLine(QStringLiteral("获取失败！ ") + reply.m);
        return false;
    }
    log.AddMemoLine(
        LangText(langCodePage, QStringLiteral("获取成功！"), QStringLiteral("Get Data success!")) +
        QStringLiteral(" ") + reply.m);

    QList<GoodsItem> items;
    const Json* list = nullptr;
    // A missing or non-array "list" leaves items empty, and the catalogue is still replaced with
    // an empty table and reported as loaded.
    if (reply.d.is_object()) {
        if (const auto it = reply.d.find("list"); it != reply.d.end() && it->is_array())
            list = &*it;
    }
    if (list) {
        items.reserve(qsizetype(list->size()));
        for (const Json& entry : *list) {
            const QString idText = JsonMemberText(entry, "goods_id");
            const QString priceText = JsonMemberText(entry, "goods_price");
            const auto id = WholeNumber32(idText);
            const auto price = DecimalNumber(priceText);
            if (!id || !price) {
                // The line is counted, so each skipped entry adds 1 to LogEventCount.
                log.WriteLog(2,
                             QStringLiteral("Goods item skipped in the goods list: goods_id \"") + idText +
                                 QStringLiteral("\", goods_price \"") + priceText + QStringLiteral("\""),
                             true);
                continue;
            }
            GoodsItem item;
            item.goods_id = *id;
            // The cut lengths match the column limits noted on the GoodsItem fields.
            item.goods_code = GbkLeft(JsonMemberText(entry, "goods_code"), 50);
            item.goods_cname = GbkLeft(JsonMemberText(entry, "goods_cname"), 100);
            item.unit_cname = GbkLeft(JsonMemberText(entry, "unit_cname"), 50);
            item.goods_price = *price;
            items.append(std::move(item));
        }
    }
    // Only here is the old content dropped; every earlier return leaves the catalogue untouched.
    goods.replace(std::move(items));
    return true;
}

} // namespace kova
