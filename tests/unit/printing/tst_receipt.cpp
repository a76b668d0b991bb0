// The receipt renderer on the recording canvas: what is drawn where, row by row.

#include "PrintTestUtil.h"

#include "i18n/Lang.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace kova;
using namespace kova::test;

namespace {
// The rows of a receipt: its texts without the title (first) and the closing
// line and rule (last two).
QStringList Rows(const QStringList& texts) { return texts.mid(1, texts.size() - 3); }

// A first body row that takes no space beyond its own line: the rows under test
// come second, where the goods layout applies. Drawn at 6 mm; the next row at 10.
const QString First = QStringLiteral(R"({"td1":"- - x"},)");
const QString FirstLine = QStringLiteral("6|0|9|- - x") + QString(28, QLatin1Char(' '));
} // namespace

// Each private slot is one Qt Test function; a `_data` slot fills the table that the slot of the
// same name then runs once per row, through `QFETCH`.
class TestReceipt : public QObject
{
    Q_OBJECT
private slots:
    void wholeReceipt();
    void rows_data();
    void rows();
    void paidIn_data();
    void paidIn();
    void shopHeaderAndLogo_data();
    void shopHeaderAndLogo();
    void nothingToPrint();
    void failureAbortsAndRestoresPaper_data();
    void failureAbortsAndRestoresPaper();
    void big5LabelsAndServiceTexts();
};

// Beside the drawn texts, checks the job's sequence: the paper is set before `begin`, and after
// `end` it is set to a different size. It also checks that only the 63-column rule gets a width
// scale below 1.
void TestReceipt::wholeReceipt()
{
    // Only a body: title at the top edge, the row, the closing line and the rule;
    // every text bold in the mono CJK font, one job on the roll paper.
    const Rendered r = Render(Doc(QString(), QStringLiteral(R"({"td1":"Tea","td2":"1","td3":"5"})"), QString()),
                              LangGB, QStringLiteral("RMB"));
    // Every later check reads `r`, so the job must have printed; a failed job would not reach the
    // closing line.
    QCOMPARE(r.outcome, JobOutcome::Printed);
    const QString rule = QStringLiteral("- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -");
    // The rule is 32 dashes joined by 31 blanks, so it is 63 columns wide; the width bound below
    // depends on that count.
    QCOMPARE(rule.size(), 63);
    QCOMPARE(r.texts, QStringList({Title(0, 14, QStringLiteral("T")),
                                   QStringLiteral("6|0|9|Tea") + B(14) + QLatin1Char('1') + B(15) + QLatin1Char('5'),
                                   Title(10, 14, QStringLiteral("E")), QStringLiteral("16|0|9|") + rule}));
    // The rule is narrowed on its own to end inside the 72 mm; the row keeps its width.
    for (const RecordingCanvas::Call& c : r.calls) {
        // 63 columns at 4.5 each, times 25.4/72, is about 100 mm. To fit 72 mm the scale must be
        // at most 0.72, and it must stay above 0.7, so it falls in a narrow band.
        if (c.text == rule)
            QVERIFY2(63 * 4.5 * 25.4 / 72 * c.widthScale <= 72 && c.widthScale > 0.7,
                     qPrintable(QString::number(c.widthScale)));
        else if (c.kind == QLatin1String("text"))
            QCOMPARE(c.widthScale, 1.0);
    }
    // The first recorded line sets the paper before the job begins. The last two lines must be
    // `end` and then a second paper setting, so the paper is put back after a job that succeeds.
    QCOMPARE(r.lines.first(), QStringLiteral("paper|780|8000"));
    QCOMPARE(r.lines.at(1), QStringLiteral("begin|T"));
    QCOMPARE(r.lines.mid(r.lines.size() - 2), QStringList({QStringLiteral("end"), QStringLiteral("paper|2100|2970")}));
    for (const RecordingCanvas::Call& c : r.calls)
        if (c.kind == QLatin1String("text")) {
            QCOMPARE(c.font, QStringLiteral("Noto Sans Mono CJK SC"));
            QVERIFY(c.bold);
        }
}

