/*
 * Simulates a cloud account's open-API replies from a scenario: load parses shops, pay types,
 * devices, users, members, goods and orders into this state, and handle sends each path to one
 * reply builder that only reads it. The helpers in the anonymous namespace read typed members with
 * fallbacks and throw std::runtime_error with a reason on a wrong type. orderRecord builds the
 * shared order record that the list path, the controls and stateJson all reuse. The controls
 * addOrder, payOrder, refundOrder and generateOrders change m_orders, and CheckRequestBody checks,
 * per path, which body members exist and their JSON types.
 */
#include "SimState.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace cloudsim {

namespace {

double Round2(double v)
{
    // Rounds to cents by scaling by 100, e.g. 3.456 becomes 345.6, then 346, then 3.46; halves
    // round away from zero as std::round does.
    return std::round(v * 100.0) / 100.0;
}

// A missing or null member gives the fallback; a number or a digit string such as "42" gives its
// value; anything else, including "4.2", an empty string, a bool or an array, throws.
qint64 Int(const Json& o, const char* key, qint64 fallback = 0)
{
    const auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return fallback;
    if (it->is_number())
        return it->get<qint64>();
    if (it->is_string()) {
        bool ok = false;
        const qint64 v = QString::fromStdString(it->get<std::string>()).toLongLong(&ok);
        if (ok)
            return v;
    }
    // Reached by non-string, non-number values and by strings that QString::toLongLong rejects.
    throw std::runtime_error(std::string("\"") + key + "\" must be a whole number");
}

// Unlike Int, a numeric string is not accepted here and throws.
double Num(const Json& o, const char* key, double fallback = 0)
{
    const auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return fallback;
    if (it->is_number())
        return it->get<double>();
    throw std::runtime_error(std::string("\"") + key + "\" must be a number");
}

std::string Str(const Json& o, const char* key, const std::string& fallback = {})
{
    const auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return fallback;
    if (it->is_string())
        return it->get<std::string>();
    // Never throws: a non-string value comes back as its JSON text, so 7 reads as "7" and true as
    // "true".
    return it->dump();
}

bool Bool(const Json& o, const char* key, bool fallback)
{
    const auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return fallback;
    if (!it->is_boolean())
        throw std::runtime_error(std::string("\"") + key + "\" must be true or false");
    return it->get<bool>();
}

// A missing key gives an empty list, but a present null throws because it is not an array. Each
// element must be an object carrying idKey; the id's own type is only checked later, when Int
// reads it during lookups.
std::vector<Json> Objects(const Json& scenario, const char* key, const char* idKey)
{
    std::vector<Json> out;
    const auto it = scenario.find(key);
    if (it == scenario.end())
        return out;
    if (!it->is_array())
        throw std::runtime_error(std::string("\"") + key + "\" must be an array");
    for (const Json& e : *it) {
        if (!e.is_object() || !e.contains(idKey))
            throw std::runtime_error(std::string("every entry of \"") + key + "\" needs \"" + idKey + "\"");
        out.push_back(e);
    }
    return out;
}

QString LocalText(qint64 secs, const char* format)
{
    // Formats Unix seconds in the machine's local time zone with a Qt date format.
    return QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime).toString(QString::fromLatin1(format));
}

qint64 LocalEpoch(QDate date, QTime time)
{
    // Converts a local date and clock time to Unix seconds; this is the inverse of LocalText for
    // the same zone.
    return QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch();
}

// The last payment of a scenario placed before the start is made this long before it.
constexpr qint64 LastPaymentBeforeStartS = 60;

// An order the scenario places by its clock time on the scenario's day, and whether
// its payment follows from that time ("pay_after_s") or is a moment of its own.
struct DayOrder
{
    // Position in the order vector that load is building, so it stays valid after later push_back
    // calls.
    size_t index; // in the scenario's orders
    // True when the spec has no "pay_time", so the pay time was derived from the order time and
    // must move with it.
    bool payFollows;
};

// An order placed by its clock time on the scenario's own day (no "date", "add_time" or "day").
bool PlacedByClockTime(const Json& spec)
{
    // An explicit "day": 0 still counts as the scenario's own day.
    return !spec.contains("add_time") && !spec.contains("date") && Int(spec, "day", 0) == 0;
}

