// The print document, the text rules the renderers share, millimetres to dots,
// TextWrapAt and the remembered paper.

#include "i18n/GbkText.h"
#include "logging/Error.h"
#include "printing/PrintDoc.h"
#include "printing/PrintText.h"
#include "printing/RecordingCanvas.h"

#include <QTest>

using namespace kova;

class TestPrintText : public QObject
{
    Q_OBJECT
private slots:
    void documentRoundTrip();
    void documentMissingMembers_data();
    void documentMissingMembers();
    void documentNotAnObject_data();
    void documentNotAnObject();
    void mmToDots_data();
    void mmToDots();
    void textWrapAt_data();
    void textWrapAt();
    void wrapLines_data();
    void wrapLines();
    void breakLines_data();
    void breakLines();
    void dateMark_data();
    void dateMark();
    void floatText_data();
    void floatText();
    void readNumbers_data();
    void readNumbers();
    void paperMemory();
};

void TestPrintText::documentRoundTrip()
{
    PrintDoc doc;
    doc.titlehead = QStringLiteral("      餐饮收据 ");
    doc.titleend = QStringLiteral("        谢谢惠顾");
    doc.timestamp = 1714968000;
    doc.org_id = 12;
    doc.org_code = QStringLiteral("S01");
    // PrintRow::Line takes the pos and the first cells in order; td4 is set on its own below.
    doc.header = QList<PrintRow>{PrintRow::Line(2, QStringLiteral("人数："), QStringLiteral("3"))};
    PrintRow goods = PrintRow::Line(1, QStringLiteral("炒饭"), QStringLiteral("G1  15*2"), QStringLiteral("30"));
    goods.td4 = QStringLiteral("30");
    doc.body = QList<PrintRow>{goods};

    const QString text = doc.toText();
    QVERIFY2(text.contains(QStringLiteral("\"titlehead\":\"      餐饮收据 \"")), qPrintable(text)); // no \u escapes
    QVERIFY(!text.contains(QStringLiteral("footer"))); // an absent list stays absent

    const PrintDoc back = PrintDoc::fromText(text);
    // cmd is never set on doc, yet it reads back as 17.
    QCOMPARE(back.cmd, 17);
    QCOMPARE(back.titlehead, doc.titlehead);
    QCOMPARE(back.titleend, doc.titleend);
    QCOMPARE(back.timestamp, doc.timestamp);
    QCOMPARE(back.org_code, doc.org_code);
    // The row lists are optional: the two filled here come back, and the footer that was never set
    // stays absent.
    QVERIFY(back.header && back.body && !back.footer);
    QCOMPARE(back.header->first().pos, 2);
    QCOMPARE(back.body->first().td1, std::optional<QString>(QStringLiteral("炒饭")));
    QCOMPARE(back.body->first().td4, std::optional<QString>(QStringLiteral("30")));
    // A cell not given to PrintRow::Line, here td3, is absent after the round trip rather than
    // empty.
    QVERIFY(!back.header->first().td3);
}

