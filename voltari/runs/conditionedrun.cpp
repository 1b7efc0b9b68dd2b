// SPDX-License-Identifier: GPL-3.0-or-later
#include "conditionedrun.h"

// Passes readings through two stages: the gate fills m_passed with what the run may log, then the
// sample interval thins that into the caller's list. take() is driven by a reading and tick() by
// the clock, and both empty m_passed first. When the gate reports the end, the interval is flushed
// so that its unfinished group is not lost.
ConditionedRun::ConditionedRun(const RunConditions &conditions)
    : m_conditions(conditions)
    , m_gate(conditions)
    , m_interval(conditions.everyMs, conditions.keep)
{
}

void ConditionedRun::arm(const QDateTime &now)
{
    m_gate = RunGate(m_conditions);
    m_interval = SampleInterval(m_conditions.everyMs, m_conditions.keep);
    m_gate.arm(now);
}

RunGate::Step ConditionedRun::take(const ReadingRecord &record, qint64 ms, QList<TimedReading> &out)
{
    m_passed.clear();
    const RunGate::Step step = m_gate.offer(record, ms, m_passed);
    sampled(step, out);
    return step;
}

RunGate::Step ConditionedRun::tick(qint64 nowMs, QList<TimedReading> &out)
{
    m_passed.clear();
    const RunGate::Step step = m_gate.tick(nowMs, m_passed);
    // Ended by the clock: no reading of its own to log last.
    if (step.ended) {
        for (const TimedReading &r : std::as_const(m_passed))
            m_interval.take(r, out);
        m_interval.flush(out);
        return step;
    }
    sampled(step, out);
    return step;
}

void ConditionedRun::sampled(RunGate::Step step, QList<TimedReading> &out)
{
    if (!step.ended) {
        for (const TimedReading &r : std::as_const(m_passed))
            m_interval.take(r, out);
        return;
    }
    // An ending reading, when there is one, is the last one the gate let by.
    const bool hasLast = !m_passed.isEmpty();
    // With three readings passed at the end, the first two go through the interval, its group is
    // flushed, and the third is appended untouched. Flushing before that append keeps the list in
    // time order.
    for (qsizetype i = 0; i + (hasLast ? 1 : 0) < m_passed.size(); ++i)
        m_interval.take(m_passed[i], out);
    m_interval.flush(out);
    if (hasLast)
        out.append(m_passed.back());
}
