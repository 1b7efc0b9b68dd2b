// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

struct ReadingRecord;

// How a trend plot reads a record: the unit and scale its measuring range
// selects, the divisor of its count and its overload limit, and the factor
// that brings its value into the unit shown. The chart on the window and
// the printed trend pages both follow these rules.
struct TrendRow
{
    QStringView unit;
    int scale; // the chart's TopY; BottomY is its negative
    int divisor; // 0: the count is the value, never overloaded
    int limit; // overloaded when count / divisor is above it
};

// The record's row by function code and range code (the secondary range
// code for frequency); none for unknown functions and ranges.
std::optional<TrendRow> trendRowOf(const ReadingRecord &record);

// A value drawn for an overloaded reading: beyond every scale, so off the top.
inline constexpr float OffScaleValue = 6000.0f;

// What an overloaded reading becomes: off the top of every scale on the
// screen; on paper it keeps its value, since the curve there is limited to
// the scale anyway.
enum class OverloadPolicy { OffScale, KeepValue };

// A record's value on a trend whose unit box shows `unitText`: its count
// through its range's divisor, the overload rule, then the conversion into
// the unit shown. Unknown functions and ranges give the count itself.
float trendValue(const ReadingRecord &record, QStringView unitText, OverloadPolicy overloads);

// A current reading of the one-range function puts the chart's scale back
// to +-1000 for the rest of the plot.
inline constexpr float ResetScale = 1000.0f;
bool resetsTrendScale(const ReadingRecord &record);

// What a trend draws on one axis: a function with the SI unit of its
// ranges' units (millivolts and volts are one kind, DC and AC volts two).
// A trend draws only the records of its last record's kind, since the
// axis is that kind's; a function without a row has no unit.
struct TrendKind
{
    std::uint8_t function = 0;
    QStringView unit;

    friend bool operator==(const TrendKind &, const TrendKind &) = default;
};
TrendKind trendKindOf(const ReadingRecord &record);

// The factor from a record's unit to the unit shown, when the two are
// different units of one quantity; resistance converts only for the
// resistance function, never for continuity, and diode values never.
std::optional<double> trendConversion(QStringView from, QStringView shown, std::uint8_t function);
