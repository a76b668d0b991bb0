// cloudsim: a simulator of the cloud service's open API on 127.0.0.1, for the demo
// and the tests. See README.md for the options, the scenario file and the controls.
#include "SimServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <httplib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <thread>

namespace {

// A reason not to start; main prints it and ends with status 2.
struct StartError : std::runtime_error
{
    explicit StartError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Prints the reason to standard error with the program's prefix and returns 2, which main hands
// back as the exit status for every reason not to start.
int Fail(const QString& message)
{
    std::fprintf(stderr, "cloudsim: %s\n", qPrintable(message));
    return 2;
}

// The command-line options; see README.md.
struct Options
{
    // ReadPort checks the range of this value, and ListenOnLoopback turns 0 into a port the system
    // picks.
    const QCommandLineOption port{QStringLiteral("port"), QStringLiteral("TCP port; 0 lets the system pick."),
                                  QStringLiteral("N"), QStringLiteral("17800")};
    const QCommandLineOption scenario{QStringLiteral("scenario"), QStringLiteral("Scenario file (JSON)."),
                                      QStringLiteral("FILE")};
    const QCommandLineOption appId{QStringLiteral("app-id"), QStringLiteral("Application id to accept."),
                                   QStringLiteral("ID")};
    const QCommandLineOption appKey{QStringLiteral("app-key"),
                                    QStringLiteral("Application key of the signature."),
                                    QStringLiteral("KEY")};
    // The parser only reads this option and --start-time when they are set, so SimOptions keeps
    // its own values for them otherwise.
    const QCommandLineOption today{
        QStringLiteral("today"), QStringLiteral("The scenario's day, yyyy-MM-dd (default: the local date)."),
        QStringLiteral("DATE")};
    const QCommandLineOption startTime{
        QStringLiteral("start-time"),
        QStringLiteral("The start a scenario's relative times count back from, yyyy-MM-ddTHH:mm:ss "
                       "(default: now)."),
        QStringLiteral("TIME")};
    const QCommandLineOption requestLog{QStringLiteral("request-log"),
                                        QStringLiteral("Append one JSON line per request to FILE."),
                                        QStringLiteral("FILE")};
    const QCommandLineOption rate{QStringLiteral("generate-orders"),
                                  QStringLiteral("New paid orders per minute (demo)."),
                                  QStringLiteral("RATE"), QStringLiteral("0")};
    const QCommandLineOption seed{QStringLiteral("seed"), QStringLiteral("Seed of the order generator."),
                                  QStringLiteral("N"), QStringLiteral("1")};
    // Repeatable: main passes every occurrence to AddStartFaults through p.values.
    const QCommandLineOption fault{QStringLiteral("fault"),
                                   QStringLiteral("PATH=KIND[:COUNT] fault from the start (repeatable)."),
                                   QStringLiteral("SPEC")};
    const QCommandLineOption skew{QStringLiteral("max-clock-skew"),
                                  QStringLiteral("Refuse time stamps further than N s from now (0: off)."),
                                  QStringLiteral("N"), QStringLiteral("0")};
    const QCommandLineOption tlsCert{QStringLiteral("tls-cert"),
                                     QStringLiteral("Serve https with this certificate (PEM)."),
                                     QStringLiteral("FILE")};
    const QCommandLineOption tlsKey{QStringLiteral("tls-key"),
                                    QStringLiteral("Private key of --tls-cert (PEM)."),
                                    QStringLiteral("FILE")};
    const QCommandLineOption exitWithParent{QStringLiteral("exit-with-parent"),
                                            QStringLiteral("End when the starting process ends (tests).")};

