// Known answers of the envelope, the time stamps and the reply text handling.
#include "logging/Error.h"
#include "openapi/OpenApiClient.h"
#include "support/JsonTest.h"

#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace kova;

// Each NAME_data/NAME slot pair is a QtTest data-driven test: the _data slot adds columns and
// rows, then QtTest runs NAME once per row, and QFETCH reads that row's columns by name.
class TestOpenApiText : public QObject
{
    Q_OBJECT
private slots:
    void base64_data();
    void base64();
    void signature_data();
    void signature();
    void envelope();
    void dateTimeToUnix_data();
    void dateTimeToUnix();
    void unixToDateTime();
    void unixToLocalText_data();
    void unixToLocalText();
    void localTimeWithDaylightSaving();
    void replyCut_data();
    void replyCut();
    void decodeEscapes_data();
    void decodeEscapes();
    void malformedEscapes_data();
    void malformedEscapes();
    void decodedReplyStaysJson();
    void encodeEscapes_data();
    void encodeEscapes();
    void lastObjectRule_data();
    void lastObjectRule();
    void readEnvelope_data();
    void readEnvelope();
};

// The six RFC rows cover each padding case. An input whose length leaves a remainder of 1, 2 or 0
// when divided by 3 ends in two '=', one '=' or none. The 100-byte row must give all 136
// characters (34 groups of 4) on one line.
void TestOpenApiText::base64_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    // RFC 4648, section 10.
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("f") << QByteArray("f") << QByteArray("Zg==");
    QTest::newRow("fo") << QByteArray("fo") << QByteArray("Zm8=");
    QTest::newRow("foo") << QByteArray("foo") << QByteArray("Zm9v");
    QTest::newRow("foob") << QByteArray("foob") << QByteArray("Zm9vYg==");
    QTest::newRow("fooba") << QByteArray("fooba") << QByteArray("Zm9vYmE=");
    QTest::newRow("foobar") << QByteArray("foobar") << QByteArray("Zm9vYmFy");
    // These three bytes map to index 62 and 63 characters only, so the row shows that the standard
    // "+/" alphabet is used and not a URL-safe one.
    QTest::newRow("bytes as given, + and / alphabet") << QByteArray("\xfb\xff\xbf") << QByteArray("+/+/");
    QTest::newRow("no line breaks") << QByteArray(100, 'a') << QByteArray(100, 'a').toBase64();
}

void TestOpenApiText::base64()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    QCOMPARE(Base64Encode(in), out);
    // This separate check names the no-wrapping rule directly, so a failure says why, and not only
    // that the text differs.
    QVERIFY(!Base64Encode(in).contains('\n'));
}

// SignBody hashes the app id, the Base64 body text and the key, joined with no separator. The
// empty-body row shows that an empty body adds nothing to the hash, so only the id and the key are
// hashed.
void TestOpenApiText::signature_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("appKey");
    QTest::addColumn<QByteArray>("base64");
    QTest::addColumn<QByteArray>("sign");
    // Computed outside the program: printf '%s' "10000${B64}${KEY}" | md5sum
    QTest::newRow("shop list body, placeholder key")
        << QByteArray(R"({"page":1,"limit":200,"lng":"","lat":""})")
        << QStringLiteral("!UNSET!ASK!YOUR!DEALER!FOR!ONE!!")
        << QByteArray("eyJwYWdlIjoxLCJsaW1pdCI6MjAwLCJsbmciOiIiLCJsYXQiOiIifQ==")
        << QByteArray("bf6de3ab09bc07a225c2c3ee5083bd6b");
    QTest::newRow("empty body signs id + key")
        << QByteArray() << QStringLiteral("!UNSET!ASK!YOUR!DEALER!FOR!ONE!!") << QByteArray()
        << QByteArray("4ccd34e65c601ca0950d334c4f03a1af");
    QTest::newRow("goods of an order, test key")
        << QByteArray(R"({"org_id":1024,"order_id":900001})") << QStringLiteral("test-key-7f3a9c")
        << QByteArray("eyJvcmdfaWQiOjEwMjQsIm9yZGVyX2lkIjo5MDAwMDF9")
        << QByteArray("b1464573c6004b7b1b71c9941fa652c3");
}

