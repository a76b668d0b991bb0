#include "SimServer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>

#include <httplib.h>

#include <chrono>

namespace cloudsim {

namespace {

constexpr size_t MaxKeptRequests = 20000;
const char* const JsonType = "application/json; charset=utf-8";

// Like the real service: every character outside ASCII travels as a "\u" escape.
std::string ReplyText(const Json& j)
{
    return j.dump(-1, ' ', true, Json::error_handler_t::replace);
}

void SendJson(httplib::Response& res, int status, const Json& j)
{
    res.status = status;
    res.set_content(ReplyText(j), JsonType);
}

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

SimServer::SimServer(SimOptions options) : m_options(std::move(options)), m_rng(m_options.seed)
{
    if (!m_options.requestLogPath.empty()) {
        m_log.open(m_options.requestLogPath, std::ios::out | std::ios::app);
        if (!m_log)
            throw std::runtime_error("cannot write the request log " + m_options.requestLogPath);
    }
    reload();
}

QDate SimServer::today() const
{
    return m_options.today.isValid() ? m_options.today : QDate::currentDate();
}

void SimServer::reload()
{
    SimState fresh;
    fresh.load(m_options.scenario, today());
    m_state = std::move(fresh);
    m_faults.clear();
}

void SimServer::shutdown()
{
    {
        std::lock_guard lock(m_waitMutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

bool SimServer::waitMs(int ms)
{
    std::unique_lock lock(m_waitMutex);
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
    m_faults[spec.value("path", std::string("*"))] = f;
}

bool SimServer::takeFault(const std::string& path, Fault& out)
{
    auto it = m_faults.find(path);
    if (it == m_faults.end())
        it = m_faults.find("*");
    if (it == m_faults.end())
        return false;
    out = it->second;
    if (it->second.count > 0 && --it->second.count == 0)
        m_faults.erase(it);
    return true;
}

void SimServer::logRequest(Json entry)
{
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
    server.Post(R"(/open/(.+))",
                [this](const httplib::Request& req, httplib::Response& res) { handleOpen(req, res); });
    server.Post(R"(/_control/(.+))",
                [this](const httplib::Request& req, httplib::Response& res) { handleControl(req, res); });
    server.Get(R"(/_control/(.+))",
               [this](const httplib::Request& req, httplib::Response& res) { handleControl(req, res); });
}

void SimServer::handleOpen(const httplib::Request& req, httplib::Response& res)
{
    const std::string path = req.matches[1];
    Json entry;
    entry["path"] = path;
    Json envelope; // the service's reply
    bool signOk = false;
    std::string verdict = "ok";
    Fault fault;
    bool faulty = false;
    {
        std::lock_guard lock(m_mutex);
        faulty = takeFault(path, fault);
        const bool replacesReply =
            faulty && (fault.kind == "raw" || fault.kind == "not-json" || fault.kind == "http500" ||
                       fault.kind == "refuse" || fault.kind == "redirect");
        const Json request = Json::parse(req.body, nullptr, false);
        std::string rawBody;
        Json body;
        auto refuse = [&](int s, const std::string& m, const std::string& why) {
            envelope = Refusal(s, m);
            verdict = why;
        };
        if (request.is_discarded() || !request.is_object()) {
            refuse(10000, "请求格式错误", "envelope is not a JSON object");
        } else {
            const auto appId = request.find("app_id");
            const auto b64 = request.find("body");
            const auto time = request.find("time");
            const auto sign = request.find("sign");
            const std::string wantId = m_options.appId.empty() ? m_state.appId() : m_options.appId;
            const std::string key = m_options.appKey.empty() ? m_state.appKey() : m_options.appKey;
            entry["app_id"] = appId != request.end() ? *appId : Json();
            entry["time"] = time != request.end() ? *time : Json();
            if (appId == request.end() || !appId->is_string() || appId->get<std::string>() != wantId) {
                refuse(10001, "app_id 无效", "bad app_id");
            } else if (b64 == request.end() || !b64->is_string()) {
                refuse(10003, "body 无效", "body is not a string");
            } else {
                const auto decoded =
                    QByteArray::fromBase64Encoding(QByteArray::fromStdString(b64->get<std::string>()),
                                                   QByteArray::AbortOnBase64DecodingErrors);
                const qint64 now = QDateTime::currentSecsSinceEpoch();
                if (!decoded) {
                    refuse(10003, "body 不是Base64", "body is not Base64");
                } else if (time == request.end() || !time->is_number_integer()) {
                    refuse(10004, "time 无效", "time is not a whole number");
                } else if (m_options.maxClockSkew > 0 &&
                           std::llabs(time->get<qint64>() - now) > m_options.maxClockSkew) {
                    refuse(10004, "time 超出范围", "time out of range");
                } else {
                    QCryptographicHash md5(QCryptographicHash::Md5);
                    md5.addData(QByteArray::fromStdString(wantId));
                    md5.addData(QByteArray::fromStdString(b64->get<std::string>()));
                    md5.addData(QByteArray::fromStdString(key));
                    const std::string expected = md5.result().toHex().toStdString();
                    signOk =
                        sign != request.end() && sign->is_string() && sign->get<std::string>() == expected;
                    rawBody = decoded.decoded.toStdString();
                    body = Json::parse(rawBody, nullptr, false);
                    if (!signOk) {
                        refuse(10002, "签名错误", "bad signature");
                    } else if (body.is_discarded()) {
                        refuse(10005, "body 不是JSON", "body is not JSON");
                    } else if (const std::string bad = CheckRequestBody(path, body); !bad.empty()) {
                        refuse(10006, "参数错误: " + bad, "bad request member " + bad);
                    } else if (replacesReply) {
                        // The fault sends something else: no need to build the reply.
                    } else {
                        PathReply r = m_state.handle(path, body);
                        envelope = std::move(r.envelope);
                        if (!r.knownPath)
                            verdict = "unknown path";
                    }
                }
            }
        }
        entry["sign_ok"] = signOk;
        entry["verdict"] = verdict;
        entry["body"] = body.is_discarded() ? Json() : body;
        entry["raw_body"] = rawBody;
        entry["fault"] = faulty ? Json(fault.kind) : Json();
        entry["s"] = envelope.is_object() ? envelope.value("s", Json()) : Json();
        logRequest(std::move(entry));
    }

    const int okStatus = verdict == "unknown path" ? 404 : 200;
    if (!faulty) {
        SendJson(res, okStatus, envelope);
        return;
    }
    const std::string& k = fault.kind;
    if (k == "delay") {
        if (!waitMs(fault.delayMs < 0 ? 1000 : fault.delayMs))
            return;
        SendJson(res, okStatus, envelope);
    } else if (k == "stall") {
        // Accepts the request and sends nothing for a while.
        if (!waitMs(fault.delayMs < 0 ? 8000 : fault.delayMs))
            return;
        SendJson(res, okStatus, envelope);
    } else if (k == "stall-body") {
        const auto text = std::make_shared<std::string>(ReplyText(envelope));
        const int delay = fault.delayMs < 0 ? 8000 : fault.delayMs;
        res.status = okStatus;
        res.set_content_provider(text->size(), JsonType,
                                 [this, text, delay](size_t offset, size_t, httplib::DataSink& sink) {
                                     const size_t half = text->size() / 2;
                                     if (offset == 0)
                                         return sink.write(text->data(), half);
                                     if (!waitMs(delay))
                                         return false;
                                     return sink.write(text->data() + offset, text->size() - offset);
                                 });
    } else if (k == "http500") {
        res.status = fault.status ? fault.status : 500;
        res.set_content(fault.text.empty() ? ReplyText(Refusal(500, "服务器内部错误")) : fault.text,
                        JsonType);
    } else if (k == "not-json") {
        res.status = 200;
        res.set_content(fault.text.empty() ? "<html><body>502 Bad Gateway</body></html>" : fault.text,
                        "text/html");
    } else if (k == "prefix") {
        res.status = okStatus;
        res.set_content((fault.text.empty() ? "\xEF\xBB\xBF" : fault.text) + ReplyText(envelope), JsonType);
    } else if (k == "two-objects") {
        res.status = okStatus;
        res.set_content((fault.text.empty() ? R"({"s":1,"m":"busy"})" : fault.text) + ReplyText(envelope),
                        JsonType);
    } else if (k == "bad-escape") {
        std::string text = ReplyText(envelope);
        text.insert(1, fault.text.empty() ? R"("bad":"\u4e2g",)" : fault.text);
        res.status = okStatus;
        res.set_content(text, JsonType);
    } else if (k == "unknown-member") {
        AddUnknownMember(envelope, fault.member);
        SendJson(res, okStatus, envelope);
    } else if (k == "truncate") {
        const std::string text = ReplyText(envelope);
        res.status = okStatus;
        res.set_content(text.substr(0, text.size() / 2), JsonType);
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

void SimServer::handleControl(const httplib::Request& req, httplib::Response& res)
{
    // Only for the machine itself (the server is bound to loopback anyway).
    if (req.remote_addr != "127.0.0.1") {
        SendJson(res, 403, Json{{"error", "loopback only"}});
        return;
    }
    const std::string what = req.matches[1];
    Json arg = req.body.empty() ? Json::object() : Json::parse(req.body, nullptr, false);
    if (arg.is_discarded() || !arg.is_object()) {
        SendJson(res, 400, Json{{"error", "the body must be a JSON object"}});
        return;
    }
    try {
        std::lock_guard lock(m_mutex);
        Json out = Json{{"ok", true}};
        if (what == "fault") {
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
            const qint64 since = req.has_param("since") ? std::stoll(req.get_param_value("since")) : 0;
            Json list = Json::array();
            for (const Json& e : m_requests)
                if (e.value("seq", qint64(0)) > since)
                    list.push_back(e);
            out["requests"] = std::move(list);
        } else if (what == "clear-requests") {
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
