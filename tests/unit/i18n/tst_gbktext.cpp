/*
 * Checks the column-width helpers for mixed Chinese and ASCII text. GbkWidth measures a string,
 * GbkLeft and GbkRest split it at a column limit without breaking a character, the pad and centre
 * functions fill it to a width, and GbkWrap breaks it into pieces. Each slot fetches the columns
 * of its data table, and the cut test also checks that the left part fits.
 */
#include "i18n/GbkText.h"

#include <QTest>

using namespace kova;

class TestGbkText : public QObject
{
    Q_OBJECT
private slots:
    void width_data();
    void width();
    void cut_data();
    void cut();
    void pad_data();
    void pad();
    void wrap_data();
    void wrap();
};

// Each ASCII character takes one column and any other character takes two, so "门店：" is 3 × 2 = 6
// and "A中B" is 1 + 2 + 1 = 4. A surrogate pair counts as one two-column character.
void TestGbkText::width_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cols");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("ascii") << QStringLiteral("Store: 12") << 9;
    QTest::newRow("chinese") << QStringLiteral("门店：") << 6;
    QTest::newRow("mixed") << QStringLiteral("A中B") << 4;
    QTest::newRow("latin-1 is double") << QStringLiteral("é") << 2;
    QTest::newRow("surrogate pair is one character") << QStringLiteral("\U0001F600x") << 3;
}

void TestGbkText::width()
{
    QFETCH(QString, text);
    QFETCH(int, cols);
    QCOMPARE(GbkWidth(text), cols);
}

void TestGbkText::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxCols");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("rest");
    const QString a41 = QString(41, QLatin1Char('a'));
    const QString a42 = QString(42, QLatin1Char('a'));
    // 41 ASCII columns then a double-width character that would span columns 42 and 43.
    QTest::newRow("wide char across the 42 cut") << a41 + QStringLiteral("中b") << 42 << a41 << QStringLiteral("中b");
    QTest::newRow("wide char ends exactly at 42") << QString(40, QLatin1Char('a')) + QStringLiteral("中b") << 42
                                                  << QString(40, QLatin1Char('a')) + QStringLiteral("中")
                                                  << QStringLiteral("b");
    QTest::newRow("exactly 42 ascii") << a42 + QStringLiteral("z") << 42 << a42 << QStringLiteral("z");
    QTest::newRow("shorter than the limit") << QStringLiteral("中国") << 42 << QStringLiteral("中国") << QString();
    // At a limit of 5, "中国" fills 4 columns and 人 would reach 6, so 人 goes to the rest rather than
    // being split.
    QTest::newRow("odd limit on chinese") << QStringLiteral("中国人") << 5 << QStringLiteral("中国")
                                          << QStringLiteral("人");
    QTest::newRow("zero") << QStringLiteral("abc") << 0 << QString() << QStringLiteral("abc");
    // "a" takes 1 column and the pair would bring the total to 3, over the limit of 2, so both
    // halves of the pair go to the rest.
    QTest::newRow("surrogate pair not split") << QStringLiteral("a\U0001F600") << 2 << QStringLiteral("a")
                                              << QStringLiteral("\U0001F600");
}

void TestGbkText::cut()
{
    QFETCH(QString, text);
    QFETCH(int, maxCols);
    QFETCH(QString, left);
    QFETCH(QString, rest);
    QCOMPARE(GbkLeft(text, maxCols), left);
    QCOMPARE(GbkRest(text, maxCols), rest);
    // Whatever the row, the left part must fit the limit; qMax keeps the bound at zero if a limit
    // is negative.
    QVERIFY(GbkWidth(GbkLeft(text, maxCols)) <= qMax(0, maxCols));
}

void TestGbkText::pad_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cols");
    QTest::addColumn<QString>("result");
    // Padding counts columns, not characters: "中a" is 3 columns, so a width of 6 needs three
    // spaces.
    QTest::newRow("right") << QStringLiteral("right") << QStringLiteral("中a") << 6 << QStringLiteral("中a   ");
    QTest::newRow("left") << QStringLiteral("left") << QStringLiteral("中a") << 6 << QStringLiteral("   中a");
    QTest::newRow("right, already wider") << QStringLiteral("right") << QStringLiteral("中国") << 3 << QStringLiteral("中国");
    QTest::newRow("left, exactly as wide") << QStringLiteral("left") << QStringLiteral("中国") << 4 << QStringLiteral("中国");
    // "中国" is 4 columns in 10, which leaves 6, three on each side.
    QTest::newRow("centre, even gap") << QStringLiteral("centre") << QStringLiteral("中国") << 10 << QStringLiteral("   中国   ");
    // A title one column short of the line gets a blank on each side: 41 columns.
    QTest::newRow("centre, odd gap") << QStringLiteral("centre") << QString(39, QLatin1Char('t')) << 40
                                     << QLatin1Char(' ') + QString(39, QLatin1Char('t')) + QLatin1Char(' ');
    QTest::newRow("centre, empty") << QStringLiteral("centre") << QString() << 4 << QStringLiteral("    ");
    // Text already wider than the target comes back unchanged, not cut.
    QTest::newRow("centre, wider") << QStringLiteral("centre") << QStringLiteral("abc") << 2 << QStringLiteral("abc");
}

void TestGbkText::pad()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(int, cols);
    QFETCH(QString, result);
    // Any value other than "right" or "left" selects GbkCentre.
    const QString got = how == u"right" ? GbkPadRight(text, cols)
                        : how == u"left" ? GbkPadLeft(text, cols)
                                         : GbkCentre(text, cols);
    QCOMPARE(got, result);
}

void TestGbkText::wrap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxCols");
    QTest::addColumn<QStringList>("pieces");
    // Empty text still gives one empty piece, not an empty list.
    QTest::newRow("empty") << QString() << 42 << QStringList{QString()};
    QTest::newRow("no wrap") << QStringLiteral("abc") << 42 << QStringList{QStringLiteral("abc")};
    QTest::newRow("wide across the cut")
        << QString(41, QLatin1Char('a')) + QStringLiteral("中中") << 42
        << QStringList{QString(41, QLatin1Char('a')), QStringLiteral("中中")};
    // At 3 columns, two 2-column characters would need 4, so each piece holds one character.
    QTest::newRow("three pieces") << QStringLiteral("中国人民") << 3
                                  << QStringList{QStringLiteral("中"), QStringLiteral("国"), QStringLiteral("人"),
                                                 QStringLiteral("民")};
    // A character wider than the limit gets a piece of its own, so the wrap still moves on to the
    // next character.
    QTest::newRow("limit narrower than a char still moves on")
        << QStringLiteral("中a") << 1 << QStringList{QStringLiteral("中"), QStringLiteral("a")};
}

void TestGbkText::wrap()
{
    QFETCH(QString, text);
    QFETCH(int, maxCols);
    QFETCH(QStringList, pieces);
    QCOMPARE(GbkWrap(text, maxCols), pieces);
}

QTEST_GUILESS_MAIN(TestGbkText)
#include "tst_gbktext.moc"