// Each row gives a language, the currency text, a document and the expected row texts in the form
// "y|x|size|text". Y is the millimetre position, as the file's own comments use it.
void TestReceipt::rows_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("moneyUnit");
    QTest::addColumn<QString>("doc");
    QTest::addColumn<QStringList>("rows");
    // "RM" is the one currency text that, per the note here, would bring a firm header. A header
    // adds texts above the title, which would shift what `Rows` cuts out.
    const QString RM = QStringLiteral("RMB"); // not "RM": no firm header here
    // A null string stands for a row list that the document leaves out.
    const QString N; // a list left out

    // Header rows.
    QTest::newRow("header pos 2 and 3 on the line before")
        << int(LangGB) << RM
        << Doc(QStringLiteral(R"({"pos":1,"td1":"台号：","td2":"12"},{"pos":2,"td1":"人数：","td2":"3"},)"
                              R"({"pos":1,"td1":"订单号：","td2":"A1"},{"pos":3,"td1":"- ","td2":"10-06-21"})"),
               N, N)
        << QStringList{QStringLiteral("6|0|9|台号：12"), QStringLiteral("6|40|9|人数：3"),
                       QStringLiteral("10|0|9|订单号：A1"), QStringLiteral("10|50|9|- 10-06-21")};
    // The order number "20240506123" is printed as "**123". Only its last three digits survive
    // after the mark.
    QTest::newRow("header today's date mark")
        << int(LangGB) << RM << Doc(QStringLiteral(R"({"pos":1,"td1":"订单号：","td2":"20240506123"})"), N, N)
        << QStringList{QStringLiteral("6|0|9|订单号：**123")};
    // Row "A" has no td2, so nothing is drawn for it, but its line is still stepped. "B1"
    // therefore lands at 10 rather than 6.
    QTest::newRow("header without td2 leaves an empty line")
        << int(LangGB) << RM << Doc(QStringLiteral(R"({"pos":1,"td1":"A"},{"pos":1,"td1":"B","td2":"1"})"), N, N)
        << QStringList{QStringLiteral("10|0|9|B1")};
    // The header and footer rows below both cut this 200-column text. Their expected lines add up
    // to 142 columns each (42+42+42+16 and 42+42+58), so the rest never reaches the paper.
    const QString a200 = QString(200, QLatin1Char('a'));
    QTest::newRow("header of 200 columns: 42, 42, 42, 16")
        << int(LangGB) << RM << Doc(QStringLiteral(R"({"td1":")") + a200 + QStringLiteral(R"(","td2":""})"), N, N)
        << QStringList{QStringLiteral("6|0|9|") + a200.left(42), QStringLiteral("10|0|9|") + a200.left(42),
                       QStringLiteral("14|0|9|") + a200.left(42), QStringLiteral("18|0|9|") + a200.left(16)};
    {
        // Builds the thirteen header lines; only the first twelve are expected.
        QStringList parts;
        QStringList expected;
        // Line i is expected at y = 2 + 4i, so L1 is at 6 mm and L12 at 50 mm.
        for (int i = 1; i <= 13; ++i) {
            parts << QStringLiteral("L%1").arg(i);
            // The thirteenth line is left out of the expected list because the header keeps at
            // most twelve.
            if (i <= 12)
                expected << QStringLiteral("%1|0|9|L%2").arg(2 + 4 * i).arg(i);
        }
        // Breaks of all three kinds; the thirteenth line is dropped.
        const QString text = parts.mid(0, 2).join(QStringLiteral("\\r\\n")) + QStringLiteral("\\n\\r") +
                             parts.mid(2).join(QStringLiteral("\\n"));
        // The text mixes "\r\n", "\n\r" and "\n" as JSON escapes; the doubled backslashes keep
        // them escapes inside the JSON string. All three must split the text the same way.
        QTest::newRow("header cut at 12 lines")
            << int(LangGB) << RM << Doc(QStringLiteral(R"({"td1":")") + text + QStringLiteral(R"(","td2":""})"), N, N)
            << expected;
    }
    // A td1 of 25 dots is drawn as `Dashed25()`. The next line steps 3 mm instead of 4, landing at
    // 9.
    QTest::newRow("header rule of points: dashes, next line 1 mm up")
        << int(LangGB) << RM
        << Doc(QStringLiteral(R"({"pos":1,"td1":".........................","td2":"","td3":""},)"
                              R"({"pos":1,"td1":"台号：","td2":"1"})"),
               N, N)
        << QStringList{QStringLiteral("6|0|9|") + Dashed25(), QStringLiteral("9|0|9|台号：1")};
    // A row of blanks draws nothing, and its 4 mm step is undone, so "A1" stays at 6.
    QTest::newRow("header blank line takes back its step")
        << int(LangGB) << RM << Doc(QStringLiteral(R"({"td1":"  ","td2":""},{"td1":"A","td2":"1"})"), N, N)
        << QStringList{QStringLiteral("6|0|9|A1")};
    // The blank middle part of a split text is skipped without a step: "b" comes 4 mm after "a",
    // not 8.
    QTest::newRow("header blank part of a broken text skipped")
        << int(LangGB) << RM << Doc(QStringLiteral(R"({"td1":"a\n \nb","td2":""})"), N, N)
        << QStringList{QStringLiteral("6|0|9|a"), QStringLiteral("10|0|9|b")};

    // Body rows.
    QTest::newRow("heading row on one line with the currency")
        << int(LangGB) << RM
        << Doc(N, QStringLiteral(R"({"td1":"- - 品名","td2":"            单价*数量","td3":"      金额     - -"})"), N)
        << QStringList{QStringLiteral("6|0|9|- - 品名") + B(9) + QStringLiteral("            单价*数量") + B(8) +
                       QStringLiteral("RMB       金额     - -")};
    // With "Tea*2" and "30元", the name line shows the unit price 30/2 = 15 with the unit word. The
    // next line shows the quantity and the total behind the currency text. The name line is padded
    // to 34 columns: "Tea <15元>" is 10 columns, where 元 counts as two, plus 24 blanks.
    QTest::newRow("name*quantity, price with unit (GB)")
        << int(LangGB) << RM << Doc(N, First + QStringLiteral(R"({"td1":"Tea*2","td2":"30元"})"), N)
        << QStringList{FirstLine, QStringLiteral("10|0|9|Tea <15元>") + B(24),
                       QStringLiteral("14|0|9|    *2") + B(14) + B(8) + QStringLiteral("RMB 30元")};
    // The price "15" has no unit word, so the GB word 币 is added to both prices. The 15 is the
    // total, so the unit price is 15/2, but the shown price stays 15 and the total reads 30: the
    // number is treated as the unit price here.
    QTest::newRow("name*quantity, no unit word (GB)")
        << int(LangGB) << RM << Doc(N, First + QStringLiteral(R"({"td1":"Tea*2","td2":"15"})"), N)
        << QStringList{FirstLine, QStringLiteral("10|0|9|Tea <15币>") + B(24),
                       QStringLiteral("14|0|9|    *2") + B(14) + B(8) + QStringLiteral("RMB 30币")};
    // Same as above in English, with "TOken" as the unit word. "Tea <15TOken>" is 13 columns, so
    // 21 blanks pad it to 34.
    QTest::newRow("name*quantity, no unit word (English)")
        << int(LangEN) << RM << Doc(N, First + QStringLiteral(R"({"td1":"Tea*2","td2":"15"})"), N)
        << QStringList{FirstLine, QStringLiteral("10|0|9|Tea <15TOken>") + B(21),
                       QStringLiteral("14|0|9|    *2") + B(14) + B(8) + QStringLiteral("RMB 30TOken")};
    QTest::newRow("name*quantity, unit word (English)")
        << int(LangEN) << RM << Doc(N, First + QStringLiteral(R"({"td1":"Tea*2","td2":"30Dollar"})"), N)
        << QStringList{FirstLine, QStringLiteral("10|0|9|Tea <15Dollar>") + B(20),
                       QStringLiteral("14|0|9|    *2") + B(14) + B(8) + QStringLiteral("RMB 30Dollar")};
    // Blanks around the star and the price are dropped when reading them, but kept in the quantity
    // line ("    * 3"). 10/3 is printed as 3.33333333333333, which gives 27 columns plus 7 blanks.
    QTest::newRow("name*quantity, unit price with decimals")
        << int(LangGB) << RM << Doc(N, First + QStringLiteral(R"({"td1":"Cake * 3 ","td2":" 10积分 "})"), N)
        << QStringList{FirstLine, QStringLiteral("10|0|9|Cake <3.33333333333333积分>") + B(7),
                       QStringLiteral("14|0|9|    * 3") + B(13) + B(8) + QStringLiteral("RMB 10积分")};
    // A zero quantity gives no unit price in brackets; the line keeps the price as written.
    QTest::newRow("name*quantity, quantity 0 keeps the price")
        << int(LangGB) << RM << Doc(N, First + QStringLiteral(R"({"td1":"Tea*0","td2":"15"})"), N)
        << QStringList{FirstLine, QStringLiteral("10|0|9|Tea") + B(31),
                       QStringLiteral("14|0|9|    *0") + B(14) + B(8) + QStringLiteral("RMB 15")};
    // A price that does not parse as a number gets no unit price and is printed unchanged.
    QTest::newRow("name*quantity, unreadable price left as it is")
        << int(LangGB) << RM << Doc(N, First + QStringLiteral(R"({"td1":"Tea*2","td2":"abc"})"), N)
        << QStringList{FirstLine, QStringLiteral("10|0|9|Tea") + B(31),
                       QStringLiteral("14|0|9|    *2") + B(14) + B(8) + QStringLiteral("RMB abc")};
    // A name with no td2 still gets a quantity line, "*1", with nothing after the currency text.
    QTest::newRow("name alone gets *1")
        << int(LangGB) << RM << Doc(N, First + QStringLiteral(R"({"td1":"Tea"})"), N)
        << QStringList{FirstLine, QStringLiteral("10|0|9|Tea") + B(31),
                       QStringLiteral("14|0|9|    *1") + B(14) + B(8) + QStringLiteral("RMB ")};
    // A name that starts with at least four blanks is printed as a single line with two trailing
    // blanks, and gets no quantity line.
    QTest::newRow("name after four blanks gets no *1")
        << int(LangGB) << RM << Doc(N, First + QStringLiteral(R"({"td1":"       商品数:3"})"), N)
        << QStringList{FirstLine, QStringLiteral("10|0|9|       商品数:3  ")};
    // 41 "a" plus 中, which is two columns wide, would pass 42. So the cut falls before 中, and "中b"
    // (3 columns) starts the next line.
    QTest::newRow("name across the 42 cut: 41 and 3 columns")
        << int(LangGB) << RM
        << Doc(N, First + QStringLiteral(R"({"td1":")") + QString(41, QLatin1Char('a')) +
                      QStringLiteral(R"(中b","td2":"1","td3":"2"})"),
               N)
        << QStringList{FirstLine, QStringLiteral("10|0|9|") + QString(41, QLatin1Char('a')),
                       QStringLiteral("14|0|9|中b"), QStringLiteral("18|0|9|    1") + B(15) + QLatin1Char('2')};
    // The 25-dot rule steps 4 mm here, so the next row is at 14. In a header, the step after such
    // a rule is 3 mm.
    QTest::newRow("body rule of points: next row 1 mm up")
        << int(LangGB) << RM
        << Doc(N, First + QStringLiteral(R"({"td1":".........................","td2":"","td3":""},)"
                                         R"({"td1":"Tea","td2":"*1","td3":"5"})"),
               N)
        << QStringList{FirstLine, QStringLiteral("10|0|9|") + Dashed25(), QStringLiteral("14|0|9|Tea") + B(31),
                       QStringLiteral("18|0|9|    *1") + B(14) + B(8) + QStringLiteral("RMB 5")};
    // A first body row of one blank moves later rows by 1 mm: Tea is at 7, not 6.
    QTest::newRow("blank first row counts as a row")
        << int(LangGB) << RM << Doc(N, QStringLiteral(R"({"td1":" "},{"td1":"Tea","td2":"*1","td3":"5"})"), N)
        << QStringList{QStringLiteral("7|0|9|Tea") + B(31),
                       QStringLiteral("11|0|9|    *1") + B(14) + B(8) + QStringLiteral("RMB 5")};
    // Without a currency text, the heading word 品名 alone gets blanks where the quantity and
    // currency would be, and no "*1".
    QTest::newRow("heading word alone gets no *1")
        << int(LangGB) << QString() << Doc(N, QStringLiteral(R"({"td1":"品名"})"), N)
        << QStringList{QStringLiteral("6|0|9|品名") + B(13) + B(16)};
    // In English the heading words 品名, 数量 and 单价 are replaced by Name, Qty and Price. 金额 is
    // replaced even inside "金额x", which is then treated as a goods name and gets "*1". The heading
    // row takes 5 mm, the goods rows 4.
    QTest::newRow("English heading words")
        << int(LangEN) << RM << Doc(N, QStringLiteral(R"({"td1":"品名","td2":"数量","td3":"单价"},{"td1":"金额x"})"), N)
        << QStringList{QStringLiteral("6|0|9|Name") + B(13) + QStringLiteral("Qty") + B(13) + QStringLiteral("Price"),
                       QStringLiteral("11|0|9|Amountx") + B(27),
                       QStringLiteral("15|0|9|    *1") + B(14) + B(8) + QStringLiteral("RMB ")};
    // The fourth argument is the title " 对账单 ". With it, each body row is one 5 mm line: no unit
    // price and no quantity line. The price sits in its own column with 4 trailing blanks.
    QTest::newRow("statement: one line per row, no quantity rules")
        << int(LangGB) << RM
        << Doc(N,
               QStringLiteral(R"({"td1":"品名","td2":"数量","td3":"金额"},{"td1":"Tea*2","td2":"30元"},)"
                              R"({"td1":"Milk"})"),
               N, QStringLiteral(" 对账单 "))
        << QStringList{QStringLiteral("6|0|9|品名") + B(13) + QStringLiteral("数量") + B(12) + QStringLiteral("金额"),
                       QStringLiteral("11|0|9|Tea*2") + B(29) + QStringLiteral("30元") + B(4),
                       QStringLiteral("16|0|9|Milk") + B(38)};
    // Big5 mode: the document is traditional text, the GB words do not match.
    QTest::newRow("Big5: no statement layout")
        << int(LangBig5) << RM << Doc(N, First + QStringLiteral(R"({"td1":"Tea*2","td2":"30元"})"), N, QStringLiteral("对账单"))
        << QStringList{FirstLine, QStringLiteral("10|0|9|Tea <15元>") + B(24),
                       QStringLiteral("14|0|9|    *2") + B(14) + B(8) + QStringLiteral("RMB 30元")};
    // In Big5 mode 品名 does not match as a heading word, so it gets the "*1" quantity layout.
    QTest::newRow("Big5: heading word gets *1")
        << int(LangBig5) << QString() << Doc(N, QStringLiteral(R"({"td1":"品名"})"), N)
        << QStringList{QStringLiteral("6|0|9|品名") + B(13) + QStringLiteral("*1") + B(14) + B(9)};

    // Footer rows.
    QTest::newRow("footer pos 2 and 3")
        << int(LangGB) << RM
        << Doc(N, N,
               QStringLiteral(R"({"pos":1,"td1":"商品种类：","td2":"3"},{"pos":3,"td1":"实收：","td2":"35"},)"
                              R"({"pos":1,"td1":"商品数量：","td2":"5"},{"pos":2,"td1":"余额：","td2":"RM 5"})"))
        << QStringList{QStringLiteral("6|0|9|商品种类：3"), QStringLiteral("6|34|9|实收:  RMB 35"),
                       QStringLiteral("10|0|9|商品数量：5"), QStringLiteral("10|40|9|余额：RM 5")};
    // Each of the two rows without a drawable text adds 1 mm, so "B1" lands at 8.
    QTest::newRow("footer rows lacking a text move 1 mm")
        << int(LangGB) << RM << Doc(N, N, QStringLiteral(R"({"td1":"A"},{"td1":"","td2":" "},{"td1":"B","td2":"1"})"))
        << QStringList{QStringLiteral("8|0|9|B1")};
    // Six footer lines at most. The text after the fifth break stays whole in the sixth line,
    // embedded newline included.
    QTest::newRow("footer cut at 6 lines, the sixth holds the rest")
        << int(LangGB) << RM << Doc(N, N, QStringLiteral(R"({"td1":"1\n2\r\n3\n4\n5\n6\n7","td2":""})"))
        << QStringList{QStringLiteral("6|0|9|1"),  QStringLiteral("10|0|9|2"), QStringLiteral("14|0|9|3"),
                       QStringLiteral("18|0|9|4"), QStringLiteral("22|0|9|5"), QStringLiteral("26|0|9|6\n7")};
    QTest::newRow("footer of 200 columns: three lines")
        << int(LangGB) << RM << Doc(N, N, QStringLiteral(R"({"td1":")") + a200 + QStringLiteral(R"(","td2":""})"))
        << QStringList{QStringLiteral("6|0|9|") + a200.left(42), QStringLiteral("10|0|9|") + a200.left(42),
                       QStringLiteral("14|0|9|") + a200.left(58)};
    QTest::newRow("footer rule of points")
        << int(LangGB) << RM
        << Doc(N, N, QStringLiteral(R"({"td1":".........................","td2":""},{"td1":"A","td2":"1"})"))
        << QStringList{QStringLiteral("6|0|9|") + Dashed25(), QStringLiteral("9|0|9|A1")};
    // An empty first part of a footer text is still drawn as an empty line, so "x" comes 4 mm
    // below it.
    QTest::newRow("footer blank first line still drawn")
        << int(LangGB) << RM << Doc(N, N, QStringLiteral(R"({"td1":"\n","td2":"x"})"))
        << QStringList{QStringLiteral("6|0|9|"), QStringLiteral("10|0|9|x")};
}

