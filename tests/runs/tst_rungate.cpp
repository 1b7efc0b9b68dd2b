// SPDX-License-Identifier: GPL-3.0-or-later
#include "conditionedrun.h"
#include "testrecords.h"

#include <QLocale>
#include <QTest>

// Readings are written "3.30@1000": DC volts at a millisecond of the run;
// "a2.5@..." is DC amps, "ol@..." a volts overload.
namespace {

// Plays scripted readings through an armed run and compares what it logged, where it started and
// ended, and what its gate reports with the expected values. The table-driven tests build a set of
// conditions, play them reading by reading and check the collected result against the row's
// columns. The last test moves the run on with clock ticks instead of readings. All times count
// from this one instant, so 12:00:01 in a condition is the reading at 1000 ms.
const QDateTime Armed(QDate(2027, 1, 4), QTime(12, 0), QTimeZone::utc());

struct Played
{
    QString logged; // the logged readings' milliseconds: "1000 1500"
    int startedAt = -1; // the reading's index where logging began
    int endedAt = -1; // and where the run ended
    QString status; // the status text after the last reading
    QString mismatch;
};

// Counts here are 1000 to the volt and 10 to the amp: "3.30" becomes 3300 and "a2.5" becomes 25.
// The product is rounded because it may come out just under the whole number, where a plain cast
// would lose a count.
ReadingRecord recordOf(QStringView value)
{
    if (value == u"ol")
        return TestRecords::make(10, 1, 0, 7000);
    if (value.startsWith(u'a'))
        return TestRecords::make(8, 0, 0, int(std::lround(value.sliced(1).toDouble() * 10)));
    return TestRecords::make(10, 1, 0, int(std::lround(value.toDouble() * 1000)));
}

// Arms a fresh run and feeds it the readings in order up to the one that ends it; items after that
// are never fed. With an empty string no reading is taken, and the status is the one right after
// arming.
Played play(const RunConditions &conditions, const QString &readings)
{
    ConditionedRun run(conditions);
    run.arm(Armed);
    Played played;
    QStringList logged;
    QList<TimedReading> out;
    const QStringList items = readings.split(u' ', Qt::SkipEmptyParts);
    for (int i = 0; i < items.size(); ++i) {
        const qint64 ms = Armed.toMSecsSinceEpoch() + items[i].section(u'@', 1).toLongLong();
        // One step can release several kept readings at once, so the list is emptied before each
        // step; otherwise earlier readings would be counted again.
        out.clear();
        const RunGate::Step step = run.take(recordOf(items[i].section(u'@', 0, 0)), ms, out);
        for (const TimedReading &r : std::as_const(out))
            logged.append(QString::number(r.ms - Armed.toMSecsSinceEpoch()));
        if (step.started)
            played.startedAt = i;
        if (step.ended) {
            played.endedAt = i;
            break;
        }
    }
    played.logged = logged.join(u' ');
    played.status = run.gate().statusText();
    played.mismatch = run.gate().mismatch();
    return played;
}

// The text has to parse, since the result is dereferenced. The C locale makes the point the
// decimal sign whatever the machine's settings.
LevelCondition level(LevelCondition::Direction direction, const char *text, qint64 holdMs)
{
    QString error;
    const auto parsed
        = LevelCondition::parse(direction, QString::fromUtf8(text), holdMs, QLocale::c(), &error);
    Q_ASSERT(parsed);
    return *parsed;
}

// With preMs at 0 the log begins at the reading that completes the start; a larger value also logs
// the readings that came up to that long before it.
RunConditions startBelow(const char *text, qint64 holdMs, qint64 preMs = 0)
{
    RunConditions c;
    c.startLevel = level(LevelCondition::Direction::Falls, text, holdMs);
    c.preMs = preMs;
    return c;
}

RunConditions startAbove(const char *text, qint64 holdMs, qint64 preMs = 0)
{
    RunConditions c;
    c.startLevel = level(LevelCondition::Direction::Rises, text, holdMs);
    c.preMs = preMs;
    return c;
}

RunConditions stopBelow(const char *text, qint64 holdMs)
{
    RunConditions c;
    c.stopLevel = level(LevelCondition::Direction::Falls, text, holdMs);
    return c;
}

} // namespace

// Lets the data tables carry RunConditions as a column. It has to stand outside any namespace and
// ahead of the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(RunConditions)

class TestRunGate : public QObject
{
    Q_OBJECT

private slots:
    void conditions_data();
    void conditions();
    void statusTexts_data();
    void statusTexts();
    void clockEndsASilentRun();
};

