#pragma once
// Whole numbers, decimal numbers and times of day read from text: the settings
// file, the settings page, the service's replies and the shop list all read their
// numbers here, so that "a whole number" means the same everywhere. Each reader
// gives no value for text it does not take; what that means is the caller's.

#include <QString>
#include <QStringView>
#include <QTime>

#include <limits>
#include <optional>

namespace kova {

enum class WholeNumberForm
{
    Signed,      // blanks around it allowed, an optional sign, decimal digits
    SignedOrHex, // as Signed, or "0x"/"0X" followed by hexadecimal digits
    Digits       // decimal digits only: no blank, no sign, not empty
};

// A whole number in [lo, hi] written in the given form; anything else gives none.
std::optional<qint64> ReadWholeNumber(QStringView text, WholeNumberForm form = WholeNumberForm::Signed,
                                      qint64 lo = std::numeric_limits<qint64>::min(),
                                      qint64 hi = std::numeric_limits<qint64>::max());
// A whole number that fits 32 bits, from text (blanks around it allowed).
std::optional<qint32> WholeNumber32(QStringView text);
// A finite decimal number with a point, from text (blanks around it allowed).
std::optional<double> DecimalNumber(QStringView text);

// A time of day as H:m, H:m:s or H:m:s.z (blanks around it allowed).
std::optional<QTime> ReadTimeOfDay(QStringView text);
// A time of day as the settings file writes it: "HH:mm:ss".
QString TimeOfDayText(const QTime& time);

} // namespace kova
