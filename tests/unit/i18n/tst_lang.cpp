/*
 * Tests the language layer. LangText picks the Chinese, Big5 or English form of a label from a
 * code page or, in mode 0, from the system language. GbToBig5 rewrites GB2312 byte pairs through
 * GbToBig5Table, GbTextToBig5Form applies the same table to Unicode text, and ToTraditional
 * converts simplified text for a region. Helpers in the anonymous namespace index the table by
 * GB2312 code and walk blocks of positions. The table is checked against the standard's empty
 * positions, against its generator, and against round trips through Qt's GBK and Big5 codecs,
 * which initTestCase requires.
 */
#include "i18n/Lang.h"

#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

using namespace kova;

namespace {

// Turns a GB2312 code into its table slot: (lead − 0xA1) × 94 + (trail − 0xA1). For 0xD6D0 this is
// 53 × 94 + 47 = 5029. Both bytes are expected to be 0xA1 or above.
quint16 entry(unsigned gb)
{
    return GbToBig5Table[((gb >> 8) - 0xA1) * 94 + ((gb & 0xFF) - 0xA1)];
}

// Positions GB2312 leaves empty, as the standard lays them out.
struct Range
{
    // Both bounds are inclusive GB2312 codes. The only block that spans rows, 0xAAA1 to 0xAFFE,
    // covers those rows whole.
    unsigned from, to;
};
const Range unassignedRanges[] = {
    {0xA2A1, 0xA2B0}, {0xA2E3, 0xA2E4}, {0xA2EF, 0xA2F0}, {0xA2FD, 0xA2FE},
    {0xA4F4, 0xA4FE}, {0xA5F7, 0xA5FE}, {0xA6B9, 0xA6C0}, {0xA6D9, 0xA6FE},
    {0xA7C2, 0xA7D0}, {0xA7F2, 0xA7FE}, {0xA8BB, 0xA8C4}, {0xA8EA, 0xA8FE},
    {0xA9A1, 0xA9A3}, {0xA9F0, 0xA9FE}, {0xAAA1, 0xAFFE}, {0xD7FA, 0xD7FE},
};

// Calls f(gb) for every GB2312 position in [from, to] (rows and cells).
template <typename F> void forEachCell(unsigned from, unsigned to, F f)
{
    // Visits every lead from from's to to's and every trail from 0xA1 to 0xFE, keeping codes
    // between the bounds. A single-row block therefore visits only its own cells.
    for (unsigned lead = from >> 8; lead <= (to >> 8); ++lead)
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            const unsigned gb = (lead << 8) | trail;
            if (gb >= from && gb <= to)
                f(gb);
        }
}

bool isUnassigned(unsigned gb)
{
    for (const Range& r : unassignedRanges)
        if (gb >= r.from && gb <= r.to && (gb & 0xFF) >= (r.from & 0xFF) && (gb & 0xFF) <= (r.to & 0xFF))
            return true;
    return false;
}

// Counts entries equal to 0x2020, the value that positions with no Big5 code hold, over the given
// blocks.
int blanksIn(const QList<Range>& ranges)
{
    int n = 0;
    for (const Range& r : ranges)
        forEachCell(r.from, r.to, [&](unsigned gb) { n += entry(gb) == 0x2020; });
    return n;
}

// A Big5 code here has a lead from 0xA1 to 0xF9 and a trail in 0x40..0x7E or 0xA1..0xFE. 0x2020
// fails the lead test, so callers allow it separately.
bool isBig5Code(quint16 code)
{
    const int lead = code >> 8, trail = code & 0xFF;
    return lead >= 0xA1 && lead <= 0xF9 &&
           ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE));
}

QByteArray gbk(const QString& s)
{
    return QStringEncoder("GBK").encode(s);
}

} // namespace

// Registers QList<Range> so blankGroups_data can use it as a data column.
Q_DECLARE_METATYPE(QList<Range>)

