// The kitchen slip renderer on the recording canvas.

#include "PrintTestUtil.h"

#include "i18n/Lang.h"
#include "logging/Error.h"
#include "printing/PrintText.h"

#include <QTest>

using namespace kova;
using namespace kova::test;

namespace {
// Drives the slip renderer through the test helpers: Render prints a document onto a recording
// canvas and returns the outcome, the drawn texts as bar-separated strings, the raw canvas lines
// and the recorded calls. Each test builds a document with Doc, OrderDoc or GoodsDoc, renders it
// for one language and category code, and then checks which rows were drawn, at which height and
// how the job ended. The tests expect the paper size to be put back as the last canvas line,
// whether the job ended or was aborted. The last test calls Print80_slip directly so it can make
// the canvas fail. Sep is the dashed row drawn between goods rows and around the heading rule, so
// comparing a text with it tells separators from content.
const QString Sep = QStringLiteral("- - - - - - - - - - - - ");

// A slip body: the heading, the rule and the given goods rows.
QString GoodsDoc(const QString& goods, const QString& header = QString(), const QString& footer = QString())
{
    // The body is the comma-joined list Heading, Points, goods, so callers pass only goods rows as
    // comma-separated objects, and these follow the heading and dotted rows. Header and footer
    // reach Doc as given, a null string included.
    return Doc(header.isNull() ? QString() : header,
               Heading + QLatin1Char(',') + Points + QLatin1Char(',') + goods,
               footer.isNull() ? QString() : footer);
}
} // namespace

// Qt Test runs the private slots in declaration order. Each X_data slot fills a table, and its X
// slot runs once for every row, reading the row's columns with QFETCH.
class TestSlip : public QObject
{
    Q_OBJECT
private slots:
    void wholeSlip();
    void categories_data();
    void categories();
    void totals_data();
    void totals();
    void leftOffRows_data();
    void leftOffRows();
    void headingSeparator_data();
    void headingSeparator();
    void languages_data();
    void languages();
    void failureAbortsAndRestoresPaper();
};

// Pins every drawn text of the full order rendered for GB, with "RM" and category 30. Two titles
// come first, then rows 4 apart from 14 to 110: order details, the heading and rule, the goods
// rows with their separators, the per-category totals at 90, and then the order-wide footer rows.
void TestSlip::wholeSlip()
{
    const Rendered r = Render(OrderDoc(), LangGB, QStringLiteral("RM"), QStringLiteral("30"));
    QCOMPARE(r.outcome, JobOutcome::Printed);
    // Twenty-five dots, the width of the dotted rows at 14, 46 and 94; the closing row at 110
    // draws 24 dots at size 9 instead.
    const QString points25 = QStringLiteral(".........................");
    QCOMPARE(r.texts, QStringList({
                          Title(0, 16, QStringLiteral("餐饮收据")),
                          Title(8, 12, QStringLiteral("目录 30")),
                          QStringLiteral("14|0|10|") + points25,
                          QStringLiteral("18|0|10|台号：A8"),
                          QStringLiteral("22|0|10|人数：3"),
                          QStringLiteral("26|0|10|就餐方式：堂食"),
                          QStringLiteral("30|0|10|取餐号：17"),
                          QStringLiteral("34|0|10|订单号：**000123"),
                          QStringLiteral("38|0|10|- 06-05-24"),
                          QStringLiteral("42|0|10|- 12:00:00"),
                          QStringLiteral("46|0|10|") + points25,
                          QStringLiteral("50|0|10|- - 品名") + B(9) + QStringLiteral("            单价*数量"),
                          QStringLiteral("54|0|10|") + Sep,
                          QStringLiteral("58|0|10|- - - - - - - - - - - - - - - - - - - - - "),
                          QStringLiteral("62|0|10|- - - - - - - - - - - .") + B(8),
                          QStringLiteral("66|0|10|") + Sep,
                          QStringLiteral("70|0|10|Fried rice") + B(24) + QStringLiteral("G001") + B(4),
                          QStringLiteral("74|0|10|") + B(16) + QStringLiteral("15*2"),
                          QStringLiteral("78|0|10|") + Sep,
                          QStringLiteral("82|0|10|Noodles") + B(27) + QStringLiteral("*3") + B(6),
                          QStringLiteral("86|0|10|") + Sep,
                          QStringLiteral("90|0|10|    种类：2   数量：5"),
                          QStringLiteral("94|0|10|") + points25,
                          QStringLiteral("98|0|10|商品种类：3"),
                          QStringLiteral("102|0|10|商品数量：6"),
                          QStringLiteral("106|0|10|备注：no chilli"),
                          QStringLiteral("110|0|9|........................"),
                      }));
    // The first canvas line sets the paper to 780 by 8000 before anything is drawn. The last two
    // show the job ended and the paper put back to 2100 by 2970.
    QCOMPARE(r.lines.first(), QStringLiteral("paper|780|8000"));
    // The second recorded call carries the job, and its kind and category must match the request.
    QCOMPARE(r.calls.at(1).job.kind, PrintJob::Kind::Slip);
    QCOMPARE(r.calls.at(1).job.category, QStringLiteral("30"));
    QCOMPARE(r.lines.mid(r.lines.size() - 2),
             QStringList({QStringLiteral("end"), QStringLiteral("paper|2100|2970")}));
}

