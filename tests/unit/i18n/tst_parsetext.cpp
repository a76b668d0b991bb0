// Reading whole numbers and times of day from text: the forms each reader takes
// and refuses, and the bounds.

#include "i18n/ParseText.h"

#include <QTest>

using namespace kova;

// Registers the form enum and the optional result with Qt's metatype system, which
// QTest::addColumn and QFETCH need for these column types.
Q_DECLARE_METATYPE(kova::WholeNumberForm)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {
// Default bounds for rows that give none: the whole qint64 range, so only the 64-bit overflow rows
// reach the reader's own limit.
constexpr qint64 Max64 = std::numeric_limits<qint64>::max();
constexpr qint64 Min64 = std::numeric_limits<qint64>::min();
} // namespace

class TestParseText : public QObject
{
    Q_OBJECT
private slots:
    void wholeNumbers_data();
    void wholeNumbers();
    void wholeNumber32();
    void timesOfDay_data();
    void timesOfDay();
};

void TestParseText::wholeNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<WholeNumberForm>("form");
    QTest::addColumn<qint64>("lo");
    QTest::addColumn<qint64>("hi");
    QTest::addColumn<std::optional<qint64>>("expected");

    using F = WholeNumberForm;
    const std::optional<qint64> none;
    // Streams the columns in the addColumn order above (text, form, lo, hi, expected); lo and hi
    // come last so most rows can leave them out.
    auto row = [&](const char* name, const char* text, F form, std::optional<qint64> expected,
                   qint64 lo = Min64, qint64 hi = Max64) {
        QTest::newRow(name) << QString::fromUtf8(text) << form << lo << hi << expected;
    };
    // Signed form: blanks around the number and one leading sign are allowed; an inner blank, a
    // point, an exponent, a hex prefix or non-ASCII digits all give none.
    row("signed: digits", "42", F::Signed, 42);
    row("signed: blanks and sign", "  -17 ", F::Signed, -17);
    row("signed: plus", "+5", F::Signed, 5);
    row("signed: leading zeros", "007", F::Signed, 7);
    row("signed: empty", "", F::Signed, none);
    row("signed: sign alone", "-", F::Signed, none);
    row("signed: inner blank", "12 34", F::Signed, none);
    row("signed: decimal point", "1.5", F::Signed, none);
    row("signed: exponent", "1e3", F::Signed, none);
    row("signed: hex refused", "0x10", F::Signed, none);
    row("signed: full-width digits", "１２", F::Signed, none);
    row("signed: largest", "9223372036854775807", F::Signed, Max64);
    row("signed: smallest", "-9223372036854775808", F::Signed, Min64);
    // One past Max64 is refused rather than wrapping to a negative number.
    row("signed: beyond 64 bits", "9223372036854775808", F::Signed, none);
    // With lo 0 and hi 10 both bounds are inclusive: -1 and 11 give none, while 10 is read.
    row("signed: below lo", "-1", F::Signed, none, 0, 10);
    row("signed: above hi", "11", F::Signed, none, 0, 10);
    row("signed: at the bounds", "10", F::Signed, 10, 0, 10);
    // SignedOrHex: a 0x or 0X prefix reads hex, so 0x1f gives 1*16+15 = 31; a sign before the
    // prefix is refused, while plain decimal still reads.
    row("hex: lower x", "0x1f", F::SignedOrHex, 31);
    row("hex: capital X, blanks", " 0X1F ", F::SignedOrHex, 31);
    row("hex: decimal still read", "-12", F::SignedOrHex, -12);
    row("hex: prefix alone", "0x", F::SignedOrHex, none);
    row("hex: not hex digits", "0xZZ", F::SignedOrHex, none);
    row("hex: signed hex", "-0x5", F::SignedOrHex, none);
    // 0x1 followed by sixteen zeros is 2^64, one bit more than 64 bits hold.
    row("hex: beyond 64 bits", "0x10000000000000000", F::SignedOrHex, none);
    // Digits form takes bare digits only, with no blanks, no sign and no empty text; leading zeros
    // are dropped, so 0012 gives 12.
    row("digits: plain", "0012", F::Digits, 12);
    row("digits: blank refused", " 5", F::Digits, none);
    row("digits: sign refused", "-5", F::Digits, none);
    row("digits: plus refused", "+5", F::Digits, none);
    row("digits: empty refused", "", F::Digits, none);
}

void TestParseText::wholeNumbers()
{
    QFETCH(QString, text);
    QFETCH(WholeNumberForm, form);
    QFETCH(qint64, lo);
    QFETCH(qint64, hi);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(ReadWholeNumber(text, form, lo, hi), expected);
}

void TestParseText::wholeNumber32()
{
    QCOMPARE(WholeNumber32(QStringLiteral(" 2147483647 ")), std::optional<qint32>(2147483647));
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int before it is
    // negated.
    QCOMPARE(WholeNumber32(QStringLiteral("-2147483648")), std::optional<qint32>(-2147483647 - 1));
    QCOMPARE(WholeNumber32(QStringLiteral("2147483648")), std::nullopt);
    // DecimalNumber also trims blanks, and it refuses infinity text and trailing letters.
    QCOMPARE(DecimalNumber(QStringLiteral(" 7.5 ")), std::optional<double>(7.5));
    QCOMPARE(DecimalNumber(QStringLiteral("inf")), std::nullopt);
    QCOMPARE(DecimalNumber(QStringLiteral("7.5x")), std::nullopt);
}

void TestParseText::timesOfDay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("expected"); // null: refused

    QTest::newRow("hours and minutes") << QStringLiteral("8:15") << QTime(8, 15);
    QTest::newRow("with seconds, blanks") << QStringLiteral(" 23:45:30 ") << QTime(23, 45, 30);
    // Digits after the point are a fraction of a second: .4 is 400 ms and .045 is 45 ms.
    QTest::newRow("milliseconds, short") << QStringLiteral("01:02:03.4") << QTime(1, 2, 3, 400);
    QTest::newRow("milliseconds, full") << QStringLiteral("01:02:03.045") << QTime(1, 2, 3, 45);
    // Refused: an hour past 23, a minute past 59, a missing minute field and a three-digit hour.
    QTest::newRow("hour 24") << QStringLiteral("24:00:00") << QTime();
    QTest::newRow("minute 60") << QStringLiteral("12:60") << QTime();
    QTest::newRow("hour alone") << QStringLiteral("12") << QTime();
    QTest::newRow("three-digit hour") << QStringLiteral("123:00") << QTime();
    QTest::newRow("letters") << QStringLiteral("nine") << QTime();
    QTest::newRow("empty") << QString() << QTime();
}

void TestParseText::timesOfDay()
{
    QFETCH(QString, text);
    QFETCH(QTime, expected);
    const auto t = ReadTimeOfDay(text);
    // A null QTime in the row stands for refusal, so acceptance must match the expected time's
    // validity.
    QCOMPARE(t.has_value(), expected.isValid());
    if (t) {
        QCOMPARE(*t, expected);
        // Round trip through TimeOfDayText: the hour, minute and second come back but the
        // milliseconds do not, so 01:02:03.045 is read back as 01:02:03.
        QCOMPARE(ReadTimeOfDay(TimeOfDayText(*t)),
                 std::optional<QTime>(QTime(t->hour(), t->minute(), t->second())));
    }
}

QTEST_GUILESS_MAIN(TestParseText)
#include "tst_parsetext.moc"