class TestLang : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void langText_data();
    void langText();
    void systemLangForm_data();
    void systemLangForm();

    void gbToBig5_data();
    void gbToBig5();
    void unassignedPositionsAreBlank();
    void blankGroups_data();
    void blankGroups();
    void kanaFollowTheExtensionArea();
    void everyEntryIsBig5OrBlank();
    void tableMatchesItsGenerator();

    void big5Form_data();
    void big5Form();
    void big5FormAgreesWithBytes();

    void toTraditional_data();
    void toTraditional();
    void regionalForms_data();
    void regionalForms();
    void regionOfSetting_data();
    void regionOfSetting();
};

void TestLang::initTestCase()
{
    // If initTestCase fails, no other slot runs. The mapping's own error text becomes the message,
    // and the GBK and Big5 codecs that the table tests rely on must exist.
    QVERIFY2(TraditionalMappingError().isEmpty(), qPrintable(TraditionalMappingError()));
    QVERIFY(QStringEncoder("GBK").isValid());
    QVERIFY(QStringDecoder("Big5").isValid());
}

void TestLang::langText_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<int>("systemLang");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("result");
    const QString store = QStringLiteral("门店：");
    const QString storeEn = QStringLiteral("Store: ");
    const QString cn = QStringLiteral("中国"), cnBig5 = QStringLiteral("中國"), en = QStringLiteral("China");
    // 437 and 1252 choose English but fall back to Chinese when English is empty, while 936 keeps
    // Chinese even when it is empty. 950 gives the Big5 form of the Chinese text. Code page 0
    // follows the system language: 0x0804 gives Chinese, 0x0404, 0x0C04 and 0x1004 give Big5, and
    // others give English.
    QTest::newRow("437") << 437 << 0 << store << storeEn << storeEn;
    QTest::newRow("437, no English form") << 437 << 0 << store << QString() << store;
    QTest::newRow("936") << 936 << 0 << store << storeEn << store;
    QTest::newRow("936, empty Chinese form") << 936 << 0 << QString() << storeEn << QString();
    QTest::newRow("950") << 950 << 0 << cn << en << cnBig5;
    QTest::newRow("950, empty Chinese form") << 950 << 0 << QString() << en << QString();
    QTest::newRow("950, no English form") << 950 << 0 << cn << QString() << cnBig5;
    QTest::newRow("0 on 0x0804") << 0 << 0x0804 << cn << en << cn;
    QTest::newRow("0 on 0x0404") << 0 << 0x0404 << cn << en << cnBig5;
    QTest::newRow("0 on 0x0C04") << 0 << 0x0C04 << cn << en << cnBig5;
    QTest::newRow("0 on 0x1004") << 0 << 0x1004 << cn << en << cnBig5;
    QTest::newRow("0 on 0x0409") << 0 << 0x0409 << cn << en << en;
    QTest::newRow("0 on 0x0409, no English form") << 0 << 0x0409 << cn << QString() << cn;
    QTest::newRow("1252") << 1252 << 0x0804 << cn << en << en;
    QTest::newRow("1252, no English form") << 1252 << 0 << cn << QString() << cn;
}

void TestLang::langText()
{
    QFETCH(int, codePage);
    QFETCH(int, systemLang);
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    QFETCH(QString, result);
    // Only mode 0 may look at the system language; a fixed mode ignores it.
    QCOMPARE(LangText(codePage, chinese, english, quint16(systemLang)), result);
    if (codePage != 0)
        QCOMPARE(LangText(codePage, chinese, english), result);
}

void TestLang::systemLangForm_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("langId");
    QTest::addColumn<TextForm>("form");
    QTest::newRow("zh_CN") << QStringLiteral("zh_CN") << 0x0804 << TextForm::Chinese;
    QTest::newRow("zh_TW") << QStringLiteral("zh_TW") << 0x0404 << TextForm::Big5;
    QTest::newRow("zh_HK") << QStringLiteral("zh_HK") << 0x0C04 << TextForm::Big5;
    QTest::newRow("zh_SG") << QStringLiteral("zh_SG") << 0x1004 << TextForm::Big5;
    // zh_MO has its own id, 0x1404, which falls to English, and fr_FR maps to the same id as
    // en_US.
    QTest::newRow("zh_MO") << QStringLiteral("zh_MO") << 0x1404 << TextForm::English;
    QTest::newRow("en_US") << QStringLiteral("en_US") << 0x0409 << TextForm::English;
    QTest::newRow("fr_FR") << QStringLiteral("fr_FR") << 0x0409 << TextForm::English;
    // The code pages stand for their languages too.
    QTest::newRow("936") << QString() << 936 << TextForm::Chinese;
    QTest::newRow("950") << QString() << 950 << TextForm::Big5;
}