    // main registers the options through this list, so an option that is left out here is unknown
    // to the parser.
    QList<QCommandLineOption> all() const
    {
        return {port, scenario, appId, appKey, today,   startTime, requestLog,
                rate, seed,     fault, skew,   tlsCert, tlsKey,    exitWithParent};
    }
};

// The signals are taken by one thread with sigwait; every other thread blocks them.
sigset_t BlockStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask, so main calls this before anything else, and every thread started
    // later keeps SIGINT and SIGTERM pending for the sigwait in ServeUntilStopped.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN); // a client that hangs up must not end the server
    return stopSignals;
}

int ReadPort(const QCommandLineParser& p, const Options& o)
{
    bool ok = false;
    // A value that is not a number clears ok, and one that is a number but out of range, such as
    // 70000, fails the bounds check below.
    const int port = p.value(o.port).toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        throw StartError(QStringLiteral("--port must be 0..65535"));
    return port;
}

cloudsim::Json ReadScenario(const QCommandLineParser& p, const Options& o)
{
    QString path = p.value(o.scenario);
    // Without --scenario, the demo scenario comes from scenarios/demo.json next to the executable.
    if (path.isEmpty())
        path = QCoreApplication::applicationDirPath() + QStringLiteral("/scenarios/demo.json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StartError(QStringLiteral("cannot read the scenario %1").arg(path));
    const QByteArray text = file.readAll();
    // The parse does not throw on bad text; it gives a discarded value, which the next check turns
    // into a StartError.
    cloudsim::Json scenario =
        cloudsim::Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (scenario.is_discarded())
        throw StartError(QStringLiteral("the scenario %1 is not JSON").arg(path));
    return scenario;
}

cloudsim::SimOptions ReadSimOptions(const QCommandLineParser& p, const Options& o)
{
    cloudsim::SimOptions options;
    options.scenario = ReadScenario(p, o);
    if (p.isSet(o.today)) {
        // With Qt::ISODate, text that is not a real date gives an invalid QDate, which is refused
        // below.
        options.today = QDate::fromString(p.value(o.today), Qt::ISODate);
        if (!options.today.isValid())
            throw StartError(QStringLiteral("--today must read yyyy-MM-dd"));
    }
    if (p.isSet(o.startTime)) {
        options.startTime = QDateTime::fromString(p.value(o.startTime), Qt::ISODate);
        if (!options.startTime.isValid())
            throw StartError(QStringLiteral("--start-time must read yyyy-MM-ddTHH:mm:ss"));
    }
    options.appId = p.value(o.appId).toStdString();
    options.appKey = p.value(o.appKey).toStdString();
    options.requestLogPath = p.value(o.requestLog).toStdString();
    // toInt and toUInt take no ok flag here, so text that is not a number reads as 0, and for the
    // skew 0 means the check is off.
    options.maxClockSkew = p.value(o.skew).toInt();
    options.seed = p.value(o.seed).toUInt();
    return options;
}

// http, or https with the certificate and key given.
std::unique_ptr<httplib::Server> MakeHttpServer(const QCommandLineParser& p, const Options& o)
{
    std::unique_ptr<httplib::Server> server;
    if (p.isSet(o.tlsCert)) {
        // The QByteArrays keep the local 8-bit paths alive while the server is constructed;
        // --tls-key is read only together with --tls-cert.
        const QByteArray cert = p.value(o.tlsCert).toLocal8Bit(), key = p.value(o.tlsKey).toLocal8Bit();
        server = std::make_unique<httplib::SSLServer>(cert.constData(), key.constData());
        if (!server->is_valid())
            throw StartError(QStringLiteral("cannot load the TLS certificate or key"));
    } else {
        server = std::make_unique<httplib::Server>();
    }
    // Turns off Nagle's delay so that small responses leave at once.
    server->set_tcp_nodelay(true);
    return server;
}

// Each --fault PATH=KIND[:COUNT], through the same control the tests use.
void AddStartFaults(cloudsim::SimServer& sim, const QStringList& specs)
{
    for (const QString& spec : specs) {
        const qsizetype eq = spec.indexOf(QLatin1Char('='));
        // indexOf gives -1 when there is no '=' and 0 when the path is empty, and both are
        // refused.
        if (eq <= 0)
            throw StartError(QStringLiteral("--fault needs PATH=KIND[:COUNT]"));
        // Example: "/a=K:3" has eq 2, path "/a", fault "K" and count 3; without ":COUNT" the Json
        // has no count key, and a count that is not a number reads as 0.
        const QStringList kind = spec.mid(eq + 1).split(QLatin1Char(':'));
        cloudsim::Json f{{"path", spec.left(eq).toStdString()}, {"fault", kind.value(0).toStdString()}};
        if (kind.size() > 1)
            f["count"] = kind[1].toInt();
        sim.addFault(f);
    }
}

// Binds to 127.0.0.1 and names the port on stdout.
void ListenOnLoopback(httplib::Server& server, int port, bool tls)
{
    // bind_to_any_port returns the chosen port, while bind_to_port returns only success, so a
    // failure maps to -1 and the requested port stands for a success.
    const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                                : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0)
        throw StartError(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port));
    // The real port goes to stdout so that a starting process can read it, even when port 0 was
    // asked for.
    std::printf("cloudsim listening on 127.0.0.1:%d%s\n", bound, tls ? " (https)" : "");
    // When stdout is a pipe it is buffered, so without the flush a reader waiting for this line
    // would hang.
    std::fflush(stdout);
}