void TestOpenApiText::signature()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, appKey);
    QFETCH(QByteArray, base64);
    QFETCH(QByteArray, sign);
    // The Base64 step and the hash step are checked on their own, so a wrong answer points to one
    // of them. SignBody takes the encoded body, never the raw JSON.
    QCOMPARE(Base64Encode(body), base64);
    QCOMPARE(SignBody(base64, QStringLiteral("10000"), appKey), sign); // lower-case hex
}

void TestOpenApiText::envelope()
{
    // The fixed clock makes the time member predictable. 2024-05-06 20:53:20 in the UTC+8 test
    // zone is 12:53:20 UTC, which is Unix 1715000000.
    ManualClock clock(QDateTime(QDate(2024, 5, 6), QTime(20, 53, 20)));
    RunLog log(clock, QString(), QStringLiteral("test"));
    // Only BuildEnvelope is called, so the address is never contacted here.
    OpenApiClient client(log, clock,
                         OpenApiConfig{QStringLiteral("10000"),
                                       QStringLiteral("!UNSET!ASK!YOUR!DEALER!FOR!ONE!!"),
                                       QStringLiteral("http://127.0.0.1:1/")});
    // The body and sign must equal the first signature_data row, so the envelope applies the same
    // Base64 and hash steps to the same key and id "10000".
    const Json e = ParseJsonText(client.BuildEnvelope(R"({"page":1,"limit":200,"lng":"","lat":""})"));
    KOVA_COMPARE_JSON(e, (Json{{"app_id", "10000"},
                               {"body", "eyJwYWdlIjoxLCJsaW1pdCI6MjAwLCJsbmciOiIiLCJsYXQiOiIifQ=="},
                               {"time", 1715000000},
                               {"sign", "bf6de3ab09bc07a225c2c3ee5083bd6b"}}));
    // An empty body still gives a "body" member holding empty text, and its sign equals the
    // id-plus-key hash of the empty signature row.
    const Json empty = ParseJsonText(client.BuildEnvelope(QByteArray()));
    KOVA_COMPARE_JSON(empty["body"], "");
    KOVA_COMPARE_JSON(empty["sign"], "4ccd34e65c601ca0950d334c4f03a1af");
}

// Milliseconds round to the nearest second, and ties go to the even second. 0.5 s gives 0, 1.5 s
// gives 2, and 0.499 and 0.501 give 0 and 1. Before the epoch the same rule holds on negative
// values: 07:59:59.500 local is -0.5 s and rounds to 0, and 07:59:58.400 is -1.6 s and rounds to
// -2.
void TestOpenApiText::dateTimeToUnix_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<qint64>("seconds");
    // The tests run in Asia/Shanghai (UTC+8, no daylight saving).
    const QDate epochDay(1970, 1, 1);
    QTest::newRow("08:00 local on 1970-01-01 is 0") << QDateTime(epochDay, QTime(8, 0)) << qint64(0);
    // 2024-05-06 00:00 at UTC+8 is 2024-05-05 16:00 UTC.
    QTest::newRow("local midnight") << QDateTime(QDate(2024, 5, 6), QTime(0, 0)) << qint64(1714924800);
    QTest::newRow("half a second rounds to even (down)")
        << QDateTime(epochDay, QTime(8, 0, 0, 500)) << qint64(0);
    QTest::newRow("half a second rounds to even (up)")
        << QDateTime(epochDay, QTime(8, 0, 1, 500)) << qint64(2);
    QTest::newRow("just below the half") << QDateTime(epochDay, QTime(8, 0, 0, 499)) << qint64(0);
    QTest::newRow("just above the half") << QDateTime(epochDay, QTime(8, 0, 0, 501)) << qint64(1);
    QTest::newRow("before 1970, half to even") << QDateTime(epochDay, QTime(7, 59, 59, 500)) << qint64(0);
    QTest::newRow("before 1970") << QDateTime(epochDay, QTime(7, 59, 58, 400)) << qint64(-2);
    // A zone with daylight saving: the offset of that very day counts.
    const QTimeZone berlin("Europe/Berlin");
    // 12:00 in Berlin is 10:00 UTC in July (UTC+2) but 11:00 UTC in January (UTC+1). So the two
    // results differ by the hour offset on top of the days between them.
    QTest::newRow("summer time") << QDateTime(QDate(2024, 7, 1), QTime(12, 0), berlin) << qint64(1719828000);
    QTest::newRow("winter time") << QDateTime(QDate(2024, 1, 15), QTime(12, 0), berlin) << qint64(1705316400);
}

