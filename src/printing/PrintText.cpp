/*
 * Text helpers for the renderers: blank trimming, line-break normalising, wrapping by display
 * columns through the Gbk width functions, number parsing that throws ConversionError, and a word
 * matcher that can be limited to ASCII. Here a blank is any character at or below U+0020, control
 * characters included. WrapLines builds on SplitAt42, which cuts at LineCols and keeps at most
 * RestCols of the rest, so text beyond that cap is lost at each split.
 */
#include "printing/PrintText.h"

#include "i18n/GbkText.h"
#include "i18n/ParseText.h"
#include "logging/Error.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace kova {

namespace {
bool IsBlankChar(QChar c)
{
    return c.unicode() <= 0x20;
}
constexpr int RestCols = 100;
} // namespace

QString TrimBlanks(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && IsBlankChar(text[b]))
        ++b;
    while (e > b && IsBlankChar(text[e - 1]))
        --e;
    return text.mid(b, e - b).toString();
}

QString TrimRightBlanks(QStringView text)
{
    qsizetype e = text.size();
    while (e > 0 && IsBlankChar(text[e - 1]))
        --e;
    return text.left(e).toString();
}

QString NormaliseBreaks(QString text)
{
    // CRLF is replaced before LFCR, so "\r\n\r" ends up as a single "\n"; a lone "\r" is left in
    // place.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    return text;
}

QString DotsToDashes(QString text)
{
    // Each "..." becomes 8 characters, which widens the line: "a...b" becomes "a- - - - b".
    return text.replace(QStringLiteral("..."), QStringLiteral("- - - - "));
}

QString JoinWithDateMark(const QString& td1, const QString& td2, const QDate& today)
{
    // When td2 starts with today's date as yyyyMMdd, the date is replaced by "**" and only the
    // next 50 characters are kept: eight date digits followed by "A12" give td1 + "**A12".
    if (td2.size() >= 8 && QStringView(td2).left(8) == today.toString(QStringLiteral("yyyyMMdd")))
        return td1 + QStringLiteral("**") + td2.mid(8, 50);
    return td1 + td2;
}

SplitText SplitAt42(QStringView text)
{
    return {GbkLeft(text, LineCols), GbkLeft(GbkRest(text, LineCols), RestCols)};
}

QStringList WrapLines(const QString& text, int maxLines, int ruleTestSplits)
{
    QStringList lines;
    QString cur = text;
    // The loop stops one line short of maxLines so the last entry can take the remainder unsplit;
    // a maxLines of 1 or less returns the text whole.
    for (int split = 0; lines.size() < maxLines - 1; ++split) {
        if (GbkWidth(cur) <= LineCols)
            break;
        // Only the first ruleTestSplits pieces are checked for a leading "- - "; such a piece
        // stays on one line, however wide.
        if (split < ruleTestSplits && TrimBlanks(cur).startsWith(u"- - "))
            break;
        SplitText s = SplitAt42(cur);
        lines << s.line;
        cur = s.rest;
    }
    lines << cur;
    return lines;
}

QStringList BreakLines(const QString& text, int maxLines, bool lastHoldsRest)
{
    QStringList parts = text.split(QLatin1Char('\n'));
    // With maxLines 3 and five parts, lastHoldsRest joins parts 3 to 5 with newlines into the
    // third entry; otherwise parts 4 and 5 are dropped.
    if (parts.size() <= maxLines)
        return parts;
    if (lastHoldsRest) {
        const QString rest = parts.mid(maxLines - 1).join(QLatin1Char('\n'));
        parts = parts.mid(0, maxLines - 1);
        parts << rest;
        return parts;
    }
    return parts.mid(0, maxLines);
}

int ReadInteger(QStringView text)
{
    // The int bounds make an out-of-range value fail here instead of wrapping in the cast below.
    const std::optional<qint64> v =
        ReadWholeNumber(TrimBlanks(text), WholeNumberForm::Signed, std::numeric_limits<int>::min(),
                        std::numeric_limits<int>::max());
    if (!v)
        throw ConversionError(QLatin1Char('\'') + text.toString() +
                              QStringLiteral("' is not a valid integer value"));
    return static_cast<int>(*v);
}

double ReadDecimal(QStringView text)
{
    // The pattern allows only digits, one point and an exponent: "1.", ".5" and "-2e3" pass, while
    // "." and "1e" do not.
    static const QRegularExpression re(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString t = TrimBlanks(text);
    bool ok = re.match(t).hasMatch();
    double v = 0;
    if (ok)
        v = t.toDouble(&ok);
    // A value that overflows, such as "1e400", is rejected along with text that does not match.
    if (!ok || !std::isfinite(v))
        throw ConversionError(QLatin1Char('\'') + text.toString() +
                              QStringLiteral("' is not a valid floating point value"));
    return v;
}

bool LayoutWords::usable(QStringView word) const
{
    // In Big5 mode only pure ASCII words can match; a word with any character at or above 0x80
    // makes every test false.
    if (!m_big5)
        return true;
    for (QChar c : word)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool LayoutWords::equals(QStringView text, QStringView word) const
{
    return usable(word) && text == word;
}

bool LayoutWords::contains(QStringView text, QStringView word) const
{
    return usable(word) && text.contains(word);
}

bool LayoutWords::startsWith(QStringView text, QStringView word) const
{
    return usable(word) && text.startsWith(word);
}

QString EnglishHeadingWords(QString text, bool withAmount)
{
    text.replace(QStringLiteral("品名"), QStringLiteral("Name"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("数量"), QStringLiteral("Qty"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("单价"), QStringLiteral("Price"), Qt::CaseInsensitive);
    // The Amount heading is replaced only when withAmount is set; the other three headings are
    // replaced every time.
    if (withAmount)
        text.replace(QStringLiteral("金额"), QStringLiteral("Amount"), Qt::CaseInsensitive);
    return text;
}

} // namespace kova
