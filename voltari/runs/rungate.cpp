// SPDX-License-Identifier: GPL-3.0-or-later
#include "rungate.h"

#include "durationtext.h"
#include "recordreading.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

// Runs the phases of a logging run: arm() picks the first one, offer() advances on a reading and
// tick() on the clock alone. Both reach logging through beginLogging(), which hands out the kept
// readings and fixes the moment the clock will stop the run. The start and stop levels share one
// hold and one mismatch text, so these are cleared between them. arm() must come first, as it sets
// the time zone and the moments that the other methods compare with.
QString tr(const char *text)
{
    return QCoreApplication::translate("RunGate", text);
}

// A pre-trigger never holds more than this, however fast readings come.
constexpr std::size_t MaxKept = 1'000'000;

} // namespace

RunGate::RunGate(const RunConditions &conditions)
    : m_conditions(conditions)
{
}

void RunGate::arm(const QDateTime &now)
{
    m_pre.clear();
    m_mismatch.clear();
    m_heldSinceMs = -1;
    m_logged = 0;
    m_stopAtMs = -1;
    m_zone = now.timeZone();
    m_startAtMs = m_conditions.startAt
        ? RunTime::nextAt(*m_conditions.startAt, now).toMSecsSinceEpoch()
        : -1;
    // The time is tested first, so a run with both conditions waits for the level only once the
    // time has come.
    if (m_conditions.startAt)
        m_phase = Phase::WaitingForTime;
    else if (m_conditions.startLevel)
        m_phase = Phase::WaitingForLevel;
    else {
        // The kept readings were cleared above, so beginLogging() has nothing to append and this
        // list stays empty.
        QList<TimedReading> none;
        beginLogging(now.toMSecsSinceEpoch(), none);
    }
}

void RunGate::beginLogging(qint64 ms, QList<TimedReading> &out)
{
    m_phase = Phase::Logging;
    // Without this, the time the start level had been held would count towards the stop level's
    // hold.
    m_heldSinceMs = -1;
    m_mismatch.clear();
    // keep() trims against the newest reading, which may be well before the start if the meter
    // fell silent, so the window is cut again here. With preMs 10000 and a start at 60000, a
    // reading at 50000 stays and one at 49999 goes.
    while (!m_pre.empty() && m_pre.front().ms < ms - m_conditions.preMs)
        m_pre.pop_front();
    for (const TimedReading &kept : m_pre)
        out.append(kept);
    m_pre.clear();
    m_stopAtMs = -1;
    if (m_conditions.stopAfterMs > 0)
        m_stopAtMs = ms + m_conditions.stopAfterMs;
    // The time of day is looked for after the start, not after arm(). A run starting at 22:00 with
    // a stop at 06:00 and a duration of 10 hours ends at 06:00, the earlier of the two.
    if (m_conditions.stopAt) {
        const qint64 at
            = RunTime::nextAt(*m_conditions.stopAt, QDateTime::fromMSecsSinceEpoch(ms, m_zone))
                  .toMSecsSinceEpoch();
        m_stopAtMs = m_stopAtMs < 0 ? at : std::min(m_stopAtMs, at);
    }
}

void RunGate::keep(const ReadingRecord &record, qint64 ms)
{
    if (m_conditions.preMs <= 0)
        return;
    m_pre.push_back({record, ms});
    // The reading just added is inside its own window, so the loop ends before the queue is empty
    // and front() stays valid.
    while (m_pre.size() > MaxKept || m_pre.front().ms < ms - m_conditions.preMs)
        m_pre.pop_front();
}

bool RunGate::levelMet(const LevelCondition &level, const ReadingRecord &record, qint64 ms)
{
    const RecordReading reading = RecordReading::of(record);
    const GridValue value = reading.mainValue();
    bool meets = false;
    // A reading whose main unit is not known cannot meet the level, but it leaves the mismatch
    // text as it was.
    if (reading.mainKnown) {
        const QStringView unit(Measurement::scaleOf(reading.mainUnit).siUnit);
        if (unit != level.unit) {
            // Said while it lasts: a meter turned to the right function clears it.
            if (m_mismatch.isEmpty())
                m_mismatch
                    = tr("%1 never matches %2 readings").arg(level.text, reading.kind().name());
        } else {
            // The right unit clears the text even when the reading has no value to compare.
            m_mismatch.clear();
            meets = value.hasValue() && level.meets(value.value);
        }
    }
    // Any reading that does not meet the level starts the hold again, so a
    // reading flapping around it never adds up.
    if (!meets) {
        m_heldSinceMs = -1;
        return false;
    }
    // The hold runs from the first reading that met the level. With holdMs 5000 and readings at
    // 1000, 4000 and 6000 all meeting it, the third is the one that counts; with holdMs 0 the
    // first does.
    if (m_heldSinceMs < 0)
        m_heldSinceMs = ms;
    return ms - m_heldSinceMs >= level.holdMs;
}