void TestOpenApiText::dateTimeToUnix()
{
    QFETCH(QDateTime, when);
    QFETCH(qint64, seconds);
    QCOMPARE(DateTimeToUnix(when), seconds);
    // UnixTimeNow must round exactly like DateTimeToUnix, so each row is checked again through a
    // ManualClock set to that moment.
    ManualClock clock(when);
    QCOMPARE(UnixTimeNow(clock), seconds);
}

void TestOpenApiText::unixToDateTime()
{
    // Zero comes back as 08:00 on the epoch day, and it is in local time rather than UTC.
    QCOMPARE(UnixToDateTime(0), QDateTime(QDate(1970, 1, 1), QTime(8, 0)));
    QCOMPARE(UnixToDateTime(0).timeSpec(), Qt::LocalTime);
    // The round trip must hold for a day before 1970, a local midnight, the envelope time, and a
    // value past the signed 32-bit range.
    for (const qint64 s : {qint64(-86400), qint64(1714924800), qint64(1715000000), qint64(4102444800)})
        QCOMPARE(DateTimeToUnix(UnixToDateTime(s)), s);
}

void TestOpenApiText::unixToLocalText_data()
{
    // The seconds column is qint32, so -3600 checks negative input: one hour before the epoch is
    // 07:00 local.
    QTest::addColumn<qint32>("seconds");
    QTest::addColumn<QString>("text");
    // Zero is treated as "no time" and gives empty text, not the 1970 date.
    QTest::newRow("0 is empty") << qint32(0) << QString();
    // The text form is "yyyy-MM-dd hh:mm:ss" plus a trailing blank. At exactly local midnight the
    // time part is left out but the blank stays, while one second later the full time appears.
    QTest::newRow("local midnight: the date and one blank")
        << qint32(1714924800) << QStringLiteral("2024-05-06 ");
    QTest::newRow("one second later") << qint32(1714924801) << QStringLiteral("2024-05-06 00:00:01 ");
    QTest::newRow("evening") << qint32(1715000000) << QStringLiteral("2024-05-06 20:53:20 ");
    QTest::newRow("before 1970") << qint32(-3600) << QStringLiteral("1970-01-01 07:00:00 ");
}

void TestOpenApiText::unixToLocalText()
{
    QFETCH(qint32, seconds);
    QFETCH(QString, text);
    QCOMPARE(UnixToLocalText(seconds), text);
}

void TestOpenApiText::localTimeWithDaylightSaving()
{
    // In a zone with summer time each moment takes its own offset, not today's.
    const QByteArray saved = qgetenv("TZ");
    // Changing TZ alone does not update the C library's zone data; tzset makes it reread the
    // variable before the conversions run.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // All results are captured before TZ is restored and compared only afterwards. A failing
    // QCOMPARE returns from the slot, so comparing earlier could leave later tests running in
    // Berlin time.
    const QString summer = UnixToLocalText(1719828000);
    const QString winter = UnixToLocalText(1705316400);
    // These local times carry no zone, so the conversion must use the Berlin offset valid on that
    // date: 2 hours in July, 1 hour in January.
    const qint64 summerBack = DateTimeToUnix(QDateTime(QDate(2024, 7, 1), QTime(12, 0)));
    const qint64 winterBack = DateTimeToUnix(QDateTime(QDate(2024, 1, 15), QTime(12, 0)));
    qputenv("TZ", saved);
    tzset();
    QCOMPARE(summer, QStringLiteral("2024-07-01 12:00:00 "));
    QCOMPARE(winter, QStringLiteral("2024-01-15 12:00:00 "));
    QCOMPARE(summerBack, qint64(1719828000));
    QCOMPARE(winterBack, qint64(1705316400));
}