// Compares only the rows, so the title, closing line and rule of each case are not checked here.
void TestReceipt::rows()
{
    QFETCH(int, lang);
    QFETCH(QString, moneyUnit);
    QFETCH(QString, doc);
    QFETCH(QStringList, rows);
    const Rendered r = Render(doc, lang, moneyUnit);
    QCOMPARE(r.outcome, JobOutcome::Printed);
    QCOMPARE(Rows(r.texts), rows);
}

// Each case is one footer row at pos 1, with td1 holding the label and td2 the amount, and the
// expected drawn line.
void TestReceipt::paidIn_data()
{
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("td1");
    QTest::addColumn<QString>("td2");
    QTest::addColumn<QString>("line");
    // The full-width colon becomes an ASCII colon followed by two blanks and the currency text.
    QTest::newRow("full-width colon") << int(LangGB) << QStringLiteral("实收：") << QStringLiteral("35.00")
                                      << QStringLiteral("实收:  RMB 35.00");
    QTest::newRow("ASCII colon") << int(LangGB) << QStringLiteral("实收:") << QStringLiteral("35.00")
                                 << QStringLiteral("实收:  RMB 35.00");
    // The label matches in any case and is written back as "Paid-in:". Leading blanks stay.
    QTest::newRow("English, any case") << int(LangEN) << QStringLiteral("   paid-IN:") << QStringLiteral("9")
                                       << QStringLiteral("   Paid-in:  RMB 9");
    QTest::newRow("English, full-width colon") << int(LangEN) << QStringLiteral("Paid-in：") << QStringLiteral("9")
                                               << QStringLiteral("Paid-in:  RMB 9");
    // Each occurrence of the label in the joined text is rewritten; the first is followed by "1",
    // the second by td2.
    QTest::newRow("every label once") << int(LangGB) << QStringLiteral("实收：1 实收:") << QStringLiteral("2")
                                      << QStringLiteral("实收:  RMB 1 实收:  RMB 2");
    // A different label with a full-width colon keeps that colon and gets no currency.
    QTest::newRow("other label untouched") << int(LangGB) << QStringLiteral("实退：") << QStringLiteral("2")
                                           << QStringLiteral("实退：2");
    // Big5: the label as the composer writes it (the built-in table's 實收：), and a GB
    // one, which the document's conversion makes traditional.
    QTest::newRow("Big5 label") << int(LangBig5) << QStringLiteral("實收：") << QStringLiteral("35")
                                << QStringLiteral("實收:  RMB 35");
    QTest::newRow("Big5, GB label") << int(LangBig5) << QStringLiteral("实收:") << QStringLiteral("35")
                                    << QStringLiteral("實收:  RMB 35");
    // An English label is rewritten in Big5 mode as well.
    QTest::newRow("Big5: ASCII label rewritten") << int(LangBig5) << QStringLiteral("Paid-in:") << QStringLiteral("35")
                                                 << QStringLiteral("Paid-in:  RMB 35");
}

