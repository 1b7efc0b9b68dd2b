// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// How the grid's texts become cells of an .xlsx workbook: numbers keep the
// decimals the grid shows, stamps become real dates and times.
namespace XlsxCells {

// A grid text that shows a number, and how many decimals it shows.
struct Number
{
    double value = 0.0;
    int decimals = 0;
};

// "1.234" is 1.234 with 3 decimals, "-600" is -600 with none. The decimal
// separator is whatever stands between the digits, so a grid written in any
// locale reads back; overload texts, dashes and empty texts are no number.
std::optional<Number> number(QStringView text);

// The number format that shows `decimals` decimals: "0", "0.0", "0.00", ...
QByteArray numberFormat(int decimals);

// The spreadsheet number format for a Qt date or time format, so that a
// cell shows a stamp as the grid does ("dd/MM/yyyy" gives "dd/mm/yyyy",
// "h:mm:ss AP" gives "h:mm:ss AM/PM"). Literal characters are escaped.
QByteArray stampFormat(const QString &qtFormat);

// What a day-count stamp becomes: a time of day (no whole part), a date (no
// fraction), both, or no value a spreadsheet holds (before 1 March 1900,
// where spreadsheet day numbers and day counts part, past 9999, or not a
// number at all): then the cell keeps the grid's text.
enum class Stamp { Time, Date, DateTime, Text };
Stamp stampKind(double dayCount);

} // namespace XlsxCells