// Rows without a start condition expect startedAt to be -1 although they log from the first
// reading: a start is reported where one was waited for.
void TestRunGate::conditions_data()
{
    QTest::addColumn<RunConditions>("conditions");
    QTest::addColumn<QString>("readings");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<int>("startedAt");
    QTest::addColumn<int>("endedAt");

    QTest::newRow("no conditions log everything") << RunConditions {} << "3.3@0 3.2@500"
                                                  << "0 500" << -1 << -1;
    QTest::newRow("start above at once without hold")
        << startAbove("3.0V", 0) << "2.9@0 3.1@500 2.9@1000"
        << "500 1000" << 1 << -1;
    // The hold runs from 3.1@0 and is complete at exactly 1000 ms, so the reading at index 2
    // starts the log. The two before it are dropped, as no pre-trigger is set.
    QTest::newRow("start above held 1 s")
        << startAbove("3.0V", 1000) << "3.1@0 3.1@500 3.1@1000 3.1@1500"
        << "1000 1500" << 2 << -1;
    // 500 mV is 0.5 V, which 0.5@500 just reaches; 0.49@1000 is the first reading below it.
    QTest::newRow("start below in millivolts")
        << startBelow("500mV", 0) << "0.6@0 0.5@500 0.49@1000"
        << "1000" << 2 << -1;
    QTest::newRow("at the level is not beyond it") << startBelow("3.0V", 0) << "3.0@0 3.0@500"
                                                   << "" << -1 << -1;
    // The holds begun at 0 and 800 are broken at 400 and 1200. The one begun at 1600 lasts its
    // 1000 ms and completes at 2600.
    QTest::newRow("flapping never holds")
        << startBelow("3.0V", 1000) << "2.9@0 3.1@400 2.9@800 3.1@1200 2.9@1600 2.9@2600"
        << "2600" << 5 << -1;
    // An overload does not count as above the level, so the hold begins anew at 1000 and completes
    // at 2000.
    QTest::newRow("an overload breaks the hold")
        << startAbove("3.0V", 1000) << "3.1@0 ol@500 3.1@1000 3.1@2000"
        << "2000" << 3 << -1;
    // The start at 2000 reaches back to 1000: 2.2@900 is too old by 100 ms, 2.3@1400 is kept.
    QTest::newRow("pre-trigger keeps the last 1 s, in order")
        << startAbove("3.0V", 0, 1000) << "2.0@0 2.1@400 2.2@900 2.3@1400 3.1@2000"
        << "1400 2000" << 4 << -1;
    QTest::newRow("pre-trigger includes the held readings")
        << startAbove("3.0V", 500, 2000) << "2.0@0 3.1@600 3.2@1100 3.3@1600"
        << "0 600 1100 1600" << 2 << -1;
    QTest::newRow("pre-trigger longer than the wait keeps all")
        << startAbove("3.0V", 0, 60000) << "2.0@0 2.1@100 3.1@200"
        << "0 100 200" << 2 << -1;
    // The hold begins at 1000, so 2999 is one millisecond short and 3000 completes it. The reading
    // that completes a stop level is itself logged.
    QTest::newRow("stop below held 2 s ends at the reading that completes it")
        << stopBelow("3.0V", 2000) << "3.1@0 2.99@1000 2.98@2000 2.97@2999 2.96@3000 2.95@4000"
        << "0 1000 2000 2999 3000" << -1 << 4;
    QTest::newRow("stop below restarts its hold when the reading recovers")
        << stopBelow("3.0V", 1000) << "2.9@0 3.1@900 2.9@1000 2.9@1999 2.9@2000 2.9@2500"
        << "0 900 1000 1999 2000" << -1 << 4;
    QTest::newRow("stop without hold ends on the first reading below")
        << stopBelow("3.0V", 0) << "3.1@0 2.9@100 2.8@200"
        << "0 100" << -1 << 1;
    {
        RunConditions c;
        c.stopCount = 3;
        QTest::newRow("count") << c << "3.1@0 3.1@1 3.1@2 3.1@3"
                               << "0 1 2" << -1 << 2;
        // 2.9@0 comes before the start and is not counted; the starting reading is the first of
        // the two.
        RunConditions after = startAbove("3.0V", 0);
        after.stopCount = 2;
        QTest::newRow("count from the start") << after << "2.9@0 3.1@1 3.1@2 3.1@3"
                                              << "1 2" << 1 << 2;
        RunConditions one = startAbove("3.0V", 0);
        one.stopCount = 1;
        QTest::newRow("the start reading may end it too") << one << "2.9@0 3.1@1 3.1@2"
                                                          << "1" << 1 << 1;
    }
    {
        RunConditions c;
        c.stopAfterMs = 1000;
        // The end of a duration is exclusive, unlike a stop by level or count: the reading at 1000
        // ends the run but is not logged.
        QTest::newRow("duration from arming") << c << "3.1@0 3.1@999 3.1@1000 3.1@1001"
                                              << "0 999" << -1 << 2;
        // The duration runs from the start at 500, not from arming, so it is up at 1500.
        RunConditions after = startAbove("3.0V", 0);
        after.stopAfterMs = 1000;
        QTest::newRow("duration from the start") << after << "2.9@0 3.1@500 3.1@1499 3.1@1500"
                                                 << "500 1499" << 1 << 3;
    }
    {
        RunConditions at;
        at.startAt = QTime(12, 0, 1);
        at.stopAt = QTime(12, 0, 2);
        // A start time includes the reading that falls on it, a stop time does not: 1000 is
        // logged, and 2000 only ends the run.
        QTest::newRow("from a time until a time")
            << at << "3.1@0 3.1@999 3.1@1000 3.1@1999 3.1@2000"
            << "1000 1999" << 2 << 4;
        RunConditions then = startAbove("3.0V", 0);
        // Both conditions have to be met, the time first: 3.1@0 is above the level but too early,
        // and 2.9@1000 is in time but too low.
        then.startAt = QTime(12, 0, 1);
        QTest::newRow("a time, then a level") << then << "3.1@0 2.9@1000 3.1@1500"
                                              << "1500" << 2 << -1;
    }
    // Both numbers are greater than 3.0, but they are amps, so comparing the bare numbers would
    // start the run wrongly.
    QTest::newRow("a level of another kind never matches")
        << startAbove("3.0V", 0) << "a5.0@0 a9.0@500"
        << "" << -1 << -1;
}