// Moves the day's orders so that the last order time or payment among them is a minute
// before `start` on `today`, their order and spacing kept; when the spacing does not fit
// between midnight and then, they are spread over that time in proportion instead.
void PlaceBeforeStart(std::vector<Order>& orders, const std::vector<DayOrder>& day, QDate today, QTime start)
{
    if (day.empty())
        return;
    // The pay time counts only when it follows the order and is set; a fixed "pay_time" is neither
    // counted nor moved.
    const auto lastMoment = [&orders](const DayOrder& d) {
        const Order& o = orders[d.index];
        return d.payFollows && o.payTime != 0 ? std::max(o.addTime, o.payTime) : o.addTime;
    };
    qint64 first = orders[day.front().index].addTime, last = lastMoment(day.front());
    for (const DayOrder& d : day) {
        first = std::min(first, orders[d.index].addTime);
        last = std::max(last, lastMoment(d));
    }
    const qint64 midnight = LocalEpoch(today, QTime(0, 0));
    // Clamped to midnight when start falls within the day's first minute, so room below is never
    // negative.
    const qint64 end = std::max(midnight, LocalEpoch(today, start) - LastPaymentBeforeStartS);
    const qint64 span = last - first, room = end - midnight;
    const auto place = [&](qint64 t) {
        // If the spacing fits, everything shifts by one offset so the last moment lands on end.
        // For example, orders at 10:00 and 10:30 that are paid 30 s later, with start 09:00, give
        // last 10:30:30 and end 08:59:00; the orders move to 08:28:30 and 08:58:30. Otherwise
        // times scale linearly so first maps to midnight and last to end. Division only happens
        // when span exceeds room, which is at least zero, so span is positive then.
        return span <= room ? t + (end - last) : midnight + (t - first) * room / span;
    };
    for (const DayOrder& d : day) {
        Order& o = orders[d.index];
        o.addTime = place(o.addTime);
        // Unpaid orders keep payTime 0, and explicit pay times keep their value.
        if (d.payFollows && o.payTime != 0)
            o.payTime = place(o.payTime);
    }
}

Goods ParseGoods(const Json& g)
{
    Goods goods;
    goods.id = Int(g, "goods_id");
    goods.code = Str(g, "goods_code");
    goods.name = Str(g, "goods_cname");
    goods.unit = Str(g, "unit_cname");
    goods.dirCode = Str(g, "dir_code");
    goods.price = Num(g, "goods_price");
    goods.cost = Num(g, "cost");
    // "org_id" may be one id or an array of ids; without it orgIds stays empty, which the goods
    // paths read as sold in every shop. Unlike Int, strings are not accepted here, and a
    // non-number raises the JSON library's own type error.
    if (const auto org = g.find("org_id"); org != g.end()) {
        if (org->is_array()) {
            for (const Json& id : *org)
                goods.orgIds.push_back(id.get<qint64>());
        } else {
            goods.orgIds.push_back(org->get<qint64>());
        }
    }
    return goods;
}

// The members a path reads from its request body, with their JSON types.
struct Member
{
    // Member name looked up in the request body.
    const char* name;
    char type; // 'i' integer, 's' string
    // A missing required member is reported; a missing optional one is skipped, but its type is
    // still checked when it is present.
    bool required;
};

const std::map<std::string, std::vector<Member>>& BodyRules()
{
    // Built once on first call. Its keys must match the paths dispatched in SimState::handle for
    // those paths to be checked.
    static const std::map<std::string, std::vector<Member>> rules = {
        {"order-food-list",
         {{"org_id", 'i', true},
          {"from_time", 'i', true},
          {"to_time", 'i', true},
          {"last_time", 'i', true},
          {"page", 'i', true},
          {"limit", 'i', true}}},
        {"order-goods-info", {{"org_id", 'i', true}, {"order_id", 'i', true}}},
        {"simple-info", {{"org_id", 'i', true}, {"member_id", 'i', true}}},
        {"order-info", {{"member_id", 'i', true}, {"order_code", 's', false}, {"org_id", 'i', false}}},
        {"order-report/area-goods-list",
         {{"org_id", 'i', true},
          {"date_id", 'i', true},
          {"area_id", 'i', false},
          {"dev_id", 'i', false},
          {"user_id", 'i', false},
          {"limit", 'i', true}}},
        {"order-report/area-pay-type-list",
         {{"org_id", 'i', true},
          {"date_id", 'i', true},
          {"area_id", 'i', false},
          {"dev_id", 'i', false},
          {"user_id", 'i', false},
          {"limit", 'i', true}}},
        {"get-org-list", {{"page", 'i', true}, {"limit", 'i', true}, {"lng", 's', true}, {"lat", 's', true}}},
        {"goods/a2-list",
         {{"org_id", 'i', true},
          {"goods_status", 's', true},
          {"date_fr", 's', true},
          {"date_to", 's', true},
          {"rn_id", 's', true},
          {"group_id", 's', true},
          {"auth_flag", 's', true},
          {"dir_id", 's', true},
          {"type_id", 'i', true},
          {"page", 'i', true},
          {"limit", 'i', true}}},
    };
    return rules;
}

} // namespace

Json Ok(Json d, const std::string& m)
{
    Json r;
    // Status 0 marks success, "m" carries the message and "d" the payload.
    r["s"] = 0;
    r["m"] = m;
    r["d"] = std::move(d);
    return r;
}

Json Refusal(int s, const std::string& m)
{
    // A refusal carries no "d" member at all.
    Json r;
    r["s"] = s;
    r["m"] = m;
    return r;
}

