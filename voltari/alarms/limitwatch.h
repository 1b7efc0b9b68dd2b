// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kindlimits.h"
#include "measurementkind.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// A meter went outside a limit of its kind's, or came back inside.
struct AlarmEvent
{
    enum class State : std::uint8_t { Outside, Inside };
    enum class Limit : std::uint8_t { Low, High };

    State state = State::Outside;
    MeasurementKind kind; // of the reading that crossed (or came back)
    GridValue value;
    Limit limit = Limit::High; // the limit crossed; on return, the one that stood
    double limitValue = 0.0; // in the kind's SI unit
    QDateTime time; // the reading's arrival

    bool isOutside() const { return state == State::Outside; }
    // "outside" / "inside", "low" / "high": the words the broker, the
    // command line's environment and the notifications share.
    QString stateWord() const;
    QString limitWord() const;
};

// Watches one meter's readings against its limits. A crossing is reported
// once the readings have stayed outside a limit for the hold time (at once
// with none), and only once until they are back inside, when the return is
// reported, once too. A reading of another kind is judged by that kind's
// limits: one within them, or of a kind without limits, ends the alarm.
class LimitWatch
{
public:
    void setHoldMs(std::int64_t ms) { m_holdMs = ms < 0 ? 0 : ms; }
    std::int64_t holdMs() const { return m_holdMs; }

    // `arrival` is the reading's; `arrivalMs` the same as milliseconds on
    // a clock that only moves forward (the hold is measured on it).
    std::optional<AlarmEvent> feed(const ClassifiedReading &reading, const Limits &limits,
                                   std::int64_t arrivalMs, const QDateTime &arrival);
    // The same, looking the kind's limits up.
    std::optional<AlarmEvent> feed(const ClassifiedReading &reading, const KindLimits &limits,
                                   std::int64_t arrivalMs, const QDateTime &arrival)
    {
        return feed(reading, limits.limitsOf(reading.kind), arrivalMs, arrival);
    }

    // The crossing stands: reported and not yet returned.
    bool inAlarm() const { return m_alarm.has_value(); }
    // The crossing that stands; only while inAlarm().
    const AlarmEvent &alarm() const { return *m_alarm; }
    // A new log, new limits: nothing is outside until a reading says so.
    void reset();

private:
    std::int64_t m_holdMs = 0;
    // Since when the readings are outside, not yet held long enough.
    std::optional<std::int64_t> m_outsideSince;
    MeasurementKind m_pendingKind; // of those readings
    std::optional<AlarmEvent> m_alarm;
};
