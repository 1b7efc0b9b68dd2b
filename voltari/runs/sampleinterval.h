// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runconditions.h"

#include <QList>

// One reading every so often for a long run. Intervals are counted from
// the first reading taken. `First` keeps each interval's first reading as it
// came. `Mean` keeps, per interval, its mean as one record in the meter's
// own counts of the interval's function and range, and the real minimum
// and maximum readings with their own stamps, all in time order, so a spike
// is never lost. A change of function or range closes the interval's
// readings so far; a reading without a value (an overload) is kept as it came.
class SampleInterval
{
public:
    SampleInterval(qint64 everyMs = 0, RunConditions::Keep keep = RunConditions::Keep::First);

    // Appends to `out` what is logged now.
    void take(const TimedReading &reading, QList<TimedReading> &out);
    // The run ends: what the open interval holds.
    void flush(QList<TimedReading> &out);

    // The mean of `count` readings' counts with the payload of `like`.
    static ReadingRecord meanRecord(const ReadingRecord &like, qint64 mainSum, qint64 subSum,
                                    qint64 count);

private:
    struct Group
    {
        qint64 count = 0;
        qint64 mainSum = 0;
        qint64 subSum = 0;
        TimedReading first, last, min, max;
    };

    qint64 m_everyMs;
    RunConditions::Keep m_keep;
    qint64 m_originMs = -1;
    qint64 m_interval = -1; // the interval of the latest reading taken
    Group m_group;
};