void TestLang::systemLangForm()
{
    QFETCH(QString, locale);
    QFETCH(int, langId);
    QFETCH(TextForm, form);
    // Code-page rows have no locale, so only SystemLangForm is checked for them.
    if (!locale.isEmpty())
        QCOMPARE(LangIdForLocale(QLocale(locale)), quint16(langId));
    QCOMPARE(SystemLangForm(quint16(langId)), form);
}

void TestLang::gbToBig5_data()
{
    QTest::addColumn<QByteArray>("gb");
    QTest::addColumn<QByteArray>("big5");
    const struct
    {
        const char *gb, *big5, *name;
    } telling[] = {
        {"A1A1", "2020", "ideographic space"},
        {"A1A2", "A142", "、"},
        {"A1A3", "A143", "。"},
        {"A3AC", "A141", "，"},
        {"A3BA", "A147", "："},
        {"A3A8A3A9", "A15DA15E", "（）"},
        {"D6D0", "A4A4", "中"},
        {"B9FA", "B0EA", "国"},
        {"C3C5", "AAF9", "门"},
        {"B7A2", "B56F", "发"},
        {"BAF3", "ABE1", "后"},
        {"C0EF", "B8CC", "里"},
        {"CCA8", "BB4F", "台"},
        {"B8C9", "A47A", "干"},
        {"C3E6", "ADB1", "面"},
        {"A4A1", "C6E7", "ぁ"},
        {"A5F6", "C7F2", "ヶ"},
        {"A2D9", "2020", "①"},
        {"A7A1", "2020", "Cyrillic А"},
        {"A9A5", "F9F9", "━"},
    };
    // Each named row holds one or more GB2312 pairs and the Big5 pair expected for each; positions
    // with no Big5 code map to 0x2020.
    for (const auto& t : telling)
        QTest::newRow(t.name) << QByteArray::fromHex(t.gb) << QByteArray::fromHex(t.big5);
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // These rows show what is left alone. Only a lead from 0xA1 to 0xF7 followed by a trail from
    // 0xA1 is converted. A lone lead at the end, a lead before ASCII, GBK-only pairs and bytes
    // outside that range pass through unchanged.
    QTest::newRow("ASCII around a character")
        << QByteArray::fromHex("41D6D042") << QByteArray::fromHex("41A4A442");
    QTest::newRow("lone lead byte at the end") << QByteArray::fromHex("41B0") << QByteArray::fromHex("41B0");
    QTest::newRow("lead byte before ASCII") << QByteArray::fromHex("B04142") << QByteArray::fromHex("B04142");
    QTest::newRow("GBK 0x8140") << QByteArray::fromHex("8140") << QByteArray::fromHex("8140");
    QTest::newRow("GBK pair with a GB2312 trail")
        << QByteArray::fromHex("81A1") << QByteArray::fromHex("81A1");
    QTest::newRow("bytes outside the lead range")
        << QByteArray::fromHex("80A0F8A1FF") << QByteArray::fromHex("80A0F8A1FF");
    // A byte that is not a lead byte does not shift the pairing: A0 passes, then A1A1 is a pair.
    QTest::newRow("pairing restarts after a passed byte")
        << QByteArray::fromHex("A0A1A1") << QByteArray::fromHex("A02020");
    // The last slot's bytes come from entry(0xF7FE), so this row checks that the slot is looked
    // up, not what it holds.
    QTest::newRow("first and last positions")
        << QByteArray::fromHex("A1A1F7FE")
        << QByteArray::fromHex("2020") + QByteArray(1, char(entry(0xF7FE) >> 8)) +
               QByteArray(1, char(entry(0xF7FE) & 0xFF));
}

