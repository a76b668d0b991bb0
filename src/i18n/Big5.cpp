// GB2312-to-Big5 by the built-in table, and the simplified-to-traditional
// mapping of whole texts.

#include "i18n/Lang.h"

#include <opencc/opencc.h>
#include <unicode/ucnv.h>

#include <QStringList>

#include <memory>
#include <vector>

namespace kova {

namespace {

constexpr int Cells = 94;
constexpr quint16 TwoBlanks = 0x2020;

bool isLead(uchar b)
{
    return b >= 0xA1 && b <= 0xF7;
}
bool isTrail(uchar b)
{
    return b >= 0xA1 && b <= 0xFE;
}
bool isPrivateUse(char16_t c)
{
    return c >= 0xE000 && c <= 0xF8FF;
}

struct ConverterCloser
{
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr openStrict(const char* name)
{
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr cnv(ucnv_open(name, &err));
    if (U_FAILURE(err))
        return nullptr;
    ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    return U_SUCCESS(err) ? std::move(cnv) : nullptr;
}

// The one BMP character a two-byte code stands for, or 0.
char16_t decodePair(UConverter* cnv, quint16 code)
{
    const char in[2] = {char(code >> 8), char(code & 0xFF)};
    UChar out[4];
    UErrorCode err = U_ZERO_ERROR;
    ucnv_reset(cnv);
    const int32_t n = ucnv_toUChars(cnv, out, 4, in, 2, &err);
    return U_SUCCESS(err) && n == 1 ? char16_t(out[0]) : char16_t(0);
}

// For every BMP character: what the Big5 form puts in its place. 0 keeps the
// character, a blank stands for the two blanks of an entry 0x2020. Built once
// from the table; GB2312 and Big5 hold BMP characters only, so a flat array
// indexed by the character is a direct lookup.
class Big5FormMap
{
public:
    Big5FormMap() : m_map(0x10000, 0)
    {
        const ConverterPtr gbk = openStrict("windows-936");
        const ConverterPtr big5 = openStrict("windows-950");
        if (!gbk || !big5)
            return; // ICU without its CJK data: every character is kept
        for (int i = 0; i < GbToBig5TableSize; ++i) {
            const quint16 gb = quint16(((0xA1 + i / Cells) << 8) | (0xA1 + i % Cells));
            const char16_t ch = decodePair(gbk.get(), gb);
            if (ch == 0 || isPrivateUse(ch))
                continue;
            const quint16 entry = GbToBig5Table[i];
            if (entry == TwoBlanks) {
                m_map[ch] = u' ';
                continue;
            }
            // Entries Big5 decodes to private use (the kana of the extension
            // area) or not at all leave the character as it is.
            const char16_t to = decodePair(big5.get(), entry);
            if (to != 0 && !isPrivateUse(to))
                m_map[ch] = to;
        }
    }
    char16_t operator[](char16_t c) const { return m_map[c]; }

private:
    std::vector<char16_t> m_map;
};

const Big5FormMap& big5FormMap()
{
    static const Big5FormMap map;
    return map;
}

// One OpenCC converter per region for the life of the process. Its conversions are
// const and thread-safe (only opencc_error is not, and it is read once here).
class OpenCcConverter
{
public:
    explicit OpenCcConverter(const char* config)
    {
        const opencc_t failed = reinterpret_cast<opencc_t>(-1);
        m_cc = opencc_open(QByteArray(QByteArrayLiteral("/usr/share/opencc/") + config).constData());
        if (m_cc == failed)
            m_cc = opencc_open(config); // the library's own data folder
        if (m_cc == failed) {
            m_cc = nullptr;
            m_error = QStringLiteral("OpenCC %1 cannot be opened: ").arg(QLatin1String(config)) +
                      QString::fromUtf8(opencc_error());
        }
    }
    ~OpenCcConverter()
    {
        if (m_cc)
            opencc_close(m_cc);
    }
    OpenCcConverter(const OpenCcConverter&) = delete;
    OpenCcConverter& operator=(const OpenCcConverter&) = delete;

    bool ok() const { return m_cc != nullptr; }
    const QString& error() const { return m_error; }

