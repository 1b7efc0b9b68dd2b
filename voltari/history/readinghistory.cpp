// SPDX-License-Identifier: GPL-3.0-or-later
#include "readinghistory.h"

#include "loggridmodel.h"

#include <algorithm>
#include <cmath>

// Sorts stamped readings into kinds and answers questions about spans of time. One kind index k
// serves the statistics, the series and the coarse time index alike, so append() grows them
// together and clear() empties them together. A query turns its times into positions with
// lowerBound() and then works on the series between them. Those searches need each kind's readings
// appended in order of arrival, and the records must stay readable through m_arrival, since most
// stamps are fetched again when asked for.
ReadingHistory::ReadingHistory(ArrivalOf arrival)
    : m_arrival(std::move(arrival))
{
}

int ReadingHistory::append(std::uint8_t functionCode, DisplayText mainDisp, Unit unit,
                           std::int32_t recordIndex)
{
    const double seconds = m_arrival(recordIndex);
    // Refused before anything is counted: a NaN among the stamps would break the order the binary
    // searches rely on.
    if (!std::isfinite(seconds)) {
        ++m_unstamped;
        return -1;
    }
    const int k = m_statistics.add(functionCode, mainDisp, unit, seconds, recordIndex);
    if (k < 0)
        return k;
    // The statistics number a new kind first; the series and the coarse index catch up here so
    // that k fits all three.
    if (k >= int(m_series.size())) {
        m_series.resize(std::size_t(k) + 1);
        m_coarse.resize(std::size_t(k) + 1);
    }
    KindSeries &series = m_series[std::size_t(k)];
    // Tested before the reading is appended, when size() is still the position it will take:
    // positions 0, 256, 512 and so on get an entry.
    if (series.size() % CoarseStep == 0)
        m_coarse[std::size_t(k)].push_back(seconds);
    series.append(recordIndex, Measurement::valueOf(mainDisp, unit));
    m_latestKind = k;
    return k;
}

// Each row is appended as it comes, so a row passed twice counts twice; a caller goes on from the
// first row not yet taken.
void ReadingHistory::appendGridRows(const LogGridModel &grid, int firstRow)
{
    for (int row = firstRow; row < grid.readingRowCount(); ++row) {
        const LogGridModel::MainCell cell = grid.mainCell(row);
        append(cell.function, cell.text, cell.unit, row);
    }
}

void ReadingHistory::clear()
{
    m_statistics.clear();
    // Swapping with an empty vector gives the storage back, which clear() on the vector need not
    // do.
    std::vector<KindSeries>().swap(m_series);
    std::vector<std::deque<double>>().swap(m_coarse);
    m_latestKind = -1;
    m_unstamped = 0;
}

int ReadingHistory::kindIndex(const QString &name) const
{
    for (int k = 0; k < kindCount(); ++k) {
        if (kind(k).name() == name)
            return k;
    }
    return -1;
}

