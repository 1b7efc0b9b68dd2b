// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kindlimits.h"
#include "logstatistics.h"

#include <cstdint>
#include <limits>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

class LogGridModel;
struct ReadingRecord;

// A long log in a few rows: one per interval and kind of measurement, with
// the count, the extremes and the mean, the time spent outside the kind's
// limits and, for a direct current, the charge. Intervals are whole
// multiples of their length in the readings' local time (a minute starts
// at :00 seconds). Readings are classified as the statistics classify
// them: overloads are counted apart and have no value.
//
// A reading lasts until the next one: a reading outside its limits puts
// that span outside, and the charge is the trapezoid between the two. A
// span is split where it crosses into the next interval (the current taken
// as a straight line between the readings), so the intervals add up to the
// whole log. Spans are not counted across a gap longer than
// Measurement::BridgeMs or a reading of another kind.
class IntervalSummary
{
public:
    // Shorter intervals would make more rows than readings.
    static constexpr std::int64_t MinIntervalMs = 1000;

    struct Row
    {
        std::int64_t startMs = 0; // since the day count's epoch, local time
        int kind = 0; // in statistics().kinds()
        std::int64_t readings = 0;
        std::int64_t overloads = 0;
        std::int64_t values = 0;
        double minimum = 0.0;
        double maximum = 0.0;
        double sum = 0.0;
        // The most decimals a value of the interval showed, in the SI unit.
        int decimals = 0;
        std::int64_t outsideMs = 0;
        double coulombs = 0.0; // direct currents only

        // NaN when the interval holds no value.
        double min() const { return values ? minimum : nan(); }
        double max() const { return values ? maximum : nan(); }
        double mean() const { return values ? sum / double(values) : nan(); }

    private:
        static constexpr double nan() { return std::numeric_limits<double>::quiet_NaN(); }
    };

    // `intervalMs` at least MinIntervalMs; limits by kind as limitsOf gives them.
    IntervalSummary(std::int64_t intervalMs, const KindLimits &limits);

    // One reading from the grid's compact cell, stamped in whole
    // milliseconds (Measurement::validArrivalMs), at its place in the log.
    // A reading without a stamp (-1) has no interval: it is left out.
    void add(std::uint8_t functionCode, DisplayText mainDisp, Unit unit, std::int64_t ms,
             std::int64_t index);
    // The grid's reading rows [firstRow, endRow) (-1: to the last), stamped
    // by `records` (record i is reading row i).
    void addGridRows(const LogGridModel &grid, std::span<const ReadingRecord> records,
                     int firstRow = 0, int endRow = -1);

    std::int64_t intervalMs() const { return m_intervalMs; }
    // The kinds in the order of their first reading, with the whole log's
    // statistics and charge.
    const LogStatistics &statistics() const { return m_statistics; }
    // By start, then kind; rows of intervals a span crossed without a
    // reading of its own hold no readings.
    std::vector<Row> rows() const;

private:
    struct KindState
    {
        Limits limits;
        bool current = false;
        std::int64_t lastIndex = -2;
        std::int64_t lastMs = 0;
        double lastValue = 0.0; // NaN: none
        bool lastOutside = false;
        std::int64_t cachedInterval = -1;
        std::size_t cachedRow = 0;
        // The kind's rows by interval as time went forward, so in order.
        std::vector<std::pair<std::int64_t, std::size_t>> forward;
    };

    Row &rowFor(int kind, KindState &state, std::int64_t interval);
    void spread(int kind, KindState &state, std::int64_t toMs, double toValue, bool charge);

    std::int64_t m_intervalMs;
    KindLimits m_limits;
    LogStatistics m_statistics;
    std::vector<KindState> m_states;
    std::vector<Row> m_rows;
    // Rows by interval and kind that came after a later one (a clock set back).
    std::unordered_map<std::int64_t, std::size_t> m_backward;
};
