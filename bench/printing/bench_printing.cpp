// Render time per receipt of 20 goods rows, in three ways:
//   recording canvas (the renderer alone: parsing, layout, text rules),
//   preview image (painting at 203 dpi),
//   PDF printer (painting, font subsetting, writing the file).
// Usage: bench_printing [iterations]  (default 200)

#include "../Measure.h"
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
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace kova;
using kova::bench::Measure;

// Each pass renders the same 20-row receipt three ways, once for each code page, and Measure
// reports each way separately.
int main(int argc, char** argv)
{
    // The platform must be set before QGuiApplication is built; a value already in the environment
    // is kept, and offscreen is used otherwise so the run needs no display.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    // Iterations come from the first argument, at least 1: atoi of text that is not a number gives
    // 0, which becomes 1.
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    ManualClock clock(QDateTime(QDate(2024, 5, 6), QTime(12, 0)));
    RunLog log(clock, QString(), QStringLiteral("bench"));
    for (int cp : {int(LangGB), int(LangBig5)}) {
        const QString doc = sample::OrderReceipt(cp, 20).toText();
        const RenderSettings rs{cp, QStringLiteral("RMB"), QString(), QDate(2024, 5, 6)};
        const char* lang = cp == LangGB ? "GB" : "Big5";
        std::printf("20-line receipt, %s, %lld characters of JSON\n", lang,
                    static_cast<long long>(doc.size()));

        RecordingCanvas rec;
        PaperMemory paper;
        // The recording canvas runs ten times the iterations (2000 at the default). Clearing it
        // first makes each pass start from an empty recording, so passes are timed alike.
        Measure("  recording canvas", n * 10, [&] {
            rec.clear();
            Print80_draw(rec, paper, doc, rs, &log);
        });
        Measure("  preview image (203 dpi)", n, [&] { RenderReceiptImage(doc, rs, &log); });

        // The temporary folder is handed in as the program folder, so every PDF written lands
        // there. It is removed when dir goes out of scope at the end of each code page's pass.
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
