// SPDX-License-Identifier: GPL-3.0-or-later
#include "limitwatch.h"

QString AlarmEvent::stateWord() const
{
    return state == State::Outside ? QStringLiteral("outside") : QStringLiteral("inside");
}

QString AlarmEvent::limitWord() const
{
    return limit == Limit::Low ? QStringLiteral("low") : QStringLiteral("high");
}

std::optional<AlarmEvent> LimitWatch::feed(const ClassifiedReading &reading, const Limits &limits,
                                           std::int64_t arrivalMs, const QDateTime &arrival)
{
    // Dashes while the meter changes range say nothing about the limits;
    // another kind's dashes do: the meter was turned to something else.
    const AlarmEvent *watched = m_alarm ? &*m_alarm : nullptr;
    if (reading.value.state == GridValue::NoValue
        && reading.kind == (watched ? watched->kind : m_pendingKind))
        return std::nullopt;
    if (m_outsideSince && reading.kind != m_pendingKind)
        m_outsideSince.reset(); // another kind's excursion starts its own hold
    if (!limits.outside(reading.value)) {
        m_outsideSince.reset();
        if (!m_alarm)
            return std::nullopt;
        AlarmEvent back = *m_alarm;
        back.state = AlarmEvent::State::Inside;
        back.kind = reading.kind;
        back.value = reading.value;
        back.time = arrival;
        m_alarm.reset();
        return back;
    }
    if (m_alarm)
        return std::nullopt; // the same crossing, still standing
    if (!m_outsideSince) {
        m_outsideSince = arrivalMs;
        m_pendingKind = reading.kind;
    }
    if (arrivalMs - *m_outsideSince < m_holdMs)
        return std::nullopt;
    m_outsideSince.reset();
    // Overloads are above the high limit; a value is below the low one or
    // above the high one.
    const bool low = reading.value.state == GridValue::Value && limits.low
        && reading.value.value < *limits.low;
    AlarmEvent crossed;
    crossed.state = AlarmEvent::State::Outside;
    crossed.kind = reading.kind;
    crossed.value = reading.value;
    crossed.limit = low ? AlarmEvent::Limit::Low : AlarmEvent::Limit::High;
    crossed.limitValue = low ? *limits.low : *limits.high;
    crossed.time = arrival;
    m_alarm = crossed;
    return crossed;
}

void LimitWatch::reset()
{
    m_outsideSince.reset();
    m_alarm.reset();
}
