/*
 * The simulator's HTTP side. install routes every POST under /open/ to handleOpen and GET or POST
 * under /_control/ to handleControl. handleOpen does all its shared work under m_mutex: it takes
 * any fault for the path, checks the envelope, lets SimState build the reply and logs the request.
 * It releases the lock before sending, so a delayed or stalled reply does not hold up other
 * requests. Control calls change faults, state and the request log under the same mutex. The
 * separate m_waitMutex and m_wake let shutdown cut every pending wait short without taking
 * m_mutex.
 */
#include "SimServer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>

#include <httplib.h>

#include <chrono>

namespace cloudsim {

namespace {

// Cap on m_requests; past it logRequest drops the oldest entry, so seq numbers keep rising while
// the earliest ones disappear from the "requests" control.
constexpr size_t MaxKeptRequests = 20000;
const char* const JsonType = "application/json; charset=utf-8";

// Like the real service: every character outside ASCII travels as a "\u" escape.
std::string ReplyText(const Json& j)
{
    // Compact output; invalid UTF-8 is replaced rather than making dump throw.
    return j.dump(-1, ' ', true, Json::error_handler_t::replace);
}

void SendJson(httplib::Response& res, int status, const Json& j)
{
    res.status = status;
    res.set_content(ReplyText(j), JsonType);
}

// Missing members take the defaults the Fault struct documents. "path" is not read here, because
// callers use it as the map key. Throws std::runtime_error, which handleControl turns into a 400
// reply.
Fault ParseFault(const Json& j)
{
    Fault f;
    f.kind = j.value("fault", std::string());
    f.count = j.value("count", -1);
    f.delayMs = j.value("delay_ms", -1);
    f.status = j.value("status", 0);
    f.text = j.value("text", std::string());
    f.location = j.value("location", std::string());
    f.member = j.value("member", std::string("org_id"));
    static const char* const Kinds[] = {"delay",  "stall",       "stall-body", "http500",        "not-json",
                                        "prefix", "two-objects", "bad-escape", "unknown-member", "truncate",
                                        "refuse", "redirect",    "raw"};
    bool known = false;
    for (const char* k : Kinds)
        known = known || f.kind == k;
    if (!known)
        throw std::runtime_error("unknown fault \"" + f.kind + "\"");
    if (f.kind == "redirect" && f.location.empty())
        throw std::runtime_error("a redirect needs \"location\"");
    return f;
}

// Adds a member that no column of the order table knows to every record of a list.
void AddUnknownMember(Json& envelope, const std::string& member)
{
    // With no "d" member nothing changes. An object "d" holding a "list" array gets the member on
    // each object record, any other object "d" gets it directly, and a non-object "d" is left
    // alone.
    auto d = envelope.find("d");
    if (d == envelope.end())
        return;
    if (d->is_object() && d->contains("list") && (*d)["list"].is_array()) {
        for (Json& e : (*d)["list"])
            if (e.is_object())
                e[member] = 1;
    } else if (d->is_object()) {
        (*d)[member] = 1;
    }
}

} // namespace

// m_options is declared before m_rng, so its seed is already moved in when m_rng is built. The log
// is opened for appending, and a failure throws before any scenario is loaded.
SimServer::SimServer(SimOptions options) : m_options(std::move(options)), m_rng(m_options.seed)
{
    if (!m_options.requestLogPath.empty()) {
        m_log.open(m_options.requestLogPath, std::ios::out | std::ios::app);
        if (!m_log)
            throw std::runtime_error("cannot write the request log " + m_options.requestLogPath);
    }
    reload();
}

QDateTime SimServer::startTime() const
{
    // With no fixed start, each reload anchors the scenario to the current moment, so a reset
    // shifts relative times forward.
    return m_options.startTime.isValid() ? m_options.startTime : QDateTime::currentDateTime();
}

void SimServer::reload()
{
    // Loading into a fresh SimState and moving it in afterwards means a load that throws leaves
    // m_state and m_faults as they were.
    SimState fresh;
    const QDateTime start = startTime();
    fresh.load(m_options.scenario, m_options.today.isValid() ? m_options.today : start.date(), start.time());
    m_state = std::move(fresh);
    // A reset drops every fault but keeps the request log and its seq counter.
    m_faults.clear();
}

void SimServer::shutdown()
{
    {
        // Setting the flag under m_waitMutex keeps a waiter that has just checked the predicate
        // from missing the notify.
        std::lock_guard lock(m_waitMutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

bool SimServer::waitMs(int ms)
{
    std::unique_lock lock(m_waitMutex);
    // wait_for returns the predicate, so this is true after the full wait and false as soon as
    // m_stopping is set. The flag is never cleared, so every later wait also returns false at
    // once.
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

void SimServer::generate(int count)
{
    std::lock_guard lock(m_mutex);
    m_state.generateOrders(count, QDateTime::currentSecsSinceEpoch(), 0, m_rng);
}

void SimServer::addFault(const Json& spec)
{
    const Fault f = ParseFault(spec);
    std::lock_guard lock(m_mutex);
    // Keyed by "path", "*" by default; a fault already set for that path is replaced.
    m_faults[spec.value("path", std::string("*"))] = f;
}

bool SimServer::takeFault(const std::string& path, Fault& out)
{
    // An exact path wins over the wildcard. With faults on "order/list" and "*", order/list
    // requests take the first and all other paths take "*".
    auto it = m_faults.find(path);
    if (it == m_faults.end())
        it = m_faults.find("*");
    if (it == m_faults.end())
        return false;
    out = it->second;
    // Only a positive count is counted down. A count of 2 survives the first take with 1 left and
    // is erased on the second. A count of zero or less stays until it is cleared.
    if (it->second.count > 0 && --it->second.count == 0)
        m_faults.erase(it);
    return true;
}

void SimServer::logRequest(Json entry)
{
    // Seq numbers start at 1; callers hold m_mutex. The file copy keeps raw UTF-8, unlike replies,
    // and is flushed per line so it can be read while the server runs.
    entry["seq"] = ++m_seq;
    if (m_log) {
        m_log << entry.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        m_log.flush();
    }
    m_requests.push_back(std::move(entry));
    if (m_requests.size() > MaxKeptRequests)
        m_requests.pop_front();
}

void SimServer::install(httplib::Server& server)
{
    // The regex group after the prefix becomes req.matches[1], which both handlers read as the
    // path or control name.
    server.Post(R"(/open/(.+))",
                [this](const httplib::Request& req, httplib::Response& res) { handleOpen(req, res); });
    server.Post(R"(/_control/(.+))",
                [this](const httplib::Request& req, httplib::Response& res) { handleControl(req, res); });
    server.Get(R"(/_control/(.+))",
               [this](const httplib::Request& req, httplib::Response& res) { handleControl(req, res); });
}

// ---- The open API ---------------------------------------------------------------

// One open-API request as the envelope check left it.
struct OpenRequest
{
    // Exactly "ok" means accepted; any other text is logged as the verdict.
    std::string verdict = "ok"; // or the reason of the refusal
    Json refusal;               // the reply when refused
    bool signOk = false;
    std::string rawBody; // the decoded body text
    Json body;           // the decoded body; discarded when it is not JSON

    bool accepted() const { return verdict == "ok"; }
    // Returns *this so checkEnvelope can refuse in one return statement, keeping any signOk,
    // rawBody and body already set for the log.
    OpenRequest& refuse(int s, const std::string& m, const std::string& why)
    {
        refusal = Refusal(s, m);
        verdict = why;
        return *this;
    }
};

namespace {

// The faults that send something else in place of the reply.
bool ReplacesReply(const Fault& f)
{
    // For these kinds m_state.handle is never called, so the faulted request leaves the simulated
    // state unchanged.
    return f.kind == "raw" || f.kind == "not-json" || f.kind == "http500" || f.kind == "refuse" ||
           f.kind == "redirect";
}

// The lower-case hex MD5 of app id + body + app key.
std::string ExpectedSign(const std::string& appId, const std::string& b64Body, const std::string& appKey)
{
    // The signature covers the Base64 text exactly as sent, not the decoded body. The order is app
    // id, body, then key.
    QCryptographicHash md5(QCryptographicHash::Md5);
    md5.addData(QByteArray::fromStdString(appId));
    md5.addData(QByteArray::fromStdString(b64Body));
    md5.addData(QByteArray::fromStdString(appKey));
    return md5.result().toHex().toStdString();
}

// http500, not-json, refuse, redirect, raw: the fault's text in place of the reply.
void SendInstead(httplib::Response& res, const Fault& fault)
{
    const std::string& k = fault.kind;
    if (k == "http500") {
        // A status of 0 falls back per kind: http500 uses 500, refuse uses s=1, redirect uses 302
        // and raw uses 200. not-json always answers 200 as text/html.
        res.status = fault.status ? fault.status : 500;
        res.set_content(fault.text.empty() ? ReplyText(Refusal(500, "服务器内部错误")) : fault.text,
                        JsonType);
    } else if (k == "not-json") {
        res.status = 200;
        res.set_content(fault.text.empty() ? "<html><body>502 Bad Gateway</body></html>" : fault.text,
                        "text/html");
    } else if (k == "refuse") {
        SendJson(res, 200,
                 Refusal(fault.status ? fault.status : 1, fault.text.empty() ? "拒绝访问" : fault.text));
    } else if (k == "redirect") {
        res.set_redirect(fault.location, fault.status ? fault.status : 302);
    } else if (k == "raw") {
        res.status = fault.status ? fault.status : 200;
        res.set_content(fault.text, JsonType);
    }
}

// prefix, two-objects, bad-escape, unknown-member, truncate: the reply, spoilt.
void SendAltered(httplib::Response& res, const Fault& fault, Json envelope, int status)
{
    const std::string& k = fault.kind;
    if (k == "unknown-member") {
        AddUnknownMember(envelope, fault.member);
        SendJson(res, status, envelope);
        return;
    }
    // unknown-member edits the JSON before serialising, while the other kinds edit the serialised
    // text. bad-escape inserts at index 1, just after the opening brace. truncate keeps 10 bytes
    // of a 21-byte reply.
    std::string text = ReplyText(envelope);
    if (k == "prefix")
        text = (fault.text.empty() ? "\xEF\xBB\xBF" : fault.text) + text;
    else if (k == "two-objects")
        text = (fault.text.empty() ? R"({"s":1,"m":"busy"})" : fault.text) + text;
    else if (k == "bad-escape")
        text.insert(1, fault.text.empty() ? R"("bad":"\u4e2g",)" : fault.text);
    else if (k == "truncate")
        text.resize(text.size() / 2);
    res.status = status;
    res.set_content(text, JsonType);
}

} // namespace

void SimServer::handleOpen(const httplib::Request& req, httplib::Response& res)
{
    const std::string path = req.matches[1];
    Fault fault;
    bool faulty = false;
    Json envelope; // the service's reply
    bool knownPath = true;
    {
        // The fault take, envelope check, state handling and logging all happen inside this scope.
        // Sending happens after the lock is released.
        std::lock_guard lock(m_mutex);
        // The fault is taken before the envelope check, so a refused request still uses up one
        // count and its refusal is sent faulted too.
        faulty = takeFault(path, fault);
        Json entry{{"path", path}};
        const OpenRequest request = checkEnvelope(path, req.body, entry);
        if (!request.accepted()) {
            envelope = request.refusal;
        } else if (!(faulty && ReplacesReply(fault))) {
            PathReply r = m_state.handle(path, request.body);
            envelope = std::move(r.envelope);
            knownPath = r.knownPath;
        }
        logOpenRequest(std::move(entry), request, knownPath, faulty ? &fault : nullptr, envelope);
    }
    // 404 only when an accepted request names a path SimState does not know; refusals go out as
    // 200 with the refusal envelope.
    const int status = knownPath ? 200 : 404;
    if (!faulty)
        SendJson(res, status, envelope);
    else if (ReplacesReply(fault))
        SendInstead(res, fault);
    else if (fault.kind == "delay" || fault.kind == "stall" || fault.kind == "stall-body")
        sendLate(res, fault, envelope, status);
    else
        SendAltered(res, fault, std::move(envelope), status);
}

// Checks run in a fixed order, and the first failure decides the code: object, app_id, body
// string, Base64, integer time, clock skew, signature, body JSON, then body members. Non-empty app
// id or key options override the scenario's.
OpenRequest SimServer::checkEnvelope(const std::string& path, const std::string& text, Json& entry) const
{
    OpenRequest out;
    const Json request = Json::parse(text, nullptr, false);
    if (request.is_discarded() || !request.is_object())
        return out.refuse(10000, "请求格式错误", "envelope is not a JSON object");
    const auto appId = request.find("app_id");
    const auto b64 = request.find("body");
    const auto time = request.find("time");
    const auto sign = request.find("sign");
    const std::string wantId = m_options.appId.empty() ? m_state.appId() : m_options.appId;
    const std::string key = m_options.appKey.empty() ? m_state.appKey() : m_options.appKey;
    entry["app_id"] = appId != request.end() ? *appId : Json();
    entry["time"] = time != request.end() ? *time : Json();
    if (appId == request.end() || !appId->is_string() || appId->get<std::string>() != wantId)
        return out.refuse(10001, "app_id 无效", "bad app_id");
    if (b64 == request.end() || !b64->is_string())
        return out.refuse(10003, "body 无效", "body is not a string");
    // The abort option makes any invalid character fail, and the result tests false unless
    // decoding succeeded.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(b64->get<std::string>()),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return out.refuse(10003, "body 不是Base64", "body is not Base64");
    if (time == request.end() || !time->is_number_integer())
        return out.refuse(10004, "time 无效", "time is not a whole number");
    // Skipped when maxClockSkew is 0. With 300, a time 400 seconds from now is refused with 10004.
    if (m_options.maxClockSkew > 0 &&
        std::llabs(time->get<qint64>() - QDateTime::currentSecsSinceEpoch()) > m_options.maxClockSkew)
        return out.refuse(10004, "time 超出范围", "time out of range");

    out.signOk = sign != request.end() && sign->is_string() &&
                 sign->get<std::string>() == ExpectedSign(wantId, b64->get<std::string>(), key);
    // The body is decoded and parsed before the signature verdict so the log keeps body and
    // raw_body even for a bad sign.
    out.rawBody = decoded.decoded.toStdString();
    out.body = Json::parse(out.rawBody, nullptr, false);
    if (!out.signOk)
        return out.refuse(10002, "签名错误", "bad signature");
    if (out.body.is_discarded())
        return out.refuse(10005, "body 不是JSON", "body is not JSON");
    // A non-empty result names the offending member, which goes into both the message and the
    // logged verdict.
    if (const std::string bad = CheckRequestBody(path, out.body); !bad.empty())
        return out.refuse(10006, "参数错误: " + bad, "bad request member " + bad);
    return out;
}

void SimServer::logOpenRequest(Json entry, const OpenRequest& request, bool knownPath, const Fault* fault,
                               const Json& envelope)
{
    entry["sign_ok"] = request.signOk;
    // An accepted request whose path SimState did not know is logged as "unknown path" instead of
    // "ok". The "s" is null when a replacing fault meant no envelope was built.
    entry["verdict"] = request.accepted() && !knownPath ? std::string("unknown path") : request.verdict;
    entry["body"] = request.body.is_discarded() ? Json() : request.body;
    entry["raw_body"] = request.rawBody;
    entry["fault"] = fault ? Json(fault->kind) : Json();
    entry["s"] = envelope.is_object() ? envelope.value("s", Json()) : Json();
    logRequest(std::move(entry));
}

// delay, stall, stall-body: the reply after a pause (stall-body: half of it before).
void SimServer::sendLate(httplib::Response& res, const Fault& fault, const Json& envelope, int status)
{
    // Defaults are 1000 ms for delay and 8000 ms for stall and stall-body; an explicit 0 means no
    // wait.
    const int delay = fault.delayMs >= 0 ? fault.delayMs : (fault.kind == "delay" ? 1000 : 8000);
    if (fault.kind != "stall-body") {
        // When shutdown cuts the wait short, nothing is set on res.
        if (waitMs(delay))
            SendJson(res, status, envelope);
        return;
    }
    // The shared_ptr keeps the text alive for the provider, which httplib calls after handleOpen
    // has returned. For a 20-byte reply the first call writes 10 bytes, and the call at offset 10
    // waits, then writes the other 10. Returning false on shutdown aborts the transfer.
    const auto text = std::make_shared<std::string>(ReplyText(envelope));
    res.status = status;
    res.set_content_provider(text->size(), JsonType,
                             [this, text, delay](size_t offset, size_t, httplib::DataSink& sink) {
                                 const size_t half = text->size() / 2;
                                 if (offset == 0)
                                     return sink.write(text->data(), half);
                                 if (!waitMs(delay))
                                     return false;
                                 return sink.write(text->data() + offset, text->size() - offset);
                             });
}

void SimServer::handleControl(const httplib::Request& req, httplib::Response& res)
{
    // Only for the machine itself (the server is bound to loopback anyway).
    if (req.remote_addr != "127.0.0.1") {
        SendJson(res, 403, Json{{"error", "loopback only"}});
        return;
    }
    const std::string what = req.matches[1];
    // An empty body counts as an empty object, so GET calls need no body.
    Json arg = req.body.empty() ? Json::object() : Json::parse(req.body, nullptr, false);
    if (arg.is_discarded() || !arg.is_object()) {
        SendJson(res, 400, Json{{"error", "the body must be a JSON object"}});
        return;
    }
    // ParseFault, missing or mistyped members (at, get), a bad "since" in stoll and SimState
    // errors all end here as a 400 reply carrying the message.
    try {
        std::lock_guard lock(m_mutex);
        Json out = Json{{"ok", true}};
        if (what == "fault") {
            // Same as addFault, written inline because m_mutex is already held here.
            m_faults[arg.value("path", std::string("*"))] = ParseFault(arg);
        } else if (what == "clear-faults") {
            m_faults.clear();
        } else if (what == "reset") {
            reload();
        } else if (what == "order") {
            out["order"] = m_state.addOrder(arg);
        } else if (what == "pay") {
            out["order"] = m_state.payOrder(arg.at("order_id").get<qint64>(),
                                            arg.value("pay_time", QDateTime::currentSecsSinceEpoch()));
        } else if (what == "refund") {
            out["order"] = m_state.refundOrder(arg.at("order_id").get<qint64>());
        } else if (what == "generate") {
            const qint64 at = arg.value("time", QDateTime::currentSecsSinceEpoch());
            out["orders"] =
                m_state.generateOrders(arg.value("count", 1), at, arg.value("note_length", 0), m_rng);
        } else if (what == "requests") {
            // A poller passes the last seq it saw to fetch only newer entries; 0 returns every
            // kept entry.
            const qint64 since = req.has_param("since") ? std::stoll(req.get_param_value("since")) : 0;
            Json list = Json::array();
            for (const Json& e : m_requests)
                if (e.value("seq", qint64(0)) > since)
                    list.push_back(e);
            out["requests"] = std::move(list);
        } else if (what == "clear-requests") {
            // m_seq is not reset, so numbering continues after a clear.
            m_requests.clear();
        } else if (what == "state") {
            out["state"] = m_state.stateJson();
        } else {
            SendJson(res, 404, Json{{"error", "no control " + what}});
            return;
        }
        SendJson(res, 200, out);
    } catch (const std::exception& e) {
        SendJson(res, 400, Json{{"error", e.what()}});
    }
}

} // namespace cloudsim
