// SPDX-License-Identifier: GPL-3.0-or-later
#include "intervalsummary.h"

#include "loggridmodel.h"
#include "readingrecord.h"

#include <algorithm>
#include <cmath>

namespace {

// Kinds are at most function codes by grid units: fewer than this.
constexpr std::int64_t KindSlots = 256;

} // namespace

IntervalSummary::IntervalSummary(std::int64_t intervalMs, const KindLimits &limits)
    : m_intervalMs(std::max(intervalMs, MinIntervalMs))
    , m_limits(limits)
{
}

// Finds or makes the kind's row for an interval: first the row used last, then the forward list,
// then the map of late rows. The reference holds only until the next call, which may grow m_rows;
// that is why indexes are kept, not pointers.
IntervalSummary::Row &IntervalSummary::rowFor(int kind, KindState &state, std::int64_t interval)
{
    if (state.cachedInterval == interval)
        return m_rows[state.cachedRow];
    const auto add = [&] {
        Row row;
        row.startMs = interval * m_intervalMs;
        row.kind = kind;
        m_rows.push_back(row);
        return m_rows.size() - 1;
    };
    auto &forward = state.forward;
    std::size_t at = 0;
    if (forward.empty() || forward.back().first < interval) {
        // Time going forward, the usual case: a new row, no search.
        at = add();
        forward.emplace_back(interval, at);
    } else {
        // Only later intervals are ever appended to the list, so it is sorted and can be searched
        // by halves.
        const auto found = std::lower_bound(forward.begin(), forward.end(), interval,
                                            [](const std::pair<std::int64_t, std::size_t> &e,
                                               std::int64_t i) { return e.first < i; });
        if (found != forward.end() && found->first == interval) {
            at = found->second;
        } else {
            // Interval and kind share one key, unique while kinds stay below KindSlots: interval 3
            // of kind 2 gives 3 * 256 + 2 = 770.
            const auto [back, added] = m_backward.try_emplace(interval * KindSlots + kind, 0);
            if (added)
                back->second = add();
            at = back->second;
        }
    }
    state.cachedInterval = interval;
    state.cachedRow = at;
    return m_rows[at];
}

// Shares the span since the kind's previous reading among the intervals it crosses. With minutes,
// a span from 59,000 to 61,000 ms puts 1000 ms in interval 0 and 1000 ms in interval 1. The state
// must still describe the previous reading.
void IntervalSummary::spread(int kind, KindState &state, std::int64_t toMs, double toValue,
                             bool charge)
{
    const std::int64_t fromMs = state.lastMs;
    const double fromValue = state.lastValue;
    const double slope = toMs > fromMs ? (toValue - fromValue) / double(toMs - fromMs) : 0.0;
    std::int64_t interval = fromMs / m_intervalMs;
    std::int64_t at = fromMs;
    while (at < toMs) {
        const std::int64_t end = std::min(toMs, (interval + 1) * m_intervalMs);
        Row &row = rowFor(kind, state, interval);
        if (state.lastOutside)
            row.outsideMs += end - at;
        // Both ends are read off the line between the readings, so the pieces add up to the
        // undivided trapezoid: 1 A to 3 A over 2 s, cut halfway, gives 1.5 and 2.5 A·s, together
        // 4.
        if (charge) {
            const double a = fromValue + slope * double(at - fromMs);
            const double b = fromValue + slope * double(end - fromMs);
            row.coulombs += 0.5 * (a + b) * double(end - at) / 1000.0;
        }
        at = end;
        ++interval;
    }
}

void IntervalSummary::add(std::uint8_t functionCode, DisplayText mainDisp, Unit unit,
                          std::int64_t ms, std::int64_t index)
{
    if (ms < 0)
        return;
    const int k = m_statistics.add(functionCode, mainDisp, unit, double(ms) / 1000.0, index);
    if (k < 0)
        return;
    // Limits and the charge flag are looked up once, when the kind first appears. The reference to
    // the state is taken after the resize, which may move the elements.
    if (k >= int(m_states.size())) {
        m_states.resize(std::size_t(k) + 1);
        const LogStatistics::Entry &entry = m_statistics.kinds()[std::size_t(k)];
        m_states[std::size_t(k)].limits = m_limits.limitsOf(entry.kind);
        m_states[std::size_t(k)].current = entry.carriesCharge;
    }
    KindState &state = m_states[std::size_t(k)];
    const GridValue value = Measurement::valueOf(mainDisp, unit);
    const double number = value.hasValue() ? value.value : std::nan("");

    // The state is per kind, so a reading of another kind in between shows as a gap in the index.
    // A clock set back also breaks the join.
    const bool joined = state.lastIndex == index - 1 && ms >= state.lastMs
        && ms - state.lastMs <= Measurement::BridgeMs;
    if (joined) {
        // A charge needs a value at both ends, but time outside the limits depends on the earlier
        // reading alone.
        const bool charge = state.current && std::isfinite(state.lastValue) && value.hasValue();
        if (state.lastOutside || charge)
            spread(k, state, ms, number, charge);
    }

    // Looked up after spread, which may add rows and so invalidate references. A reading exactly
    // on a boundary belongs to the interval that starts there.
    Row &row = rowFor(k, state, ms / m_intervalMs);
    ++row.readings;
    if (value.state == GridValue::Overload) {
        ++row.overloads;
    } else if (value.hasValue()) {
        if (row.values == 0 || number < row.minimum)
            row.minimum = number;
        if (row.values == 0 || number > row.maximum)
            row.maximum = number;
        ++row.values;
        row.sum += number;
        if (mainDisp.isNumber()) {
            // Converts the decimals shown to the SI unit: two decimals with a unit exponent of -3
            // give 2 + 3 = 5.
            const int decimals
                = int(mainDisp.kind() - DisplayText::Number0) - Measurement::scaleOf(unit).exponent;
            row.decimals = std::max(row.decimals, decimals);
        }
    }

    // Updated last, because the join test and spread above need the previous reading.
    state.lastIndex = index;
    state.lastMs = ms;
    state.lastValue = number;
    state.lastOutside = state.limits.isSet() && state.limits.outside(value);
}

// The row number serves as the log index, so a log added in consecutive batches still joins the
// last reading of one batch to the first of the next.
void IntervalSummary::addGridRows(const LogGridModel &grid, std::span<const ReadingRecord> records,
                                  int firstRow, int endRow)
{
    int rows = std::min(grid.readingRowCount(), int(records.size()));
    if (endRow >= 0)
        rows = std::min(rows, endRow);
    for (int row = firstRow; row < rows; ++row) {
        const LogGridModel::MainCell cell = grid.mainCell(row);
        add(cell.function, cell.text, cell.unit,
            Measurement::validArrivalMs(records[std::size_t(row)]), row);
    }
}

std::vector<IntervalSummary::Row> IntervalSummary::rows() const
{
    // Sorts a copy: the cached, forward and backward indexes point into m_rows by position, and
    // later readings still use them.
    std::vector<Row> sorted = m_rows;
    const auto before = [](const Row &a, const Row &b) {
        return a.startMs != b.startMs ? a.startMs < b.startMs : a.kind < b.kind;
    };
    // Rows of one kind at a time come in order already.
    if (!std::is_sorted(sorted.begin(), sorted.end(), before))
        std::sort(sorted.begin(), sorted.end(), before);
    return sorted;
}
