// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rungate.h"
#include "sampleinterval.h"

// A run under its conditions: the gate decides what is logged, the sample
// interval how much of it. The reading that ends the run is logged last,
// as it came, whatever the interval.
class ConditionedRun
{
public:
    explicit ConditionedRun(const RunConditions &conditions = {});

    void arm(const QDateTime &now);
    // Appends to `out` the readings to log now, in time order.
    RunGate::Step take(const ReadingRecord &record, qint64 ms, QList<TimedReading> &out);
    RunGate::Step tick(qint64 nowMs, QList<TimedReading> &out);

    const RunGate &gate() const { return m_gate; }
    bool isLogging() const { return m_gate.phase() == RunGate::Phase::Logging; }
    bool isWaiting() const
    {
        return m_gate.phase() == RunGate::Phase::WaitingForTime
            || m_gate.phase() == RunGate::Phase::WaitingForLevel;
    }

private:
    void sampled(RunGate::Step step, QList<TimedReading> &out);

    RunConditions m_conditions;
    RunGate m_gate;
    SampleInterval m_interval;
    QList<TimedReading> m_passed; // what the gate let through, reused
};
