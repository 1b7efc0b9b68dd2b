// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// A value for a person to read where the program prints a number rather
// than a display text (stats, tab-separated): a mean or a deviation carries
// no more digits than a meter shows, so 8.768 and not 8.768000000000017.
namespace NumberText {

constexpr int Digits = 6;

// `value` rounded to `digits` significant digits, as %.6g rounds, written
// with a point whatever the locale and without trailing zeros: plain
// digits for the sizes a meter shows (0.0001, 60000000), an exponent
// beyond them (1e-09). Empty for NaN.
QByteArray plain(double value, int digits = Digits);

} // namespace NumberText
