// SPDX-License-Identifier: GPL-3.0-or-later
#include "logstatistics.h"

#include "daycount.h"
#include "loggridmodel.h"
#include "readingrecord.h"
#include "showreading.h"

#include <cmath>
#include <limits>

namespace Measurement {

// Turns record stamps into seconds or milliseconds and gathers readings into one entry per kind of
// measurement. A reading given as texts finds its entry by comparing kinds, one given as a compact
// cell through the table m_byCode; both then feed the entry's statistics and, for a direct
// current, its charge. The table holds indexes into m_kinds, so entries are only appended, and
// clear() resets the two together.
double arrivalSeconds(const ReadingRecord &record)
{
    return (record.date + record.time) * 86'400.0;
}

double validArrivalSeconds(const ReadingRecord &record)
{
    // A NaN date or time fails these comparisons, so it gives NaN like other bad stamps.
    const bool dated = record.date >= 1 && record.date == std::floor(record.date)
        && DayCount::toDate(record.date).isValid();
    const bool timed = record.time >= 0 && record.time < 1;
    return dated && timed ? arrivalSeconds(record) : std::numeric_limits<double>::quiet_NaN();
}

std::int64_t validArrivalMs(const ReadingRecord &record)
{
    if (std::isnan(validArrivalSeconds(record)))
        return -1;
    // The date is whole by now, so the cast loses nothing, and only the time of day is rounded:
    // 0.5 adds 43,200,000 ms.
    return std::int64_t(record.date) * 86'400'000 + std::llround(record.time * 86'400'000.0);
}

} // namespace Measurement

std::array<std::array<int, 14>, 12> LogStatistics::blankCodes()
{
    std::array<std::array<int, 14>, 12> codes;
    for (auto &row : codes)
        row.fill(-2);
    return codes;
}

void LogStatistics::clear()
{
    m_kinds.clear();
    m_byCode = blankCodes();
}

int LogStatistics::slotOf(const MeasurementKind &kind)
{
    const int at = indexOf(kind);
    if (at >= 0)
        return at;
    // Whether the kind carries a charge is decided once here, so adding a reading only tests a
    // flag.
    m_kinds.push_back({kind, {}, CurrentCharge::applies(kind), {}});
    return int(m_kinds.size()) - 1;
}

int LogStatistics::indexOf(const MeasurementKind &kind) const
{
    for (std::size_t i = 0; i < m_kinds.size(); ++i) {
        if (m_kinds[i].kind == kind)
            return int(i);
    }
    return -1;
}

// The first sight of a function and unit creates the kind's entry if there is none, so this can
// grow m_kinds. Units with the same SI unit share an entry: for one function, mV and V cache the
// same index.
int LogStatistics::indexOf(std::uint8_t functionCode, Unit unit)
{
    const auto u = std::size_t(unit);
    if (functionCode >= m_byCode.size() || u >= m_byCode[0].size())
        return -1;
    int &cached = m_byCode[functionCode][u];
    if (cached == -2) {
        const UnitScale &scale = Measurement::scaleOf(unit);
        cached = slotOf({functionName(functionCode), QString::fromUtf16(scale.siUnit)});
    }
    return cached;
}

int LogStatistics::add(const ClassifiedReading &reading, double seconds, std::int64_t index)
{
    if (reading.kind.func.isEmpty())
        return -1;
    const int at = slotOf(reading.kind);
    // Taken only after slotOf(), whose push_back may move the entries.
    Entry &entry = m_kinds[std::size_t(at)];
    entry.stats.add(reading.value, seconds, index);
    if (entry.carriesCharge)
        entry.charge.add(index, seconds, reading.value);
    return at;
}

int LogStatistics::add(std::uint8_t functionCode, DisplayText mainDisp, Unit unit, double seconds,
                       std::int64_t index)
{
    const int at = indexOf(functionCode, unit);
    if (at < 0)
        return at;
    Entry &entry = m_kinds[std::size_t(at)];
    const GridValue value = Measurement::valueOf(mainDisp, unit);
    entry.stats.add(value, seconds, index);
    if (entry.carriesCharge)
        entry.charge.add(index, seconds, value);
    return at;
}

void LogStatistics::addGridRows(const LogGridModel &grid, std::span<const ReadingRecord> records,
                                int firstRow)
{
    // Stops at the shorter of the two, so each row counted has its record.
    const int rows = std::min(grid.readingRowCount(), int(records.size()));
    for (int row = firstRow; row < rows; ++row) {
        const LogGridModel::MainCell cell = grid.mainCell(row);
        add(cell.function, cell.text, cell.unit,
            Measurement::arrivalSeconds(records[std::size_t(row)]), row);
    }
}
