// SPDX-License-Identifier: GPL-3.0-or-later
#include "numbertext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace NumberText {

QByteArray plain(double value, int digits)
{
    if (std::isnan(value))
        return {};
    // Rounded through its decimal text, so that what is printed next is
    // the shortest text of the rounded value: its digits and no others.
    char buffer[400];
    if (std::isfinite(value)) {
        std::snprintf(buffer, sizeof buffer, "%.*e", digits > 0 ? digits - 1 : 0, value);
        value = std::strtod(buffer, nullptr);
    }
    if (value == 0.0)
        value = 0.0; // no "-0"
    const double magnitude = std::fabs(value);
    const bool fixed = magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e15);
    const auto result = fixed
        ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
        : std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, result.ptr - buffer);
}

} // namespace NumberText