std::string CheckRequestBody(const std::string& path, const Json& body)
{
    if (!body.is_object())
        return "(body is not a JSON object)";
    const auto rules = BodyRules().find(path);
    if (rules == BodyRules().end())
        return {};
    // Members are checked in rule order, so only the first offence is named. Members the rule does
    // not list are ignored.
    for (const Member& m : rules->second) {
        const auto it = body.find(m.name);
        if (it == body.end()) {
            if (m.required)
                return m.name;
            continue;
        }
        // 'i' demands a JSON integer, so a digit string such as "42" fails here even though Int
        // would accept it.
        const bool fits = m.type == 'i' ? it->is_number_integer() : it->is_string();
        if (!fits)
            return m.name;
    }
    return {};
}

// ---- Scenario -----------------------------------------------------------------

void SimState::load(const Json& scenario, QDate today, QTime start)
{
    if (!scenario.is_object())
        throw std::runtime_error("the scenario must be a JSON object");
    // The scenario is built in a local state and assigned only at the end, so a throw leaves the
    // current state unchanged.
    SimState s;
    s.m_today = today;
    s.m_appId = Str(scenario, "app_id", "10000");
    s.m_appKey = Str(scenario, "app_key", "!UNSET!ASK!YOUR!DEALER!FOR!ONE!!");
    // Shops, pay types, devices, users, members and goods must be filled before any order is
    // parsed, because parseOrder reads them for its defaults and line prices.
    s.m_shops = Objects(scenario, "shops", "org_id");
    s.m_payTypes = Objects(scenario, "pay_types", "type_id");
    s.m_devices = Objects(scenario, "devices", "dev_id");
    s.m_users = Objects(scenario, "users", "user_id");
    s.m_members = Objects(scenario, "members", "member_id");
    for (const Json& g : Objects(scenario, "goods", "goods_id"))
        s.m_goods.push_back(ParseGoods(g));
    const bool beforeStart = Bool(scenario, "relative_to_start", false);
    std::vector<DayOrder> ofTheDay;
    if (const auto orders = scenario.find("orders"); orders != scenario.end()) {
        for (const Json& spec : *orders) {
            // The default id is one above the largest id parsed so far, so orders without
            // "order_id" number upward in listing order.
            Order o = s.parseOrder(spec, s.nextOrderId());
            if (s.findOrder(o.orderId))
                throw std::runtime_error("order " + std::to_string(o.orderId) + " is listed twice");
            if (beforeStart && PlacedByClockTime(spec))
                ofTheDay.push_back(DayOrder{s.m_orders.size(), !spec.contains("pay_time")});
            s.m_orders.push_back(std::move(o));
        }
    }
    // Runs after all orders are parsed, because placement needs the earliest and latest moments of
    // the whole day's set.
    PlaceBeforeStart(s.m_orders, ofTheDay, today, start);
    *this = std::move(s);
}

