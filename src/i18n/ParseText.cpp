/*
 * Each reader checks the characters itself before Qt converts them, so Qt's own leniency never
 * widens what a form accepts, and then applies the range. Every rejection, whether of shape,
 * overflow or range, ends as nullopt because ok starts false.
 */
#include "i18n/ParseText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kova {

namespace {

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsHexDigit(QChar c)
{
    return IsDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool AllOf(QStringView text, bool (*accept)(QChar))
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), accept);
}

bool IsHexPrefixed(QStringView t)
{
    return t.size() > 2 && t[0] == QLatin1Char('0') && (t[1] == QLatin1Char('x') || t[1] == QLatin1Char('X'));
}

} // namespace

std::optional<qint64> ReadWholeNumber(QStringView text, WholeNumberForm form, qint64 lo, qint64 hi)
{
    // Digits is not trimmed, so " 5" is rejected there but accepted by the other forms.
    const QStringView t = form == WholeNumberForm::Digits ? text : text.trimmed();
    bool ok = false;
    qint64 v = 0;
    // IsHexPrefixed needs at least one character after "0x". A bare "0x" falls to the decimal
    // branch and fails there, since 'x' is not a digit.
    if (form == WholeNumberForm::SignedOrHex && IsHexPrefixed(t)) {
        if (AllOf(t.mid(2), IsHexDigit))
            v = t.mid(2).toLongLong(&ok, 16);
    } else if (form == WholeNumberForm::Digits) {
        if (AllOf(t, IsDigit))
            v = t.toLongLong(&ok, 10);
    } else {
        // A lone "+" or "-" leaves an empty rest, which AllOf rejects.
        const bool signedText = !t.isEmpty() && (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-'));
        if (AllOf(signedText ? t.mid(1) : t, IsDigit))
            v = t.toLongLong(&ok, 10); // fails on a value beyond 64 bits
    }
    if (!ok || v < lo || v > hi)
        return std::nullopt;
    return v;
}

std::optional<qint32> WholeNumber32(QStringView text)
{
    const auto v = ReadWholeNumber(text, WholeNumberForm::Signed, std::numeric_limits<qint32>::min(),
                                   std::numeric_limits<qint32>::max());
    // The range was already limited to 32 bits, so the cast keeps the value.
    return v ? std::optional<qint32>(static_cast<qint32>(*v)) : std::nullopt;
}

std::optional<double> DecimalNumber(QStringView text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Text like "inf" or "nan" converts but is refused here.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<QTime> ReadTimeOfDay(QStringView text)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral("([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2})(?:\\.([0-9]{1,3}))?)?")));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // One to three digits each; a field that is not there reads as 0.
    auto field = [&m](int n) { return m.capturedView(n).toInt(); };
    // Milliseconds are right-padded, so ".5" reads as 500 and a missing field reads as 0.
    const int ms = m.captured(4).leftJustified(3, QLatin1Char('0')).toInt();
    const QTime t(field(1), field(2), field(3), ms);
    // The pattern accepts "25:00" or "10:60", and QTime rejects them here.
    if (!t.isValid())
        return std::nullopt;
    return t;
}

QString TimeOfDayText(const QTime& time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace kova
