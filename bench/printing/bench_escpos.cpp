// ESC/POS receipts, per receipt of 4 and of 20 goods rows (medians):
//   the receipt painted at the printer's width (576 dots), made a 1-bit raster and
//   encoded as the job's bytes, and the raster and encoding alone (goal: at most
//   3 ms);
//   bytes sent per job (ESC @, GS v 0 bands, feed and cut, the process id asked)
//   against the 1-bit raster of its drawn height (goal: at most 1.05x);
//   one job from its start to the printer's proof of print, through the printer
//   simulator on loopback (status asked, raster, bytes sent, process id answered).
// Usage: bench_escpos [iterations]  (default 200)

#include "../Measure.h"
#include "integration/printing/SampleDocs.h"

#include "EscPosSim.h"
#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "printing/FittedPage.h"
#include "printing/ImageCanvas.h"
#include "printing/PrintService.h"
#include "printing/escpos/EscPosCodec.h"
#include "printing/escpos/EscPosPrinter.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace kova;
using kova::bench::Measure;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    ManualClock clock(QDateTime(QDate(2024, 5, 6), QTime(12, 0)));
    RunLog log(clock, QString(), QStringLiteral("bench"));

    for (const auto& [cp, rows] :
         {std::pair{int(LangGB), 4}, std::pair{int(LangGB), 20}, std::pair{int(LangBig5), 20}}) {
        const QString doc = sample::OrderReceipt(cp, rows).toText();
        std::printf("receipt of %d goods rows, %s\n", rows, cp == LangGB ? "GB" : "Big5");
        RenderSettings rs{cp, QStringLiteral("RMB"), QString(), QDate(2024, 5, 6)};
        rs.printableWidthMm = PrintableWidthMm(80);
        ImageCanvas canvas;
        PaperMemory paper;
        QImage painted;
        QByteArray bytes;
        QImage raster;
        Measure("  painted, raster and bytes", n, [&] {
            Print80_draw(canvas, paper, doc, rs, nullptr);
            painted = canvas.image().copy(0, 0, 576, canvas.image().height());
            raster = escpos::ToMonoRaster(painted);
            bytes = escpos::EncodeJob(raster, {});
        });
        Measure("  raster and bytes alone", n * 5, [&] {
            raster = escpos::ToMonoRaster(painted);
            bytes = escpos::EncodeJob(raster, {});
        });
        const qsizetype sent = bytes.size() + escpos::ProcessIdRequest("0001").size();
        const qsizetype dots = qsizetype(raster.width() / 8) * raster.height();
        std::printf("  bytes sent per job %lld, 1-bit raster of %dx%d dots %lld bytes: %.4fx\n",
                    static_cast<long long>(sent), raster.width(), raster.height(),
                    static_cast<long long>(dots), double(sent) / double(dots));

        escpossim::EscPosSim sim;
        if (!sim.listen()) {
            std::printf("  cannot start the printer simulator\n");
            return 1;
        }
        escpos::PrinterConfig config;
        QString why;
        escpos::ParsePrinterConfig(QStringLiteral("Counter"),
                                   QStringLiteral("tcp://127.0.0.1:%1").arg(sim.port()), config, &why);
        EscPosBackend backend({config}, nullptr);
        backend.setLangCodePage(cp);
        PrintService service(clock, log, &backend);
        PrintOptions o;
        o.printerIndex = 0;
        o.printerName = QStringLiteral("Counter");
        o.LangCodePage = cp;
        o.MoneyUnit = QStringLiteral("RMB");
        int job = 0, proved = 0;
        Measure("  job start to proof (loopback simulator)", n, [&] {
            const JobResult r = service.Print80_draw(doc, o, QStringLiteral("1 receipt %1").arg(++job));
            proved += r.ticket.printed ? 1 : 0;
        });
        std::printf("  %d of %d jobs proved, %lld printed by the simulator\n", proved, job,
                    static_cast<long long>(sim.jobs().size()));
    }
    return 0;
}