// Text that parses as an object does not throw: odd members take defaults. pos is 1 when missing
// or far out of range and is read from text when quoted; a number in a text cell becomes its text,
// null counts as missing, and a row that is not an object still gives a row with pos 1 and no td1.
// data that is missing, empty or not an object gives no row lists.
void TestPrintText::documentMissingMembers_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("hasRowLists");
    QTest::addColumn<int>("firstPos");
    QTest::addColumn<QString>("firstTd1"); // "<none>" when absent
    QTest::newRow("no data") << QStringLiteral(R"({"titlehead":"x"})") << false << -1 << QString();
    QTest::newRow("data without lists") << QStringLiteral(R"({"data":{}})") << false << -1 << QString();
    QTest::newRow("data not an object") << QStringLiteral(R"({"data":[1]})") << false << -1 << QString();
    QTest::newRow("only footer") << QStringLiteral(R"({"data":{"footer":[{"td1":"a","td2":"b"}]}})") << true << 1
                                 << QStringLiteral("a");
    QTest::newRow("pos missing counts as 1") << QStringLiteral(R"({"data":{"header":[{"td1":"a"}]}})") << true << 1
                                             << QStringLiteral("a");
    QTest::newRow("pos as text") << QStringLiteral(R"({"data":{"header":[{"pos":"3","td1":"a"}]}})") << true << 3
                                 << QStringLiteral("a");
    QTest::newRow("pos far out of range counts as 1") << QStringLiteral(R"({"data":{"header":[{"pos":1e300,"td1":"a"}]}})")
                                                     << true << 1 << QStringLiteral("a");
    QTest::newRow("number read as text") << QStringLiteral(R"({"data":{"body":[{"td1":12.5}]}})") << true << 1
                                         << QStringLiteral("12.5");
    QTest::newRow("null is missing") << QStringLiteral(R"({"data":{"body":[{"td1":null}]}})") << true << 1
                                     << QStringLiteral("<none>");
    QTest::newRow("row not an object") << QStringLiteral(R"({"data":{"body":["x"]}})") << true << 1
                                       << QStringLiteral("<none>");
}

void TestPrintText::documentMissingMembers()
{
    QFETCH(QString, json);
    QFETCH(bool, hasRowLists);
    QFETCH(int, firstPos);
    QFETCH(QString, firstTd1);
    const PrintDoc doc = PrintDoc::fromText(json);
    QCOMPARE(doc.hasRowLists(), hasRowLists);
    // No row sets titleend, and it reads as empty.
    QVERIFY(doc.titleend.isEmpty());
    if (!hasRowLists)
        return;
    // Each filled case has exactly one row in one list, so the accessors for the absent lists must
    // give empty lists.
    QList<PrintRow> rows = doc.headerRows() + doc.bodyRows() + doc.footerRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().pos, firstPos);
    QCOMPARE(rows.first().td1.value_or(QStringLiteral("<none>")), firstTd1);
}

// Only text that does not parse to a JSON object throws KovaError: nothing, plain text, an array,
// or an object cut short.
void TestPrintText::documentNotAnObject_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("not json") << QStringLiteral("台号：A8");
    QTest::newRow("array") << QStringLiteral("[{}]");
    QTest::newRow("cut short") << QStringLiteral(R"({"data":{"body":[)");
}

void TestPrintText::documentNotAnObject()
{
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(KovaError, PrintDoc::fromText(text));
}

// dots = mm / 25.4 * dpi, rounded: 4 mm at 203 is 31.97, so 32; 16 mm at 300 is 188.98, so 189; -1
// mm at 254 is exactly -10.
void TestPrintText::mmToDots_data()
{
    QTest::addColumn<double>("mm");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("dots");
    QTest::newRow("4 mm at 203") << 4.0 << 203 << 32;
    QTest::newRow("34 mm at 203") << 34.0 << 203 << 272;
    QTest::newRow("40 mm at 203") << 40.0 << 203 << 320;
    QTest::newRow("50 mm at 203") << 50.0 << 203 << 400;
    QTest::newRow("16 mm at 300") << 16.0 << 300 << 189;
    // 0.05 mm at 254 dpi is exactly half a dot, 0.15 mm one and a half: halves go to even.
    QTest::newRow("half to even, down") << 0.05 << 254 << 0;
    QTest::newRow("half to even, up") << 0.15 << 254 << 2;
    QTest::newRow("negative") << -1.0 << 254 << -10;
}

void TestPrintText::mmToDots()
{
    QFETCH(double, mm);
    QFETCH(int, dpi);
    QFETCH(int, dots);
    QCOMPARE(MmToDots(mm, dpi), dots);
}