void TestLang::gbToBig5()
{
    QFETCH(QByteArray, gb);
    QFETCH(QByteArray, big5);
    const QByteArray got = GbToBig5(gb);
    // Hex with spaces shows a mismatch byte by byte. The size check holds because each converted
    // pair stays a pair and every other byte is copied.
    QCOMPARE(got.toHex(' '), big5.toHex(' '));
    QCOMPARE(got.size(), gb.size());
}

void TestLang::unassignedPositionsAreBlank()
{
    const QList<Range> ranges(std::begin(unassignedRanges), std::end(unassignedRanges));
    int cells = 0;
    for (const Range& r : ranges)
        forEachCell(r.from, r.to, [&](unsigned) { ++cells; });
    // The 16 blocks hold 733 cells in all, and every one of them must be blank.
    QCOMPARE(cells, 733);
    QCOMPARE(blanksIn(ranges), 733);
}

void TestLang::blankGroups_data()
{
    QTest::addColumn<QList<Range>>("ranges");
    QTest::addColumn<int>("blanks");
    // Each row gives blocks and how many of their entries are blank. When the count equals the
    // cells, as with row A2's 50 + 10 = 60 numbered-list signs, the whole group has no Big5 code;
    // a zero means every cell maps. Row A3 as a whole and its five listed cells both give 5, so
    // those five are the row's only blanks.
    QTest::newRow("row A1: space, ditto, iteration, ellipsis, per mille, numero")
        << QList<Range>{{0xA1A1, 0xA1A1},
                        {0xA1A8, 0xA1A9},
                        {0xA1AD, 0xA1AD},
                        {0xA1EB, 0xA1EB},
                        {0xA1ED, 0xA1ED}}
        << 6;
    QTest::newRow("row A1: common punctuation") << QList<Range>{{0xA1A2, 0xA1A7}, {0xA1AE, 0xA1BB}} << 0;
    QTest::newRow("row A2: numbered-list signs") << QList<Range>{{0xA2B1, 0xA2E2}, {0xA2E5, 0xA2EE}} << 60;
    QTest::newRow("row A2: all assigned")
        << QList<Range>{{0xA2B1, 0xA2E2}, {0xA2E5, 0xA2EE}, {0xA2F1, 0xA2FC}} << 62;
    QTest::newRow("row A3") << QList<Range>{{0xA3A1, 0xA3FE}} << 5;
    QTest::newRow("row A3: quote, brackets, circumflex, macron")
        << QList<Range>{{0xA3A2, 0xA3A2}, {0xA3DB, 0xA3DB}, {0xA3DD, 0xA3DE}, {0xA3FE, 0xA3FE}} << 5;
    QTest::newRow("row A6: Greek") << QList<Range>{{0xA6A1, 0xA6B8}, {0xA6C1, 0xA6D8}} << 2;
    QTest::newRow("row A6: capital pi and sigma") << QList<Range>{{0xA6B0, 0xA6B0}, {0xA6B2, 0xA6B2}} << 2;
    QTest::newRow("row A7: Cyrillic") << QList<Range>{{0xA7A1, 0xA7C1}, {0xA7D1, 0xA7F1}} << 66;
    QTest::newRow("row A8: pinyin") << QList<Range>{{0xA8A1, 0xA8BA}} << 26;
    QTest::newRow("row A8: bopomofo") << QList<Range>{{0xA8C5, 0xA8E9}} << 0;
    QTest::newRow("row A9: light and double-drawn heavy pieces")
        << QList<Range>{{0xA9A4, 0xA9A7}, {0xA9B0, 0xA9B0}, {0xA9B3, 0xA9B4}, {0xA9B7, 0xA9B8},
                        {0xA9BB, 0xA9BC}, {0xA9BF, 0xA9C0}, {0xA9C7, 0xA9C8}, {0xA9CF, 0xA9D0},
                        {0xA9D7, 0xA9D8}, {0xA9DF, 0xA9E0}, {0xA9EF, 0xA9EF}}
        << 0;
    QTest::newRow("row A9: dashed pieces") << QList<Range>{{0xA9A8, 0xA9AF}} << 8;
}

