// The PDF printer through the real dispatch: the files it writes, read back with
// poppler's tools, and the window's preview picture (kept under the build folder,
// artifacts/printing/).

#include "SampleDocs.h"

#include "logging/Clock.h"
#include "logging/RunLog.h"
#include "printing/ImageCanvas.h"
#include "printing/PrintService.h"
#include "printing/RecordingCanvas.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kova;

namespace {

QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of a PDF, compatibility forms folded and blanks collapsed: the text
// layer names some ideographs by their Kangxi radical twins (the same glyph in
// the font), and pdftotext guesses blanks from gaps.
QString Folded(const QString& text)
{
    return text.normalized(QString::NormalizationForm_KC).simplified();
}
QString PdfText(const QString& pdf)
{
    return Folded(Run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
}
bool HasText(const QString& pdfText, const QString& expected)
{
    return pdfText.contains(Folded(expected));
}

// Page size in millimetres from pdfinfo.
QSizeF PdfPageMm(const QString& pdf)
{
    static const QRegularExpression re(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch m = re.match(Run(QStringLiteral("pdfinfo"), {pdf}));
    if (!m.hasMatch())
        return QSizeF();
    return QSizeF(m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72);
}

// The font families embedded in a PDF (pdffonts, subset prefix removed).
QStringList PdfFonts(const QString& pdf)
{
    QStringList fonts;
    const QStringList lines = Run(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'));
    for (const QString& l : lines.mid(2)) {
        const QString name = l.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('+'), -1);
        if (!name.isEmpty() && !fonts.contains(name))
            fonts << name;
    }
    return fonts;
}

struct Setup
{
    ManualClock clock{QDateTime(QDate(2024, 5, 6), QTime(15, 30, 12))};
    RunLog log{clock, QString(), QStringLiteral("test")};
    PrintService service{clock, log}; // no installed printers: only "Receipt PDF"
    PrintOptions options;
    QString folder;

    explicit Setup(const QString& programDir, int cp = LangGB)
    {
        options.printerIndex = 0;
        options.printerName = QStringLiteral("Receipt PDF");
        options.programDir = programDir;
        options.LangCodePage = cp;
        options.MoneyUnit = QStringLiteral("RMB");
        folder = QDir(programDir).filePath(QStringLiteral("receipts/20240506"));
    }
    QStringList files() const
    {
        return QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    }
};

} // namespace

class TestPdfPrinter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void receiptAndSlipsAsFiles();
    void namesGoOnAfterTheDaysFiles();
    void failedJobLeavesNoFile();
    void textLayerCarriesIdeographs_data();
    void textLayerCarriesIdeographs();
    void previewImage();
};

void TestPdfPrinter::initTestCase()
{
    for (const char* tool : {"pdftotext", "pdfinfo", "pdffonts", "pdftoppm"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
}

void TestPdfPrinter::receiptAndSlipsAsFiles()
{
    QTemporaryDir dir;
    Setup s(dir.path());
    s.options.PrintBill = true;
    s.options.PrintGoods = 1;
    s.options.PrintGoodsNo = QStringLiteral("30, 31, 33");
    QVERIFY(s.service.PrintDocument(sample::OrderReceipt(LangGB).toText(), 6, 0, s.options).allHandedOver());
    // In print order; the slip of 33 has no goods and gives no file.
    QCOMPARE(s.files(), QStringList({QStringLiteral("153012-0001-receipt.pdf"),
                                     QStringLiteral("153012-0002-slip-30.pdf"),
                                     QStringLiteral("153012-0003-slip-31.pdf")}));
    QCOMPARE(s.service.pdfPrinter().lastFile(),
             QDir(s.folder).filePath(QStringLiteral("153012-0003-slip-31.pdf")));

    for (const QString& f : s.files()) {
        const QSizeF mm = PdfPageMm(QDir(s.folder).filePath(f));
        QVERIFY2(qAbs(mm.width() - 78) < 0.1 && qAbs(mm.height() - 800) < 0.1, qPrintable(f));
        // One font for everything: no character fell back to another font.
        QCOMPARE(PdfFonts(QDir(s.folder).filePath(f)), QStringList{QStringLiteral("NotoSansMonoCJKsc-Bold")});
    }
    const QString receipt = PdfText(QDir(s.folder).filePath(s.files().at(0)));
    for (const char* expected :
         {"餐饮收据", "台号：A8", "订单号：**000123", "扬州炒饭", "实收: RMB 88", "谢谢惠顾"})
        QVERIFY2(HasText(receipt, QString::fromUtf8(expected)), expected);
    const QString slip30 = PdfText(QDir(s.folder).filePath(s.files().at(1)));
    QVERIFY(HasText(slip30, QStringLiteral("目录 30")));
    QVERIFY(HasText(slip30, QStringLiteral("红烧牛肉面")));
    QVERIFY(!HasText(slip30, QStringLiteral("冻柠檬茶")));
    QVERIFY(!HasText(slip30, QStringLiteral("海港"))); // the shop row is left off slips
    QVERIFY(HasText(slip30, QStringLiteral("种类：2")));
    QVERIFY(HasText(PdfText(QDir(s.folder).filePath(s.files().at(2))), QStringLiteral("冻柠檬茶")));
}

void TestPdfPrinter::namesGoOnAfterTheDaysFiles()
{
    // A restart in the same day goes on after the highest number there; a code
    // that is not letters and digits cannot lead outside the folder.
    QTemporaryDir dir;
    Setup s(dir.path());
    QVERIFY(QDir().mkpath(s.folder));
    QFile old(QDir(s.folder).filePath(QStringLiteral("101010-0041-receipt.pdf")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    PrintCanvas& pdf = s.service.SelectPrinter(s.options);
    pdf.BeginDoc({PrintJob::Kind::Slip, QStringLiteral("../x"), QStringLiteral("T")});
    pdf.TextAt(QStringLiteral("x"), QStringLiteral("Noto Sans Mono CJK SC"), 9, 0, 0, true);
    pdf.EndDoc();
    QCOMPARE(s.files(), QStringList({QStringLiteral("101010-0041-receipt.pdf"),
                                     QStringLiteral("153012-0042-slip-___x.pdf")}));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("receipts")});
}

void TestPdfPrinter::failedJobLeavesNoFile()
{
    QTemporaryDir dir;
    Setup s(dir.path());
    s.options.PrintBill = true;
    // A quantity that is not a number fails the whole receipt.
    PrintDoc doc = sample::OrderReceipt(LangGB);
    doc.body->append(PrintRow::Line(1, QStringLiteral("Tea*x"), QStringLiteral("5")));
    QVERIFY(!s.service.PrintDocument(doc.toText(), 6, 0, s.options).allHandedOver());
    QVERIFY(s.files().isEmpty());
    QVERIFY(s.log.memoLines().last().contains(
        QStringLiteral("Print80_draw ERR\r\n'x' is not a valid integer value")));

    // Without a folder the PDF printer takes no job: the caller gets the reason.
    Setup t{QString()};
    t.options.PrintBill = true;
    const DispatchResult away =
        t.service.PrintDocument(sample::OrderReceipt(LangGB).toText(), 6, 0, t.options);
    QVERIFY(away.printerUnavailable());
    QVERIFY(t.files().isEmpty());
}

void TestPdfPrinter::textLayerCarriesIdeographs_data()
{
    QTest::addColumn<int>("cp");
    QTest::addColumn<QStringList>("expected");
    // 人, 食, 门, 面 and 肉 share their glyphs with radicals of the font.
    QTest::newRow("GB") << int(LangGB)
                        << QStringList{QStringLiteral("人数：3"), QStringLiteral("就餐方式：堂食"),
                                       QStringLiteral("门店：海港面馆"), QStringLiteral("红烧牛肉面")};
    QTest::newRow("Big5") << int(LangBig5)
                          << QStringList{QStringLiteral("人數：3"), QStringLiteral("堂食"), QStringLiteral("門店：")};
}

void TestPdfPrinter::textLayerCarriesIdeographs()
{
    // Copied or searched text of an archived receipt is the text drawn: no
    // radical stands in for an ideograph.
    QFETCH(int, cp);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    Setup s(dir.path(), cp);
    s.options.PrintBill = true;
    QVERIFY(s.service.PrintDocument(sample::OrderReceipt(cp).toText(), 6, 0, s.options).allHandedOver());
    const QString text = Run(QStringLiteral("pdftotext"), {s.service.pdfPrinter().lastFile(), QStringLiteral("-")});
    for (const QString& e : expected)
        QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral("\n---\n") + text));
    for (QChar c : text)
        QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF, qPrintable(QString::number(c.unicode(), 16)));
}

