// SPDX-License-Identifier: GPL-3.0-or-later
#include "runconditions.h"

#include "durationtext.h"
#include "limittext.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

// Turns typed levels and times of day into condition values and back into words for the user. A
// level keeps both its parsed value, for comparing, and its text as typed, for describe(). Times
// of day have no date until nextAt() places them on a calendar.
QString tr(const char *text)
{
    return QCoreApplication::translate("RunConditions", text);
}

// "3.0V" as "3.0 V": the number as typed, the unit after a space.
QString spacedLevel(QStringView typed)
{
    // The split falls at the first letter, so "500mV" gives "500" and "mV" and comes out as "500
    // mV".
    qsizetype i = 0;
    while (i < typed.size() && !typed[i].isLetter() && typed[i] != u'µ' && typed[i] != u'Ω')
        ++i;
    return typed.first(i).trimmed().toString() + u' ' + typed.sliced(i).trimmed().toString();
}

} // namespace

QString LevelCondition::describe() const
{
    QString text
        = (direction == Direction::Rises ? tr("%1 rises above %2") : tr("%1 falls below %2"))
              .arg(unit, this->text);
    if (holdMs > 0)
        text += tr(" for %1").arg(DurationText::text(holdMs));
    return text;
}

std::optional<LevelCondition> LevelCondition::parse(Direction direction, QStringView text,
                                                    qint64 holdMs, const QLocale &locale,
                                                    QString *error)
{
    const LimitText::Level level = LimitText::parseLevel(text, locale);
    if (!level.ok) {
        if (error)
            *error = level.error;
        return std::nullopt;
    }
    return LevelCondition {direction, level.value, level.unit, spacedLevel(text.trimmed()), holdMs};
}

namespace RunTime {

QDateTime nextAt(QTime time, const QDateTime &after)
{
    // Built in the zone of `after`, so the time is read on that clock. A time equal to `after`
    // counts as past: 08:00 asked at exactly 08:00 is tomorrow's. Adding a calendar day rather
    // than 24 hours keeps the wall time across a clock change.
    QDateTime at(after.date(), time, after.timeZone());
    if (at <= after)
        at = QDateTime(after.date().addDays(1), time, after.timeZone());
    return at;
}

std::optional<QTime> parseTimeOfDay(QStringView text)
{
    const QTime time = QTime::fromString(text.trimmed().toString(), QStringLiteral("H:mm"));
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QString timeOfDayText(QTime time)
{
    return time.toString(QStringLiteral("HH:mm"));
}

} // namespace RunTime
