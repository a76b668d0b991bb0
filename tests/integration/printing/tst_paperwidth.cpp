// Everything on paper fits the printable width: receipts, kitchen slips and the
// day's summary composed from the simulator's demo day, in the three languages,
// with and without a logo and a shop header, written by the PDF printer for 80 mm
// and 58 mm paper and read back with pdftotext: no word's box crosses the printable
// width (72 mm and 48 mm), and every title stands centred on it. Pictures of them
// are kept under <build>/artifacts/printing/.

#include "DemoDay.h"

#include "i18n/Lang.h"
#include "printing/FittedPage.h"
#include "printing/PdfPrinter.h"
#include "printing/RecordingCanvas.h"
#include "printing/Renderers.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kova;

namespace {

constexpr double MmPerPt = 25.4 / 72;

QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A line of text as pdftotext -bbox-layout sees it: its words and their boxes, in mm.
struct PdfWord
{
    QString text;
    double xMin = 0, xMax = 0;
};
struct PdfLine
{
    QList<PdfWord> words;
    QString joined() const
    {
        QString t;
        for (const PdfWord& w : words)
            t += w.text;
        return t;
    }
};

QList<PdfLine> PdfLines(const QString& pdf)
{
    // The line's own box is left aside: pdftotext starts it at its second word.
    static const QRegularExpression lineRe(QStringLiteral("<line [^>]*>(.*?)</line>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression wordRe(QStringLiteral(
        "<word xMin=\"(-?[0-9.]+)\" yMin=\"-?[0-9.]+\" xMax=\"(-?[0-9.]+)\"[^>]*>([^<]*)</word>"));
    QList<PdfLine> lines;
    const QString xml =
        Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), pdf, QStringLiteral("-")});
    for (auto it = lineRe.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        PdfLine line;
        const QString inner = m.captured(1);
        for (auto w = wordRe.globalMatch(inner); w.hasNext();) {
            const QRegularExpressionMatch wm = w.next();
            line.words << PdfWord{wm.captured(3), wm.captured(1).toDouble() * MmPerPt,
                                  wm.captured(2).toDouble() * MmPerPt};
        }
        lines << line;
    }
    return lines;
}

QString Bare(QString t)
{
    return t.remove(QLatin1Char(' '));
}

QString LangName(int cp)
{
    return cp == LangGB     ? QStringLiteral("gb")
           : cp == LangBig5 ? QStringLiteral("big5")
                            : QStringLiteral("en");
}

// One job drawn twice: by the PDF printer, and on a recording canvas that tells
// what the layout meant (the titles, the logo's box, the last line).
struct Drawn
{
    JobOutcome outcome = JobOutcome::Failed;
    QString pdf;
    QList<RecordingCanvas::Call> calls;
};

} // namespace

class TestPaperWidth : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fitsPrintableWidth_data();
    void fitsPrintableWidth();
    void pictures_data();
    void pictures();

private:
    QString document(const QString& kind, int cp, const QString& moneyUnit);
    Drawn draw(const QString& kind, int cp, const QString& moneyUnit, int paper, const QString& programDir);

    demo::DemoDay m_day;
    QHash<QString, QString> m_docs; // kind|cp|currency -> document
};

