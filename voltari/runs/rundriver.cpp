// SPDX-License-Identifier: GPL-3.0-or-later
#include "rundriver.h"

#include <algorithm>

namespace {

// QTimer counts in int milliseconds; a longer wait is taken a day at a time.
constexpr qint64 LongestWaitMs = 24 * 3600 * 1000;

} // namespace

RunDriver::RunDriver(const RunConditions &conditions, Log log, QObject *parent)
    : QObject(parent)
    , m_run(conditions)
    , m_log(std::move(log))
{
    m_due.setSingleShot(true);
    // A coarse timer may be late by a twentieth of its wait: minutes on a
    // long run.
    m_due.setTimerType(Qt::PreciseTimer);
    connect(&m_due, &QTimer::timeout, this, &RunDriver::onDue);
}

void RunDriver::arm(const QDateTime &now)
{
    m_run.arm(now);
    m_due.stop();
    stepped({}, true);
}

void RunDriver::take(const ReadingRecord &record, const QDateTime &arrival)
{
    if (m_halted || m_run.gate().phase() == RunGate::Phase::Ended)
        return;
    m_logNow.clear();
    const RunGate::Step step = m_run.take(record, arrival.toMSecsSinceEpoch(), m_logNow);
    logged(arrival);
    stepped(step, step.started);
}

void RunDriver::halt()
{
    m_halted = true;
    m_due.stop();
}

void RunDriver::logged(const QDateTime &arrival)
{
    // Readings kept from before go with this arrival: its offset from UTC
    // is all a log takes from it beside the record's own stamp.
    for (const TimedReading &r : std::as_const(m_logNow)) {
        if (!m_log(r.record, arrival))
            return;
    }
}

void RunDriver::stepped(RunGate::Step step, bool phaseChanged)
{
    const RunGate &gate = m_run.gate();
    if (gate.statusText() != m_status || gate.mismatch() != m_mismatch) {
        m_status = gate.statusText();
        m_mismatch = gate.mismatch();
        emit textChanged();
    }
    if (step.started && m_run.gate().conditions().waitsToStart())
        emit started();
    if (step.ended) {
        m_due.stop();
        emit ended();
        return;
    }
    if (phaseChanged || !m_due.isActive()) {
        const qint64 due = gate.dueMs();
        if (due >= 0)
            m_due.start(int(
                std::clamp<qint64>(due - QDateTime::currentMSecsSinceEpoch(), 0, LongestWaitMs)));
    }
}

void RunDriver::onDue()
{
    if (m_halted)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    if (m_run.gate().dueMs() > nowMs) {
        stepped({}, true);
        return;
    }
    m_logNow.clear();
    const RunGate::Step step = m_run.tick(nowMs, m_logNow);
    logged(now);
    // A wait for the time may end in a wait for a level, with no moment due.
    stepped(step, true);
}
