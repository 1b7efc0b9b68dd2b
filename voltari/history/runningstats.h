// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measurementkind.h"

#include <cstdint>
#include <limits>

// Statistics of one kind's readings, updated in constant time per reading.
// The mean and the spread use Welford's update, which stays accurate where
// a sum of squares would cancel (values far from zero, long logs).
class RunningStats
{
public:
    // A reading at `seconds` (its arrival) with its record index.
    void add(const GridValue &value, double seconds, std::int64_t index);
    // Adds another run of readings that all came after this one's (Chan's
    // combination of means and squared deviations).
    void merge(const RunningStats &later);

    // Statistics made from a summary kept elsewhere (a span of a series).
    void setSummary(std::int64_t readings, std::int64_t overloads, std::int64_t values, double mean,
                    double m2);
    void setExtremes(double min, std::int64_t minIndex, double minSeconds, double max,
                     std::int64_t maxIndex, double maxSeconds);
    void setEnds(std::int64_t firstIndex, double firstSeconds, std::int64_t lastIndex,
                 double lastSeconds);

    std::int64_t readings() const { return m_readings; }
    std::int64_t overloads() const { return m_overloads; }
    std::int64_t values() const { return m_values; }

    // NaN when there is no value.
    double min() const { return m_values ? m_min : nan(); }
    double max() const { return m_values ? m_max : nan(); }
    double mean() const { return m_values ? m_mean : nan(); }
    // Sample standard deviation (divided by n - 1); NaN below two values.
    double stdDev() const;

    // The first reading that holds the extreme; -1 when there is none.
    std::int64_t minIndex() const { return m_minIndex; }
    std::int64_t maxIndex() const { return m_maxIndex; }
    double minSeconds() const { return m_minSeconds; }
    double maxSeconds() const { return m_maxSeconds; }

    // Arrival of the first and the last reading; -1 index when empty.
    std::int64_t firstIndex() const { return m_firstIndex; }
    std::int64_t lastIndex() const { return m_lastIndex; }
    double firstSeconds() const { return m_firstSeconds; }
    double lastSeconds() const { return m_lastSeconds; }
    // From the earliest stamp to the latest: never negative, also where the
    // clock was set back while the log was recorded.
    double durationSeconds() const
    {
        return m_readings ? m_latestSeconds - m_earliestSeconds : 0.0;
    }

private:
    static constexpr double nan() { return std::numeric_limits<double>::quiet_NaN(); }

    std::int64_t m_readings = 0;
    std::int64_t m_overloads = 0;
    std::int64_t m_values = 0;
    double m_mean = 0.0;
    double m_m2 = 0.0; // sum of squared deviations from the mean
    double m_min = 0.0;
    double m_max = 0.0;
    double m_minSeconds = 0.0;
    double m_maxSeconds = 0.0;
    std::int64_t m_minIndex = -1;
    std::int64_t m_maxIndex = -1;
    std::int64_t m_firstIndex = -1;
    std::int64_t m_lastIndex = -1;
    double m_firstSeconds = 0.0;
    double m_lastSeconds = 0.0;
    double m_earliestSeconds = 0.0;
    double m_latestSeconds = 0.0;

    void stretchSpan(double seconds);
};