// A const member function: it reads the loaded lists for defaults and never adds the order itself.
Order SimState::parseOrder(const Json& spec, qint64 defaultId) const
{
    if (!spec.is_object())
        throw std::runtime_error("an order must be a JSON object");
    Order o;
    o.orderId = Int(spec, "order_id", defaultId);
    // Defaults to the first shop's id, or 0 when the scenario has no shops.
    o.orgId = Int(spec, "org_id", m_shops.empty() ? 0 : Int(m_shops.front(), "org_id"));
    o.fromId = int(Int(spec, "from_id", 6));
    o.memberId = Int(spec, "member_id", 0);

    // An absolute "add_time" wins over "date", "day" and "time"; a "date" wins over a "day"
    // offset.
    if (spec.contains("add_time")) {
        o.addTime = Int(spec, "add_time");
    } else {
        QDate date = m_today.addDays(Int(spec, "day", 0));
        if (spec.contains("date")) {
            date = QDate::fromString(QString::fromStdString(Str(spec, "date")), Qt::ISODate);
            if (!date.isValid())
                throw std::runtime_error("\"date\" must read yyyy-MM-dd");
        }
        // Without "time" the order is placed at noon.
        const QTime time =
            QTime::fromString(QString::fromStdString(Str(spec, "time", "12:00:00")), Qt::ISODate);
        if (!time.isValid())
            throw std::runtime_error("\"time\" must read HH:mm:ss");
        o.addTime = LocalEpoch(date, time);
    }
    // With "paid": false the order stays unpaid (payTime 0) and any "pay_time" or "pay_after_s" is
    // ignored.
    if (Bool(spec, "paid", true))
        o.payTime =
            spec.contains("pay_time") ? Int(spec, "pay_time") : o.addTime + Int(spec, "pay_after_s", 30);
    // The default code is "NO", then the local yyyyMMdd of the order time, then the id; id 100001
    // gives NO, eight date digits, then 100001.
    o.orderCode = Str(spec, "order_code",
                      "NO" + LocalText(o.addTime, "yyyyMMdd").toStdString() + std::to_string(o.orderId));
    // Defaults to the first pay type's "type_id", or 1 when there are none.
    o.payType = Int(spec, "pay_type", m_payTypes.empty() ? 1 : Int(m_payTypes.front(), "type_id"));
    o.payWith = Str(spec, "pay_with", "money");
    if (o.payWith != "money" && o.payWith != "fee" && o.payWith != "coin")
        throw std::runtime_error("\"pay_with\" must be money, fee or coin");
    o.refunded = Bool(spec, "refunded", false);
    // Unless the scenario gives its own value, "1" marks a refunded order and "0" any other.
    o.backStatus = Str(spec, "back_status", o.refunded ? "1" : "0");
    o.areaId = Int(spec, "area_id", 0);
    o.devId = Int(spec, "dev_id", m_devices.empty() ? 0 : Int(m_devices.front(), "dev_id"));
    o.userId = Int(spec, "user_id", m_users.empty() ? 0 : Int(m_users.front(), "user_id"));
    o.tableNumber = Str(spec, "table_number");
    o.mealCode = Str(spec, "meal_code");
    o.diningType = Str(spec, "dining_type", "for_here");
    o.note = Str(spec, "note");
    o.number = Int(spec, "number", 1);
    o.goodsReplyLines = Bool(spec, "goods_reply_lines", true);
    // Kept as given and merged last into every record of this order.
    if (const auto extra = spec.find("extra"); extra != spec.end()) {
        if (!extra->is_object())
            throw std::runtime_error("\"extra\" must be an object");
        o.extra = *extra;
    }
    // Unknown goods ids are accepted; their price and name default to 0 and "" unless the line
    // gives them.
    if (const auto lines = spec.find("lines"); lines != spec.end()) {
        for (const Json& l : *lines) {
            OrderLine line;
            line.goodsId = Int(l, "goods_id");
            line.qty = Int(l, "qty", 1);
            const Goods* g = findGoods(line.goodsId);
            line.price = Num(l, "price", g ? g->price : 0);
            line.name = Str(l, "goods_cname", g ? g->name : std::string());
            o.lines.push_back(line);
        }
    }
    return o;
}

const Goods* SimState::findGoods(qint64 id) const
{
    // Linear scan; when ids repeat, the first goods entry wins.
    for (const Goods& g : m_goods)
        if (g.id == id)
            return &g;
    return nullptr;
}

const Json* SimState::findById(const std::vector<Json>& list, const char* key, qint64 id) const
{
    // Int runs on every entry passed, so an entry whose id is not a whole number throws even while
    // looking up another id.
    for (const Json& e : list)
        if (Int(e, key) == id)
            return &e;
    return nullptr;
}

const Json* SimState::findMember(qint64 id) const
{
    return findById(m_members, "member_id", id);
}

Order* SimState::findOrder(qint64 id)
{
    // The pointer points into m_orders and becomes invalid once another order is pushed.
    for (Order& o : m_orders)
        if (o.orderId == id)
            return &o;
    return nullptr;
}

qint64 SimState::nextOrderId() const
{
    // Ids start above 100000: an empty list gives 100001, and ids 5 and 200000 give 200001.
    qint64 id = 100000;
    for (const Order& o : m_orders)
        id = std::max(id, o.orderId);
    return id + 1;
}

double SimState::orderTotal(const Order& o) const
{
    double total = 0;
    for (const OrderLine& l : o.lines)
        total += double(l.qty) * l.price;
    // Rounded once, after summing; e.g. 3 × 1.5 plus 2 × 0.25 gives 5.0.
    return Round2(total);
}

