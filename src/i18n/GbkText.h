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

// Blanks that centre a text of this width in cols columns, followed by the text.
QString GbkCentre(QStringView text, int cols);

// Splits a text into pieces of at most maxCols columns each (no piece empty
// unless the text is empty, which gives one empty piece).
QStringList GbkWrap(QStringView text, int maxCols);

} // namespace kova
