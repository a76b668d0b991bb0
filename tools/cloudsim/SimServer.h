#pragma once
// The HTTP side of the simulator: the envelope check, the open-API routes, fault
// injection, the request log and the loopback control endpoints.

#include "SimState.h"

#include <QDateTime>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace cloudsim {

struct OpenRequest;

struct Fault
{
    std::string kind; // delay stall stall-body http500 not-json prefix two-objects bad-escape
                      // unknown-member truncate refuse redirect raw
    int count = -1;   // requests it applies to; -1: until cleared
    int delayMs = -1; // -1: the kind's default
    int status = 0;   // 0: the kind's default
    std::string text; // "": the kind's default
    std::string location;
    std::string member = "org_id";
};

struct SimOptions
{
    Json scenario;
    QDate today;               // invalid: the date of startTime
    QDateTime startTime;       // the start a scenario "relative_to_start" counts back from;
                               // invalid: the moment of each load (start-up, reset)
    std::string appId, appKey; // empty: the scenario's
    std::string requestLogPath;
    int maxClockSkew = 0; // seconds; 0: the time stamp is only checked to be a whole number
    unsigned seed = 1;
};

class SimServer
{
public:
    explicit SimServer(SimOptions options);
    void install(httplib::Server& server);

    // Wakes every waiting fault; the server is about to stop.
    void shutdown();
    // Adds generated orders (the demo's order generator).
    void generate(int count);
    // A fault as the control endpoint takes it; throws std::runtime_error.
    void addFault(const Json& spec);
    // Waits; false at once when shutting down.
    bool pause(int ms) { return waitMs(ms); }

private:
    void handleOpen(const httplib::Request& req, httplib::Response& res);
    // The envelope checks in the service's order; puts the "app_id" and "time" sent in the log entry.
    OpenRequest checkEnvelope(const std::string& path, const std::string& text, Json& entry) const;
    void logOpenRequest(Json entry, const OpenRequest& request, bool knownPath, const Fault* fault,
                        const Json& envelope);
    void sendLate(httplib::Response& res, const Fault& fault, const Json& envelope, int status);
    void handleControl(const httplib::Request& req, httplib::Response& res);
    void reload();
    bool takeFault(const std::string& path, Fault& out);
    void logRequest(Json entry);
    bool waitMs(int ms); // false when shutting down
    QDateTime startTime() const;

    SimOptions m_options;
    std::mutex m_mutex; // guards everything below
    SimState m_state;
    std::map<std::string, Fault> m_faults;
    std::deque<Json> m_requests;
    qint64 m_seq = 0;
    std::ofstream m_log;
    std::mt19937 m_rng;

    std::mutex m_waitMutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
};

} // namespace cloudsim