// Each row names a category code, whether a job should be printed for it, and the goods lines
// expected in drawing order.
void TestSlip::categories_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("printed");
    QTest::addColumn<QStringList>("goods"); // the goods lines of the slip
    // A row with its code in td4 keeps its whole name; a row without one carries the
    // code in front of its name, which is left off.
    QTest::newRow("td4 and code from the name")
        << QStringLiteral("30") << true
        << QStringList{QStringLiteral("Fried rice") + B(24) + QStringLiteral("G001") + B(4),
                       QStringLiteral("Noodles") + B(27) + QStringLiteral("*3") + B(6)};
    // Category 31 holds only the tea row, drawn with its code after a single-word name.
    QTest::newRow("one word keeps its name") << QStringLiteral("31") << true
                                             << QStringList{QStringLiteral("Tea") + B(31) + QStringLiteral("G002") + B(4)};
    // No row of the order has code 32, so nothing is drawn and the job is aborted rather than
    // ended.
    QTest::newRow("no goods: not printed") << QStringLiteral("32") << false << QStringList();
}

// Renders the order for one category and collects its goods lines from the drawn texts, so that
// only the rows of the asked category, in their order, reach the slip.
void TestSlip::categories()
{
    QFETCH(QString, code);
    QFETCH(bool, printed);
    QFETCH(QStringList, goods);
    const Rendered r = Render(OrderDoc(), LangGB, QStringLiteral("RM"), code);
    QCOMPARE(r.outcome, printed ? JobOutcome::Printed : JobOutcome::NothingToPrint);
    QCOMPARE(r.lines.contains(QStringLiteral("end")), printed);
    QCOMPARE(r.lines.contains(QStringLiteral("abort")), !printed);
    // The paper is put back even when the job was aborted for having nothing to print.
    QCOMPARE(r.lines.last(), QStringLiteral("paper|2100|2970"));
    QStringList got;
    const QStringList texts = r.texts;
    // Goods lines stand between the rule's continuation (62 mm) and the totals or footer.
    for (const QString& t : texts) {
        const QStringList f = t.split(QLatin1Char('|'));
        // A text counts as a goods line when its y is past 66, its size is 10, it is not a
        // separator and it starts with a known item name. For example "70|0|10|Fried rice…"
        // passes, while "90|0|10|    种类…" fails the name test.
        if (f.at(0).toInt() > 66 && f.at(2) == QLatin1String("10") && f.at(3) != Sep &&
            (f.at(3).startsWith(QStringLiteral("Fried rice")) ||
             f.at(3).startsWith(QStringLiteral("Noodles")) || f.at(3).startsWith(QStringLiteral("Tea"))))
            got << f.at(3);
    }
    // QCOMPARE on lists also checks order, so a swapped pair of rows fails here.
    QCOMPARE(got, goods);
}

