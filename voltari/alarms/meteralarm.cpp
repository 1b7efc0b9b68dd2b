// SPDX-License-Identifier: GPL-3.0-or-later
#include "meteralarm.h"

#include "showreading.h"

MeterAlarm::MeterAlarm(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
}

void MeterAlarm::setLimits(const KindLimits &limits)
{
    m_limits = limits;
}

void MeterAlarm::feed(std::uint8_t function, DisplayText mainText, Unit mainUnit,
                      const QDateTime &arrival)
{
    const QStringView func = functionNameView(function);
    // Nothing to watch costs nothing per reading, but an alarm that stands
    // still ends with the next reading.
    if (func.isEmpty() || (m_limits.isEmpty() && !m_watch.inAlarm()))
        return;
    const ClassifiedReading reading {Measurement::kindOf(func, unitTextView(mainUnit)),
                                     Measurement::valueOf(mainText, mainUnit)};
    const auto crossed = m_watch.feed(reading, m_limits, m_clock.elapsed(), arrival);
    if (!crossed)
        return;
    emit event(*crossed);
    emit inAlarmChanged(m_watch.inAlarm());
}

void MeterAlarm::reset()
{
    const bool was = m_watch.inAlarm();
    m_watch.reset();
    if (was)
        emit inAlarmChanged(false);
}
