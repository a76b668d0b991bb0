// escpos-sim: an ESC/POS receipt printer on loopback for the demo.
//   escpos-sim [--port N] [--out DIR] [--pty]
// Prints "listening on 127.0.0.1:PORT" (and "device PATH" with --pty), writes each
// job as DIR/job-NNNN.png, and takes commands on standard input, one a line:
//   paper-out on|off, paper-low on|off, cover on|off, offline on|off, error on|off,
//   ids on|off, silent on|off, paper-out-mid-job, drop-mid-job, jobs, quit
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

#include "EscPosSim.h"

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    quint16 port = 9100;
    QString out = QStringLiteral("escpos-out");
    bool pty = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--port") && i + 1 < args.size())
            port = quint16(args[++i].toUInt());
        else if (args[i] == QLatin1String("--out") && i + 1 < args.size())
            out = args[++i];
        else if (args[i] == QLatin1String("--pty"))
            pty = true;
    }
    escpossim::EscPosSim sim;
    sim.setOutputDir(out);
    if (!sim.listen(port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", unsigned(port));
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u\n", unsigned(sim.port()));
    if (pty)
        std::printf("device %s\n", qPrintable(sim.openPty()));
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList w = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.isEmpty())
            continue;
        const bool on = w.value(1) != QLatin1String("off");
        const QString c = w[0];
        if (c == QLatin1String("paper-out"))
            sim.paperOut = on;
        else if (c == QLatin1String("paper-low"))
            sim.paperLow = on;
        else if (c == QLatin1String("cover"))
            sim.coverOpen = on;
        else if (c == QLatin1String("offline"))
            sim.offline = on;
        else if (c == QLatin1String("error"))
            sim.error = on;
        else if (c == QLatin1String("ids"))
            sim.answerIds = on;
        else if (c == QLatin1String("silent"))
            sim.silent = on;
        else if (c == QLatin1String("paper-out-mid-job"))
            sim.paperOutMidJob = true;
        else if (c == QLatin1String("drop-mid-job"))
            sim.dropMidJob = true;
        else if (c == QLatin1String("jobs"))
            std::printf("%lld jobs\n", static_cast<long long>(sim.jobs().size()));
        else if (c == QLatin1String("quit"))
            break;
        else
            std::printf("unknown command\n");
        std::fflush(stdout);
    }
    return 0;
}
