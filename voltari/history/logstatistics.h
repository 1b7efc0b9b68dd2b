// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "currentcharge.h"
#include "measurementkind.h"
#include "runningstats.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class LogGridModel;
struct ReadingRecord;

namespace Measurement {
// A record's arrival in seconds since the day count's epoch (30 December
// 1899), one number that orders readings in time.
double arrivalSeconds(const ReadingRecord &record);
// The same, or NaN when the stamp is no date and time of day, as in a
// damaged file: a date that is not a whole day after 30 December 1899 in
// the calendar's years, or a time of day outside [0, 1).
double validArrivalSeconds(const ReadingRecord &record);
// The same in whole milliseconds, or -1 for a stamp that is no date; the
// clock stamps whole milliseconds, so intervals are cut without rounding.
std::int64_t validArrivalMs(const ReadingRecord &record);
} // namespace Measurement

// The whole log's statistics, one entry per kind of measurement in the order
// of each kind's first reading. Rows with an empty Func are left out.
class LogStatistics
{
public:
    struct Entry
    {
        MeasurementKind kind;
        RunningStats stats;
        bool carriesCharge = false; // a direct current
        ChargeSum charge;
    };

    // Counts one reading; returns its kind's index, or -1 when it is left out.
    int add(const ClassifiedReading &reading, double seconds, std::int64_t index);
    // The same from the grid's compact cell: no texts are made.
    int add(std::uint8_t functionCode, DisplayText mainDisp, Unit unit, double seconds,
            std::int64_t index);
    // Counts the grid's reading rows from `firstRow` on, stamped by `records`
    // (record i is reading row i).
    void addGridRows(const LogGridModel &grid, std::span<const ReadingRecord> records,
                     int firstRow = 0);

    // The index of a kind, or -1; the kind of a grid row's function and unit.
    int indexOf(const MeasurementKind &kind) const;
    int indexOf(std::uint8_t functionCode, Unit unit);

    const std::vector<Entry> &kinds() const { return m_kinds; }
    void clear();

private:
    int slotOf(const MeasurementKind &kind);

    std::vector<Entry> m_kinds;
    // Kind index by function code and grid unit, -2 until first seen.
    std::array<std::array<int, 14>, 12> m_byCode = blankCodes();

    static std::array<std::array<int, 14>, 12> blankCodes();
};
