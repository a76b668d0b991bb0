#pragma once
// The goods catalogue virtabGoods: the shop's goods with code, name, unit and price,
// which receipts look up by goods_id. Closed (not loaded) until the first successful
// load; a load replaces the whole content.

#include "openapi/OpenApi.h"

#include <QHash>
#include <QList>
#include <QString>

namespace kova {

class RunLog;

struct GoodsItem
{
    qint32 goods_id = 0;
    QString goods_code;  // at most 50 GBK columns
    QString goods_cname; // at most 100
    QString unit_cname;  // at most 50
    double goods_price = 0;
    bool operator==(const GoodsItem&) const = default;
};

class GoodsCatalogue
{
public:
    bool isOpen() const { return m_open; }
    int rowCount() const { return int(m_items.size()); }
    const QList<GoodsItem>& items() const { return m_items; }

    // The first item with this id, or nullptr.
    const GoodsItem* find(qint32 goodsId) const;

    // Opens the table with these items (in this order), dropping what it held.
    void replace(QList<GoodsItem> items);
    void close();

private:
    bool m_open = false;
    QList<GoodsItem> m_items;
    QHash<qint32, qsizetype> m_byId;
};

QByteArray GoodsListRequestBody(qint64 shopId);

// btnGetGoodsListClick: asks "goods/a2-list" for the shop's goods and replaces the
// catalogue. The reply's "s" decides: not 0 adds "获取失败！ " + "m" to the run-log memo
// and leaves the catalogue as it was; 0 adds the success line and fills the catalogue
// from "d"."list". An entry whose goods_id is not a whole number or whose price is not
// a number is skipped with a level-2 run-log line; the entries after it are read.
// Transport and parse failures are silent and change nothing. Never throws.
// Returns true when the catalogue was (re)loaded.
bool LoadGoodsCatalogue(OpenApi& api, qint64 shopId, int langCodePage, GoodsCatalogue& goods, RunLog& log);

} // namespace kova
