/*
 * Measures text in GBK columns one character at a time: charLen keeps a surrogate pair together,
 * and prefixEnd finds the cut point that GbkLeft, GbkRest and GbkWrap all share. The pad and
 * centre helpers measure once with GbkWidth and then add blanks.
 */
#include "i18n/GbkText.h"


namespace kova {

namespace {
// Length in UTF-16 units of the character starting at i (a surrogate pair is one character).
qsizetype charLen(QStringView text, qsizetype i)
{
    return (QChar::isHighSurrogate(text[i].unicode()) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode()))
               ? 2
               : 1;
}

// Index just past the longest prefix of at most maxCols columns.
qsizetype prefixEnd(QStringView text, int maxCols)
{
    if (maxCols <= 0)
        return 0;
    int cols = 0;
    for (qsizetype i = 0; i < text.size(); i += charLen(text, i)) {
        // Only the first UTF-16 unit is measured, so a surrogate pair counts 2 columns because its
        // high unit is above 0x7F.
        cols += GbkCharWidth(text[i].unicode());
        // The cut falls before the character that overflows. For example, "ab中" with maxCols 3
        // reaches 1, 2, then 4, and returns 2.
        if (cols > maxCols)
            return i;
    }
    return text.size();
}
} // namespace

int GbkWidth(QStringView text)
{
    int cols = 0;
    for (qsizetype i = 0; i < text.size(); i += charLen(text, i))
        cols += GbkCharWidth(text[i].unicode());
    return cols;
}

QString GbkLeft(QStringView text, int maxCols) { return text.left(prefixEnd(text, maxCols)).toString(); }

QString GbkRest(QStringView text, int maxCols) { return text.mid(prefixEnd(text, maxCols)).toString(); }

QString GbkPadRight(QStringView text, int cols)
{
    const int w = GbkWidth(text);
    return w >= cols ? text.toString() : text.toString() + QString(cols - w, QLatin1Char(' '));
}

QString GbkPadLeft(QStringView text, int cols)
{
    const int w = GbkWidth(text);
    return w >= cols ? text.toString() : QString(cols - w, QLatin1Char(' ')) + text.toString();
}

QString GbkCentre(QStringView text, int cols)
{
    const int w = GbkWidth(text);
    if (w >= cols)
        return text.toString();
    // The same count of blanks goes on each side. For example, width 3 on 8 columns gives (5+1)/2
    // = 3 blanks each side, 9 columns in all.
    const QString blanks((cols - w + 1) / 2, QLatin1Char(' '));
    return blanks + text.toString() + blanks;
}

QStringList GbkWrap(QStringView text, int maxCols)
{
    QStringList out;
    // A maxCols of 0 or less gives the whole text as one piece, not a cut.
    if (text.isEmpty() || maxCols <= 0) {
        out << text.toString();
        return out;
    }
    while (!text.isEmpty()) {
        qsizetype end = prefixEnd(text, maxCols);
        // This only happens when the first character is wider than maxCols, for example "中" with
        // maxCols 1, which becomes a piece of its own.
        if (end == 0) // a character wider than the limit still moves on
            end = charLen(text, 0);
        out << text.left(end).toString();
        text = text.mid(end);
    }
    return out;
}

} // namespace kova