// Each row gives the goods rows of a category-30 slip and the totals line expected, or an empty
// string when none should be drawn.
void TestSlip::totals_data()
{
    QTest::addColumn<QString>("goods");
    QTest::addColumn<QString>("totals"); // empty: no totals line
    QTest::newRow("one goods row: no totals")
        << QStringLiteral(R"({"td1":"a","td2":"*2","td4":"30"})") << QString();
    // The quantity is the number after the star, blanks around the field allowed: 2 + 3 = 5 over 2
    // kinds.
    QTest::newRow("two rows")
        << QStringLiteral(R"({"td1":"a","td2":"*2","td4":"30"},{"td1":"b","td2":" *3 ","td4":"30"})")
        << QStringLiteral("    种类：2   数量：5");
    // "*x" gives no number, so only the 2 counts, while both rows still count as kinds.
    QTest::newRow("not a number adds nothing")
        << QStringLiteral(R"({"td1":"a","td2":"*2","td4":"30"},{"td1":"b","td2":"*x","td4":"30"})")
        << QStringLiteral("    种类：2   数量：2");
    // A field without a star adds no quantity: 0 + 1 = 1, kinds still 2.
    QTest::newRow("no star adds nothing")
        << QStringLiteral(R"({"td1":"a","td2":"5","td4":"30"},{"td1":"b","td2":"*1","td4":"30"})")
        << QStringLiteral("    种类：2   数量：1");
    // The composer writes "code  price*quantity": the quantity is what follows the star.
    QTest::newRow("code and price before the star")
        << QStringLiteral(R"({"td1":"a","td2":"G001)") + B(20) + QStringLiteral(R"(15*2","td4":"30"},)") +
               QStringLiteral(R"({"td1":"b","td2":"G002)") + B(19) + QStringLiteral(R"(7.5*4","td4":"30"})")
        << QStringLiteral("    种类：2   数量：6");
    // The category-31 row is neither a kind nor counted: 2 + 4 = 6 over the 2 rows of category 30.
    QTest::newRow("other categories not counted")
        << QStringLiteral(R"({"td1":"a","td2":"*2","td4":"30"},{"td1":"b","td2":"*3","td4":"31"},)"
                          R"({"td1":"c","td2":"*4","td4":"30"})")
        << QStringLiteral("    种类：2   数量：6");
}

// Renders goods alone, with no header or footer. Every text holding the kinds label is kept, and
// there must be none or exactly one, ending in the expected totals.
void TestSlip::totals()
{
    QFETCH(QString, goods);
    QFETCH(QString, totals);
    const Rendered r = Render(GoodsDoc(goods), LangGB, QString(), QStringLiteral("30"));
    QCOMPARE(r.outcome, JobOutcome::Printed);
    const QStringList lines = r.texts.filter(QStringLiteral("种类："));
    QCOMPARE(lines.size(), totals.isEmpty() ? 0 : 1);
    if (!totals.isEmpty())
        QVERIFY2(lines.first().endsWith(QLatin1Char('|') + totals), qPrintable(lines.first()));
}

// Each row puts one labelled text in the header or the footer and says whether it is still drawn.
// Rows with the listed labels are left off, while table number, remark, people and refunded rows
// stay, each language matched by its own label forms.
void TestSlip::leftOffRows_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<bool>("inHeader");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("printed");
    const int gb = LangGB;
    // One row per label, each with "x" after the label.
    for (const char* label : {"收银员：", "门店：", "店铺：", "时间："})
        QTest::addRow("header %s", label)
            << gb << true << QString::fromUtf8(label) + QStringLiteral("x") << false;
    QTest::newRow("header table number") << gb << true << QStringLiteral("台号：5") << true;
    // Inside the JSON string, backslash-n is a line-break escape. A left-off label on the second
    // line drops the whole row, so the first line "A" must not be drawn either.
    QTest::newRow("header label after a break") << gb << true << QStringLiteral("A\\n时间：1") << false;
    // A break that ends the text also drops the row: "A" must not appear.
    QTest::newRow("header ending in its only break") << gb << true << QStringLiteral("A\\n") << false;
    for (const char* label : {"合计：", "应收：", "实收：", "找零：", "支付方式："})
        QTest::addRow("footer %s", label)
            << gb << false << QString::fromUtf8(label) + QStringLiteral("x") << false;
    QTest::newRow("footer remark") << gb << false << QStringLiteral("备注：x") << true;
    QTest::newRow("footer people") << gb << false << QStringLiteral("人数：2") << true;
    // Each language's own labels, as the composer writes them (Big5: traditional).
    const int big5 = LangBig5;
    QTest::newRow("Big5 header shop") << big5 << true << QStringLiteral("門店：x") << false;
    QTest::newRow("Big5 header table number") << big5 << true << QStringLiteral("臺號：5") << true;
    QTest::newRow("Big5 footer paid-in") << big5 << false << QStringLiteral("實收：x") << false;
    QTest::newRow("Big5 footer payment") << big5 << false << QStringLiteral("支付方式：x") << false;
    QTest::newRow("Big5 footer refunded") << big5 << false << QStringLiteral("實退：x") << true;
    const int en = LangEN;
    QTest::newRow("English header shop") << en << true << QStringLiteral("Shop: x") << false;
    QTest::newRow("English header table number") << en << true << QStringLiteral("Table NO.: 5") << true;
    // Leading blanks do not hide the label, so the row is still left off.
    QTest::newRow("English footer paid-in") << en << false << QStringLiteral("   Paid-in: x") << false;
    QTest::newRow("English footer payment") << en << false << QStringLiteral("Payment: x") << false;
    QTest::newRow("English footer refunded") << en << false << QStringLiteral("Back: x") << true;
    QTest::newRow("English footer remark") << en << false << QStringLiteral("Remark: x") << true;
}