Json SimState::orderRecord(const Order& o) const
{
    const double total = orderTotal(o);
    // The whole total goes to exactly one of the money, fee and coin amounts, chosen by payWith.
    const double money = o.payWith == "money" ? total : 0;
    const double fee = o.payWith == "fee" ? total : 0;
    const double coin = o.payWith == "coin" ? total : 0;
    const Json* dev = findById(m_devices, "dev_id", o.devId);
    const Json* user = findById(m_users, "user_id", o.userId);
    const Json* pay = findById(m_payTypes, "type_id", o.payType);

    Json r;
    r["dev_id"] = o.devId;
    r["dev_cname"] = dev ? Str(*dev, "dev_cname") : std::string();
    // Only from ids 6 and 1 have their own labels; every other id shares one label.
    r["from_cname"] = o.fromId == 6 ? "小程序" : (o.fromId == 1 ? "收银机" : "其他");
    r["from_id"] = o.fromId;
    r["member_id"] = o.memberId;
    r["order_id"] = o.orderId;
    r["order_code"] = o.orderCode;
    // An unpaid order sends an empty string in place of a time.
    if (o.payTime != 0)
        r["pay_back_ok_time"] = o.payTime;
    else
        r["pay_back_ok_time"] = "";
    r["money_amt"] = money;
    r["pl_amt"] = 0;
    // Refunded amounts repeat the paid amounts of the same kind; other orders send 0.
    r["r_money_amt"] = o.refunded ? money : 0.0;
    r["r_pl_amt"] = 0;
    r["tot_amt"] = total;
    r["tot_money_amt"] = money;
    r["type_id"] = o.payType;
    r["type_cname"] = pay ? Str(*pay, "type_cname") : std::string();
    r["user_cname"] = user ? Str(*user, "user_cname") : std::string();
    r["user_code"] = user ? Str(*user, "user_code") : std::string();
    r["add_time"] = LocalText(o.addTime, "yyyy-MM-dd HH:mm:ss").toStdString();
    r["add_user"] = o.userId;
    r["auth_user"] = "";
    r["auth_user_cname"] = "";
    r["auth_user_code"] = "";
    r["order_id_from"] = 0;
    r["back_status"] = o.backStatus;
    r["back_status_cname"] = o.refunded ? "已退单" : "";
    r["order_cat"] = "food";
    r["fee_amt"] = fee;
    r["coin_amt"] = coin;
    r["r_fee_amt"] = o.refunded ? fee : 0.0;
    r["r_coin_amt"] = o.refunded ? coin : 0.0;
    // Only orders with a member get this block; a member id not in the scenario still gets it,
    // with empty card, mobile and name.
    if (o.memberId != 0) {
        const Json* m = findMember(o.memberId);
        Json cm;
        cm["card_no"] = m ? Str(*m, "card_no") : std::string();
        cm["member_id"] = o.memberId;
        cm["member_mobile"] = m ? Str(*m, "member_mobile") : std::string();
        cm["member_cname"] = m ? Str(*m, "member_cname") : std::string();
        r["com_member"] = cm;
    }
    Json food;
    food["dining_type"] = o.diningType;
    food["note"] = o.note;
    food["table_number"] = o.tableNumber;
    // Sent as a string here, while the goods-info reply sends "number" as an integer.
    food["number"] = std::to_string(o.number);
    food["meal_code"] = o.mealCode;
    r["order_food"] = food;
    // Extra members go in last. They replace computed ones of the same key in place, and new keys
    // are appended at the end, since the JSON type keeps insertion order.
    for (const auto& [key, value] : o.extra.items())
        r[key] = value;
    return r;
}

// ---- Paths --------------------------------------------------------------------

PathReply SimState::handle(const std::string& path, const Json& body) const
{
    PathReply reply;
    if (path == "order-food-list")
        reply.envelope = orderFoodList(body);
    else if (path == "order-goods-info")
        reply.envelope = orderGoodsInfo(body);
    else if (path == "simple-info")
        reply.envelope = simpleInfo(body);
    else if (path == "order-info")
        reply.envelope = orderInfo(body);
    else if (path == "order-report/area-goods-list")
        reply.envelope = areaGoodsList(body);
    else if (path == "order-report/area-pay-type-list")
        reply.envelope = areaPayTypeList(body);
    else if (path == "get-org-list")
        reply.envelope = getOrgList(body);
    else if (path == "goods/a2-list")
        reply.envelope = goodsA2List(body);
    else {
        // Only an unknown path clears knownPath; a known path that finds nothing still counts as
        // known.
        reply.knownPath = false;
        reply.envelope = Refusal(404, "接口不存在: " + path);
    }
    return reply;
}

Json SimState::orderFoodList(const Json& body) const
{
    // Orders of one shop whose order time lies in the half-open window [from_time, to_time).
    const qint64 org = Int(body, "org_id"), from = Int(body, "from_time"), to = Int(body, "to_time");
    const qint64 page = std::max<qint64>(1, Int(body, "page", 1));
    // Page and limit are raised to at least 1, so a zero or negative value cannot produce an empty
    // or reversed slice.
    const qint64 limit = std::max<qint64>(1, Int(body, "limit", 1000));
    std::vector<const Order*> day;
    for (const Order& o : m_orders)
        if (o.orgId == org && o.addTime >= from && o.addTime < to)
            day.push_back(&o);
    // The stable sort keeps scenario order among orders placed at the same second.
    std::stable_sort(day.begin(), day.end(),
                     [](const Order* a, const Order* b) { return a->addTime < b->addTime; });
    Json list = Json::array();
    // Page 2 with limit 50 covers indices 50 to 99.
    for (qint64 i = (page - 1) * limit; i < qint64(day.size()) && i < page * limit; ++i)
        list.push_back(orderRecord(*day[size_t(i)]));
    // A page past the last one also replies with "d" as an empty array, even when the window holds
    // orders.
    if (list.empty())
        return Ok(Json::array()); // a day without orders: "d" is []
    Json d;
    d["list"] = std::move(list);
    // Counts every order in the window, not just this page.
    d["total"] = day.size();
    d["page"] = page;
    d["limit"] = limit;
    return Ok(std::move(d));
}