void TestOpenApiText::replyCut_data()
{
    // CutReplyToFirstBrace drops everything before the first '{', such as a UTF-8 byte-order mark,
    // a callback wrapper or blanks. It keeps everything after it unchanged, including a trailing
    // ')' and any later objects. With no '{' at all, the reply comes back whole.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("cut");
    QTest::newRow("empty stays empty") << QByteArray() << QByteArray();
    QTest::newRow("no brace stays whole") << QByteArray("<html>502</html>") << QByteArray("<html>502</html>");
    QTest::newRow("starts with the brace") << QByteArray(R"({"s":0})") << QByteArray(R"({"s":0})");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"s\":0}") << QByteArray(R"({"s":0})");
    QTest::newRow("text and blanks") << QByteArray("callback( \r\n{\"s\":0})") << QByteArray("{\"s\":0})");
    QTest::newRow("only the first brace counts")
        << QByteArray(R"(x{"s":1}{"s":0})") << QByteArray(R"({"s":1}{"s":0})");
}

void TestOpenApiText::replyCut()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, cut);
    QCOMPARE(CutReplyToFirstBrace(reply), cut);
}

void TestOpenApiText::decodeEscapes_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("no escape") << QByteArray(R"({"s":0,"m":"ok"})") << QByteArray(R"({"s":0,"m":"ok"})");
    QTest::newRow("two Chinese characters") << QByteArray(R"(\u4e2d\u6587)") << QByteArray("中文");
    QTest::newRow("upper-case digits") << QByteArray(R"(\u4E2D)") << QByteArray("中");
    // Characters are written as UTF-8 whether or not GBK has them, so é stays é and is never
    // replaced by '?'.
    QTest::newRow("outside GBK is kept, not ?") << QByteArray(R"(caf\u00e9)") << QByteArray("café");
    QTest::newRow("middle dot") << QByteArray(R"(a\u00b7b)") << QByteArray("a·b");
    QTest::newRow("ASCII letter") << QByteArray(R"(\u0041B)") << QByteArray("AB");
    // A high and a low surrogate in a row join into one code point, here U+1F600, written as four
    // UTF-8 bytes.
    QTest::newRow("surrogate pair is one character")
        << QByteArray(R"(\ud83d\ude00!)") << QByteArray("\U0001F600!");
    QTest::newRow("lone high surrogate stays escaped")
        << QByteArray(R"(\ud83dx)") << QByteArray(R"(\ud83dx)");
    QTest::newRow("lone low surrogate stays escaped") << QByteArray(R"(\ude00)") << QByteArray(R"(\ude00)");
    QTest::newRow("quote stays escaped") << QByteArray(R"("a\u0022b")") << QByteArray(R"("a\u0022b")");
    QTest::newRow("backslash stays escaped") << QByteArray(R"("a\u005cb")") << QByteArray(R"("a\u005cb")");
    QTest::newRow("control character stays escaped")
        << QByteArray(R"("a\u000ab")") << QByteArray(R"("a\u000ab")");
    QTest::newRow("escaped backslash then u is no escape")
        << QByteArray(R"("C:\\user\\u4e2d")") << QByteArray(R"("C:\\user\\u4e2d")");
    // The escaped backslash stays escaped, so the "u4e2d" after it is never read as a second
    // escape.
    QTest::newRow("escaped backslash escape then u")
        << QByteArray(R"(\u005cu4e2d)") << QByteArray(R"(\u005cu4e2d)");
    QTest::newRow("other escapes untouched")
        << QByteArray(R"("a\n\"\/\u4e2d")") << QByteArray("\"a\\n\\\"\\/中\"");
    QTest::newRow("two digits at the very end") << QByteArray(R"(x\u41)") << QByteArray("xA");
    QTest::newRow("a backslash at the very end") << QByteArray("x\\") << QByteArray("x\\");
    QTest::newRow("raw UTF-8 passes") << QByteArray("中\\u6587") << QByteArray("中文");
}

