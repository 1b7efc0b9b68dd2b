// SPDX-License-Identifier: GPL-3.0-or-later
#include "meteralarm.h"

#include "panelstate.h"
#include "readingrecord.h"
#include "showreading.h"

// Watches one meter's live readings against limits per kind, and tells whether a logged reading
// lies outside them. A live reading goes through feed() to the watch, which judges it with the
// time from the clock started here and answers with an event only when there is a crossing to
// announce. isOutside() leaves the watch alone and asks the limits through a cache, which
// setLimits() empties.
MeterAlarm::MeterAlarm(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
}

void MeterAlarm::setLimits(const KindLimits &limits)
{
    if (limits == m_limits)
        return;
    m_limits = limits;
    // Each cached entry was worked out from the old limits; one kept here would go on marking
    // logged readings by them.
    for (auto &row : m_byCode)
        row.fill(std::nullopt);
    emit settingsChanged();
}

void MeterAlarm::setKindLimits(const QString &kindName, const Limits &limits)
{
    KindLimits all = m_limits;
    all.setLimits(kindName, limits);
    setLimits(all);
}

void MeterAlarm::setHoldMs(std::int64_t ms)
{
    if (ms == m_watch.holdMs())
        return;
    m_watch.setHoldMs(ms);
    emit settingsChanged();
}

void MeterAlarm::setSoundOn(bool on)
{
    if (on == m_sound)
        return;
    m_sound = on;
    emit settingsChanged();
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
    emit crossing(*crossed);
    emit inAlarmChanged(m_watch.inAlarm());
}

bool MeterAlarm::isOutside(const ReadingRecord &record) const
{
    const std::uint8_t function = record.functionCode();
    // This also guards limitsOf(), which indexes its twelve rows by the function code without a
    // check.
    if (m_limits.isEmpty() || functionNameView(function).isEmpty())
        return false;
    PanelState panel;
    ShowReading(panel, record);
    return limitsOf(function, panel.mainUnit)
        .outside(Measurement::valueOf(panel.mainText, panel.mainUnit));
}

const Limits &MeterAlarm::limitsOf(std::uint8_t function, Unit unit) const
{
    std::optional<Limits> &cached = m_byCode[function][std::size_t(unit)];
    if (!cached)
        cached = m_limits.limitsOf(
            Measurement::kindOf(functionNameView(function), unitTextView(unit)));
    // The reference points into the cache, so it holds only until setLimits() empties it.
    return *cached;
}

void MeterAlarm::reset()
{
    // Asked before the reset, which ends the alarm.
    const bool was = m_watch.inAlarm();
    m_watch.reset();
    if (was)
        emit inAlarmChanged(false);
}
