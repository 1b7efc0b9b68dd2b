// SPDX-License-Identifier: GPL-3.0-or-later
#include "sampleinterval.h"

#include "recordreading.h"

#include <algorithm>
#include <cmath>

namespace {

// The same function and ranges: counts that mean the same.
bool sameScale(const ReadingRecord &a, const ReadingRecord &b)
{
    // Counts are summed and compared raw within a group, which has meaning only while these bytes
    // stay the same; take() closes the group when they change.
    return a.payload[0] == b.payload[0] && a.payload[1] == b.payload[1]
        && a.payload[2] == b.payload[2];
}

void putCount(ReadingRecord::Payload &payload, std::size_t at, qint64 count)
{
    // Stored as 16-bit two's complement, low byte first: -2 becomes 0xFFFE and is written as FE,
    // FF.
    const auto c = std::uint16_t(std::int16_t(count));
    payload[at] = std::uint8_t(c & 0xFF);
    payload[at + 1] = std::uint8_t(c >> 8);
}

} // namespace

SampleInterval::SampleInterval(qint64 everyMs, RunConditions::Keep keep)
    : m_everyMs(everyMs)
    , m_keep(keep)
{
}

ReadingRecord SampleInterval::meanRecord(const ReadingRecord &like, qint64 mainSum, qint64 subSum,
                                         qint64 count)
{
    // All but the two counts comes from `like`. Main counts of 10, 14 and 11 sum to 35, and 35 / 3
    // rounds to 12.
    ReadingRecord mean = like;
    putCount(mean.payload, 3, std::llround(double(mainSum) / double(count)));
    putCount(mean.payload, 5, std::llround(double(subSum) / double(count)));
    return mean;
}

void SampleInterval::take(const TimedReading &reading, QList<TimedReading> &out)
{
    if (m_everyMs <= 0) {
        out.append(reading);
        return;
    }
    // Intervals are counted from the first reading, not from round clock times. With an origin of
    // 5300 and everyMs 1000, a reading at 6299 is in interval 0 and one at 6300 in interval 1.
    if (m_originMs < 0)
        m_originMs = reading.ms;
    const qint64 interval = (reading.ms - m_originMs) / m_everyMs;
    if (m_keep == RunConditions::Keep::First) {
        if (interval != m_interval)
            out.append(reading);
        m_interval = interval;
        return;
    }
    const bool counted = RecordReading::of(reading.record).mainValue().hasValue();
    // The open group goes out before this reading is handled, which keeps the output in time
    // order. A reading without a value also closes it and is then logged as it came.
    if (interval != m_interval || !counted
        || (m_group.count > 0 && !sameScale(m_group.first.record, reading.record)))
        flush(out);
    m_interval = interval;
    if (!counted) {
        out.append(reading);
        return;
    }
    Group &g = m_group;
    const int main = reading.record.mainCount();
    if (g.count == 0) {
        g.first = g.min = g.max = reading;
    } else {
        if (main < g.min.record.mainCount())
            g.min = reading;
        if (main > g.max.record.mainCount())
            g.max = reading;
    }
    g.last = reading;
    ++g.count;
    g.mainSum += main;
    g.subSum += reading.record.secondaryCount();
}

void SampleInterval::flush(QList<TimedReading> &out)
{
    // The group is emptied as it is taken, so a second flush adds nothing.
    Group g = std::exchange(m_group, {});
    if (g.count == 0)
        return;
    // Readings that all read the same are their own mean: one of them says it.
    if (g.min.record.mainCount() == g.max.record.mainCount() && g.count > 2) {
        out.append(g.first);
        return;
    }
    if (g.count <= 2) {
        out.append(g.first);
        if (g.count == 2)
            out.append(g.last);
        return;
    }
    TimedReading mean {meanRecord(g.first.record, g.mainSum, g.subSum, g.count),
                       g.first.ms + (g.last.ms - g.first.ms) / 2};
    // Stamped halfway through the readings it stands for.
    const double from = g.first.record.date + g.first.record.time;
    const double to = g.last.record.date + g.last.record.time;
    // Date and time are joined before halving so that a group across midnight works: 100.9 and
    // 101.3 give 101.1, split again into date 101 and time 0.1.
    const double middle = from + (to - from) / 2;
    mean.record.date = std::floor(middle);
    mean.record.time = middle - mean.record.date;
    TimedReading three[] = {g.min, g.max, mean};
    // The lowest and highest may have come in either order, and the output must follow arrival.
    std::stable_sort(std::begin(three), std::end(three),
                     [](const TimedReading &a, const TimedReading &b) { return a.ms < b.ms; });
    for (const TimedReading &r : three)
        out.append(r);
}