void TestOpenApiText::decodeEscapes()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    QCOMPARE(DecodeUnicodeEscapes(in), out);
    // Escapes kept on the first pass must come out identical on the second, or a reply decoded
    // twice would change.
    QCOMPARE(DecodeUnicodeEscapes(out), out); // callers decode a second time: nothing changes
}

void TestOpenApiText::malformedEscapes_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::newRow("ends in \\u") << QByteArray(R"({"m":"x\u)");
    QTest::newRow("not a digit") << QByteArray(R"(\u12G4)");
    QTest::newRow("letter right after") << QByteArray(R"(\uzz00)");
    QTest::newRow("quote inside the four") << QByteArray(R"("\u4e2")");
    // A lone high surrogate is kept escaped, but one followed by a malformed second escape throws.
    QTest::newRow("bad second half of a pair") << QByteArray(R"(\ud83d\uZZZZ)");
}

void TestOpenApiText::malformedEscapes()
{
    QFETCH(QByteArray, in);
    QVERIFY_THROWS_EXCEPTION(ConversionError, DecodeUnicodeEscapes(in));
}

void TestOpenApiText::decodedReplyStaysJson()
{
    // What the service sends: every non-ASCII character and the specials escaped.
    const QByteArray reply =
        R"({"s":0,"m":"\u8bf4 \u0022hi\u0022 \u005c \u000a","d":{"path":"C:\\u4e2d","e":"\ud83d\ude00"}})";
    const Json j = ParseJsonText(DecodeUnicodeEscapes(reply));
    QVERIFY(j.is_object());
    KOVA_COMPARE_JSON(j["m"], "说 \"hi\" \\ \n");
    KOVA_COMPARE_JSON(j["d"]["path"], "C:\\u4e2d");
    KOVA_COMPARE_JSON(j["d"]["e"], "\U0001F600");
}

void TestOpenApiText::encodeEscapes_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("one byte stays") << QByteArray("a") << QByteArray("a");
    QTest::newRow("ASCII passes") << QByteArray(R"({"lng":"","lat":""})")
                                  << QByteArray(R"({"lng":"","lat":""})");
    QTest::newRow("Chinese character") << QByteArray("中") << QByteArray(R"(\u4e2d)");
    QTest::newRow("in a body") << QByteArray(R"({"n":"门店A"})") << QByteArray(R"({"n":"\u95e8\u5e97A"})");
    QTest::newRow("code units 0x80 to 0xFF are escaped too")
        << QByteArray("a·é") << QByteArray(R"(a\u00b7\u00e9)");
    QTest::newRow("beyond the BMP as a pair") << QByteArray("\U0001F600x") << QByteArray(R"(\ud83d\ude00x)");
    QTest::newRow("a leading byte-order mark is kept") << QByteArray("\xEF\xBB\xBFx") << QByteArray(R"(\ufeffx)");
}

void TestOpenApiText::encodeEscapes()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    QCOMPARE(EncodeUnicodeEscapes(in), out);
    // Decoding the encoded text must give back the input byte for byte. This holds because
    // encoding never produces the escapes that decoding keeps.
    QCOMPARE(DecodeUnicodeEscapes(out), in); // nothing lost on the way back
}

void TestOpenApiText::lastObjectRule_data()
{
    // LastObjectRule splits the raw bytes wherever "}{" occurs and parses the last piece. Text
    // that is not JSON, or is empty, gives a null Json.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Json>("expected");
    const std::string longName(9000, 'x');
    const Json longShop{{"s", 0},
                        {"d", {{"list", Json::array({Json{{"org_id", 1}, {"org_cname", longName}}})}}}};
    QTest::newRow("one object") << QByteArray(R"({"s":0,"d":{"a":{}}})")
                                << Json{{"s", 0}, {"d", {{"a", Json::object()}}}};
    QTest::newRow("two back to back: the second") << QByteArray(R"({"s":1}{"s":0})") << Json{{"s", 0}};
    QTest::newRow("three: the last") << QByteArray(R"({"s":1}{"s":2}{"s":0,"m":"x"})")
                                     << Json{{"s", 0}, {"m", "x"}};
    // The 9000-character name checks that the last object is parsed whole, with no length cut.
    QTest::newRow("a long last object is kept whole")
        << (QByteArray(R"({"s":1})") + QByteArray::fromStdString(longShop.dump())) << longShop;
    QTest::newRow("not JSON") << QByteArray("<html>") << Json();
    QTest::newRow("empty") << QByteArray() << Json();
    // The split works on bytes without regard to strings, so "}{" inside a value also splits. The
    // tail `b"}` does not parse, which gives null.
    QTest::newRow("}{ inside a string cuts there") << QByteArray(R"({"m":"a}{b"})") << Json();
}

