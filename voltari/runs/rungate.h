// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runconditions.h"

#include <QList>
#include <QString>
#include <QTimeZone>

#include <deque>

// Decides, reading by reading, what a run logs: nothing while it waits for
// its start (but the pre-trigger's readings, kept), the kept readings and
// the starting one when the start is met, then every reading until the
// stop, whose reading is the last one logged. Times are the readings' own
// stamps; tick() lets the clock alone start or end a run when the meter
// is silent.
class RunGate
{
public:
    enum class Phase { WaitingForTime, WaitingForLevel, Logging, Ended };

    // What a reading or a tick did to the run.
    struct Step
    {
        bool started = false; // logging began with it
        bool ended = false; // the run is over
    };

    explicit RunGate(const RunConditions &conditions = {});

    // Begins waiting at `now`; without a start condition logging begins.
    void arm(const QDateTime &now);

    // Appends to `out` what is logged now, in time order.
    Step offer(const ReadingRecord &record, qint64 ms, QList<TimedReading> &out);
    // The clock reached `nowMs` without a reading.
    Step tick(qint64 nowMs, QList<TimedReading> &out);

    Phase phase() const { return m_phase; }
    // The next moment the clock alone changes the phase; -1 for none.
    qint64 dueMs() const;
    // "Waiting: V falls below 3.0 V for 5 s", "Waiting for 14:30",
    // "Until V falls below 3.0 V for 5 s"; empty once nothing is awaited.
    QString statusText() const;
    // Why the awaited level cannot be met by the readings coming now; empty
    // when it can.
    QString mismatch() const { return m_mismatch; }

    const RunConditions &conditions() const { return m_conditions; }

private:
    void beginLogging(qint64 ms, QList<TimedReading> &out);
    bool levelMet(const LevelCondition &level, const ReadingRecord &record, qint64 ms);
    bool stopMet(const ReadingRecord &record, qint64 ms);
    void keep(const ReadingRecord &record, qint64 ms);

    RunConditions m_conditions;
    Phase m_phase = Phase::Logging;
    qint64 m_startAtMs = -1;
    qint64 m_stopAtMs = -1; // the earlier of --until and the duration
    qint64 m_heldSinceMs = -1; // the first of the readings meeting the level now
    qint64 m_logged = 0; // readings since the start
    QTimeZone m_zone; // the clock times of day are read on
    std::deque<TimedReading> m_pre;
    QString m_mismatch;
};
