/*
 * Builds the text from QString's scientific form with 14 decimals: it takes the 15 digits and the
 * exponent, strips trailing zeros, then writes E notation for exponents of 15 or more or below -5,
 * and plain digits otherwise.
 */
#include "i18n/NumberText.h"

#include <cmath>

namespace kova {

QString FloatText(double value)
{
    // -0 compares equal to 0 and so also gives "0".
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? QStringLiteral("0") : QString::number(value);
    // 15 significant digits, then the shortest form of them.
    const QString e = QString::number(std::fabs(value), 'e', 14); // d.ddddddddddddddde+XX
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(1) + e.mid(2, ePos - 2);
    const int exp = e.mid(ePos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    QString out;
    if (exp >= 15 || exp < -5) {
        out = digits.left(1);
        if (digits.size() > 1)
            out += QLatin1Char('.') + digits.mid(1);
        out += QLatin1Char('E') + QString::number(exp);
    } else if (exp >= 0) {
        if (digits.size() <= exp + 1)
            out = digits + QString(exp + 1 - digits.size(), QLatin1Char('0'));
        else
            out = digits.left(exp + 1) + QLatin1Char('.') + digits.mid(exp + 1);
    } else {
        // For example, 0.0001234 has exponent -4, giving "0." + "000" + "1234".
        out = QStringLiteral("0.") + QString(-exp - 1, QLatin1Char('0')) + digits;
    }
    return value < 0 ? QLatin1Char('-') + out : out;
}

} // namespace kova