// The footer JSON is built by joining strings, so the texts in the table must not hold quotes or
// backslashes.
void TestReceipt::paidIn()
{
    QFETCH(int, lang);
    QFETCH(QString, td1);
    QFETCH(QString, td2);
    QFETCH(QString, line);
    const QString footer =
        QStringLiteral(R"({"pos":1,"td1":")") + td1 + QStringLiteral(R"(","td2":")") + td2 + QStringLiteral("\"}");
    const Rendered r = Render(Doc(QString(), QString(), footer), lang, QStringLiteral("RMB"));
    // Checks only the single row; the outcome is not compared here.
    QCOMPARE(Rows(r.texts), QStringList{QStringLiteral("6|0|9|") + line});
}

// Each case writes files into a temporary folder passed to `Render` and gives the expected header
// lines, picture call and title position.
void TestReceipt::shopHeaderAndLogo_data()
{
    QTest::addColumn<QString>("moneyUnit");
    QTest::addColumn<QByteArray>("headerFile"); // header.txt; null: no file
    QTest::addColumn<QStringList>("header");    // the header lines drawn, rule left out
    QTest::addColumn<QString>("logoFiles");     // "bmp", "jpg", "both", "bad", ""
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("picture"); // the picture call, or empty
    // The title's y follows the header: four lines put the rule at 16 and the title at 21, eight
    // lines put them at 32 and 37. A logo alone puts the title at 16.
    QTest::addColumn<double>("titleY");   // -1: the receipt fails
    const QByteArray none;
    const QStringList noLines;
    QTest::newRow("nothing: title at the top edge")
        << QString() << none << noLines << QString() << 203 << QString() << 0.0;
    // The currency text alone never brings a header.
    QTest::newRow("RM without header.txt")
        << QStringLiteral("RM") << none << noLines << QString() << 203 << QString() << 0.0;
    // Each line centred on 40 columns by leading blanks, whatever the currency.
    QTest::newRow("header.txt, any currency")
        << QStringLiteral("$")
        << QByteArray("\xEF\xBB\xBF"
                      "海港面馆\r\n  Harbour Noodles Ltd  \r\n\r\n1 Quay Road\r\n\r\n")
        << QStringList{B(16) + QStringLiteral("海港面馆"), B(10) + QStringLiteral("Harbour Noodles Ltd"),
                       QString(), B(14) + QStringLiteral("1 Quay Road")}
        << QString() << 203 << QString() << 21.0;
    QByteArray ten;
    QStringList eight;
    for (int i = 1; i <= 10; ++i) {
        ten += "Line " + QByteArray::number(i) + '\n';
        if (i <= 8)
            eight << B(17) + QStringLiteral("Line %1").arg(i);
    }
    QTest::newRow("header.txt of 10 lines: the first 8")
        << QStringLiteral("RM") << ten << eight << QString() << 203 << QString() << 37.0;
    QTest::newRow("header.txt of blank lines: no header")
        << QStringLiteral("RM") << QByteArray(" \n\n  \n") << noLines << QString() << 203 << QString() << 0.0;
    // At 203 dpi the 8x8 logo is drawn 480 dots wide. It starts at (575 − 480)/2 = 47, centring it
    // on the 575 dots.
    QTest::newRow("bmp below 300 dpi") << QString() << none << noLines << QStringLiteral("bmp") << 203
                                       << QStringLiteral("picture|8x8|47,0,480,160") << 16.0;
    // At 300 dpi the picture is 850 dots wide and starts at x 0.
    QTest::newRow("jpg at 300 dpi") << QString() << none << noLines << QStringLiteral("jpg") << 300
                                    << QStringLiteral("picture|4x4|0,0,850,283") << 16.0;
    // With both files present, only the bmp (8x8) is drawn.
    QTest::newRow("bmp wins, 600 dpi") << QString() << none << noLines << QStringLiteral("both") << 600
                                       << QStringLiteral("picture|8x8|130,0,1440,480") << 16.0;
    QTest::newRow("800 dpi") << QString() << none << noLines << QStringLiteral("bmp") << 800
                             << QStringLiteral("picture|8x8|174,0,1920,640") << 16.0;
    // Centred on the 72 mm (575 dots at 203 dpi), made smaller when wider. After a
    // header the logo goes under it instead of over it.
    QTest::newRow("header and logo") << QString() << QByteArray("Harbour\n")
                                     << QStringList{B(16) + QStringLiteral("Harbour")}
                                     << QStringLiteral("bmp") << 203
                                     << QStringLiteral("picture|8x8|47,72,480,160") << 25.0;
    // A logo.bmp that is not a picture fails the whole receipt; a negative titleY marks this case.
    QTest::newRow("unreadable logo fails the receipt")
        << QString() << none << noLines << QStringLiteral("bad") << 203 << QString() << -1.0;
}

