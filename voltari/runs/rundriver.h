// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conditionedrun.h"

#include <QObject>
#include <QTimer>

#include <functional>

// A conditioned run on the event loop: readings go in as they arrive, what
// the run keeps goes to the log it is given, and a timer lets the clock
// alone start or end it (a time of day, a duration) while the meter is
// silent. The owner stops acquisition on ended(), as Stop does.
class RunDriver : public QObject
{
    Q_OBJECT

public:
    // `log` writes one reading with the arrival it came with; false when it
    // could not, which ends the run's work on that reading.
    using Log = std::function<bool(const ReadingRecord &record, const QDateTime &arrival)>;

    RunDriver(const RunConditions &conditions, Log log, QObject *parent = nullptr);

    // Begins the run at `now`.
    void arm(const QDateTime &now);
    // A reading arrived.
    void take(const ReadingRecord &record, const QDateTime &arrival);
    // Nothing more is taken or logged: its owner is done with it.
    void halt();

    const ConditionedRun &run() const { return m_run; }
    // What it waits for, or what ends it ("Until ..."); empty when nothing.
    QString statusText() const { return m_run.gate().statusText(); }
    QString mismatch() const { return m_run.gate().mismatch(); }

signals:
    // Logging began on a start condition.
    void started();
    // The stop condition is met: nothing more is logged.
    void ended();
    // statusText() or mismatch() changed.
    void textChanged();

private:
    void logged(const QDateTime &arrival);
    void stepped(RunGate::Step step, bool phaseChanged);
    void onDue();

    ConditionedRun m_run;
    Log m_log;
    QList<TimedReading> m_logNow; // what the run logs at a step, reused
    QTimer m_due;
    bool m_halted = false;
    QString m_status;
    QString m_mismatch;
};
