// The print document and its two renderers on the recording canvas. The first byte
// chooses the language, the currency text and the slip's category; the rest is the
// document text. Whatever the text, a job that begins also ends or is aborted, the
// paper is back as it was after every job, nothing is thrown (a text that is not a
// JSON object fails both jobs before they begin), and a document read, written and
// read again says the same.

#include "FuzzSupport.h"

#include "logging/Error.h"
#include "printing/PrintDoc.h"
#include "printing/RecordingCanvas.h"
#include "printing/Renderers.h"

using namespace kova;

namespace {

void CheckJobs(const RecordingCanvas& canvas, QSize paperBefore)
{
    int begun = 0;
    for (const RecordingCanvas::Call& call : canvas.calls())
        begun += call.kind == QLatin1String("begin") ? 1 : 0;
    KOVA_FUZZ_CHECK(begun == canvas.jobsEnded() + canvas.jobsAborted());
    KOVA_FUZZ_CHECK(canvas.paperSize() == paperBefore);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const QString text = QString::fromUtf8(fuzz::Bytes(data + 1, size - 1));

    RenderSettings settings;
    static const int langs[] = {936, 950, 437, 0};
    settings.langCodePage = langs[mode & 3];
    settings.moneyUnit = (mode & 4) ? QStringLiteral("RM") : QStringLiteral("¥");
    settings.programDir = QStringLiteral("/nonexistent");
    settings.today = QDate(2024, 5, 6);
    static const QString categories[] = {QStringLiteral("10"), QStringLiteral("20"), QString(),
                                         QStringLiteral("30")};
    const QString category = categories[(mode >> 3) & 3];

    RecordingCanvas canvas;
    const QSize paper = canvas.paperSize();
    PaperMemory memory;
    bool isObject = true;
    try {
        PrintDoc::fromText(text);
    } catch (const KovaError&) {
        isObject = false;
    }
    const JobResult receipt = Print80_draw(canvas, memory, text, settings, &fuzz::Log());
    KOVA_FUZZ_CHECK(isObject || (receipt.outcome == JobOutcome::Failed && canvas.calls().isEmpty()));
    CheckJobs(canvas, paper);

    canvas.clear();
    const JobResult slip = Print80_slip(canvas, memory, text, category, settings, &fuzz::Log());
    KOVA_FUZZ_CHECK(isObject || (slip.outcome == JobOutcome::Failed && canvas.calls().isEmpty()));
    CheckJobs(canvas, paper);

    if (isObject) {
        const PrintDoc doc = PrintDoc::fromText(text);
        const PrintDoc again = PrintDoc::fromText(doc.toText());
        KOVA_FUZZ_CHECK(again.toJson() == doc.toJson());
    }
    return 0;
}