// Searches the coarse index first, then the stamps of at most one step of 256 readings, so no more
// than nine stamps are read through m_arrival. The result is never below `from`, and is the
// series' size when every reading is earlier and `from` is within the series.
std::int64_t ReadingHistory::lowerBound(int k, double seconds, std::int64_t from) const
{
    const KindSeries &s = series(k);
    std::int64_t lo = std::max<std::int64_t>(from, 0);
    std::int64_t hi = s.size();
    // Narrow to one step of the coarse index: the first entry at or after
    // `seconds` bounds the answer from above, the one before it from below.
    const std::deque<double> &coarse = m_coarse[std::size_t(k)];
    // The min keeps the start within the index when `from` lies past its end. With `from` 300 the
    // search starts at entry 1, position 256; if that entry is already late enough, hi becomes 256
    // and 300 is returned below.
    const auto entry = std::lower_bound(
        coarse.begin() + std::min<std::int64_t>(lo / CoarseStep, std::int64_t(coarse.size())),
        coarse.end(), seconds);
    const std::int64_t e = entry - coarse.begin();
    // With 1000 readings there are four entries. If entry 2 is the first late enough, the answer
    // lies between 256 and 512; if none is, e is 4 and hi stays at 1000.
    hi = std::min(hi, e * CoarseStep);
    lo = std::max(lo, (e - 1) * CoarseStep);
    if (hi < lo)
        return lo; // the step before `from` already reached `seconds`
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (m_arrival(s.recordIndex(mid)) < seconds)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool ReadingHistory::joined(int k, std::int64_t position, std::int64_t next) const
{
    const KindSeries &s = series(k);
    // The test for a negative position must come before the series is read.
    if (next != position + 1 || next >= s.size() || position < 0)
        return false;
    // A reading of another kind in between, or a pause, breaks the line.
    if (s.recordIndex(next) != s.recordIndex(position) + 1)
        return false;
    // An overload is stored as infinity and a missing value as NaN, so either one breaks the line.
    if (!std::isfinite(s.value(position)) || !std::isfinite(s.value(next)))
        return false;
    return m_arrival(s.recordIndex(next)) - m_arrival(s.recordIndex(position)) <= GapSeconds;
}

// Steps from one occupied pixel to the next by searching for its right edge, so empty pixels cost
// nothing and dense ones are summarised without a walk over their readings.
std::vector<ReadingHistory::Column> ReadingHistory::columns(int k, double fromSeconds,
                                                            double toSeconds, int width) const
{
    std::vector<Column> out;
    // Written as a negation so that a NaN bound also gives no columns.
    if (k < 0 || k >= kindCount() || width <= 0 || !(toSeconds > fromSeconds))
        return out;
    const KindSeries &s = series(k);
    const double perPixel = (toSeconds - fromSeconds) / width;
    std::int64_t start = lowerBound(k, fromSeconds);
    const std::int64_t end = lowerBound(k, toSeconds, start);
    out.reserve(std::size_t(std::min<std::int64_t>(width, end - start)));
    std::int64_t previousLast = -2;
    while (start < end) {
        // The pixel of the next reading, and the readings before its right edge.
        const int x = int(std::floor((arrivalAt(k, start) - fromSeconds) / perPixel));
        // Searching from start + 1 puts at least one reading in each column, so the loop moves on
        // even if rounding sets the edge at or before the reading. At 0.1 s per pixel, a reading
        // 0.25 s into the span has x = 2 and its edge at 0.3 s.
        const std::int64_t stop
            = std::min(end, lowerBound(k, fromSeconds + (x + 1) * perPixel, start + 1));
        Column c;
        // Rounding in the division could put a reading just before toSeconds at x = width.
        c.x = std::clamp(x, 0, width - 1);
        c.first = start;
        c.last = stop - 1;
        c.summary = s.summarize(start, stop);
        c.joinsPrevious = previousLast >= 0 && joined(k, previousLast, start);
        out.push_back(c);
        previousLast = c.last;
        start = stop;
    }
    return out;
}

RunningStats ReadingHistory::spanStatistics(int k, double fromSeconds, double toSeconds) const
{
    RunningStats stats;
    if (k < 0 || k >= kindCount())
        return stats;
    const KindSeries &s = series(k);
    const std::int64_t first = lowerBound(k, fromSeconds);
    // The next double above toSeconds makes the end inclusive: a reading stamped exactly toSeconds
    // still counts.
    const std::int64_t last = lowerBound(k, std::nextafter(toSeconds, INFINITY), first);
    if (first >= last)
        return stats;
    const KindSeries::Summary sum = s.summarize(first, last);
    stats.setSummary(last - first, sum.overloads, sum.values, sum.mean, sum.m2);
    // Without a value, minAt and maxAt point at no reading, so the extremes are left unset.
    if (sum.values > 0) {
        stats.setExtremes(sum.min, s.recordIndex(sum.minAt), arrivalAt(k, sum.minAt), sum.max,
                          s.recordIndex(sum.maxAt), arrivalAt(k, sum.maxAt));
    }
    // The ends are the span's first and last readings even where these are overloads or hold no
    // value.
    stats.setEnds(s.recordIndex(first), arrivalAt(k, first), s.recordIndex(last - 1),
                  arrivalAt(k, last - 1));
    return stats;
}

double ReadingHistory::spanCharge(int k, double fromSeconds, double toSeconds) const
{
    if (k < 0 || k >= kindCount() || !carriesCharge(k))
        return 0.0;
    // A walk over the span's readings: it runs once per burst of view
    // changes, never per reading.
    const KindSeries &s = series(k);
    const std::int64_t first = lowerBound(k, fromSeconds);
    const std::int64_t last = lowerBound(k, std::nextafter(toSeconds, INFINITY), first);
    double coulombs = 0.0;
    double seconds = first < last ? arrivalAt(k, first) : 0.0;
    // Only pairs with both readings inside the span count, so a single reading gives 0.
    for (std::int64_t p = first; p + 1 < last; ++p) {
        const double next = arrivalAt(k, p + 1);
        // Neighbours in the series with another kind between them are none.
        if (s.recordIndex(p + 1) == s.recordIndex(p) + 1)
            coulombs += CurrentCharge::between(s.value(p), seconds, s.value(p + 1), next);
        // Moves on after a skipped pair too, so the next pair starts at its own first reading.
        seconds = next;
    }
    return coulombs;
}

std::size_t ReadingHistory::memoryBytes() const
{
    // Capacity, not size, since spare slots take up memory too.
    std::size_t bytes = m_series.capacity() * sizeof(KindSeries);
    for (const KindSeries &s : m_series)
        bytes += s.memoryBytes();
    for (const auto &coarse : m_coarse)
        bytes += coarse.size() * sizeof(double);
    return bytes;
}