// TextWrapAt draws at most 40 columns a line, stepping y by 4 per line; a rule line or a line of
// points is drawn whole however long.
void TestPrintText::textWrapAt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected"); // "y|text"
    QTest::addColumn<double>("yAfter");
    const QString han39 = QString(39, QChar(0x4E2D)); // 39 double-width characters
    // One blank and 39 double-width characters (79 columns): the character on
    // columns 40 and 41 goes to the second line.
    QTest::newRow("double-width across 40") << QLatin1Char(' ') + han39
                                            << QStringList{QLatin1String("10|") + QLatin1Char(' ') + han39.left(19),
                                                           QLatin1String("14|") + han39.mid(19)}
                                            << 14.0;
    // Exactly 40 columns still fits on one line.
    QTest::newRow("40 columns: one line") << QString(40, QLatin1Char('a'))
                                          << QStringList{QLatin1String("10|") + QString(40, QLatin1Char('a'))} << 10.0;
    // The rest after the first line is kept to 100 columns: 40 + 60, the last 60 lost.
    const QString a200 = QString(200, QLatin1Char('a'));
    QTest::newRow("three lines, rest kept to 100")
        << a200
        << QStringList{QLatin1String("10|") + a200.left(40), QLatin1String("14|") + a200.left(40),
                       QLatin1String("18|") + a200.left(60)}
        << 18.0;
    // Two blanks, - - and 60 dashes: 65 columns, past the 40-column line, yet drawn as one.
    const QString rule = QStringLiteral("  - -") + QString(60, QLatin1Char('-'));
    QTest::newRow("rule never wrapped") << rule << QStringList{QLatin1String("10|") + rule} << 10.0;
    const QString dots = QString(60, QLatin1Char('.'));
    QTest::newRow("points never wrapped") << dots << QStringList{QLatin1String("10|") + dots} << 10.0;
}

// Each drawn line is recorded as a call at x 5 in font F; y is passed by reference and left at the
// y of the last line drawn, not the next free one.
void TestPrintText::textWrapAt()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QFETCH(double, yAfter);
    RecordingCanvas canvas;
    double y = 10;
    canvas.TextWrapAt(y, text, QStringLiteral("F"), 5, 9, true);
    QStringList got;
    for (const RecordingCanvas::Call& c : canvas.calls()) {
        QCOMPARE(c.x, 5.0);
        QCOMPARE(c.font, QStringLiteral("F"));
        got << QString::number(c.y) + QLatin1Char('|') + c.text;
    }
    QCOMPARE(got, expected);
    QCOMPARE(y, yAfter);
}

// WrapLines makes a first line of 42 columns, keeps the rest to 100 columns and splits that again
// at 42, the last allowed line taking what is left; ruleTests counts how many splits first check
// for a rule line kept whole.
void TestPrintText::wrapLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<int>("ruleTests");
    QTest::addColumn<QList<int>>("widths");
    const QString a200 = QString(200, QLatin1Char('a'));
    // 200 columns in four lines: 42, then the rest cut to 100 and split 42, 42 and 16; with three
    // lines the last takes 58, with two it takes all 100.
    QTest::newRow("200 columns, four lines") << a200 << 4 << 2 << QList<int>{42, 42, 42, 16};
    QTest::newRow("200 columns, three lines") << a200 << 3 << 1 << QList<int>{42, 42, 58};
    QTest::newRow("split once") << a200 << 2 << 1 << QList<int>{42, 100};
    // 41 ASCII then a double-width character on columns 42 and 43.
    QTest::newRow("double-width across 42") << QString(41, QLatin1Char('a')) + QStringLiteral("中b") << 2 << 1
                                            << QList<int>{41, 3};
    // 85 columns, not cut, since the rest after 42 is only 43; with ruleTests 0 the same text
    // splits 42, 42 and 1.
    QTest::newRow("rule line kept whole") << QStringLiteral(" - - ") + QString(80, QLatin1Char('x')) << 4 << 2
                                          << QList<int>{85};
    QTest::newRow("rule test off") << QStringLiteral(" - - ") + QString(80, QLatin1Char('x')) << 4 << 0
                                   << QList<int>{42, 42, 1};
    // The rest begins with a rule: the second split is tested too, the third is not.
    QTest::newRow("rule in the rest") << QString(42, QLatin1Char('a')) + QStringLiteral("- - ") + QString(60, QLatin1Char('b'))
                                      << 4 << 2 << QList<int>{42, 64};
}

