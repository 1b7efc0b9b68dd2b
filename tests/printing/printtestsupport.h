// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loggridmodel.h"
#include "panelstate.h"
#include "readinglog.h"
#include "testrecords.h"

#include <QString>

#include <vector>

// A reading log with its grid, filled as an opened log is.
struct PrintFixture
{
    ReadingLog log;
    LogGridModel grid;

    static constexpr double Day = 45293.0; // 2 January 2024

    static constexpr double timeOfDay(int h, int m, int s)
    {
        return (h * 3600 + m * 60 + s) / 86400.0;
    }

    // DC volts in the 6 V range, one a second from 09:05:07; counts run
    // through -5000 to 5000 so the curve has a shape.
    static std::vector<ReadingRecord> dcVolts(int count)
    {
        std::vector<ReadingRecord> records;
        for (int i = 0; i < count; ++i) {
            const int mainCount = (i * 397) % 10001 - 5000;
            records.push_back(TestRecords::make(10, 1, 0, mainCount, 0, 0, Day,
                                                timeOfDay(9, 5, 7) + i / 86400.0));
        }
        return records;
    }

    void fill(const std::vector<ReadingRecord> &records)
    {
        PanelState panel;
        for (const ReadingRecord &r : records)
            log.append(r);
        grid.AddGridRows(panel, records);
    }
};