void TestLang::blankGroups()
{
    QFETCH(QList<Range>, ranges);
    QFETCH(int, blanks);
    QCOMPARE(blanksIn(ranges), blanks);
}

void TestLang::kanaFollowTheExtensionArea()
{
    // 83 hiragana then 86 katakana take consecutive Big5 codes from 0xC6E7.
    QList<quint16> codes;
    forEachCell(0xA4A1, 0xA4F3, [&](unsigned gb) { codes << entry(gb); });
    forEachCell(0xA5A1, 0xA5F6, [&](unsigned gb) { codes << entry(gb); });
    QCOMPARE(codes.size(), 169);
    QCOMPARE(codes.first(), quint16(0xC6E7));
    QCOMPARE(codes.last(), quint16(0xC7F2));
    // Every code after the first must be the next Big5 code. The trail steps by one, jumps from
    // 0x7E to 0xA1, and after 0xFE the lead advances with trail 0x40, so 0xC6FE is followed by
    // 0xC740.
    for (qsizetype i = 1; i < codes.size(); ++i) {
        QVERIFY(isBig5Code(codes[i]));
        const quint16 prev = codes[i - 1];
        const quint16 next = (prev & 0xFF) == 0x7E   ? quint16((prev & 0xFF00) | 0xA1)
                             : (prev & 0xFF) == 0xFE ? quint16(((prev & 0xFF00) + 0x100) | 0x40)
                                                     : quint16(prev + 1);
        QCOMPARE(codes[i], next);
    }
}

void TestLang::everyEntryIsBig5OrBlank()
{
    for (int i = 0; i < GbToBig5TableSize; ++i) {
        const quint16 e = GbToBig5Table[i];
        // Reports the first offending slot by index, with its value in hex.
        if (e != 0x2020 && !isBig5Code(e))
            QFAIL(qPrintable(QStringLiteral("entry %1 holds %2").arg(i).arg(e, 4, 16)));
    }
}

void TestLang::tableMatchesItsGenerator()
{
#ifdef KOVA_GBTABLE_GEN
    // Runs the generator named by KOVA_GBTABLE_GEN in check mode on the table source, allowing a
    // minute, and uses its error output as the failure message. Builds without the generator skip
    // this test.
    QProcess gen;
    gen.start(QStringLiteral(KOVA_GBTABLE_GEN),
              {QStringLiteral("--check"), QStringLiteral(KOVA_SOURCE_DIR "/src/i18n/GbToBig5Table.cpp")});
    QVERIFY(gen.waitForFinished(60000));
    QVERIFY2(gen.exitStatus() == QProcess::NormalExit && gen.exitCode() == 0,
             gen.readAllStandardError().constData());
#else
    QSKIP("the table generator is not part of this build");
#endif
}

void TestLang::big5Form_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("中国") << QStringLiteral("中国") << QStringLiteral("中國");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("ASCII") << QStringLiteral("Store: 12 *x~") << QStringLiteral("Store: 12 *x~");
    QTest::newRow("several forms") << QStringLiteral("发后里台干面") << QStringLiteral("發後裡臺干面");
    QTest::newRow("label") << QStringLiteral("门店：") << QStringLiteral("門店：");
    // A position with no Big5 code becomes two spaces, so ① keeps its two columns before 號.
    QTest::newRow("circled one") << QStringLiteral("①号") << QStringLiteral("  號");
    QTest::newRow("ideographic space") << QStringLiteral("a\u3000b") << QStringLiteral("a  b");
    QTest::newRow("Cyrillic") << QStringLiteral("А") << QStringLiteral("  ");
    // Big5 decodes the kana codes to private use: the character stays.
    QTest::newRow("hiragana kept") << QStringLiteral("ぁ") << QStringLiteral("ぁ");
    // Characters that are not in GB2312, or that GBK cannot encode at all, come back as they are.
    QTest::newRow("GBK-only character kept") << QStringLiteral("丂") << QStringLiteral("丂");
    QTest::newRow("traditional outside GB2312 kept") << QStringLiteral("國") << QStringLiteral("國");
    QTest::newRow("not in GBK kept") << QStringLiteral("€\U0001F600") << QStringLiteral("€\U0001F600");
    QTest::newRow("private use kept") << QStringLiteral("\uE000") << QStringLiteral("\uE000");
}