void TestPrintText::wrapLines()
{
    QFETCH(QString, text);
    QFETCH(int, maxLines);
    QFETCH(int, ruleTests);
    QFETCH(QList<int>, widths);
    // Lines are compared by GbkWidth, so only where the splits fall is checked, a double-width
    // character counting two.
    const QStringList lines = WrapLines(text, maxLines, ruleTests);
    QList<int> got;
    for (const QString& l : lines)
        got << GbkWidth(l);
    QCOMPARE(got, widths);
}

// NormaliseBreaks turns CR LF and LF CR into one break and leaves a lone CR. BreakLines keeps at
// most maxLines lines; with lastHoldsRest the last keeps the remaining text, breaks included,
// otherwise the rest is dropped. A trailing break gives an empty last line.
void TestPrintText::breakLines_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<bool>("lastHoldsRest");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("three kinds of break") << QStringLiteral("a\r\nb\n\rc\nd") << 12 << false
                                          << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                                         QStringLiteral("d")};
    QTest::newRow("lone CR is no break") << QStringLiteral("a\rb") << 12 << false
                                         << QStringList{QStringLiteral("a\rb")};
    QTest::newRow("sixth holds the rest") << QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8") << 6 << true
                                          << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                                         QStringLiteral("4"), QStringLiteral("5"),
                                                         QStringLiteral("6\n7\n8")};
    QTest::newRow("rest dropped") << QStringLiteral("1\n2\n3") << 2 << false
                                  << QStringList{QStringLiteral("1"), QStringLiteral("2")};
    QTest::newRow("ends with its break") << QStringLiteral("a\n") << 6 << true
                                         << QStringList{QStringLiteral("a"), QString()};
}

void TestPrintText::breakLines()
{
    QFETCH(QString, raw);
    QFETCH(int, maxLines);
    QFETCH(bool, lastHoldsRest);
    QFETCH(QStringList, lines);
    QCOMPARE(BreakLines(NormaliseBreaks(raw), maxLines, lastHoldsRest), lines);
}

// JoinWithDateMark puts the label before td2, and when td2 starts with the given day as yyyyMMdd
// those eight digits become **; another day, or a text shorter than the date, is joined unchanged.
void TestPrintText::dateMark_data()
{
    QTest::addColumn<QString>("td2");
    QTest::addColumn<QString>("joined");
    QTest::newRow("today") << QStringLiteral("20240506123") << QStringLiteral("订单号：**123");
    QTest::newRow("another day") << QStringLiteral("20240505123") << QStringLiteral("订单号：20240505123");
    QTest::newRow("only the date") << QStringLiteral("20240506") << QStringLiteral("订单号：**");
    QTest::newRow("short") << QStringLiteral("2024") << QStringLiteral("订单号：2024");
    // After the date at most 50 characters are kept: 49 Chinese characters and x make 50, so y and
    // z are dropped.
    QTest::newRow("50 characters after the date")
        << QStringLiteral("20240506") + QString(49, QChar(0x4E2D)) + QStringLiteral("xyz")
        << QStringLiteral("订单号：**") + QString(49, QChar(0x4E2D)) + QLatin1Char('x');
}

void TestPrintText::dateMark()
{
    QFETCH(QString, td2);
    QFETCH(QString, joined);
    QCOMPARE(JoinWithDateMark(QStringLiteral("订单号："), td2, QDate(2024, 5, 6)), joined);
}

void TestPrintText::floatText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << 30.0 << QStringLiteral("30");
    QTest::newRow("half") << 7.5 << QStringLiteral("7.5");
    QTest::newRow("third") << 10.0 / 3 << QStringLiteral("3.33333333333333");
    QTest::newRow("binary noise") << 0.1 + 0.2 << QStringLiteral("0.3");
    QTest::newRow("negative") << -2.25 << QStringLiteral("-2.25");
    QTest::newRow("small fixed") << 0.00001 << QStringLiteral("0.00001");
    QTest::newRow("small exponent") << 0.0000015 << QStringLiteral("1.5E-6");
    QTest::newRow("15 digits fixed") << 123456789012345.0 << QStringLiteral("123456789012345");
    QTest::newRow("large exponent") << 1e15 << QStringLiteral("1E15");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0");
}

