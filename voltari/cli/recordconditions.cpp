// SPDX-License-Identifier: GPL-3.0-or-later
#include "recordconditions.h"

#include "clicommand.h"

#include "durationtext.h"

#include <QCommandLineParser>
#include <QLocale>

namespace RecordConditions {

namespace {

// Declares the options that start, stop and thin out a recording, and turns their parsed values
// into one RunConditions. add() registers options before the parser runs; read() then takes the
// values in a fixed order and returns at the first one it refuses. A refusal is reported through
// Cli::usageError, whose result ends up in Parsed::exitCode. Callers must look at that code first,
// because the conditions are only partly filled after a refusal. read() also takes --count and
// --seconds, which add() does not register, so the parser must get them elsewhere.
const QString Record = QStringLiteral("record");

QString option(const char *name)
{
    return QString::fromLatin1(name);
}

// A level option, or nothing; false when it is refused (reported).
bool readLevel(const QCommandLineParser &parser, const char *above, const char *below,
               qint64 holdMs, std::optional<LevelCondition> &level, int &exitCode)
{
    // Both options fill the same LevelCondition, which holds one direction, so giving the two
    // together is refused before either value is parsed.
    const bool rises = parser.isSet(option(above));
    const bool falls = parser.isSet(option(below));
    if (rises && falls) {
        exitCode = Cli::usageError(
            Record, QStringLiteral("--%1 and --%2 exclude each other").arg(above, below));
        return false;
    }
    // Neither option given is a success that leaves `level` empty; read() relies on that to see
    // that no level was set.
    if (!rises && !falls)
        return true;
    QString error;
    // The command line writes numbers with a dot, whatever the locale.
    level = LevelCondition::parse(
        rises ? LevelCondition::Direction::Rises : LevelCondition::Direction::Falls,
        parser.value(option(rises ? above : below)), holdMs, QLocale::c(), &error);
    if (!level) {
        exitCode
            = Cli::usageError(Record, QStringLiteral("--%1: %2").arg(rises ? above : below, error));
        return false;
    }
    return true;
}

// A span in seconds ("5", "1.5", "10s", "2min"), 0 allowed; -1 when refused.
qint64 spanMs(const QCommandLineParser &parser, const char *name, int &exitCode)
{
    // An absent option gives the same 0 as an explicit "0"; callers that must tell them apart ask
    // isSet() themselves.
    if (!parser.isSet(option(name)))
        return 0;
    const QString text = parser.value(option(name)).trimmed();
    bool zero = false;
    if (text.toDouble(&zero) == 0 && zero)
        return 0;
    QString error;
    if (const auto ms = DurationText::parseMs(text, &error))
        return *ms;
    exitCode = Cli::usageError(Record, QStringLiteral("--%1: %2").arg(name, error));
    return -1;
}

// An absent option succeeds and leaves `time` empty. When the option is given, an empty result
// from the parse means refusal, so the optional itself supplies the return value.
bool readTime(const QCommandLineParser &parser, const char *name, std::optional<QTime> &time,
              int &exitCode)
{
    if (!parser.isSet(option(name)))
        return true;
    time = RunTime::parseTimeOfDay(parser.value(option(name)));
    if (!time)
        exitCode = Cli::usageError(Record,
                                   QStringLiteral("--%1 takes a time of day as HH:MM").arg(name));
    return bool(time);
}

} // namespace

// Only declares names and help texts. Rules between options, such as --keep needing --every, are
// checked in read() once all values are known.
void add(QCommandLineParser &parser)
{
    const auto level = [&](const char *name, const char *text) {
        parser.addOption({option(name), QString::fromLatin1(text), QStringLiteral("LEVEL")});
    };
    level("start-above", "start logging when the reading rises above LEVEL (3.0V)");
    level("start-below", "start logging when the reading falls below LEVEL");
    level("stop-above", "stop after the reading that rises above LEVEL");
    level("stop-below", "stop after the reading that falls below LEVEL");
    parser.addOption({QStringLiteral("hold"),
                      QStringLiteral("a level counts once held for SECONDS"),
                      QStringLiteral("SECONDS")});
    parser.addOption({QStringLiteral("pre"),
                      QStringLiteral("keep the SECONDS before the start, logged first"),
                      QStringLiteral("SECONDS")});
    parser.addOption({QStringLiteral("at"), QStringLiteral("start at this time of day"),
                      QStringLiteral("HH:MM")});
    parser.addOption({QStringLiteral("until"), QStringLiteral("stop at this time of day"),
                      QStringLiteral("HH:MM")});
    parser.addOption({QStringLiteral("every"), QStringLiteral("log one reading every DURATION"),
                      QStringLiteral("DURATION")});
    parser.addOption({QStringLiteral("keep"),
                      QStringLiteral("first: each interval's first reading; mean: its mean, "
                                     "minimum and maximum"),
                      QStringLiteral("first|mean")});
}

// Single values are checked before combinations, since the checks on --hold and --pre look at
// conditions filled in further up.
Parsed read(const QCommandLineParser &parser)
{
    Parsed parsed;
    RunConditions &c = parsed.conditions;
    int &code = parsed.exitCode;

    // Starts true because an absent --count never touches it; only a failed conversion clears it.
    bool ok = true;
    c.stopCount = parser.isSet(QStringLiteral("count"))
        ? parser.value(QStringLiteral("count")).toLongLong(&ok)
        : 0;
    if (!ok || c.stopCount < 0) {
        code = Cli::usageError(Record, QStringLiteral("--count takes a whole number"));
        return parsed;
    }
    const double seconds = parser.isSet(QStringLiteral("seconds"))
        ? parser.value(QStringLiteral("seconds")).toDouble(&ok)
        : 0;
    // At the upper limit of 366 days the milliseconds come to 31,622,400,000, too many for 32 bits
    // but not for qint64.
    if (!ok || seconds < 0 || seconds > 366.0 * 86400) {
        code = Cli::usageError(Record, QStringLiteral("--seconds takes a number of seconds"));
        return parsed;
    }
    // The fraction of a millisecond is cut off, not rounded: 1.2345 seconds becomes 1234 ms.
    c.stopAfterMs = qint64(seconds * 1000);

    // Read ahead of the levels because the start and the stop condition are both built with this
    // one hold time.
    const qint64 holdMs = spanMs(parser, "hold", code);
    if (holdMs < 0)
        return parsed;
    c.preMs = spanMs(parser, "pre", code);
    if (c.preMs < 0)
        return parsed;
    if (c.preMs > RunConditions::MaxPreMs) {
        code = Cli::usageError(Record, QStringLiteral("--pre keeps at most a day"));
        return parsed;
    }
    // The chain stops at the first refusal, so one error is reported and its exit code is not
    // overwritten by a later option.
    if (!readLevel(parser, "start-above", "start-below", holdMs, c.startLevel, code)
        || !readLevel(parser, "stop-above", "stop-below", holdMs, c.stopLevel, code)
        || !readTime(parser, "at", c.startAt, code) || !readTime(parser, "until", c.stopAt, code))
        return parsed;
    if (parser.isSet(QStringLiteral("hold")) && !c.startLevel && !c.stopLevel) {
        code = Cli::usageError(Record,
                               QStringLiteral("--hold needs a level to hold (--start-above, "
                                              "--start-below, --stop-above, --stop-below)"));
        return parsed;
    }
    // Must follow the reading of --at and the start levels, which waitsToStart() is asked about.
    // The test is on isSet(), so even "--pre 0" is refused without a start to wait for.
    if (parser.isSet(QStringLiteral("pre")) && !c.waitsToStart()) {
        code = Cli::usageError(
            Record,
            QStringLiteral("--pre needs a start to wait for (--at, --start-above, "
                           "--start-below)"));
        return parsed;
    }

    // Goes to parseMs() directly instead of spanMs(), so a zero gets no shortcut here and
    // parseMs() decides on it.
    if (parser.isSet(QStringLiteral("every"))) {
        QString error;
        const auto every = DurationText::parseMs(parser.value(QStringLiteral("every")), &error);
        if (!every) {
            code = Cli::usageError(Record, QStringLiteral("--every: %1").arg(error));
            return parsed;
        }
        c.everyMs = *every;
    }
    if (parser.isSet(QStringLiteral("keep"))) {
        const QString keep = parser.value(QStringLiteral("keep"));
        if (!parser.isSet(QStringLiteral("every"))) {
            code = Cli::usageError(Record, QStringLiteral("--keep needs --every"));
            return parsed;
        }
        // The comparison is case-sensitive: "Mean" is refused. Without --keep, c.keep stays at its
        // RunConditions default.
        if (keep != u"first" && keep != u"mean") {
            code = Cli::usageError(Record, QStringLiteral("--keep takes first or mean"));
            return parsed;
        }
        c.keep = keep == u"mean" ? RunConditions::Keep::Mean : RunConditions::Keep::First;
    }
    return parsed;
}

} // namespace RecordConditions
