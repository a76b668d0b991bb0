#pragma once
// Numbers written as text: the shortest general form with at most 15 significant
// digits, no thousands separators ("15", "7.5", "3.33333333333333", "1E15").
// Every number the program shows or prints goes through this one function.

#include <QString>

namespace kova {

QString FloatText(double value);

} // namespace kova
