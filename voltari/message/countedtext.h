// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QString>

// A count and what it counts, as every line the program prints says it:
// "1 reading", "0 readings", "1,234 meters". The forms are given whole
// ("reading waits", "readings wait"), since English plurals are not
// always an added s.
namespace CountedText {

// The number in `locale`'s digits; the C locale (the default) writes
// plain digits without grouping.
QString of(qint64 count, const char *one, const char *many, const QLocale &locale = QLocale::c());

} // namespace CountedText