// Puts the text into a row object with an empty td2 and adds one goods row, so the slip prints and
// only the tested row can be missing.
void TestSlip::leftOffRows()
{
    QFETCH(int, lang);
    QFETCH(bool, inHeader);
    QFETCH(QString, text);
    QFETCH(bool, printed);
    // The text goes into the JSON unescaped, so a backslash-n in it becomes a line break once the
    // document is parsed. The expected first line is cut at the same two characters.
    const QString row = QStringLiteral(R"({"pos":1,"td1":")") + text + QStringLiteral(R"(","td2":""})");
    const QString goods = QStringLiteral(R"({"td1":"a","td2":"*1","td4":"30"})");
    const Rendered r = Render(inHeader ? GoodsDoc(goods, row) : GoodsDoc(goods, QString(), row), lang,
                              QString(), QStringLiteral("30"));
    // Printed as the document's language has it (Big5: Taiwan's forms).
    QString firstLine = TrimBlanks(text.split(QStringLiteral("\\n")).first());
    if (lang == LangBig5)
        firstLine = ToTraditional(firstLine, TraditionalRegion::Taiwan);
    bool found = false;
    for (const QString& t : r.texts)
        found = found || TrimBlanks(t.section(QLatin1Char('|'), 3)) == firstLine;
    QCOMPARE(found, printed);
}

// Whether a separator follows the heading depends on how the language reads the heading text. The
// plain GB word gets none, English draws it as Name and adds one, the composer's dashed heading
// gets one, and under Big5 the GB word does not match, so it gets one too.
void TestSlip::headingSeparator_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("printedAs");
    QTest::addColumn<bool>("separator");
    QTest::newRow("GB heading word: no separator")
        << int(LangGB) << QStringLiteral("品名") << QStringLiteral("品名") << false;
    QTest::newRow("English: Name gets one")
        << int(LangEN) << QStringLiteral("品名") << QStringLiteral("Name") << true;
    QTest::newRow("composer's heading gets one")
        << int(LangGB) << QStringLiteral("- - 品名") << QStringLiteral("- - 品名") << true;
    QTest::newRow("Big5: GB word does not match")
        << int(LangBig5) << QStringLiteral("品名") << QStringLiteral("品名") << true;
}

void TestSlip::headingSeparator()
{
    QFETCH(int, lang);
    QFETCH(QString, heading);
    QFETCH(QString, printedAs);
    QFETCH(bool, separator);
    // The heading row comes first, followed by two goods rows of category 30, with no header or
    // footer.
    const QString doc = Doc(QString(),
                            QStringLiteral(R"({"td1":")") + heading +
                                QStringLiteral(R"(","td2":"数量"},{"td1":"a","td2":"*1","td4":"30"},)"
                                               R"({"td1":"b","td2":"*1","td4":"30"})"),
                            QString());
    const Rendered r = Render(doc, lang, QString(), QStringLiteral("30"));
    // Title, category, then the heading at 14 mm.
    QVERIFY2(r.texts.at(2).startsWith(QStringLiteral("14|0|10|") + printedAs), qPrintable(r.texts.at(2)));
    // The fourth text is the separator at 18 only when one was added; otherwise the next row
    // stands there.
    QCOMPARE(r.texts.at(3) == QStringLiteral("18|0|10|") + Sep, separator);
}

// Each row gives a language, the font every text call must use and texts the slip must hold.
void TestSlip::languages_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("font");
    QTest::addColumn<QStringList>("expected"); // texts the slip must hold
    // English keeps the fixed totals labels in GB characters at 90, with the category title in
    // English.
    QTest::newRow("English") << int(LangEN) << QStringLiteral("Noto Sans Mono CJK SC")
                             << QStringList{Title(8, 12, QStringLiteral("Category 30")),
                                            QStringLiteral("90|0|10|    种类：2   数量：5")};
    // The document in the region's traditional forms; shop and payment rows are left
    // out as in GB, by their traditional labels; the fixed totals labels are
    // traditional too.
    QTest::newRow("Big5") << int(LangBig5) << QStringLiteral("Noto Sans Mono CJK TC")
                          << QStringList{Title(0, 16, QStringLiteral("餐飲收據")),
                                         Title(8, 12, QStringLiteral("目錄 30")),
                                         QStringLiteral("18|0|10|台號：A8"),
                                         QStringLiteral("90|0|10|    種類：2   數量：5")};
}

