// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "textbuffer.h"

#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <limits>

// Arrival stamps, kept as the local day and time of day, written in ISO
// 8601 with milliseconds and the UTC offset the zone had at that moment:
// "2027-01-04T13:47:37.125+01:00". Where a clock is set back, an hour of
// local times happens twice; the stamps are taken in order of arrival, so
// a stamp that would lie before the one written last is the second pass.
// Offsets are looked up once per day, so a long log costs little more than
// formatting.
class IsoStamps
{
public:
    explicit IsoStamps(QTimeZone zone = QTimeZone::systemTimeZone());

    // `day` is a whole day count, `msOfDay` the milliseconds since its
    // local midnight. Returns false, writing nothing, for a day outside
    // years 1 to 9999.
    bool append(TextBuffer &out, std::int32_t day, std::int32_t msOfDay);

private:
    struct DayZone
    {
        std::int32_t day = std::numeric_limits<std::int32_t>::min();
        QString dateText; // "2027-01-04T"
        int offsetBefore = 0; // seconds east of UTC
        int offsetAfter = 0;
        // The UTC milliseconds at which the offset changes from the one
        // before to the one after; none on most days.
        qint64 transition = std::numeric_limits<qint64>::max();
    };
    bool load(std::int32_t day);
    int offsetOf(qint64 localMs);

    QTimeZone m_zone;
    DayZone m_day;
    qint64 m_lastUtc = std::numeric_limits<qint64>::min();
};