Json SimState::orderGoodsInfo(const Json& body) const
{
    // Both the order id and the shop must match; a known order under another shop is refused.
    const qint64 org = Int(body, "org_id"), id = Int(body, "order_id");
    for (const Order& o : m_orders) {
        if (o.orderId != id || o.orgId != org)
            continue;
        Json d;
        d["order_id"] = o.orderId;
        d["order_code"] = o.orderCode;
        d["number"] = o.number;
        d["table_number"] = o.tableNumber;
        d["meal_code"] = o.mealCode;
        d["dining_type"] = o.diningType;
        d["note"] = o.note;
        Json data = Json::array();
        // With goodsReplyLines false the reply keeps "data" as an empty array.
        if (o.goodsReplyLines) {
            for (const OrderLine& l : o.lines) {
                Json line;
                line["goods_id"] = l.goodsId;
                // The quantity is a string here, while order-info sends it as a number.
                line["goods_qty"] = std::to_string(l.qty);
                line["goods_price"] = l.price;
                // "dir_code" is left out for unknown goods and for goods without a code.
                if (const Goods* g = findGoods(l.goodsId); g && !g->dirCode.empty())
                    line["dir_code"] = g->dirCode;
                data.push_back(line);
            }
        }
        d["data"] = std::move(data);
        return Ok(std::move(d));
    }
    return Refusal(1, "订单不存在");
}

Json SimState::simpleInfo(const Json& body) const
{
    const Json* m = findMember(Int(body, "member_id"));
    if (!m)
        return Refusal(1, "会员不存在");
    // Replies with the member object exactly as the scenario lists it.
    return Ok(*m);
}

Json SimState::orderInfo(const Json& body) const
{
    // An org_id of 0 or a missing one matches any shop. Orders without a member have memberId 0,
    // so member_id 0 matches them.
    const qint64 member = Int(body, "member_id"), org = Int(body, "org_id", 0);
    const std::string code = Str(body, "order_code");
    if (code.empty())
        return Refusal(1, "订单不存在"); // an order is named by its code
    for (const Order& o : m_orders) {
        if (o.memberId != member || (org != 0 && o.orgId != org) || o.orderCode != code)
            continue;
        Json d;
        d["order_id"] = o.orderId;
        d["order_code"] = o.orderCode;
        d["member_id"] = o.memberId;
        Json items = Json::array();
        for (const OrderLine& l : o.lines) {
            Json item;
            item["goods_id"] = l.goodsId;
            item["goods_cname"] = l.name;
            item["goods_qty"] = l.qty;
            item["goods_price"] = l.price;
            if (const Goods* g = findGoods(l.goodsId); g && !g->dirCode.empty())
                item["dir_code"] = g->dirCode;
            items.push_back(item);
        }
        d["order_item"] = std::move(items);
        return Ok(std::move(d));
    }
    return Refusal(1, "订单不存在");
}

std::vector<const Order*> SimState::reportOrders(const Json& body) const
{
    const qint64 org = Int(body, "org_id"), dayId = Int(body, "date_id");
    const qint64 area = Int(body, "area_id", 0), dev = Int(body, "dev_id", 0), user = Int(body, "user_id", 0);
    // date_id is taken as Unix seconds; its local date fixes the end at the next local midnight.
    const QDate day = QDateTime::fromSecsSinceEpoch(dayId, Qt::LocalTime).date();
    const qint64 end = LocalEpoch(day.addDays(1), QTime(0, 0));
    std::vector<const Order*> out;
    for (const Order& o : m_orders) {
        // The window starts at date_id itself, not at midnight, and unpaid and refunded orders
        // never count.
        if (o.orgId != org || o.payTime == 0 || o.refunded || o.addTime < dayId || o.addTime >= end)
            continue;
        // A zero area, device or user filter matches every order.
        if ((area != 0 && o.areaId != area) || (dev != 0 && o.devId != dev) ||
            (user != 0 && o.userId != user))
            continue;
        out.push_back(&o);
    }
    return out;
}