void TestLang::big5Form()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(GbTextToBig5Form(text), result);
}

void TestLang::big5FormAgreesWithBytes()
{
    // For every character GBK puts in the table's range the Unicode form equals
    // GBK-encode, GbToBig5, Big5-decode, except where that decode would not
    // give a real character.
    QStringDecoder fromGb("GBK");
    int compared = 0;
    for (int i = 0; i < GbToBig5TableSize; ++i) {
        // Rebuilds the pair for slot i, the inverse of entry(): slot 5029 gives 0xA1 + 53 = 0xD6
        // and 0xA1 + 47 = 0xD0.
        const char gb[2] = {char(0xA1 + i / 94), char(0xA1 + i % 94)};
        const QString ch = fromGb.decode(QByteArrayView(gb, 2));
        if (ch.size() != 1 || (ch[0].unicode() >= 0xE000 && ch[0].unicode() <= 0xF8FF))
            continue; // private use: kept as it stands
        // The character must encode back to the same pair, so the conversion below starts from the
        // slot under test.
        QCOMPARE(gbk(ch), QByteArray(gb, 2));
        // A fresh decoder for each character keeps one character's decode error out of the next
        // check.
        QStringDecoder toBig5("Big5");
        const QString viaBytes = toBig5.decode(GbToBig5(gbk(ch)));
        // The Big5 result counts as a character only if decoding raised no error, produced
        // something, is not private use and is not "?". Otherwise the Unicode form is expected to
        // keep the original character.
        const bool real = !toBig5.hasError() && viaBytes.size() >= 1 &&
                          !(viaBytes[0].unicode() >= 0xE000 && viaBytes[0].unicode() <= 0xF8FF) &&
                          viaBytes != u"?";
        const QString expected = real ? viaBytes : ch;
        if (GbTextToBig5Form(ch) != expected)
            QFAIL(qPrintable(QStringLiteral("%1: %2 instead of %3").arg(ch, GbTextToBig5Form(ch), expected)));
        // 8178 is 87 leads (0xA1 to 0xF7) times 94 cells. Counting only assigned positions, the
        // final check means none of them was skipped as private use or as more than one unit.
        compared += !isUnassigned((uchar(gb[0]) << 8) | uchar(gb[1]));
    }
    QCOMPARE(compared, 8178 - 733);
}

void TestLang::toTraditional_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("国") << QStringLiteral("国") << QStringLiteral("國");
    QTest::newRow("ASCII") << QStringLiteral("{\"td1\":\"Tea*2\"}") << QStringLiteral("{\"td1\":\"Tea*2\"}");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("document text") << QStringLiteral("{\"titlehead\":\"门店收银单\",\"td2\":\"实收：35元\"}")
                                   << QStringLiteral("{\"titlehead\":\"門店收銀單\",\"td2\":\"實收：35元\"}");
    QTest::newRow("phrase") << QStringLiteral("头发") << QStringLiteral("頭髮");
    // OpenCC stops at a NUL; the text around it is still mapped and kept whole.
    QTest::newRow("NUL inside") << QStringLiteral("国") + QChar(0) + QStringLiteral("门")
                                << QStringLiteral("國") + QChar(0) + QStringLiteral("門");
    QTest::newRow("character outside the BMP")
        << QStringLiteral("国\U00020000") << QStringLiteral("國\U00020000");
}