// The demo's order generator: one paid order every 60/rate seconds until shutdown.
std::thread StartOrderGenerator(cloudsim::SimServer& sim, double rate)
{
    // A default-constructed thread is not joinable, and ServeUntilStopped checks for that before
    // joining.
    if (rate <= 0)
        return {};
    return std::thread([&sim, rate] {
        // Example: rate 30 gives 2000 ms; a very high rate such as 120000 gives 0, which is raised
        // to 1 ms.
        const int intervalMs = std::max(1, int(60000.0 / rate));
        // The loop runs while pause returns true; ServeUntilStopped calls shutdown before it joins
        // this thread, which captures sim by reference.
        while (sim.pause(intervalMs)) {
            try {
                sim.generate(1);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "cloudsim: generator: %s\n", e.what());
                // A failing generate ends only the generator; the server keeps serving.
                return;
            }
        }
    });
}

// Serves until SIGINT or SIGTERM (or an error ends listening), then lets the other threads end.
void ServeUntilStopped(cloudsim::SimServer& sim, httplib::Server& server, const sigset_t& stopSignals,
                       double rate)
{
    std::thread signalWaiter([&] {
        int sig = 0;
        // sigwait can take these signals only because BlockStopSignals blocked them in every
        // thread.
        sigwait(&stopSignals, &sig);
        // shutdown comes before stop so that the generator loop also ends once listen_after_bind
        // returns.
        sim.shutdown();
        server.stop();
    });
    std::thread generator = StartOrderGenerator(sim, rate);

    // Blocks this thread until server.stop is called or listening fails.
    server.listen_after_bind();
    // listen ended: by a signal, or by an error; make sure the signal thread ends too.
    sim.shutdown();
    // After an error the waiter still sits in sigwait; SIGTERM is blocked in that thread, so
    // sigwait takes it, and the waiter runs shutdown and stop once more before the join can
    // return.
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    if (generator.joinable())
        generator.join();
}

} // namespace

int main(int argc, char** argv)
{
    const sigset_t stopSignals = BlockStopSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cloudsim"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulator of the cloud open API, on 127.0.0.1."));
    p.addHelpOption();
    // The parser's isSet and value calls use these option objects, so they live for the whole of
    // main.
    const Options o;
    p.addOptions(o.all());
    // Ends the process itself on --help or on an option it cannot parse.
    p.process(app);
    if (p.isSet(o.exitWithParent))
        prctl(PR_SET_PDEATHSIG, SIGTERM);

    try {
        const int port = ReadPort(p, o);
        // sim is declared before server and so is destroyed after it; ServeUntilStopped has joined
        // every thread that uses either by the time they go.
        cloudsim::SimServer sim(ReadSimOptions(p, o));
        const std::unique_ptr<httplib::Server> server = MakeHttpServer(p, o);
        // The routes are installed before the start faults are added and before listening begins,
        // so the first request already sees both.
        sim.install(*server);
        AddStartFaults(sim, p.values(o.fault));
        ListenOnLoopback(*server, port, p.isSet(o.tlsCert));
        ServeUntilStopped(sim, *server, stopSignals, p.value(o.rate).toDouble());
    } catch (const std::exception& e) {
        // StartError stores its message as UTF-8, so it is read back the same way here.
        return Fail(QString::fromUtf8(e.what()));
    }
    return 0;
}
