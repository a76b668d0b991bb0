#pragma once
// Text rules that the receipt and the slip share: trimming, line breaks, dotted
// rules, the today's-date mark, the 42-column split, numbers. Widths go through
// i18n/GbkText.h.

#include "i18n/NumberText.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace kova {

// Removes blanks and control characters (everything up to U+0020) at both ends,
// or only at the end.
QString TrimBlanks(QStringView text);
QString TrimRightBlanks(QStringView text);
inline bool IsBlank(QStringView text) { return TrimBlanks(text).isEmpty(); }

// "\r\n", "\n\r" and a lone "\n" become one "\n".
QString NormaliseBreaks(QString text);
// Every "..." becomes "- - - - ", so that a row of points prints as a dashed rule.
QString DotsToDashes(QString text);

// td1 followed by td2; when td2 begins with today's date written "yyyyMMdd", the
// date gives way to "**" and at most 50 characters of td2 after it follow.
QString JoinWithDateMark(const QString& td1, const QString& td2, const QDate& today);

// The 42-column split: the line keeps the first 42 columns (41 when a
// double-width character spans the cut), the rest the next 100 at most.
struct SplitText
{
    QString line;
    QString rest;
};
SplitText SplitAt42(QStringView text);
inline constexpr int LineCols = 42;

// Cuts a text without line breaks into at most maxLines lines by repeated
// SplitAt42. With ruleTests, a text (or, for the receipt header, a rest) that
// begins with "- - " once trimmed is not split further; ruleTestSplits tells for
// how many splits the test is made.
QStringList WrapLines(const QString& text, int maxLines, int ruleTestSplits);

// Cut at line breaks into at most maxLines lines; with lastHoldsRest the last one
// keeps all that follows (breaks included), otherwise the rest is dropped.
QStringList BreakLines(const QString& text, int maxLines, bool lastHoldsRest);

// Integer and decimal reading as a receipt needs it; leading and trailing
// blanks allowed. Throw ConversionError on anything else.
int ReadInteger(QStringView text);
double ReadDecimal(QStringView text);

// Comparisons with the fixed Chinese words of the layout. They are simplified
// (GB) text; in Big5 mode the document has been turned into traditional text
// first, so a word with Chinese characters never matches it there, while plain
// ASCII words still do.
class LayoutWords
{
public:
    explicit LayoutWords(bool big5) : m_big5(big5) {}
    bool equals(QStringView text, QStringView word) const;
    bool contains(QStringView text, QStringView word) const;
    bool startsWith(QStringView text, QStringView word) const;
    bool usable(QStringView word) const;

private:
    bool m_big5;
};

// In English mode the heading words of body rows become English ("品名" Name,
// "数量" Qty, "单价" Price and, with withAmount, "金额" Amount).
QString EnglishHeadingWords(QString text, bool withAmount);

} // namespace kova
