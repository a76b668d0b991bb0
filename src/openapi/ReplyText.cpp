// Reply cut, "\u" escapes and several objects back to back.
#include "logging/Error.h"
#include "openapi/OpenApi.h"

#include <QStringDecoder>

#include <cstring>

namespace kova {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Writes the UTF-8 form of cp at p; returns the position after it.
char* PutUtf8(char* p, char32_t cp)
{
    if (cp < 0x80) {
        *p++ = char(cp);
    } else if (cp < 0x800) {
        *p++ = char(0xC0 | (cp >> 6));
        *p++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *p++ = char(0xE0 | (cp >> 12));
        *p++ = char(0x80 | ((cp >> 6) & 0x3F));
        *p++ = char(0x80 | (cp & 0x3F));
    } else {
        *p++ = char(0xF0 | (cp >> 18));
        *p++ = char(0x80 | ((cp >> 12) & 0x3F));
        *p++ = char(0x80 | ((cp >> 6) & 0x3F));
        *p++ = char(0x80 | (cp & 0x3F));
    }
    return p;
}

// Reads the four digits of an escape at text[pos] ("\u" included) when they are all
// there and all hexadecimal; -1 otherwise. Used to look ahead for a low surrogate.
int FullEscapeAt(const QByteArray& text, qsizetype pos)
{
    if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u')
        return -1;
    int v = 0;
    for (int k = 0; k < 4; ++k) {
        const int h = HexValue(text[pos + 2 + k]);
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

} // namespace

QByteArray CutReplyToFirstBrace(const QByteArray& reply)
{
    const qsizetype brace = reply.indexOf('{');
    return brace > 0 ? reply.mid(brace) : reply;
}

QByteArray DecodeUnicodeEscapes(const QByteArray& text)
{
    // Works on UTF-8 bytes: no byte of a multi-byte sequence is a backslash or "u",
    // so scanning bytes never cuts a character. The result is never longer than the
    // text (an escape of six characters gives at most three bytes, a pair of twelve
    // gives four), so it is written into one buffer of that size.
    const qsizetype n = text.size();
    const char* in = text.constData();
    QByteArray out(n, Qt::Uninitialized);
    char* w = out.data();
    qsizetype i = 0;
    auto copy = [&](qsizetype from, qsizetype count) {
        memcpy(w, in + from, size_t(count));
        w += count;
    };
    while (i < n) {
        const char* found = static_cast<const char*>(memchr(in + i, '\\', size_t(n - i)));
        if (!found) {
            copy(i, n - i);
            break;
        }
        const qsizetype slash = found - in;
        copy(i, slash - i);
        i = slash;
        if (i + 1 >= n || in[i + 1] != 'u') {
            // Any other escape, "\\" included, is copied whole: the backslash it
            // escapes can then never start a "\u".
            const qsizetype len = qMin<qsizetype>(2, n - i);
            copy(i, len);
            i += len;
            continue;
        }
        qsizetype j = i + 2;
        char32_t unit = 0;
        int digits = 0;
        while (digits < 4 && j < n) {
            const int h = HexValue(in[j]);
            if (h < 0)
                throw ConversionError(QStringLiteral("'%1' is not a valid hexadecimal escape")
                                          .arg(QString::fromUtf8(text.mid(i, j - i + 1))));
            unit = unit * 16 + char32_t(h);
            ++digits;
            ++j;
        }
        if (digits == 0)
            throw ConversionError(QStringLiteral("'\\u' at the end of the reply is not a valid escape"));

        if (unit < 0x20 || unit == '"' || unit == '\\') {
            copy(i, j - i); // JSON must keep these escaped
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int low = FullEscapeAt(text, j);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                w = PutUtf8(w, 0x10000 + ((unit - 0xD800) << 10) + (char32_t(low) - 0xDC00));
                j += 6;
            } else {
                copy(i, j - i); // a lone half has no UTF-8 form
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            copy(i, j - i);
        } else {
            w = PutUtf8(w, unit);
        }
        i = j;
    }
    out.truncate(w - out.constData());
    return out;
}

QByteArray EncodeUnicodeEscapes(const QByteArray& text)
{
    if (text.size() <= 1)
        return text;
    bool ascii = true;
    for (const char c : text) {
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text;
    static constexpr char Hex[] = "0123456789abcdef";
    // A leading byte-order mark is a character of the text like any other: kept.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString wide = utf8.decode(text);
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar ch : wide) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            out += char(u);
        } else {
            const char esc[6] = {
                '\\', 'u', Hex[(u >> 12) & 0xF], Hex[(u >> 8) & 0xF], Hex[(u >> 4) & 0xF], Hex[u & 0xF]};
            out.append(esc, 6);
        }
    }
    return out;
}

Json LastObjectRule(const QByteArray& replyText)
{
    QByteArray text = replyText;
    Json result = ParseJsonText(text);
    for (qsizetype pair = text.indexOf("}{"); pair >= 0; pair = text.indexOf("}{")) {
        // The whole rest is kept: a long last object must not be cut short.
        text = text.mid(pair + 1);
        result = ParseJsonText(text);
    }
    return result;
}

} // namespace kova