// Renders the full order in the given language, checks the expected texts, keeps the shop, paid-in
// and payment markers out of every drawn text, and requires each text call to be bold in the
// language's font.
void TestSlip::languages()
{
    QFETCH(int, lang);
    QFETCH(QString, font);
    QFETCH(QStringList, expected);
    const Rendered r = Render(OrderDoc(), lang, QString(), QStringLiteral("30"));
    QCOMPARE(r.outcome, JobOutcome::Printed);
    for (const QString& e : expected)
        QVERIFY2(r.texts.contains(e), qPrintable(e + QStringLiteral("\n---\n") + r.texts.join(QLatin1Char('\n'))));
    // Shop, paid-in and payment rows stay off the slip (the text after "y|x|size|").
    for (const QString& t : r.texts) {
        const QString drawn = t.section(QLatin1Char('|'), 3);
        // A marker anywhere in the drawn part fails, so a row that is only partly left off is
        // caught too.
        QVERIFY2(!drawn.contains(QStringLiteral("Harbour")) && !drawn.contains(QStringLiteral("71")) &&
                     !drawn.contains(QStringLiteral("WeChat")),
                 qPrintable(t));
    }
    for (const RecordingCanvas::Call& c : r.calls)
        if (c.kind == QLatin1String("text")) {
            QCOMPARE(c.font, font);
            QVERIFY(c.bold);
        }
}

// Covers three failures: a draw error inside the job, a printer that refuses the finished job, and
// a document that does not parse.
void TestSlip::failureAbortsAndRestoresPaper()
{
    RecordingCanvas canvas(QStringLiteral("R"), 203, QSize(2100, 2970));
    // Makes a text draw fail partway through the slip with the given driver message.
    canvas.failAtText(5, QStringLiteral("driver gone"));
    PaperMemory paper;
    ManualClock clock;
    RunLog log(clock, QString(), QStringLiteral("test"));
    // A fixed date keeps the dated rows of the slip from depending on the day the test runs.
    const RenderSettings settings{LangGB, QString(), QString(), QDate(2024, 5, 6)};
    QCOMPARE(Print80_slip(canvas, paper, OrderDoc(), QStringLiteral("30"), settings, &log).outcome,
             JobOutcome::Failed);
    QCOMPARE(canvas.lines().mid(canvas.lines().size() - 2),
             QStringList({QStringLiteral("abort"), QStringLiteral("paper|2100|2970")}));
    // The log's last memo ends with the drawing step's error tag, then CRLF and the driver
    // message.
    QVERIFY(log.memoLines().last().endsWith(QStringLiteral("Print80_draw ERR\r\ndriver gone")));

    // A printer that does not take the finished job is not the document's fault: the
    // job is aborted, the paper put back, and the caller gets the reason unlogged.
    canvas.clear();
    // Remembers the log size so the next case can show that nothing was added.
    const qsizetype logged = log.memoLines().size();
    canvas.failNextEnd(QStringLiteral("spooler stopped"));
    const JobResult away = Print80_slip(canvas, paper, OrderDoc(), QStringLiteral("30"), settings, &log);
    QCOMPARE(away.outcome, JobOutcome::PrinterUnavailable);
    QCOMPARE(away.reason, QStringLiteral("spooler stopped"));
    QCOMPARE(away.job.category, QStringLiteral("30"));
    // The refused job is aborted exactly once, and the paper is still put back last.
    QCOMPARE(canvas.jobsAborted(), 1);
    QCOMPARE(canvas.lines().last(), QStringLiteral("paper|2100|2970"));
    QCOMPARE(log.memoLines().size(), logged);

    // A text that does not parse fails before any job, logged once.
    canvas.clear();
    // A bare label is not a parseable document, so the call fails before any canvas call and adds
    // exactly one memo line.
    const JobResult bad =
        Print80_slip(canvas, paper, QStringLiteral("台号："), QStringLiteral("30"), settings, &log);
    QCOMPARE(bad.outcome, JobOutcome::Failed);
    QVERIFY(!bad.reason.isEmpty());
    QVERIFY(canvas.calls().isEmpty());
    QCOMPARE(log.memoLines().size(), logged + 1);
}

// Runs this suite through qExec and returns its result, zero when every test passed, so one runner
// can host several suites.
int RunSlipTests(int argc, char** argv)
{
    TestSlip t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_slip.moc"