void TestPrintText::floatText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(FloatText(value), text);
}

// ReadInteger and ReadDecimal trim blanks and throw ConversionError on text they reject;
// 3000000000, past the 32-bit range, fails as an integer but reads as a decimal.
void TestPrintText::readNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("integerOk");
    QTest::addColumn<bool>("decimalOk");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << QStringLiteral("2") << true << true << 2.0;
    QTest::newRow("blanks around") << QStringLiteral(" 12 ") << true << true << 12.0;
    QTest::newRow("sign") << QStringLiteral("-3") << true << true << -3.0;
    QTest::newRow("leading zero decimal") << QStringLiteral("030.5") << false << true << 30.5;
    QTest::newRow("empty") << QString() << false << false << 0.0;
    QTest::newRow("letter") << QStringLiteral("x") << false << false << 0.0;
    QTest::newRow("zero then minus") << QStringLiteral("0-5") << false << false << 0.0;
    QTest::newRow("beyond 32 bits") << QStringLiteral("3000000000") << false << true << 3e9;
}

void TestPrintText::readNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, integerOk);
    QFETCH(bool, decimalOk);
    QFETCH(double, value);
    // The value column serves both readers; int(value) is only taken in rows where the integer
    // reading succeeds.
    if (integerOk)
        QCOMPARE(ReadInteger(text), int(value));
    else
        QVERIFY_THROWS_EXCEPTION(ConversionError, ReadInteger(text));
    if (decimalOk)
        QCOMPARE(ReadDecimal(text), value);
    else
        QVERIFY_THROWS_EXCEPTION(ConversionError, ReadDecimal(text));
}

void TestPrintText::paperMemory()
{
    // Remembered once, from the first printer; one value 0 does nothing; a device
    // without paper settings is left alone.
    RecordingCanvas a4(QStringLiteral("A"), 203, QSize(2100, 2970));
    RecordingCanvas other(QStringLiteral("B"), 203, QSize(800, 1200));
    PaperMemory paper;
    // Each call keeps its nonzero value and skips the zero: after (780, 0) and (0, 8000) the roll
    // paper is 780 by 8000, while the canvas is not touched and nothing is remembered yet.
    paper.SetPrinterPaper(a4, 780, 0);
    paper.SetPrinterPaper(a4, 0, 8000);
    QVERIFY(a4.calls().isEmpty());
    QCOMPARE(paper.width(), 0);

    // The first SetRollPaper remembers the canvas's own 2100 by 2970 before setting the roll size;
    // Restore puts it back, and both are recorded as paper calls.
    paper.SetRollPaper(a4);
    QCOMPARE(a4.paperSize(), QSize(780, 8000));
    paper.Restore(a4);
    QCOMPARE(a4.lines(), QStringList({QStringLiteral("paper|780|8000"), QStringLiteral("paper|2100|2970")}));

    paper.SetRollPaper(other); // not remembered again
    // Restore puts the remembered A4 size even on the other printer, which began at 800 by 1200.
    paper.Restore(other);
    QCOMPARE(QSize(paper.width(), paper.length()), QSize(2100, 2970));
    QCOMPARE(other.paperSize(), QSize(2100, 2970));

    RecordingCanvas bare(QStringLiteral("C"));
    // A canvas without paper settings gets no paper call and gives nothing to remember, so width
    // stays 0.
    bare.setHasPaperSettings(false);
    PaperMemory fresh;
    fresh.SetRollPaper(bare);
    fresh.Restore(bare);
    QVERIFY(bare.calls().isEmpty());
    QCOMPARE(fresh.width(), 0);
}

// Returns the failure count that main adds up.
int RunPrintTextTests(int argc, char** argv)
{
    TestPrintText t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_printtext.moc"