bool RunGate::stopMet(const ReadingRecord &record, qint64 ms)
{
    // Pre-trigger readings do not pass through here, so the count begins with the starting
    // reading: a stopCount of 1 ends the run on it.
    ++m_logged;
    bool met = m_conditions.stopCount > 0 && m_logged >= m_conditions.stopCount;
    // levelMet() stands first so that it runs even when the count is reached, since it also
    // updates the hold and the mismatch text.
    if (m_conditions.stopLevel)
        met = levelMet(*m_conditions.stopLevel, record, ms) || met;
    return met;
}

RunGate::Step RunGate::offer(const ReadingRecord &record, qint64 ms, QList<TimedReading> &out)
{
    Step step;
    switch (m_phase) {
    case Phase::WaitingForTime:
        if (ms < m_startAtMs) {
            keep(record, ms);
            return step;
        }
        if (m_conditions.startLevel) {
            m_phase = Phase::WaitingForLevel;
            // The same reading is offered again in the new phase, as it may already meet the
            // level.
            return offer(record, ms, out);
        }
        break;
    case Phase::WaitingForLevel:
        if (!levelMet(*m_conditions.startLevel, record, ms)) {
            keep(record, ms);
            return step;
        }
        break;
    case Phase::Logging:
        // The clock got there first: the reading belongs after the run.
        if (m_stopAtMs >= 0 && ms >= m_stopAtMs) {
            m_phase = Phase::Ended;
            step.ended = true;
            return step;
        }
        out.append({record, ms});
        if (stopMet(record, ms)) {
            m_phase = Phase::Ended;
            step.ended = true;
        }
        return step;
    case Phase::Ended:
        return step;
    }
    // A start at a time of day begins then, not with the reading after it.
    beginLogging(m_phase == Phase::WaitingForTime ? m_startAtMs : ms, out);
    step.started = true;
    // Now in the logging phase, the starting reading is logged and tested against the stop like
    // any other, so one step can report both a start and an end.
    return offer(record, ms, out).ended ? Step {true, true} : step;
}

RunGate::Step RunGate::tick(qint64 nowMs, QList<TimedReading> &out)
{
    Step step;
    if (m_phase == Phase::WaitingForTime && nowMs >= m_startAtMs) {
        if (m_conditions.startLevel) {
            // The clock cannot meet a level, so this changes the phase without reporting a start.
            m_phase = Phase::WaitingForLevel;
            return step;
        }
        // The planned start is passed rather than nowMs, so a late tick does not push back a stop
        // counted from the start.
        beginLogging(m_startAtMs, out);
        step.started = true;
    }
    // Tested after the start above, so one late tick can do both: with a start at 1000 and a
    // duration of 500, a tick at 2000 starts and ends the run.
    if (m_phase == Phase::Logging && m_stopAtMs >= 0 && nowMs >= m_stopAtMs) {
        m_phase = Phase::Ended;
        step.ended = true;
    }
    return step;
}

qint64 RunGate::dueMs() const
{
    switch (m_phase) {
    case Phase::WaitingForTime:
        return m_startAtMs;
    case Phase::Logging:
        return m_stopAtMs;
    case Phase::WaitingForLevel:
    case Phase::Ended:
        break;
    }
    return -1;
}

QString RunGate::statusText() const
{
    switch (m_phase) {
    case Phase::WaitingForTime:
        return tr("Waiting for %1").arg(RunTime::timeOfDayText(*m_conditions.startAt));
    case Phase::WaitingForLevel:
        return tr("Waiting: %1").arg(m_conditions.startLevel->describe());
    case Phase::Logging: {
        QStringList ends;
        if (m_conditions.stopLevel)
            ends.append(m_conditions.stopLevel->describe());
        if (m_conditions.stopAt)
            ends.append(RunTime::timeOfDayText(*m_conditions.stopAt));
        if (m_conditions.stopCount > 0)
            ends.append(m_conditions.stopCount == 1
                            ? tr("1 reading")
                            : tr("%1 readings").arg(m_conditions.stopCount));
        if (m_conditions.stopAfterMs > 0)
            ends.append(tr("%1 have passed").arg(DurationText::text(m_conditions.stopAfterMs)));
        return ends.isEmpty() ? QString() : tr("Until %1").arg(ends.join(tr(" or ")));
    }
    case Phase::Ended:
        break;
    }
    return {};
}