void TestPaperWidth::initTestCase()
{
    for (const char* tool : {"pdftotext", "pdftoppm"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
    QVERIFY(m_day.start());
}

// The order with the most goods of the demo day (six kinds, a note), its slip
// of category 10, and the day's summary.
QString TestPaperWidth::document(const QString& kind, int cp, const QString& moneyUnit)
{
    const QString key = kind + QLatin1Char('|') + QString::number(cp) + QLatin1Char('|') + moneyUnit;
    if (!m_docs.contains(key))
        m_docs.insert(key, kind == QLatin1String("summary") ? m_day.summary(cp, moneyUnit)
                                                            : m_day.receipt(100108, cp, moneyUnit));
    return m_docs.value(key);
}

Drawn TestPaperWidth::draw(const QString& kind, int cp, const QString& moneyUnit, int paper,
                           const QString& programDir)
{
    const QString doc = document(kind, cp, moneyUnit);
    const RenderSettings rs{cp, moneyUnit, programDir, demo::Day, TraditionalRegion::Taiwan, PrintableWidthMm(paper)};
    const QString code = QStringLiteral("10");
    const bool slip = kind == QLatin1String("slip");
    Drawn d;
    PdfPrinter pdf(m_day.clock());
    pdf.setProgramDir(programDir);
    PaperMemory paper1;
    d.outcome =
        (slip ? Print80_slip(pdf, paper1, doc, code, rs, nullptr) : Print80_draw(pdf, paper1, doc, rs, nullptr))
            .outcome;
    d.pdf = pdf.lastFile();
    RecordingCanvas rec;
    PaperMemory paper2;
    slip ? Print80_slip(rec, paper2, doc, code, rs, nullptr) : Print80_draw(rec, paper2, doc, rs, nullptr);
    d.calls = rec.calls();
    return d;
}

void TestPaperWidth::fitsPrintableWidth_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("cp");
    QTest::addColumn<int>("paper");
    QTest::addColumn<bool>("logo");
    QTest::addColumn<bool>("header");
    for (const char* kind : {"receipt", "slip", "summary"})
        for (int cp : {int(LangGB), int(LangBig5), int(LangEN)})
            for (int paper : {PaperWidth80, PaperWidth58})
                for (bool logo : {false, true})
                    for (bool header : {false, true})
                        QTest::addRow("%s %s %d mm%s%s", kind, qPrintable(LangName(cp)), paper,
                                      logo ? " logo" : "", header ? " header" : "")
                            << QString::fromLatin1(kind) << cp << paper << logo << header;
}

void TestPaperWidth::fitsPrintableWidth()
{
    QFETCH(QString, kind);
    QFETCH(int, cp);
    QFETCH(int, paper);
    QFETCH(bool, logo);
    QFETCH(bool, header);
    QTemporaryDir dir;
    if (logo) {
        QImage picture(480, 160, QImage::Format_RGB32);
        picture.fill(Qt::black);
        QVERIFY(picture.save(dir.filePath(QStringLiteral("logo.bmp")), "BMP"));
    }
    // The shop's header: the currency text "RM" prints one, and so does a
    // header.txt in the program's folder.
    if (header) {
        QFile f(dir.filePath(QStringLiteral("header.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Willow Lane Kitchen Sdn. Bhd.\nNo. 8, Jalan Harbour 2/1, Riverside\n");
    }
    const QString moneyUnit = header ? QStringLiteral("RM") : QStringLiteral("RMB");
    QVERIFY(!document(kind, cp, moneyUnit).isEmpty());
    const Drawn d = draw(kind, cp, moneyUnit, paper, dir.path());
    QCOMPARE(d.outcome, JobOutcome::Printed);
    const double printable = PrintableWidthMm(paper);

    const QList<PdfLine> lines = PdfLines(d.pdf);
    QVERIFY(lines.size() > 8);
    for (const PdfLine& line : lines)
        for (const PdfWord& w : line.words)
            QVERIFY2(
                w.xMin >= -0.05 && w.xMax <= printable + 0.05,
                qPrintable(QStringLiteral("\"%1\" from %2 to %3 mm").arg(w.text).arg(w.xMin).arg(w.xMax)));

    // Titles are the big texts: 14 points on receipts and summaries, 16 and 12 on slips.
    int titles = 0;
    for (const RecordingCanvas::Call& c : d.calls) {
        if (c.kind == QLatin1String("picture")) {
            QVERIFY(c.rect.left() >= 0);
            QVERIFY(c.rect.right() < MmToDots(printable, 203));
        }
        if (c.kind != QLatin1String("text") || c.size < 12)
            continue;
        ++titles;
        bool found = false;
        for (const PdfLine& line : lines) {
            if (Bare(line.joined()) != Bare(c.text))
                continue;
            found = true;
            const double centre = (line.words.first().xMin + line.words.last().xMax) / 2;
            QVERIFY2(qAbs(centre - printable / 2) <= 1.0,
                     qPrintable(QStringLiteral("\"%1\" centred at %2 mm").arg(c.text).arg(centre)));
        }
        QVERIFY2(found, qPrintable(c.text));
    }
    QCOMPARE(titles, 2);
}

void TestPaperWidth::pictures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("cp");
    QTest::addColumn<int>("paper");
    for (const char* kind : {"receipt", "slip", "summary"})
        for (int cp : {int(LangGB), int(LangBig5), int(LangEN)})
            for (int paper : {PaperWidth80, PaperWidth58})
                QTest::addRow("%s-%s-%d", kind, qPrintable(LangName(cp)), paper)
                    << QString::fromLatin1(kind) << cp << paper;
}

void TestPaperWidth::pictures()
{
    QFETCH(QString, kind);
    QFETCH(int, cp);
    QFETCH(int, paper);
    QTemporaryDir dir;
    const Drawn d = draw(kind, cp, QStringLiteral("RMB"), paper, dir.path());
    QCOMPARE(d.outcome, JobOutcome::Printed);

    // The picture is cut 10 mm below the last line drawn.
    double bottomMm = 0;
    for (const RecordingCanvas::Call& c : d.calls)
        bottomMm = qMax(bottomMm, c.y);
    const int dpi = 150;
    const int height = qRound((bottomMm + 10) / 25.4 * dpi);
    const QString outDir = QStringLiteral(KOVA_BINARY_DIR) + QStringLiteral("/artifacts/printing");
    const QString name = outDir + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(QDir().mkpath(outDir));
    QFile::remove(name + QStringLiteral(".pdf"));
    QVERIFY(QFile::copy(d.pdf, name + QStringLiteral(".pdf")));
    QFile::remove(name + QStringLiteral(".png"));
    Run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-H"),
         QString::number(height), QStringLiteral("-singlefile"), d.pdf, name});
    const QImage png(name + QStringLiteral(".png"));
    QCOMPARE(png.width(), qRound(78 / 25.4 * dpi));
    QCOMPARE(png.height(), height);
    // Nothing inked right of the printable width.
    const int edge = qCeil(PrintableWidthMm(paper) / 25.4 * dpi);
    for (int y = 0; y < png.height(); ++y)
        for (int x = edge + 1; x < png.width(); ++x)
            QVERIFY2(qGray(png.pixel(x, y)) > 128, qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestPaperWidth t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_paperwidth.moc"
