// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

class QLocale;

// SI prefixes as the History window shows values: its axis, its readout, its
// statistics and its limits, so that all of them read alike.
namespace SiPrefix {

// The power of ten of the prefix that suits values around `magnitude`:
// 3 for 1500, -3 for 0.0035, 0 for zero; from -12 (p) to 9 (G).
int exponentFor(double magnitude);
// "k", "m", "µ", ...; empty for 0.
QString text(int exponent);
// The power of ten of a prefix letter (µ or u for micro), if it is one.
bool exponentOf(QChar prefix, int *exponent);

// `value` in `unit` with the prefix that suits it and at most `digits`
// significant digits, in the locale's way: "3.418 mF", "-12.5 µV", "0 V".
// Empty for NaN.
QString valueText(double value, QStringView unit, const QLocale &locale, int digits = 6);

} // namespace SiPrefix
