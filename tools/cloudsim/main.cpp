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
#include <sys/prctl.h>
#include <thread>

namespace {

int Fail(const QString& message)
{
    std::fprintf(stderr, "cloudsim: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // The signals are taken by one thread with sigwait; every other thread blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN); // a client that hangs up must not end the server

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cloudsim"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulator of the cloud open API, on 127.0.0.1."));
    p.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"),
                                     QStringLiteral("TCP port; 0 lets the system pick."), QStringLiteral("N"),
                                     QStringLiteral("17800"));
    const QCommandLineOption scenarioOpt(QStringLiteral("scenario"), QStringLiteral("Scenario file (JSON)."),
                                         QStringLiteral("FILE"));
    const QCommandLineOption appIdOpt(QStringLiteral("app-id"), QStringLiteral("Application id to accept."),
                                      QStringLiteral("ID"));
    const QCommandLineOption appKeyOpt(QStringLiteral("app-key"),
                                       QStringLiteral("Application key of the signature."),
                                       QStringLiteral("KEY"));
    const QCommandLineOption todayOpt(
        QStringLiteral("today"), QStringLiteral("The scenario's day, yyyy-MM-dd (default: the local date)."),
        QStringLiteral("DATE"));
    const QCommandLineOption logOpt(QStringLiteral("request-log"),
                                    QStringLiteral("Append one JSON line per request to FILE."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption rateOpt(QStringLiteral("generate-orders"),
                                     QStringLiteral("New paid orders per minute (demo)."),
                                     QStringLiteral("RATE"), QStringLiteral("0"));
    const QCommandLineOption seedOpt(QStringLiteral("seed"), QStringLiteral("Seed of the order generator."),
                                     QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption faultOpt(QStringLiteral("fault"),
                                      QStringLiteral("PATH=KIND[:COUNT] fault from the start (repeatable)."),
                                      QStringLiteral("SPEC"));
    const QCommandLineOption skewOpt(QStringLiteral("max-clock-skew"),
                                     QStringLiteral("Refuse time stamps further than N s from now (0: off)."),
                                     QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption certOpt(QStringLiteral("tls-cert"),
                                     QStringLiteral("Serve https with this certificate (PEM)."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption keyOpt(QStringLiteral("tls-key"),
                                    QStringLiteral("Private key of --tls-cert (PEM)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption parentOpt(QStringLiteral("exit-with-parent"),
                                       QStringLiteral("End when the starting process ends (tests)."));
    p.addOptions({portOpt, scenarioOpt, appIdOpt, appKeyOpt, todayOpt, logOpt, rateOpt, seedOpt, faultOpt,
                  skewOpt, certOpt, keyOpt, parentOpt});
    p.process(app);

    if (p.isSet(parentOpt))
        prctl(PR_SET_PDEATHSIG, SIGTERM);

    bool ok = false;
    const int port = p.value(portOpt).toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        return Fail(QStringLiteral("--port must be 0..65535"));

    QString scenarioPath = p.value(scenarioOpt);
    if (scenarioPath.isEmpty())
        scenarioPath = QCoreApplication::applicationDirPath() + QStringLiteral("/scenarios/demo.json");
    QFile scenarioFile(scenarioPath);
    if (!scenarioFile.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read the scenario %1").arg(scenarioPath));
    const QByteArray scenarioText = scenarioFile.readAll();

    cloudsim::SimOptions options;
    options.scenario = cloudsim::Json::parse(scenarioText.constData(),
                                             scenarioText.constData() + scenarioText.size(), nullptr, false);
    if (options.scenario.is_discarded())
        return Fail(QStringLiteral("the scenario %1 is not JSON").arg(scenarioPath));
    if (p.isSet(todayOpt)) {
        options.today = QDate::fromString(p.value(todayOpt), Qt::ISODate);
        if (!options.today.isValid())
            return Fail(QStringLiteral("--today must read yyyy-MM-dd"));
    }
    options.appId = p.value(appIdOpt).toStdString();
    options.appKey = p.value(appKeyOpt).toStdString();
    options.requestLogPath = p.value(logOpt).toStdString();
    options.maxClockSkew = p.value(skewOpt).toInt();
    options.seed = p.value(seedOpt).toUInt();
    const double rate = p.value(rateOpt).toDouble();

    std::unique_ptr<cloudsim::SimServer> sim;
    try {
        sim = std::make_unique<cloudsim::SimServer>(options);
    } catch (const std::exception& e) {
        return Fail(QString::fromUtf8(e.what()));
    }

    std::unique_ptr<httplib::Server> server;
    const bool tls = p.isSet(certOpt);
    if (tls) {
        const QByteArray cert = p.value(certOpt).toLocal8Bit(), key = p.value(keyOpt).toLocal8Bit();
        server = std::make_unique<httplib::SSLServer>(cert.constData(), key.constData());
        if (!server->is_valid())
            return Fail(QStringLiteral("cannot load the TLS certificate or key"));
    } else {
        server = std::make_unique<httplib::Server>();
    }
    server->set_tcp_nodelay(true);
    sim->install(*server);

    for (const QString& spec : p.values(faultOpt)) {
        // PATH=KIND[:COUNT], through the same control the tests use.
        const qsizetype eq = spec.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return Fail(QStringLiteral("--fault needs PATH=KIND[:COUNT]"));
        const QStringList kind = spec.mid(eq + 1).split(QLatin1Char(':'));
        cloudsim::Json f{{"path", spec.left(eq).toStdString()}, {"fault", kind.value(0).toStdString()}};
        if (kind.size() > 1)
            f["count"] = kind[1].toInt();
        try {
            sim->addFault(f);
        } catch (const std::exception& e) {
            return Fail(QString::fromUtf8(e.what()));
        }
    }

    const int bound = port == 0 ? server->bind_to_any_port("127.0.0.1")
                                : (server->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0)
        return Fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port));
    std::printf("cloudsim listening on 127.0.0.1:%d%s\n", bound, tls ? " (https)" : "");
    std::fflush(stdout);

    std::thread signalWaiter([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        sim->shutdown();
        server->stop();
    });
    std::thread generator;
    if (rate > 0) {
        generator = std::thread([&] {
            const int intervalMs = std::max(1, int(60000.0 / rate));
            while (sim->pause(intervalMs)) {
                try {
                    sim->generate(1);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "cloudsim: generator: %s\n", e.what());
                    return;
                }
            }
        });
    }

    server->listen_after_bind();
    // listen ended: by a signal, or by an error; make sure the signal thread ends too.
    sim->shutdown();
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    if (generator.joinable())
        generator.join();
    return 0;
}
