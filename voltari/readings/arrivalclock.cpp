// SPDX-License-Identifier: GPL-3.0-or-later
#include "arrivalclock.h"

#include <utility>

// Stamps the present moment with a UTC offset that is looked up again when the minute changes.
ArrivalClock::ArrivalClock(std::function<qint64()> utcNow)
    : m_utcNow(std::move(utcNow))
{
}

QDateTime ArrivalClock::now()
{
    const qint64 utc = m_utcNow ? m_utcNow() : QDateTime::currentMSecsSinceEpoch();
    // Whole minutes, rounded down also before the epoch.
    const qint64 minute = utc >= 0 ? utc / 60000 : (utc - 59999) / 60000;
    // m_known forces the first lookup, since minute 0 is also a real minute.
    if (!m_known || minute != m_minute) {
        m_offsetSeconds = QDateTime::fromMSecsSinceEpoch(utc).offsetFromUtc();
        m_minute = minute;
        m_known = true;
    }
    return QDateTime::fromMSecsSinceEpoch(utc, Qt::OffsetFromUTC, m_offsetSeconds);
}