Json SimState::areaGoodsList(const Json& body) const
{
    struct Sum
    {
        // Per goods: reported price, received amount, the part paid by fee, catalogue cost and
        // quantity.
        double price = 0, amt = 0, fee = 0, cost = 0;
        qint64 qty = 0;
    };
    std::map<qint64, Sum> sums;
    for (const Order* o : reportOrders(body)) {
        for (const OrderLine& l : o->lines) {
            Sum& s = sums[l.goodsId];
            const Goods* g = findGoods(l.goodsId);
            // Known goods report their catalogue price; unknown ones report the last line's own
            // price.
            s.price = g ? g->price : l.price;
            s.qty += l.qty;
            // Amounts use each line's price, which may differ from the catalogue price.
            s.amt += double(l.qty) * l.price;
            if (o->payWith == "fee")
                s.fee += double(l.qty) * l.price;
            // Cost comes from the catalogue only; unknown goods add zero cost.
            s.cost += double(l.qty) * (g ? g->cost : 0);
        }
    }
    // The limit is not clamped, so zero or a negative value yields an empty list while the totals
    // still count everything.
    const qint64 limit = Int(body, "limit", 1000);
    Json list = Json::array();
    double total = 0;
    qint64 qty = 0;
    // The map orders the goods by ascending id.
    for (const auto& [id, s] : sums) {
        total += s.amt;
        qty += s.qty;
        // The loop continues rather than breaks, so goods past the limit still add to the totals.
        if (qint64(list.size()) >= limit)
            continue;
        const Goods* g = findGoods(id);
        Json e;
        e["goods_id"] = id;
        e["recv_price"] = s.price;
        e["recv_qty"] = s.qty;
        e["recv_amt"] = Round2(s.amt);
        e["recv_fee"] = Round2(s.fee);
        e["recv_cost"] = Round2(s.cost);
        Json cg;
        cg["goods_id"] = id;
        cg["goods_code"] = g ? g->code : std::string();
        cg["goods_cname"] = g ? g->name : std::string();
        // The same unit text is sent under both keys, and neither is sent when the unit is empty.
        if (g && !g->unit.empty()) {
            cg["unit"] = g->unit;
            cg["unit_cname"] = g->unit;
        }
        e["com1_goods"] = cg;
        list.push_back(e);
    }
    Json d;
    d["page"] = 1;
    d["limit"] = limit;
    d["list"] = std::move(list);
    d["total"] = Json{{"total", Round2(total)}, {"recv_qty", qty}};
    return Ok(std::move(d));
}

Json SimState::areaPayTypeList(const Json& body) const
{
    // Per pay type: the summed order totals and the order count.
    std::map<qint64, std::pair<double, int>> sums;
    double total = 0;
    for (const Order* o : reportOrders(body)) {
        auto& s = sums[o->payType];
        s.first += orderTotal(*o);
        s.second += 1;
        // The grand total is gathered here, so the list loop below can stop at the limit without
        // losing entries from it.
        total += orderTotal(*o);
    }
    const qint64 limit = Int(body, "limit", 1000);
    Json list = Json::array();
    for (const auto& [type, s] : sums) {
        if (qint64(list.size()) >= limit)
            break;
        const Json* pay = findById(m_payTypes, "type_id", type);
        Json e;
        e["type_id"] = type;
        // Sums of per-order totals that are each already rounded, then rounded again.
        e["money_amt"] = Round2(s.first);
        e["order_count"] = s.second;
        e["com1_pay_type"] =
            Json{{"type_id", type}, {"type_cname", pay ? Str(*pay, "type_cname") : std::string()}};
        list.push_back(e);
    }
    Json d;
    d["page"] = 1;
    d["limit"] = limit;
    d["list"] = std::move(list);
    d["total"] = Json{{"total", Round2(total)}};
    return Ok(std::move(d));
}

Json SimState::getOrgList(const Json& body) const
{
    const qint64 page = std::max<qint64>(1, Int(body, "page", 1));
    const qint64 limit = std::max<qint64>(1, Int(body, "limit", 200));
    Json list = Json::array();
    // Shops are sent as the scenario lists them; the location members in the body are not read.
    for (qint64 i = (page - 1) * limit; i < qint64(m_shops.size()) && i < page * limit; ++i)
        list.push_back(m_shops[size_t(i)]);
    Json d;
    d["list"] = std::move(list);
    // Counts all shops, not just this page.
    d["total"] = m_shops.size();
    return Ok(std::move(d));
}

Json SimState::goodsA2List(const Json& body) const
{
    // Of the body's filters only org_id, page and limit are read.
    const qint64 org = Int(body, "org_id");
    const qint64 page = std::max<qint64>(1, Int(body, "page", 1));
    const qint64 limit = std::max<qint64>(1, Int(body, "limit", 2000));
    std::vector<const Goods*> shopGoods;
    for (const Goods& g : m_goods)
        if (g.orgIds.empty() || std::find(g.orgIds.begin(), g.orgIds.end(), org) != g.orgIds.end())
            shopGoods.push_back(&g);
    Json list = Json::array();
    for (qint64 i = (page - 1) * limit; i < qint64(shopGoods.size()) && i < page * limit; ++i) {
        const Goods& g = *shopGoods[size_t(i)];
        Json e;
        e["goods_id"] = g.id;
        e["goods_code"] = g.code;
        e["goods_cname"] = g.name;
        e["unit_cname"] = g.unit;
        e["goods_price"] = g.price;
        e["dir_code"] = g.dirCode;
        // Every listed goods entry is reported with status "1".
        e["goods_status"] = "1";
        list.push_back(e);
    }
    Json d;
    d["list"] = std::move(list);
    d["total"] = shopGoods.size();
    return Ok(std::move(d), "ok");
}