void TestRunGate::conditions()
{
    QFETCH(RunConditions, conditions);
    QFETCH(QString, readings);
    const Played played = play(conditions, readings);
    QTEST(played.logged, "logged");
    QTEST(played.startedAt, "startedAt");
    QTEST(played.endedAt, "endedAt");
}

// The text follows the phase: "Waiting" before the start, "Until" while logging. An empty readings
// column checks it right after arming.
void TestRunGate::statusTexts_data()
{
    QTest::addColumn<RunConditions>("conditions");
    QTest::addColumn<QString>("readings");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("mismatch");

    QTest::newRow("waiting to fall") << startBelow("3.0V", 5000) << "3.3@0"
                                     << "Waiting: V falls below 3.0 V for 5 s"
                                     << "";
    QTest::newRow("waiting to rise") << startAbove("3.0 V", 5000) << ""
                                     << "Waiting: V rises above 3.0 V for 5 s"
                                     << "";
    QTest::newRow("waiting without a hold") << startAbove("2.5A", 0) << ""
                                            << "Waiting: A rises above 2.5 A"
                                            << "";
    RunConditions at;
    at.startAt = QTime(14, 30);
    QTest::newRow("waiting for a time") << at << ""
                                        << "Waiting for 14:30"
                                        << "";
    QTest::newRow("until the cut-off") << stopBelow("3.0V", 5000) << "3.3@0"
                                       << "Until V falls below 3.0 V for 5 s"
                                       << "";
    RunConditions both = stopBelow("3.0V", 0);
    both.stopAt = QTime(22, 0);
    both.stopCount = 100;
    QTest::newRow("until whichever comes first")
        << both << ""
        << "Until V falls below 3.0 V or 22:00 or 100 readings"
        << "";
    // The mismatch is a text of its own beside the status, which stays as it was.
    QTest::newRow("another kind says so") << startBelow("3.0V", 0) << "a5.0@0"
                                          << "Waiting: V falls below 3.0 V"
                                          << "3.0 V never matches DC A readings";
    QTest::newRow("the right kind again clears it") << startBelow("3.0V", 0) << "a5.0@0 3.3@500"
                                                    << "Waiting: V falls below 3.0 V"
                                                    << "";
    QTest::newRow("the stop level's kind too") << stopBelow("3.0V", 0) << "a5.0@0"
                                               << "Until V falls below 3.0 V"
                                               << "3.0 V never matches DC A readings";
}

void TestRunGate::statusTexts()
{
    QFETCH(RunConditions, conditions);
    QFETCH(QString, readings);
    const Played played = play(conditions, readings);
    QTEST(played.status, "status");
    QTEST(played.mismatch, "mismatch");
}

// Time conditions have to take effect through tick() alone, even when the meter sends nothing at
// the moment they fall due.
void TestRunGate::clockEndsASilentRun()
{
    RunConditions c;
    c.startAt = QTime(12, 0, 10);
    c.stopAfterMs = 5000;
    c.preMs = 60000;
    ConditionedRun run(c);
    run.arm(Armed);
    const qint64 t0 = Armed.toMSecsSinceEpoch();
    // dueMs() gives the next moment the clock matters: first the start time, 10 s after arming.
    QCOMPARE(run.gate().dueMs(), t0 + 10000);
    QList<TimedReading> out;
    run.take(recordOf(u"3.3"), t0 + 2000, out);
    QVERIFY(out.isEmpty());
    // The start time comes with no reading: what was kept is logged then.
    const RunGate::Step started = run.tick(t0 + 10000, out);
    QVERIFY(started.started);
    // The tick adds no reading of its own; the single entry is the one kept from 2000, with its
    // own time, well within the 60 s of pre-trigger.
    QCOMPARE(out.size(), 1);
    QCOMPARE(out.front().ms, t0 + 2000);
    // The 5 s count from the start at 10000, not from arming, which gives 15000. One millisecond
    // earlier the run must still be going.
    QCOMPARE(run.gate().dueMs(), t0 + 15000);
    QVERIFY(!run.tick(t0 + 14999, out).ended);
    QVERIFY(run.tick(t0 + 15000, out).ended);
    QCOMPARE(run.gate().phase(), RunGate::Phase::Ended);
}

QTEST_GUILESS_MAIN(TestRunGate)
#include "tst_rungate.moc"
