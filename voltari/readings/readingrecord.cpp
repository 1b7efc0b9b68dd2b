// SPDX-License-Identifier: GPL-3.0-or-later
#include "readingrecord.h"

#include "daycount.h"

#include <QDateTime>

#include <algorithm>

// Copies eight payload bytes, which the caller must supply, and splits a single arrival stamp into
// midnight and time of day.
ReadingRecord ReadingRecord::fromPayload(const std::uint8_t *payload8, const QDateTime &arrival)
{
    ReadingRecord r;
    std::copy_n(payload8, r.payload.size(), r.payload.begin());
    r.date = DayCount::fromDate(arrival.date());
    r.time = DayCount::fromTime(arrival.time());
    return r;
}
