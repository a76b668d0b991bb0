// Render time per receipt of 20 goods rows, in three ways:
//   recording canvas (the renderer alone: parsing, layout, text rules),
//   preview image (painting at 203 dpi),
//   PDF printer (painting, font subsetting, writing the file).
// Usage: bench_printing [iterations]  (default 200)

#include "integration/printing/SampleDocs.h"

#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "printing/ImageCanvas.h"
#include "printing/PrintService.h"
#include "printing/RecordingCanvas.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kova;

namespace {
double ThreadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// Median wall time and median CPU time of this thread over n runs, in
// microseconds. On a busy machine the CPU time is the steadier figure.
void Measure(const char* what, int n, const std::function<void()>& run)
{
    run(); // warm up: fonts, caches
    std::vector<double> wall;
    std::vector<double> cpu;
    wall.reserve(n);
    cpu.reserve(n);
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        const double c0 = ThreadCpuUs();
        t.start();
        run();
        wall.push_back(t.nsecsElapsed() / 1000.0);
        cpu.push_back(ThreadCpuUs() - c0);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%-30s wall median %9.1f us  best %9.1f us | cpu median %9.1f us  (%d runs)\n", what,
                wall[wall.size() / 2], wall.front(), cpu[cpu.size() / 2], n);
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    ManualClock clock(QDateTime(QDate(2024, 5, 6), QTime(12, 0)));
    RunLog log(clock, QString(), QStringLiteral("bench"));
    for (int cp : {int(LangGB), int(LangBig5)}) {
        const QString doc = sample::OrderReceipt(cp, 20).toText();
        const RenderSettings rs{cp, QStringLiteral("RMB"), QString(), QDate(2024, 5, 6)};
        const char* lang = cp == LangGB ? "GB" : "Big5";
        std::printf("20-line receipt, %s, %lld characters of JSON\n", lang, static_cast<long long>(doc.size()));

        RecordingCanvas rec;
        PaperMemory paper;
        Measure("  recording canvas", n * 10, [&] {
            rec.clear();
            Print80_draw(rec, paper, doc, rs, &log);
        });
        Measure("  preview image (203 dpi)", n, [&] { RenderReceiptImage(doc, rs, &log); });

        QTemporaryDir dir;
        PrintService service(clock, log);
        PrintOptions o;
        o.printerIndex = 0;
        o.printerName = QStringLiteral("Receipt PDF");
        o.programDir = dir.path();
        o.LangCodePage = cp;
        o.MoneyUnit = QStringLiteral("RMB");
        Measure("  PDF printer (file written)", n, [&] { service.Print80_draw(doc, o); });
    }
    return 0;
}