// Builds the folder, renders a one-row body, and checks the outcome, the picture call, the header
// texts with their rule, and the title's position.
void TestReceipt::shopHeaderAndLogo()
{
    QFETCH(QString, moneyUnit);
    QFETCH(QByteArray, headerFile);
    QFETCH(QStringList, header);
    QFETCH(QString, logoFiles);
    QFETCH(int, dpi);
    QFETCH(QString, picture);
    QFETCH(double, titleY);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A null `QByteArray` means no header.txt at all. This differs from an empty file, which the
    // null check keeps apart.
    if (!headerFile.isNull()) {
        QFile f(dir.filePath(QStringLiteral("header.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(headerFile);
    }
    // A solid black square of the given side. The bmp and jpg get different sizes, so the picture
    // call shows which file was drawn.
    auto image = [](int side) {
        QImage i(side, side, QImage::Format_RGB32);
        i.fill(Qt::black);
        return i;
    };
    if (logoFiles == QLatin1String("bmp") || logoFiles == QLatin1String("both"))
        QVERIFY(image(8).save(dir.filePath(QStringLiteral("logo.bmp")), "BMP"));
    if (logoFiles == QLatin1String("jpg") || logoFiles == QLatin1String("both"))
        QVERIFY(image(4).save(dir.filePath(QStringLiteral("logo.jpg")), "JPEG"));
    if (logoFiles == QLatin1String("bad")) {
        QFile f(dir.filePath(QStringLiteral("logo.bmp")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    const Rendered r = Render(Doc(QString(), QStringLiteral(R"({"td1":"x"})"), QString()), LangGB, moneyUnit,
                              QString(), dir.path(), dpi);
    // The failing case must abort the job and log the error text, and has no texts to check.
    if (titleY < 0) {
        QCOMPARE(r.outcome, JobOutcome::Failed);
        QVERIFY(r.lines.contains(QStringLiteral("abort")));
        QVERIFY(r.log.last().contains(QStringLiteral("Print80_draw ERR\r\nCannot read the picture")));
        return;
    }
    QCOMPARE(r.outcome, JobOutcome::Printed);
    // Exactly one picture call, or none when no logo is expected.
    QStringList pictures = r.lines.filter(QStringLiteral("picture|"));
    QCOMPARE(pictures, picture.isEmpty() ? QStringList() : QStringList{picture});
    // The header lines 4 mm apart from the top edge, then the rule, then the title.
    QStringList expected;
    // Header line i is at 4·i mm, so the first is at 0, the top edge.
    for (qsizetype i = 0; i < header.size(); ++i)
        expected << QStringLiteral("%1|0|9|").arg(4 * i) + header.at(i);
    if (!header.isEmpty())
        expected << QStringLiteral("%1|0|9|").arg(4 * header.size()) + ReceiptRule();
    QCOMPARE(r.texts.mid(0, expected.size()), expected);
    // The title comes right after the header block; its y is the table's titleY.
    QCOMPARE(r.texts.at(expected.size()), Title(titleY, 14, QStringLiteral("T")));
}

// The first document has no data at all, and the second holds only a list under another key. Both
// must give NothingToPrint with no recorded lines, so not even the paper is set.
void TestReceipt::nothingToPrint()
{
    // No row lists: nothing is drawn, no job, the paper is not touched.
    for (const QString& doc : {QStringLiteral(R"({"titlehead":"T","titleend":"E"})"),
                               QStringLiteral(R"({"titlehead":"T","data":{"other":[]}})")}) {
        const Rendered r = Render(doc, LangGB, QStringLiteral("RM"));
        QCOMPARE(r.outcome, JobOutcome::NothingToPrint);
        QVERIFY(r.lines.isEmpty());
    }
}

// Each case has a body whose quantity after the star is not an integer, and the message expected
// at the end of the log.
void TestReceipt::failureAbortsAndRestoresPaper_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("quantity not a number") << QStringLiteral(R"({"td1":"x"},{"td1":"Tea*x","td2":"5"})")
                                           << QStringLiteral("'x' is not a valid integer value");
    // An empty quantity after the star fails as well; it is not read as zero or one.
    QTest::newRow("nothing after the star") << QStringLiteral(R"({"td1":"x"},{"td1":"Tea*","td2":"5"})")
                                            << QStringLiteral("'' is not a valid integer value");
}

// A failure must abort instead of ending the job, must still restore the paper as the last step,
// and must log exactly one entry that ends in the error text.
void TestReceipt::failureAbortsAndRestoresPaper()
{
    QFETCH(QString, body);
    QFETCH(QString, message);
    const Rendered r = Render(Doc(QString(), body, QString()), LangGB, QStringLiteral("RM"));
    QCOMPARE(r.outcome, JobOutcome::Failed);
    QVERIFY(!r.lines.contains(QStringLiteral("end")));
    QCOMPARE(r.lines.mid(r.lines.size() - 2), QStringList({QStringLiteral("abort"), QStringLiteral("paper|2100|2970")}));
    QCOMPARE(r.log.size(), 1);
    QVERIFY2(r.log.first().endsWith(QStringLiteral("Print80_draw ERR\r\n") + message), qPrintable(r.log.first()));
}

// The same document is printed for two regions; only the noodle name's last character differs
// between them.
void TestReceipt::big5LabelsAndServiceTexts()
{
    // Labels the composer already made traditional (by the built-in table) and texts
    // from the service in simplified characters both print in the region's forms.
    const QString label = LangText(LangBig5, QStringLiteral("台号："), QStringLiteral("Table NO.: "));
    const QString doc =
        Doc(QStringLiteral(R"({"pos":1,"td1":")") + label + QStringLiteral(R"(","td2":"A8"})"),
            QStringLiteral(R"({"td1":"- - x"},{"td1":"红烧牛肉面","td2":"G1  15*2","td3":"30"})"), QString(),
            LangText(LangBig5, QStringLiteral("餐饮收据"), QString()));
    // For each region, the simplified name in the body must come out in that region's form: 麵 for
    // Taiwan and 麪 for Hong Kong.
    for (const auto& [region, noodles] :
         {std::pair{TraditionalRegion::Taiwan, QStringLiteral("紅燒牛肉麵")},
          std::pair{TraditionalRegion::HongKong, QStringLiteral("紅燒牛肉麪")}}) {
        const Rendered r = Render(doc, LangBig5, QStringLiteral("RMB"), QString(), QString(), 203, region);
        QCOMPARE(r.outcome, JobOutcome::Printed);
        // The title, also from the table, is converted too.
        QCOMPARE(r.texts.first(), Title(0, 14, QStringLiteral("餐飲收據")));
        QCOMPARE(r.texts.at(1), QStringLiteral("6|0|9|台號：A8"));
        // Texts index 3 is the goods name line; index 2 is the "- - x" row. The name keeps the
        // 34-column padding, since 10 columns plus 24 blanks is 34.
        QCOMPARE(r.texts.at(3), QStringLiteral("14|0|9|") + noodles + B(24));
        // In Big5 mode every text uses the traditional mono CJK font rather than the SC one.
        for (const RecordingCanvas::Call& c : r.calls)
            if (c.kind == QLatin1String("text"))
                QCOMPARE(c.font, QStringLiteral("Noto Sans Mono CJK TC"));
    }
}

// Runs every slot of `TestReceipt` with the given command line. `qExec` returns non-zero when any
// test fails.
int RunReceiptTests(int argc, char** argv)
{
    TestReceipt t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_receipt.moc"
