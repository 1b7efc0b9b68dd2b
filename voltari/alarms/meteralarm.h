// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "displaytext.h"
#include "kindlimits.h"
#include "limitwatch.h"

#include <QElapsedTimer>
#include <QObject>

#include <array>
#include <cstdint>
#include <optional>

struct ReadingRecord;

// One meter's limits and the watch over its live readings: the meter's
// log session, `record` and publishing feed it each reading as it arrives
// and hear of crossings from it.
class MeterAlarm : public QObject
{
    Q_OBJECT

public:
    explicit MeterAlarm(QObject *parent = nullptr);

    const KindLimits &limits() const { return m_limits; }
    // New limits are watched from the next reading on; an alarm that
    // stands is judged by them then.
    void setLimits(const KindLimits &limits);
    // One kind's, the others' as they are.
    void setKindLimits(const QString &kindName, const Limits &limits);
    std::int64_t holdMs() const { return m_watch.holdMs(); }
    void setHoldMs(std::int64_t ms);
    // Whether a crossing beeps where a person hears it (the window).
    bool soundOn() const { return m_sound; }
    void setSoundOn(bool on);

    // A reading as the panel shows it: its function code, main text and
    // unit, and when it arrived. Functions without a kind (codes above 11)
    // are left out, as the grid's history leaves them.
    void feed(std::uint8_t function, DisplayText mainText, Unit mainUnit, const QDateTime &arrival);

    // Whether a logged reading lies outside its kind's limits (for marks,
    // not alarms: no hold, no watch).
    bool isOutside(const ReadingRecord &record) const;

    bool inAlarm() const { return m_watch.inAlarm(); }
    const AlarmEvent &alarm() const { return m_watch.alarm(); }
    // A new log: nothing stands.
    void reset();

signals:
    // A crossing, or the return from one.
    void crossing(const AlarmEvent &event);
    void inAlarmChanged(bool inAlarm);
    // The limits, the hold or the sound changed: to be kept, and shown
    // wherever they are edited.
    void settingsChanged();

private:
    // The limits of each function code and unit, as the trend asks for
    // every record it draws; emptied when the limits change.
    const Limits &limitsOf(std::uint8_t function, Unit unit) const;

    KindLimits m_limits;
    mutable std::array<std::array<std::optional<Limits>, std::size_t(Unit::Dashes) + 1>, 12>
        m_byCode;
    LimitWatch m_watch;
    bool m_sound = false;
    QElapsedTimer m_clock; // the hold is measured on it, not on the wall clock
};
