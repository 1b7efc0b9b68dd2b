// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "readingrecord.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>
#include <QTimeZone>

#include <optional>

class QLocale;

// A reading as a run handles it: the record and its arrival in
// milliseconds since the epoch, the clock conditions are measured on.
struct TimedReading
{
    ReadingRecord record;
    qint64 ms = 0;
};

// The reading rising above or falling below a level, held for a while.
struct LevelCondition
{
    enum class Direction { Rises, Falls };

    Direction direction = Direction::Falls;
    double value = 0.0; // in `unit`, without a prefix
    QString unit; // the SI unit of the level ("V")
    QString text; // the level as typed, with one space before its unit: "3.0 V"
    qint64 holdMs = 0; // how long it must hold before it counts

    bool meets(double reading) const
    {
        return direction == Direction::Rises ? reading > value : reading < value;
    }
    // "V falls below 3.0 V for 5 s".
    QString describe() const;

    // A level typed with its unit ("3.0V", "500mV"); nothing with a
    // sentence in `error` when it is not one.
    static std::optional<LevelCondition> parse(Direction direction, QStringView text, qint64 holdMs,
                                               const QLocale &locale, QString *error);
};

// What starts a run, what ends it and how often it keeps a reading. A run
// starts at once unless a time or a level is given (with both it waits for
// the time, then for the level); it ends at whichever stop comes first.
struct RunConditions
{
    enum class Keep { First, Mean };

    std::optional<QTime> startAt;
    std::optional<LevelCondition> startLevel;
    qint64 preMs = 0; // readings kept from before the start, logged first

    qint64 stopAfterMs = 0; // 0: no limit; counted from the start
    qint64 stopCount = 0; // 0: no limit; readings from the start
    std::optional<QTime> stopAt;
    std::optional<LevelCondition> stopLevel;

    qint64 everyMs = 0; // 0: every reading
    Keep keep = Keep::First;

    bool waitsToStart() const { return startAt || startLevel; }
    bool hasStop() const { return stopAfterMs > 0 || stopCount > 0 || stopAt || stopLevel; }
    // Anything that makes a run differ from Start to Stop.
    bool isSet() const { return waitsToStart() || hasStop() || everyMs > 0; }

    // The longest pre-trigger a run keeps.
    static constexpr qint64 MaxPreMs = 24 * 3600 * 1000;
};

namespace RunTime {

// The next moment after `after` at which the local clock shows `time`.
QDateTime nextAt(QTime time, const QDateTime &after);

// "HH:MM" as the command line and the status text write times of day.
std::optional<QTime> parseTimeOfDay(QStringView text);
QString timeOfDayText(QTime time);

} // namespace RunTime
