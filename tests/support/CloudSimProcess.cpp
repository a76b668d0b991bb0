/*
 * Runs the cloud simulator as a child process and drives it from tests. start builds the command
 * line from the options and the scenario file, then reads the child's first stdout line to learn
 * its port. control sends JSON to "/_control/<name>" over HTTP or HTTPS, and the small wrappers
 * below it pull one member out of the reply. requests reads back the JSON-lines request log that
 * the child writes into this object's temporary folder. start must succeed before any control
 * call: while no child runs, control returns null Json. stop and the destructor end the child.
 */
#include "support/CloudSimProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QtDebug>

#include <httplib.h>

namespace kova {

namespace {

// Returns the string at `key` in the scenario file's JSON. It returns `fallback` if the file will
// not open, is not a JSON object, lacks the key, or holds a non-string there.
QString ScenarioText(const QString& path, const char* key, const QString& fallback)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fallback;
    const Json j = ParseJsonText(f.readAll());
    if (j.is_object() && j.contains(key) && j[key].is_string())
        return QString::fromStdString(j[key].get<std::string>());
    return fallback;
}

} // namespace

CloudSimProcess::CloudSimProcess() = default;

CloudSimProcess::~CloudSimProcess()
{
    stop();
}

QString CloudSimProcess::binaryPath()
{
    return QStringLiteral(KOVA_CLOUDSIM_PATH);
}
QString CloudSimProcess::defaultScenario()
{
    return QStringLiteral(KOVA_CLOUDSIM_DATA_DIR "/basic.json");
}
QString CloudSimProcess::demoScenario()
{
    return QStringLiteral(KOVA_CLOUDSIM_DEMO_SCENARIO);
}

bool CloudSimProcess::start(const Options& givenOptions)
{
    // Stopping first means a second start replaces the running child instead of leaving it behind.
    stop();
    Options options = givenOptions;
    if (options.scenario.isEmpty())
        options.scenario = defaultScenario();
    if (!m_dir.isValid()) {
        qWarning("cloudsim: no temporary folder");
        return false;
    }
    // TLS is chosen only by whether a certificate was given; apiRoot and control follow m_tls from
    // here on.
    m_tls = !options.tlsCert.isEmpty();
    // An explicit option wins over the scenario's value, which wins over the built-in default. The
    // chosen id and key are also passed to the child, so the client's config and the simulator
    // agree.
    m_appId = options.appId.isEmpty() ? ScenarioText(options.scenario, "app_id", QStringLiteral("10000"))
                                      : options.appId;
    m_appKey = options.appKey.isEmpty() ? ScenarioText(options.scenario, "app_key",
                                                       QStringLiteral("!UNSET!ASK!YOUR!DEALER!FOR!ONE!!"))
                                        : options.appKey;

    // Port 0 lets the child pick a free port, which is parsed from its output below.
    QStringList args{QStringLiteral("--port"),
                     QStringLiteral("0"),
                     QStringLiteral("--exit-with-parent"),
                     QStringLiteral("--scenario"),
                     options.scenario,
                     QStringLiteral("--request-log"),
                     requestLogPath(),
                     QStringLiteral("--app-id"),
                     m_appId,
                     QStringLiteral("--app-key"),
                     m_appKey};
    if (options.today.isValid())
        args << QStringLiteral("--today") << options.today.toString(Qt::ISODate);
    if (options.startTime.isValid())
        args << QStringLiteral("--start-time") << options.startTime.toString(Qt::ISODate);
    if (m_tls)
        args << QStringLiteral("--tls-cert") << options.tlsCert << QStringLiteral("--tls-key")
             << options.tlsKey;
    args << options.extraArgs;

    // Removing the old log means requests() sees only this run's calls.
    QFile::remove(requestLogPath());
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(binaryPath(), args);
    if (!m_process->waitForStarted(10000)) {
        qWarning("cloudsim: cannot start %s", qPrintable(binaryPath()));
        m_process.reset();
        return false;
    }
    // The first line names the port: "cloudsim listening on 127.0.0.1:PORT".
    QByteArray out;
    const QDeadlineTimer deadline(15000);
    // Output is gathered until a newline arrives or 15 s pass. The wait is clamped to at least 1
    // ms so it never receives 0 or a negative value, since -1 would wait without end.
    while (!out.contains('\n') && !deadline.hasExpired()) {
        if (!m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        out += m_process->readAllStandardOutput();
    }
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"))
            .match(QString::fromUtf8(out));
    // Without a match, whatever output arrived is logged and the half-started child is stopped.
    if (!m.hasMatch()) {
        qWarning("cloudsim did not start: %s", out.constData());
        stop();
        return false;
    }
    m_port = quint16(m.captured(1).toUInt());
    return true;
}

void CloudSimProcess::stop()
{
    if (!m_process)
        return;
    // The child gets 5 s to exit after terminate. Only then is it killed, with 2 s more to finish.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    m_process.reset();
    // Port 0 marks that no simulator is up, and apiRoot then names port 0.
    m_port = 0;
}

bool CloudSimProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString CloudSimProcess::apiRoot() const
{
    return QStringLiteral("%1://127.0.0.1:%2/")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port);
}

