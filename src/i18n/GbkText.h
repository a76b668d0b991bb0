#pragma once
// Widths, cuts and pads of receipt and table text, counted in GBK columns:
// 1 for a character below U+0080, 2 for every other character. Every width,
// limit, wrap and pad of the program goes through these helpers; a cut never
// splits a character (a surrogate pair stays whole).

#include <QString>
#include <QStringList>
#include <QStringView>

namespace kova {

// Width of one code point in GBK columns.
constexpr int GbkCharWidth(char32_t ucs) { return ucs < 0x80 ? 1 : 2; }

// Width of a text in GBK columns.
int GbkWidth(QStringView text);

// Longest prefix whose width is at most maxCols (empty for maxCols <= 0).
QString GbkLeft(QStringView text, int maxCols);

// What is left after GbkLeft(text, maxCols).
QString GbkRest(QStringView text, int maxCols);

// Pads with blanks on the right (PadRight) or left (PadLeft) to cols columns;
// a text already as wide or wider is returned unchanged.
QString GbkPadRight(QStringView text, int cols);
QString GbkPadLeft(QStringView text, int cols);

// Centres a text on a line of cols columns the way titles are centred: while
// it is narrower than cols, one blank goes before it and one after. So both
// sides get the same number of blanks and an odd gap leaves the result one
// column wider than cols; a text as wide or wider is returned unchanged.
QString GbkCentre(QStringView text, int cols);

// Splits a text into pieces of at most maxCols columns each (no piece empty
// unless the text is empty, which gives one empty piece).
QStringList GbkWrap(QStringView text, int maxCols);

} // namespace kova
