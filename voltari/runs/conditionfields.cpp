// SPDX-License-Identifier: GPL-3.0-or-later
#include "conditionfields.h"

#include "durationtext.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

// Translates between the dialog's plain field values and RunConditions, in both directions. read()
// checks the fields of the chosen start and stop, turns seconds and typed spans into milliseconds
// and stops at the first one it cannot read. of() goes the other way, picking one start and one
// stop to show and writing spans in a form that parses again.
QString tr(const char *text)
{
    return QCoreApplication::translate("ConditionFields", text);
}

bool readLevel(bool rises, const QString &text, int holdS, const QLocale &locale,
               std::optional<LevelCondition> &level, QString *error)
{
    // The hold is widened to 64 bits before it is multiplied, since more than 2,147,483 seconds
    // would overflow an int in milliseconds. A failed parse leaves the level empty, which is what
    // the return value tests.
    level = LevelCondition::parse(rises ? LevelCondition::Direction::Rises
                                        : LevelCondition::Direction::Falls,
                                  text, qint64(holdS) * 1000, locale, error);
    return bool(level);
}

// A span as the field takes it back: the program's own words where they
// read back the same, seconds otherwise.
QString spanText(qint64 ms)
{
    const QString text = DurationText::text(ms);
    if (DurationText::parseMs(text) == ms)
        return text;
    // For example, 1500 ms is written as "1.5s".
    return QStringLiteral("%1s").arg(double(ms) / 1000.0);
}

} // namespace

bool ConditionFields::read(const QLocale &locale, RunConditions *conditions, QString *error) const
{
    // Filled apart from the caller's conditions, which are assigned at the very end, so a field
    // that fails leaves them as they were.
    RunConditions c;
    switch (start) {
    case Start::Now:
        break;
    case Start::AtTime:
        c.startAt = startAt;
        break;
    case Start::Above:
    case Start::Below:
        if (!readLevel(start == Start::Above, startLevel, startHoldS, locale, c.startLevel, error))
            return false;
        break;
    }
    // Nothing to keep readings before when the start is at once.
    if (start != Start::Now)
        c.preMs = qint64(preS) * 1000;
    switch (stop) {
    case Stop::None:
        break;
    case Stop::AfterDuration:
        if (const auto ms = DurationText::parseMs(duration, error))
            c.stopAfterMs = *ms;
        else
            return false;
        break;
    case Stop::AfterCount:
        if (count < 1) {
            *error = tr("Stop after at least one reading.");
            return false;
        }
        c.stopCount = count;
        break;
    case Stop::AtTime:
        c.stopAt = stopAt;
        break;
    case Stop::Above:
    case Stop::Below:
        if (!readLevel(stop == Stop::Above, stopLevel, stopHoldS, locale, c.stopLevel, error))
            return false;
        break;
    }
    // A blank field leaves everyMs at 0, which logs every reading, and the choice of first or mean
    // is then not carried over.
    if (!every.trimmed().isEmpty()) {
        const auto ms = DurationText::parseMs(every, error);
        if (!ms)
            return false;
        c.everyMs = *ms;
        c.keep = keep;
    }
    *conditions = c;
    return true;
}

ConditionFields ConditionFields::of(const RunConditions &c)
{
    // Fields that the conditions say nothing about keep their defaults, so a dialog opened on a
    // run without a count still offers 1000.
    ConditionFields f;
    if (c.startLevel) {
        f.start = c.startLevel->direction == LevelCondition::Direction::Rises ? Start::Above
                                                                              : Start::Below;
        f.startLevel = c.startLevel->text;
        f.startHoldS = int(c.startLevel->holdMs / 1000);
    } else if (c.startAt) {
        f.start = Start::AtTime;
        f.startAt = *c.startAt;
    }
    f.preS = int(c.preMs / 1000);
    // One stop can be shown, so the order of these tests decides: level, then time of day, then
    // count, then duration. Conditions with a count of 50 and a duration show the count.
    if (c.stopLevel) {
        f.stop = c.stopLevel->direction == LevelCondition::Direction::Rises ? Stop::Above
                                                                            : Stop::Below;
        f.stopLevel = c.stopLevel->text;
        f.stopHoldS = int(c.stopLevel->holdMs / 1000);
    } else if (c.stopAt) {
        f.stop = Stop::AtTime;
        f.stopAt = *c.stopAt;
    } else if (c.stopCount > 0) {
        f.stop = Stop::AfterCount;
        f.count = c.stopCount;
    } else if (c.stopAfterMs > 0) {
        f.stop = Stop::AfterDuration;
        f.duration = spanText(c.stopAfterMs);
    }
    if (c.everyMs > 0) {
        f.every = spanText(c.everyMs);
        f.keep = c.keep;
    }
    return f;
}
