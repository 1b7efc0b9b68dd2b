// SPDX-License-Identifier: GPL-3.0-or-later
#include "runningstats.h"

#include <cmath>

// Keeps counts, mean, spread, extremes and time span of a run of readings without storing them.
// add() takes readings one by one in log order, merge() appends a later run, and the three setters
// fill the same fields from a finished summary. Every reading counts towards the total and the
// span, but only those in state Value reach the mean and the extremes, so m_values and not
// m_readings is the divisor.
void RunningStats::add(const GridValue &value, double seconds, std::int64_t index)
{
    if (m_readings == 0) {
        m_firstIndex = index;
        m_firstSeconds = seconds;
        // Seeds the span with a real stamp; the default 0.0 would otherwise remain as the
        // earliest.
        m_earliestSeconds = m_latestSeconds = seconds;
    }
    stretchSpan(seconds);
    ++m_readings;
    m_lastIndex = index;
    m_lastSeconds = seconds;

    if (value.state == GridValue::Overload) {
        ++m_overloads;
        return;
    }
    if (value.state != GridValue::Value)
        return;

    const double x = value.value;
    ++m_values;
    const double delta = x - m_mean;
    m_mean += delta / double(m_values);
    // One factor is the distance from the old mean, the other from the new, so the mean must be
    // updated in between. After 2, the value 4 gives delta 2, mean 3 and adds 2 * 1 = 2.
    m_m2 += delta * (x - m_mean);
    // The first value must replace the default 0.0 whatever its size; after that the strict
    // comparison leaves a tie with the earlier reading.
    if (m_values == 1 || x < m_min) {
        m_min = x;
        m_minIndex = index;
        m_minSeconds = seconds;
    }
    if (m_values == 1 || x > m_max) {
        m_max = x;
        m_maxIndex = index;
        m_maxSeconds = seconds;
    }
}

void RunningStats::merge(const RunningStats &later)
{
    if (later.m_readings == 0)
        return;
    if (m_readings == 0) {
        *this = later;
        return;
    }
    m_readings += later.m_readings;
    m_overloads += later.m_overloads;
    stretchSpan(later.m_earliestSeconds);
    stretchSpan(later.m_latestSeconds);
    m_lastIndex = later.m_lastIndex;
    m_lastSeconds = later.m_lastSeconds;
    if (later.m_values == 0)
        return;
    // With no values here, m_min and m_max are only defaults and must not be compared, so the
    // later run's are copied.
    if (m_values == 0) {
        m_values = later.m_values;
        m_mean = later.m_mean;
        m_m2 = later.m_m2;
        m_min = later.m_min;
        m_max = later.m_max;
        m_minIndex = later.m_minIndex;
        m_maxIndex = later.m_maxIndex;
        m_minSeconds = later.m_minSeconds;
        m_maxSeconds = later.m_maxSeconds;
        return;
    }
    const double n = double(m_values + later.m_values);
    const double delta = later.m_mean - m_mean;
    // Needs the old mean and count, so both are updated afterwards. Merging 5 into {1, 3}: delta
    // 3, 2 + 9 * 2 * 1 / 3 = 8, mean 3.
    m_m2 += later.m_m2 + delta * delta * double(m_values) * double(later.m_values) / n;
    m_mean += delta * double(later.m_values) / n;
    m_values += later.m_values;
    // Ties keep the earlier reading, as add() does.
    if (later.m_min < m_min) {
        m_min = later.m_min;
        m_minIndex = later.m_minIndex;
        m_minSeconds = later.m_minSeconds;
    }
    if (later.m_max > m_max) {
        m_max = later.m_max;
        m_maxIndex = later.m_maxIndex;
        m_maxSeconds = later.m_maxSeconds;
    }
}

double RunningStats::stdDev() const
{
    if (m_values < 2)
        return nan();
    // Clamping at zero keeps a slightly negative sum from turning the root into NaN.
    return std::sqrt(std::max(m_m2, 0.0) / double(m_values - 1));
}

void RunningStats::setSummary(std::int64_t readings, std::int64_t overloads, std::int64_t values,
                              double mean, double m2)
{
    m_readings = readings;
    m_overloads = overloads;
    m_values = values;
    m_mean = mean;
    m_m2 = m2;
}

void RunningStats::setExtremes(double min, std::int64_t minIndex, double minSeconds, double max,
                               std::int64_t maxIndex, double maxSeconds)
{
    m_min = min;
    m_minIndex = minIndex;
    m_minSeconds = minSeconds;
    m_max = max;
    m_maxIndex = maxIndex;
    m_maxSeconds = maxSeconds;
}

void RunningStats::setEnds(std::int64_t firstIndex, double firstSeconds, std::int64_t lastIndex,
                           double lastSeconds)
{
    m_firstIndex = firstIndex;
    m_firstSeconds = firstSeconds;
    m_lastIndex = lastIndex;
    m_lastSeconds = lastSeconds;
    // Restarts the span from the two ends, in whichever order their stamps lie.
    m_earliestSeconds = m_latestSeconds = firstSeconds;
    stretchSpan(lastSeconds);
}

void RunningStats::stretchSpan(double seconds)
{
    if (seconds < m_earliestSeconds)
        m_earliestSeconds = seconds;
    if (seconds > m_latestSeconds)
        m_latestSeconds = seconds;
}