void TestPdfPrinter::previewImage()
{
    // The window's preview: the receipt as an image 78 mm wide, cut below the
    // closing rule; nothing to print gives no image.
    const RenderSettings rs{LangGB, QStringLiteral("RMB"), QString(), QDate(2024, 5, 6)};
    const QImage image = RenderReceiptImage(sample::OrderReceipt(LangGB).toText(), rs);
    QCOMPARE(image.width(), MmToDots(78, 203));
    RecordingCanvas rec;
    PaperMemory paper;
    Print80_draw(rec, paper, sample::OrderReceipt(LangGB).toText(), rs, nullptr);
    const double ruleY = rec.calls().at(rec.calls().size() - 3).y; // the last text: the closing rule
    QVERIFY2(image.height() > MmToDots(ruleY + 2, 203) && image.height() < MmToDots(ruleY + 12, 203),
             qPrintable(QString::number(image.height())));
    auto inkInRows = [&image](int from, int to) {
        for (int y = from; y < to; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    QVERIFY(inkInRows(0, MmToDots(5, 203)));                            // the title
    QVERIFY(inkInRows(MmToDots(ruleY, 203), MmToDots(ruleY + 4, 203))); // the rule
    QVERIFY(!inkInRows(MmToDots(ruleY + 5, 203), image.height()));      // then paper
    const QString outDir = QStringLiteral(KOVA_BINARY_DIR) + QStringLiteral("/artifacts/printing");
    QVERIFY(QDir().mkpath(outDir));
    QVERIFY(image.save(outDir + QStringLiteral("/preview-gb.png")));

    QVERIFY(RenderReceiptImage(QStringLiteral(R"({"titlehead":"T"})"), rs).isNull());
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestPdfPrinter t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_pdfprinter.moc"