    // OpenCC's result, or the text unchanged when OpenCC fails on it.
    QString convert(QStringView text) const
    {
        const QByteArray in = text.toUtf8();
        char* out = opencc_convert_utf8(m_cc, in.constData(), size_t(in.size()));
        if (!out)
            return text.toString();
        QString result = QString::fromUtf8(out);
        opencc_convert_utf8_free(out);
        return result;
    }

private:
    opencc_t m_cc = nullptr;
    QString m_error;
};

const OpenCcConverter& converter(TraditionalRegion region)
{
    static const OpenCcConverter taiwan("s2tw.json");
    static const OpenCcConverter hongKong("s2hk.json");
    return region == TraditionalRegion::HongKong ? hongKong : taiwan;
}

// OpenCC's Taiwan table keeps the formal 臺 (台号 gives 臺號); shops in Taiwan
// write 台, as Hong Kong's table does.
QString regionalForms(QString text, TraditionalRegion region)
{
    if (region == TraditionalRegion::Taiwan)
        text.replace(QChar(0x81FA), QChar(0x53F0));
    return text;
}

qsizetype codePoints(QStringView text)
{
    return text.toUcs4().size();
}

} // namespace

QByteArray GbToBig5(const QByteArray& gb)
{
    QByteArray out;
    out.reserve(gb.size());
    for (qsizetype i = 0; i < gb.size(); ++i) {
        const uchar b = uchar(gb[i]);
        if (isLead(b) && i + 1 < gb.size() && isTrail(uchar(gb[i + 1]))) {
            const quint16 entry = GbToBig5Table[(b - 0xA1) * Cells + (uchar(gb[i + 1]) - 0xA1)];
            out.append(char(entry >> 8));
            out.append(char(entry & 0xFF));
            ++i;
        } else {
            out.append(char(b));
        }
    }
    return out;
}

QString GbTextToBig5Form(const QString& text)
{
    const Big5FormMap& map = big5FormMap();
    QString out;
    out.reserve(text.size());
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        const char16_t to = c < 0x80 || QChar::isSurrogate(c) ? char16_t(0) : map[c];
        if (to == 0)
            out.append(qc);
        else if (to == u' ')
            out.append(QLatin1String("  "));
        else
            out.append(QChar(to));
    }
    return out;
}

TraditionalRegion TraditionalRegionFor(QStringView setting, const QLocale& system)
{
    const QString t = setting.trimmed().toString().toUpper();
    if (t == QLatin1String("TW"))
        return TraditionalRegion::Taiwan;
    if (t == QLatin1String("HK"))
        return TraditionalRegion::HongKong;
    const bool hongKong = system.language() == QLocale::Chinese &&
                          (system.territory() == QLocale::HongKong || system.territory() == QLocale::Macau);
    return hongKong ? TraditionalRegion::HongKong : TraditionalRegion::Taiwan;
}

QString ToTraditional(const QString& text, TraditionalRegion region)
{
    const OpenCcConverter& cc = converter(region);
    if (text.isEmpty() || !cc.ok())
        return text;
    QString whole = cc.convert(text);
    const qsizetype count = codePoints(text);
    if (codePoints(whole) == count)
        return regionalForms(whole, region);
    // OpenCC changed the number of characters (a phrase of another length,
    // or a NUL that ended its input): map one character at a time instead,
    // keeping any character that does not map to exactly one.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len =
            QChar::isHighSurrogate(text[i].unicode()) && i + 1 < text.size() && text[i + 1].isLowSurrogate()
                ? 2
                : 1;
        const QStringView ch = QStringView(text).mid(i, len);
        const QString mapped = cc.convert(ch);
        out += codePoints(mapped) == 1 ? mapped : ch.toString();
        i += len;
    }
    return regionalForms(out, region);
}

QString TraditionalMappingError()
{
    QStringList errors;
    for (TraditionalRegion region : {TraditionalRegion::Taiwan, TraditionalRegion::HongKong})
        if (!converter(region).error().isEmpty())
            errors << converter(region).error();
    return errors.join(QStringLiteral("; "));
}

} // namespace kova
