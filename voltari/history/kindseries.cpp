// SPDX-License-Identifier: GPL-3.0-or-later
#include "kindseries.h"

#include <cmath>
#include <limits>

// Keeps a kind's readings together with summaries of 16, 256, 4096 and so on of them, so that a
// span can be summarised without visiting each reading. append stores a reading, adds it to the
// lowest open bucket and carries full buckets up the levels; summarize later merges those buckets
// with the loose readings at the span's ends. Both build on Summary, which updates count, mean and
// squared deviations without the earlier values. Readings are held as doubles, infinity standing
// for an overload and NaN for no value.
void KindSeries::Summary::add(std::uint32_t position, double value)
{
    if (std::isinf(value)) {
        ++overloads;
        return;
    }
    if (std::isnan(value))
        return;
    ++values;
    // The deviation from the old mean is multiplied by that from the new one, so the mean must
    // change between the two lines. Adding 4 after 2 moves the mean to 3 and m2 to 2 * 1 = 2.
    const double delta = value - mean;
    mean += delta / double(values);
    m2 += delta * (value - mean);
    // Ties compare positions because summarize adds the readings at a span's end backwards.
    if (values == 1 || value < min || (value == min && position < minAt)) {
        min = value;
        minAt = position;
    }
    if (values == 1 || value > max || (value == max && position < maxAt)) {
        max = value;
        maxAt = position;
    }
}

void KindSeries::Summary::merge(const Summary &other)
{
    // Counted before the early return, since a bucket of overloads alone has no values.
    overloads += other.overloads;
    if (other.values == 0)
        return;
    if (values == 0) {
        // An empty side's zeros are not real extremes, so the other side is taken whole, except
        // for the overloads, which are already summed.
        const std::uint32_t keep = overloads;
        *this = other;
        overloads = keep;
        return;
    }
    const double n = double(values) + double(other.values);
    const double delta = other.mean - mean;
    // Uses both counts and the mean from before the merge, so it comes ahead of their updates.
    // Merging {2} with {4} adds 2 * 2 * 1 * 1 / 2 = 2.
    m2 += other.m2 + delta * delta * double(values) * double(other.values) / n;
    mean += delta * double(other.values) / n;
    values += other.values;
    // Ties go to the earlier position, whichever side it came from.
    if (other.min < min || (other.min == min && other.minAt < minAt)) {
        min = other.min;
        minAt = other.minAt;
    }
    if (other.max > max || (other.max == max && other.maxAt < maxAt)) {
        max = other.max;
        maxAt = other.maxAt;
    }
}

void KindSeries::append(std::int32_t recordIndex, const GridValue &value)
{
    const double v = value.state == GridValue::Value ? value.value
        : value.state == GridValue::Overload         ? std::numeric_limits<double>::infinity()
                                                     : std::numeric_limits<double>::quiet_NaN();
    const auto position = std::uint32_t(m_records.size());
    m_records.push_back(recordIndex);
    m_values.push_back(v);

    if (m_open.empty())
        m_open.emplace_back();
    m_open[0].add(position, v);
    // A bucket completes at a level when the readings reach a multiple of
    // its size; it then goes into the level and into the open bucket above.
    std::uint64_t count = std::uint64_t(position) + 1;
    // The 256th reading completes level 0 (256 is a multiple of 16), then level 1 (16 is too), and
    // stops at 1.
    for (std::size_t level = 0; count % Factor == 0; ++level) {
        count /= Factor;
        if (m_levels.size() <= level)
            m_levels.emplace_back();
        m_levels[level].push_back(m_open[level]);
        m_open[level] = {};
        if (m_open.size() <= level + 1)
            m_open.emplace_back();
        m_open[level + 1].merge(m_levels[level].back());
    }
}

void KindSeries::clear()
{
    // Swapping with an empty deque gives the memory back, which clear() need not do.
    std::deque<std::int32_t>().swap(m_records);
    std::deque<double>().swap(m_values);
    m_levels.clear();
    m_open.clear();
}

GridValue KindSeries::gridValue(std::int64_t position) const
{
    const double v = value(position);
    if (std::isinf(v))
        return {GridValue::Overload, 0.0};
    if (std::isnan(v))
        return {};
    return {GridValue::Value, v};
}

KindSeries::Summary KindSeries::summarize(std::int64_t first, std::int64_t last) const
{
    Summary s;
    first = std::max<std::int64_t>(first, 0);
    last = std::min(last, size());
    if (first >= last)
        return s;

    // Peel single readings off both ends until the span is whole buckets,
    // then the same one level up, until no level above holds the span.
    std::int64_t lo = first;
    std::int64_t hi = last;
    // For [10, 40) this adds 10 to 15 and the next loop 39 down to 32, leaving bucket 1, readings
    // 16 to 31.
    while (lo < hi && lo % Factor != 0) {
        s.add(std::uint32_t(lo), m_values[std::size_t(lo)]);
        ++lo;
    }
    while (hi > lo && hi % Factor != 0) {
        --hi;
        s.add(std::uint32_t(hi), m_values[std::size_t(hi)]);
    }
    lo /= Factor;
    hi /= Factor;
    for (std::size_t level = 0; level < m_levels.size() && lo < hi; ++level) {
        const std::deque<Summary> &buckets = m_levels[level];
        // The top level takes all that remains, as nothing coarser exists. That is at most 15
        // buckets, since a 16th would have opened another level.
        const bool top = level + 1 == m_levels.size();
        while (lo < hi && (top || lo % Factor != 0))
            s.merge(buckets[std::size_t(lo++)]);
        while (hi > lo && (top || hi % Factor != 0))
            s.merge(buckets[std::size_t(--hi)]);
        lo /= Factor;
        hi /= Factor;
    }
    return s;
}

std::size_t KindSeries::memoryBytes() const
{
    std::size_t bytes = m_records.size() * sizeof(std::int32_t) + m_values.size() * sizeof(double);
    for (const auto &level : m_levels)
        bytes += level.size() * sizeof(Summary);
    return bytes + m_open.capacity() * sizeof(Summary);
}
