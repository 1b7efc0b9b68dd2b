// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measurementkind.h"

#include <cstdint>
#include <deque>
#include <vector>

// Every reading of one kind in arrival order, with min/max envelopes kept
// at levels each a fixed factor coarser than the one below, filled as
// readings arrive. Any span of readings is summarised from whole buckets of
// the coarsest fitting level plus a few at its edges, so drawing or counting
// a span costs time in proportion to the pixels, not to the readings.
class KindSeries
{
public:
    static constexpr int Factor = 16;

    // What a span of readings holds. Positions are the readings' places in
    // the series; extremes keep their first position.
    struct Summary
    {
        double min = 0.0;
        double max = 0.0;
        double mean = 0.0;
        double m2 = 0.0; // sum of squared deviations from the mean
        std::uint32_t values = 0;
        std::uint32_t overloads = 0;
        std::uint32_t minAt = 0;
        std::uint32_t maxAt = 0;

        void add(std::uint32_t position, double value);
        void merge(const Summary &other);
    };

    // Appends one reading of the kind; O(1) amortised.
    void append(std::int32_t recordIndex, const GridValue &value);
    void clear();

    std::int64_t size() const { return std::int64_t(m_records.size()); }
    std::int32_t recordIndex(std::int64_t position) const
    {
        return m_records[std::size_t(position)];
    }
    // The value at a position: +inf for an overload, NaN for no value.
    double value(std::int64_t position) const { return m_values[std::size_t(position)]; }
    GridValue gridValue(std::int64_t position) const;

    // The readings at positions [first, last).
    Summary summarize(std::int64_t first, std::int64_t last) const;

    // Bytes held for the readings and their envelopes.
    std::size_t memoryBytes() const;

private:
    std::deque<std::int32_t> m_records;
    std::deque<double> m_values;
    // m_levels[l] holds complete buckets of Factor^(l + 1) readings; m_open[l]
    // the bucket being filled at that level.
    std::vector<std::deque<Summary>> m_levels;
    std::vector<Summary> m_open;
};
