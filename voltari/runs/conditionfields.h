// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runconditions.h"

#include <QString>
#include <QTime>

class QLocale;

// The Conditions dialog's fields as values: one way to start, one way to
// stop, each with its own hold, the pre-trigger and the sample interval.
// Read into the conditions `record` takes, so both go through one logic.
struct ConditionFields
{
    enum class Start { Now, AtTime, Above, Below };
    enum class Stop { None, AfterDuration, AfterCount, AtTime, Above, Below };

    Start start = Start::Now;
    QTime startAt {8, 0};
    QString startLevel;
    int startHoldS = 0;
    Stop stop = Stop::None;
    QString duration; // as DurationText reads it: "8h", "90min"
    qint64 count = 1000;
    QTime stopAt {18, 0};
    QString stopLevel;
    int stopHoldS = 0;
    int preS = 0;
    QString every; // empty: every reading
    RunConditions::Keep keep = RunConditions::Keep::First;

    // The conditions, or false with a sentence for the user in `error`.
    bool read(const QLocale &locale, RunConditions *conditions, QString *error) const;
    // The fields that read back as `conditions` (a start or stop it cannot
    // show, such as a time and a level at once, shows its level).
    static ConditionFields of(const RunConditions &conditions);
};
