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

// The factor from a record's unit to the unit shown, when the two are
// different units of one quantity; resistance converts only for the
// resistance function, never for continuity.
std::optional<double> trendConversion(QStringView from, QStringView shown, std::uint8_t function);