// ---- Controls -----------------------------------------------------------------

Json SimState::addOrder(const Json& spec)
{
    // The order is fully parsed before the duplicate check, so a bad spec or a taken id adds
    // nothing. Orders added here are never moved before the start time.
    Order o = parseOrder(spec, nextOrderId());
    if (findOrder(o.orderId))
        throw std::runtime_error("order " + std::to_string(o.orderId) + " exists already");
    m_orders.push_back(o);
    return orderRecord(o);
}

Json SimState::payOrder(qint64 orderId, qint64 payTime)
{
    Order* o = findOrder(orderId);
    if (!o)
        throw std::runtime_error("no order " + std::to_string(orderId));
    // The time is stored as given; 0 makes the order unpaid again for records and reports.
    o->payTime = payTime;
    return orderRecord(*o);
}

Json SimState::refundOrder(qint64 orderId)
{
    Order* o = findOrder(orderId);
    if (!o)
        throw std::runtime_error("no order " + std::to_string(orderId));
    o->refunded = true;
    // Overwrites any back_status from the scenario; the order then drops out of both report paths.
    o->backStatus = "1";
    return orderRecord(*o);
}

Json SimState::generateOrders(int count, qint64 atTime, int noteLength, std::mt19937& rng)
{
    if (m_shops.empty())
        throw std::runtime_error("the scenario has no shop");
    // Orders are only made for the first shop, from the goods that shop sells.
    const qint64 org = Int(m_shops.front(), "org_id");
    std::vector<const Goods*> goods;
    for (const Goods& g : m_goods)
        if (g.orgIds.empty() || std::find(g.orgIds.begin(), g.orgIds.end(), org) != g.orgIds.end())
            goods.push_back(&g);
    if (goods.empty())
        throw std::runtime_error("the first shop sells no goods");
    static const char* const Notes[] = {"", "", "少辣", "No ice", "不要香菜", ""};
    // Uniform over 0 to n−1; each call passes n of at least 1 because the lists are checked for
    // being non-empty first.
    auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    Json made = Json::array();
    for (int k = 0; k < count; ++k) {
        Json spec;
        spec["org_id"] = org;
        spec["add_time"] = atTime;
        spec["pay_time"] = atTime;
        // About one order in three gets from id 1; the rest get 6.
        spec["from_id"] = pick(3) == 0 ? 1 : 6;
        // When members exist, about one order in three gets a random member, and half of those pay
        // by fee.
        if (!m_members.empty() && pick(3) == 0) {
            spec["member_id"] = Int(m_members[size_t(pick(int(m_members.size())))], "member_id");
            if (pick(2) == 0)
                spec["pay_with"] = "fee";
        }
        if (!m_payTypes.empty())
            spec["pay_type"] = Int(m_payTypes[size_t(pick(int(m_payTypes.size())))], "type_id");
        spec["table_number"] = "A" + std::to_string(1 + pick(20));
        spec["number"] = 1 + pick(6);
        // Gives 100 to 999; the next id 100001 gives 100 + 101, so "201".
        spec["meal_code"] = std::to_string(100 + (nextOrderId() % 900));
        spec["dining_type"] = pick(2) == 0 ? "for_here" : "take_out";
        std::string note = Notes[pick(6)];
        // The padding repeats until the byte length reaches noteLength, so the note can run past
        // it. Size counts UTF-8 bytes, and each Chinese character counts three.
        while (int(note.size()) < noteLength)
            note += "少辣 no onion, 多加葱 ";
        spec["note"] = note;
        Json lines = Json::array();
        // From 1 to 4 lines, and never more lines than there are goods; goods are drawn with
        // repetition, so one goods entry can appear on two lines.
        const int n = 1 + pick(std::min<int>(4, int(goods.size())));
        for (int i = 0; i < n; ++i)
            lines.push_back(
                Json{{"goods_id", goods[size_t(pick(int(goods.size())))]->id}, {"qty", 1 + pick(3)}});
        spec["lines"] = lines;
        // Each order goes through addOrder, so ids rise one by one; if a later order throws, the
        // earlier ones stay added.
        made.push_back(addOrder(spec));
    }
    return made;
}

Json SimState::stateJson() const
{
    // The snapshot holds the day, app id, shops as given and each order's shop, area and full
    // record; goods, members and the key are left out.
    Json s;
    s["today"] = m_today.toString(Qt::ISODate).toStdString();
    s["app_id"] = m_appId;
    s["shops"] = m_shops;
    Json orders = Json::array();
    for (const Order& o : m_orders)
        orders.push_back(Json{{"org_id", o.orgId}, {"area_id", o.areaId}, {"record", orderRecord(o)}});
    s["orders"] = orders;
    return s;
}

} // namespace cloudsim