void TestLang::toTraditional()
{
    // Texts whose forms both regions share.
    QFETCH(QString, text);
    QFETCH(QString, result);
    // Both regions must give the same result, and the number of code points must not change: "头发"
    // stays two, and the character outside the BMP counts as one.
    for (TraditionalRegion region : {TraditionalRegion::Taiwan, TraditionalRegion::HongKong}) {
        const QString got = ToTraditional(text, region);
        QCOMPARE(got, result);
        QCOMPARE(got.toUcs4().size(), text.toUcs4().size());
    }
}

void TestLang::regionalForms_data()
{
    // Characters whose standard traditional form (OpenCC s2t) differs from Taiwan's
    // or Hong Kong's. Input: simplified text as the service sends it, and the
    // traditional labels that the built-in table gives (臺號 for 台号).
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("taiwan");
    QTest::addColumn<QString>("hongKong");
    QTest::newRow("台") << QStringLiteral("台号") << QStringLiteral("台號") << QStringLiteral("台號");
    QTest::newRow("臺 of the label table")
        << QStringLiteral("臺號：") << QStringLiteral("台號：") << QStringLiteral("台號：");
    QTest::newRow("台 in a phrase") << QStringLiteral("台风") << QStringLiteral("颱風")
                                    << QStringLiteral("颱風");
    QTest::newRow("面 of noodles") << QStringLiteral("红烧牛肉面") << QStringLiteral("紅燒牛肉麵")
                                   << QStringLiteral("紅燒牛肉麪");
    QTest::newRow("为") << QStringLiteral("为") << QStringLiteral("為") << QStringLiteral("為");
    QTest::newRow("众") << QStringLiteral("众") << QStringLiteral("眾") << QStringLiteral("眾");
    QTest::newRow("里") << QStringLiteral("里面") << QStringLiteral("裡面") << QStringLiteral("裏面");
    QTest::newRow("着") << QStringLiteral("着") << QStringLiteral("著") << QStringLiteral("着");
    QTest::newRow("峰, 群, 床") << QStringLiteral("峰群床") << QStringLiteral("峰群床")
                                << QStringLiteral("峯羣牀");
    // Traditional input keeps its characters, in the region's variant.
    QTest::newRow("traditional input")
        << QStringLiteral("爲衆裏") << QStringLiteral("為眾裡") << QStringLiteral("為眾裏");
}

void TestLang::regionalForms()
{
    QFETCH(QString, text);
    QFETCH(QString, taiwan);
    QFETCH(QString, hongKong);
    QCOMPARE(ToTraditional(text, TraditionalRegion::Taiwan), taiwan);
    QCOMPARE(ToTraditional(text, TraditionalRegion::HongKong), hongKong);
}

void TestLang::regionOfSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("hongKong");
    // Without a setting the system locale decides.
    QTest::newRow("zh_HK") << QString() << QStringLiteral("zh_HK") << true;
    QTest::newRow("zh_MO") << QString() << QStringLiteral("zh_MO") << true;
    QTest::newRow("zh_TW") << QString() << QStringLiteral("zh_TW") << false;
    QTest::newRow("zh_CN") << QString() << QStringLiteral("zh_CN") << false;
    QTest::newRow("zh_SG") << QString() << QStringLiteral("zh_SG") << false;
    QTest::newRow("en_US") << QString() << QStringLiteral("en_US") << false;
    // A value that is neither TW nor HK, such as CN, is ignored and the locale decides. " hk "
    // shows that the setting is trimmed and its case ignored.
    QTest::newRow("unknown value") << QStringLiteral("CN") << QStringLiteral("zh_HK") << true;
    // A setting wins over the locale.
    QTest::newRow("TW on zh_HK") << QStringLiteral("TW") << QStringLiteral("zh_HK") << false;
    QTest::newRow("hk on en_US") << QStringLiteral(" hk ") << QStringLiteral("en_US") << true;
}

void TestLang::regionOfSetting()
{
    QFETCH(QString, setting);
    QFETCH(QString, locale);
    QFETCH(bool, hongKong);
    QCOMPARE(TraditionalRegionFor(setting, QLocale(locale)),
             hongKong ? TraditionalRegion::HongKong : TraditionalRegion::Taiwan);
}

QTEST_GUILESS_MAIN(TestLang)
#include "tst_lang.moc"
