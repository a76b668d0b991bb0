#pragma once
// The simulated cloud account: shops, goods, members, orders, and the replies of
// every open-API path computed from them. Not thread-safe: the server holds a lock.

#include <QDate>

#include <nlohmann/json.hpp>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace cloudsim {

using Json = nlohmann::ordered_json;

struct Goods
{
    qint64 id = 0;
    std::string code, name, unit, dirCode;
    double price = 0, cost = 0;
    std::vector<qint64> orgIds; // empty: sold in every shop
};

struct OrderLine
{
    qint64 goodsId = 0;
    qint64 qty = 0;
    double price = 0; // the catalogue price unless the scenario says otherwise
    std::string name; // the order item's own name (order-info)
};

struct Order
{
    qint64 orderId = 0, orgId = 0, memberId = 0;
    std::string orderCode;
    int fromId = 6;
    qint64 addTime = 0, payTime = 0; // Unix seconds; payTime 0: unpaid
    qint64 payType = 0;
    std::string payWith = "money"; // money | fee | coin
    bool refunded = false;
    std::string backStatus; // as sent; "0" when not refunded unless the scenario says otherwise
    qint64 areaId = 0, devId = 0, userId = 0;
    std::string tableNumber, mealCode, diningType, note;
    qint64 number = 0;
    std::vector<OrderLine> lines;
    bool goodsReplyLines = true; // false: the goods reply lists no lines (order-info has them)
    Json extra = Json::object(); // members merged into the order record as they stand
};

// The envelope a path answers with, or a refusal.
struct PathReply
{
    bool knownPath = true;
    Json envelope;
};

class SimState
{
public:
    // Loads a scenario (see README.md) for the day `today`; a scenario "relative_to_start"
    // places that day's orders before the time `start`. Throws std::runtime_error with a reason.
    void load(const Json& scenario, QDate today, QTime start);
    QDate today() const { return m_today; }

    std::string appId() const { return m_appId; }
    std::string appKey() const { return m_appKey; }

    // The reply to one request whose envelope has been checked; body is the decoded body.
    PathReply handle(const std::string& path, const Json& body) const;

    // Controls. Each throws std::runtime_error on a bad argument.
    Json addOrder(const Json& spec);
    Json payOrder(qint64 orderId, qint64 payTime);
    Json refundOrder(qint64 orderId);
    // New paid orders made up from the catalogue, at the given time (Unix seconds).
    Json generateOrders(int count, qint64 atTime, int noteLength, std::mt19937& rng);
    Json stateJson() const;

    Json orderRecord(const Order& o) const;

private:
    Order parseOrder(const Json& spec, qint64 defaultId) const;
    const Goods* findGoods(qint64 id) const;
    const Json* findMember(qint64 id) const;
    const Json* findById(const std::vector<Json>& list, const char* key, qint64 id) const;
    Order* findOrder(qint64 id);
    double orderTotal(const Order& o) const;
    qint64 nextOrderId() const;

    Json orderFoodList(const Json& body) const;
    Json orderGoodsInfo(const Json& body) const;
    Json simpleInfo(const Json& body) const;
    Json orderInfo(const Json& body) const;
    Json areaGoodsList(const Json& body) const;
    Json areaPayTypeList(const Json& body) const;
    Json getOrgList(const Json& body) const;
    Json goodsA2List(const Json& body) const;
    std::vector<const Order*> reportOrders(const Json& body) const;

    QDate m_today;
    std::string m_appId, m_appKey;
    std::vector<Json> m_shops, m_payTypes, m_devices, m_users, m_members;
    std::vector<Goods> m_goods;
    std::vector<Order> m_orders;
};

// The request members each path needs, with their JSON types; "" when the body fits,
// else the first offending member.
std::string CheckRequestBody(const std::string& path, const Json& body);

Json Ok(Json d, const std::string& m = "");
Json Refusal(int s, const std::string& m);

} // namespace cloudsim