void TestOpenApiText::lastObjectRule()
{
    QFETCH(QByteArray, reply);
    QFETCH(Json, expected);
    KOVA_COMPARE_JSON(LastObjectRule(reply), expected);
}

void TestOpenApiText::readEnvelope_data()
{
    // parsed is false only when the reply is not a JSON object. hasStatus is true when "s" is
    // present and not null, even if it cannot become an integer, and then s is -1. hasData is
    // false when "d" is missing or null. m is empty when absent.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<bool>("hasStatus");
    QTest::addColumn<qint64>("s");
    QTest::addColumn<QString>("m");
    QTest::addColumn<bool>("hasData");
    QTest::newRow("success") << QByteArray(R"({"s":0,"m":"成功","d":{"list":[]}})") << true << true
                             << qint64(0) << QStringLiteral("成功") << true;
    QTest::newRow("refusal") << QByteArray(R"({"s":10002,"m":"签名错误"})") << true << true << qint64(10002)
                             << QStringLiteral("签名错误") << false;
    QTest::newRow("no status") << QByteArray(R"({"d":[]})") << true << false << qint64(-1) << QString()
                               << true;
    QTest::newRow("null status and data")
        << QByteArray(R"({"s":null,"d":null})") << true << false << qint64(-1) << QString() << false;
    // Numeric text converts, so "0" reads as status 0, while "fail" gives -1 with hasStatus still
    // true.
    QTest::newRow("status as text") << QByteArray(R"({"s":"0"})") << true << true << qint64(0) << QString()
                                    << false;
    QTest::newRow("status not a number")
        << QByteArray(R"({"s":"fail"})") << true << true << qint64(-1) << QString() << false;
    // A float converts only when it is whole and fits in qint64. 1.0 gives 1, while 0.5, 7.7e31
    // and 2^64-1 all give -1.
    QTest::newRow("status a whole float") << QByteArray(R"({"s":1.0})") << true << true << qint64(1) << QString()
                                          << false;
    QTest::newRow("status a fraction is no success")
        << QByteArray(R"({"s":0.5})") << true << true << qint64(-1) << QString() << false;
    QTest::newRow("status beyond 64 bits")
        << QByteArray(R"({"s":7.7e31})") << true << true << qint64(-1) << QString() << false;
    QTest::newRow("status beyond signed 64 bits")
        << QByteArray(R"({"s":18446744073709551615})") << true << true << qint64(-1) << QString() << false;
    // A failed parse leaves every field at its default: false, -1 and empty.
    QTest::newRow("empty reply") << QByteArray() << false << false << qint64(-1) << QString() << false;
    QTest::newRow("an array is no envelope")
        << QByteArray("[1]") << false << false << qint64(-1) << QString() << false;
}

void TestOpenApiText::readEnvelope()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, parsed);
    QFETCH(bool, hasStatus);
    QFETCH(qint64, s);
    QFETCH(QString, m);
    QFETCH(bool, hasData);
    const ApiEnvelope e = ReadEnvelope(reply);
    QCOMPARE(e.parsed, parsed);
    QCOMPARE(e.hasStatus, hasStatus);
    QCOMPARE(e.s, s);
    QCOMPARE(e.m, m);
    QCOMPARE(e.hasData, hasData);
}

QTEST_GUILESS_MAIN(TestOpenApiText)
#include "tst_openapi_text.moc"
