#pragma once
// CloudSimProcess: runs the cloud simulator (tools/cloudsim) for one test program.
//
//   CloudSimProcess sim;
//   CloudSimProcess::Options o;
//   o.today = QDate(2024, 5, 6);            // the day the scenario's orders fall on
//   QVERIFY(sim.start(o));                  // port picked by the system, read from its stdout
//   OpenApiConfig cfg{sim.appId(), sim.appKey(), sim.apiRoot()};
//   ... CallOpenApi ...
//   QVERIFY(sim.setFault("order-food-list", "http500", 1));
//   const QList<Json> seen = sim.requestsFor("order-food-list");   // the request log
//
// The process ends with the object, and with the thread that started it should the
// test program crash: start it from a thread that outlives it (the test's own).
// Control calls return false / a null Json and print a warning when they fail.
// Faults (see tools/cloudsim/README.md): delay stall stall-body http500 not-json prefix
// two-objects bad-escape unknown-member truncate refuse redirect raw.

#include "openapi/OpenApi.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace kova {

class CloudSimProcess
{
public:
    struct Options
    {
        QString scenario;        // a scenario file; empty: defaultScenario()
        QDate today;             // invalid: the simulator's local date (or startTime's)
        QDateTime startTime;     // the start a scenario "relative_to_start" places its day
                                 // before; invalid: the simulator's clock
        QString appId;           // empty: the scenario's ("10000" in the shipped ones)
        QString appKey;          // empty: the scenario's
        QString tlsCert, tlsKey; // both set: serve https
        QStringList extraArgs;   // any further command-line options
    };

    CloudSimProcess();
    ~CloudSimProcess();
    CloudSimProcess(const CloudSimProcess&) = delete;
    CloudSimProcess& operator=(const CloudSimProcess&) = delete;

    bool start(const Options& options = Options());
    void stop();
    bool isRunning() const;

    quint16 port() const { return m_port; }
    QString apiRoot() const; // "http://127.0.0.1:PORT/" ("https://" with TLS)
    QString appId() const { return m_appId; }
    QString appKey() const { return m_appKey; }
    OpenApiConfig config() const { return OpenApiConfig{m_appId, m_appKey, apiRoot()}; }
    QString requestLogPath() const;

    // The request log, one object per request: "seq", "path", "app_id", "time",
    // "sign_ok", "verdict" ("ok" or the reason of a refusal), "body" (decoded body,
    // parsed), "raw_body" (decoded body text), "fault", "s" (status replied).
    QList<Json> requests() const;
    QList<Json> requestsFor(const QString& apiPath) const;
    bool clearRequests();

    // Fault on one API path ("*": every path) for the next `count` requests (-1: until
    // cleared). extra: "delay_ms", "status", "text", "location", "member".
    bool setFault(const QString& apiPath, const QString& fault, int count = -1,
                  const Json& extra = Json::object());
    bool clearFaults();
    bool reset(); // scenario reloaded, faults cleared (the request log stays)

    // Orders; each returns the order record as the order list sends it (null on failure).
    Json addOrder(const Json& spec);
    Json payOrder(qint64 orderId, qint64 payTime = 0); // 0: now
    Json refundOrder(qint64 orderId);
    Json generateOrders(int count, qint64 atTime = 0, int noteLength = 0); // array of records
    Json state(); // {"today", "shops", "orders": [{"org_id", "area_id", "record"}]}

    // Any control: POST (or GET) /_control/<name>; the reply object or null.
    Json control(const QString& name, const Json& body = Json::object(), bool get = false);

    static QString binaryPath();
    static QString defaultScenario(); // tests/data/cloudsim/basic.json
    static QString demoScenario();    // tools/cloudsim/scenarios/demo.json

private:
    std::unique_ptr<QProcess> m_process;
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    bool m_tls = false;
    QString m_appId, m_appKey;
};

} // namespace kova
