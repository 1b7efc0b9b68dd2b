// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loggridmodel.h"
#include "panelstate.h"
#include "readinglog.h"
#include "showreading.h"
#include "testrecords.h"

#include <cstdint>

// Readings of the History window's tests: DC volts at seconds from
// 2 January 2024, 14:30:00, into a meter's log and grid.
namespace HistoryTest {

constexpr std::uint8_t dcVolts = 10;
constexpr double day = 45293.0;
constexpr double start = 14.5 / 24;

// `second` seconds after 14:30:00, as the chart's time axis counts.
inline double seconds(double second)
{
    return (day + start) * 86400.0 + second;
}

inline ReadingRecord volts(int millivolts, double second)
{
    return TestRecords::make(dcVolts, 1, 0, millivolts, 0, 0, day, start + second / 86400.0);
}

// One meter's log and grid, filled as the window fills them.
struct MeterLog
{
    ReadingLog log;
    PanelState panel;
    LogGridModel grid;

    void add(const ReadingRecord &record)
    {
        const int n = log.append(record);
        ShowReading(panel, log.at(n));
        grid.AddGridRow(panel, log.at(n));
    }
};

} // namespace HistoryTest
