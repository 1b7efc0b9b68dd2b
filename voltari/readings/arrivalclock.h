// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>

#include <functional>

// The local time a reading arrives, thirteen times a second. Asking the C
// library for local time checks the zone file on disk each time; the zone's
// offset from UTC is asked once a minute instead. Offsets and their changes
// fall on whole minutes, so each stamp is the local time all the same, and a
// zone changed while logging shows from the next minute on.
class ArrivalClock
{
public:
    // `utcNow` gives milliseconds since the epoch; the system clock unless
    // a test sets another.
    explicit ArrivalClock(std::function<qint64()> utcNow = {});

    // Now, at the local zone's present offset from UTC.
    QDateTime now();

private:
    std::function<qint64()> m_utcNow;
    qint64 m_minute = 0;
    int m_offsetSeconds = 0;
    bool m_known = false;
};