QString CloudSimProcess::requestLogPath() const
{
    return m_dir.filePath(QStringLiteral("requests.jsonl"));
}

QList<Json> CloudSimProcess::requests() const
{
    QList<Json> out;
    QFile f(requestLogPath());
    if (!f.open(QIODevice::ReadOnly))
        return out;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        const Json entry = line.isEmpty() ? Json() : ParseJsonText(line);
        if (entry.is_object()) // a line still being written is left for the next read
            out.append(entry);
    }
    return out;
}

QList<Json> CloudSimProcess::requestsFor(const QString& apiPath) const
{
    QList<Json> out;
    const std::string path = apiPath.toStdString();
    for (const Json& r : requests())
        if (r.value("path", std::string()) == path)
            out.append(r);
    return out;
}

bool CloudSimProcess::clearRequests()
{
    QFile f(requestLogPath());
    // Both the local file and the child's own record are cleared. The result is false if the
    // truncation fails or the control call returns null.
    if (f.exists() && !f.resize(0))
        return false;
    return !control(QStringLiteral("clear-requests")).is_null();
}

Json CloudSimProcess::control(const QString& name, const Json& body, bool get)
{
    if (!isRunning()) {
        qWarning("cloudsim: not running");
        return Json();
    }
    // For example, "fault" becomes "/_control/fault".
    const std::string path = "/_control/" + name.toStdString();
    auto call = [&](auto& client) {
        client.set_read_timeout(10, 0);
        // A GET carries no body. Otherwise the body is posted as JSON. Either way a reply must
        // come within 10 s.
        return get ? client.Get(path) : client.Post(path, body.dump(), "application/json");
    };
    auto send = [&]() {
        if (m_tls) {
            // Our own child on loopback: the control channel does not check its certificate.
            httplib::SSLClient client("127.0.0.1", m_port);
            client.enable_server_certificate_verification(false);
            return call(client);
        }
        httplib::Client client("127.0.0.1", m_port);
        return call(client);
    };
    const httplib::Result res = send();
    if (!res) {
        qWarning("cloudsim control %s: no reply", qPrintable(name));
        return Json();
    }
    const Json reply = ParseJsonText(QByteArray::fromStdString(res->body));
    // A non-200 status is treated like no reply and returns null Json, so callers that test
    // is_null() see it as a failure.
    if (res->status != 200) {
        qWarning("cloudsim control %s: %d %s", qPrintable(name), res->status, res->body.c_str());
        return Json();
    }
    return reply;
}

bool CloudSimProcess::setFault(const QString& apiPath, const QString& fault, int count, const Json& extra)
{
    // Fields from `extra` are kept, but "path", "fault" and "count" override any keys of the same
    // name.
    Json body = extra.is_object() ? extra : Json::object();
    body["path"] = apiPath.toStdString();
    body["fault"] = fault.toStdString();
    body["count"] = count;
    return !control(QStringLiteral("fault"), body).is_null();
}

bool CloudSimProcess::clearFaults()
{
    return !control(QStringLiteral("clear-faults")).is_null();
}
bool CloudSimProcess::reset()
{
    return !control(QStringLiteral("reset")).is_null();
}

Json CloudSimProcess::addOrder(const Json& spec)
{
    // Returns the reply's "order" member, or null Json when the reply has none.
    return control(QStringLiteral("order"), spec).value("order", Json());
}

Json CloudSimProcess::payOrder(qint64 orderId, qint64 payTime)
{
    Json body{{"order_id", orderId}};
    // A payTime of 0 leaves "pay_time" out of the request.
    if (payTime != 0)
        body["pay_time"] = payTime;
    return control(QStringLiteral("pay"), body).value("order", Json());
}

Json CloudSimProcess::refundOrder(qint64 orderId)
{
    return control(QStringLiteral("refund"), Json{{"order_id", orderId}}).value("order", Json());
}

Json CloudSimProcess::generateOrders(int count, qint64 atTime, int noteLength)
{
    Json body{{"count", count}, {"note_length", noteLength}};
    // An atTime of 0 leaves "time" out. The reply's "orders" array is what the tests index for
    // "order_id".
    if (atTime != 0)
        body["time"] = atTime;
    return control(QStringLiteral("generate"), body).value("orders", Json());
}

Json CloudSimProcess::state()
{
    // This is the one wrapper that sends a GET, so its empty object body is never sent.
    return control(QStringLiteral("state"), Json::object(), true).value("state", Json());
}

} // namespace kova
