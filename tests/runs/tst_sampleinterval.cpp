// SPDX-License-Identifier: GPL-3.0-or-later
#include "conditionedrun.h"
#include "sampleinterval.h"
#include "testrecords.h"

#include <QTest>

// Readings are written "3300@1000": a DC volts count at a millisecond;
// "r3300@..." is the same count in the next range up, "ol@..." an overload.
// What is logged comes back as "count@ms".
namespace {

// Checks how readings are thinned to one interval at a time, keeping either the first reading or
// the mean with its minimum and maximum. Short texts become timed records, go through the interval
// or a whole conditioned run, and are turned back into text for comparison. What is still held in
// an open interval comes out only when it is flushed or the run ends. Each record also carries its
// millisecond as a fraction of a day, so that the stamp given to a mean can be checked.
ReadingRecord recordOf(QStringView value, qint64 ms)
{
    const double time = double(ms) / 86'400'000.0;
    if (value == u"ol")
        return TestRecords::make(10, 1, 0, 7000, 0, 0, 45293.0, time);
    if (value.startsWith(u'r'))
        return TestRecords::make(10, 2, 0, value.sliced(1).toInt(), 0, 0, 45293.0, time);
    return TestRecords::make(10, 1, 0, value.toInt(), 0, 0, 45293.0, time);
}

// The inverse of recordOf: count 7000 reads back as an overload, so no ordinary reading in a row
// may use it. The time shown is the reading's millisecond, not the one in the record.
QString textOf(const QList<TimedReading> &logged)
{
    QStringList texts;
    for (const TimedReading &r : logged) {
        const bool overload = r.record.mainCount() == 7000;
        QString text = overload ? QStringLiteral("ol") : QString::number(r.record.mainCount());
        if (r.record.mainRange() == 2)
            text.prepend(u'r');
        texts.append(text + u'@' + QString::number(r.ms));
    }
    return texts.join(u' ');
}

QList<TimedReading> readingsOf(const QString &readings)
{
    QList<TimedReading> list;
    for (const QString &item : readings.split(u' ', Qt::SkipEmptyParts)) {
        const qint64 ms = item.section(u'@', 1).toLongLong();
        list.append({recordOf(item.section(u'@', 0, 0), ms), ms});
    }
    return list;
}

} // namespace

class TestSampleInterval : public QObject
{
    Q_OBJECT

private slots:
    void intervals_data();
    void intervals();
    void meanStampIsHalfway();
    void endingReadingIsLoggedLast();
};

void TestSampleInterval::intervals_data()
{
    QTest::addColumn<bool>("mean");
    QTest::addColumn<QString>("readings");
    QTest::addColumn<QString>("logged");

    // 3300@1999 still belongs to the interval from 1000, and the gap before 3500 adds nothing to
    // the log.
    QTest::newRow("first of each interval")
        << false << "3000@0 3100@400 3200@1000 3300@1999 3400@3500"
        << "3000@0 3200@1000 3400@3500";
    // The four readings add up to 12600, a mean of 3150, stamped midway between 0 and 900.
    QTest::newRow("mean keeps min and max in time order")
        << true << "3000@0 3600@300 2900@600 3100@900 3000@1000"
        << "3600@300 3150@450 2900@600 3000@1000";
    QTest::newRow("mean of a steady interval is one of its readings")
        << true << "3000@0 3000@300 3000@600 3300@1000"
        << "3000@0 3300@1000";
    QTest::newRow("two readings stand for themselves") << true << "3000@0 3100@500 3200@1200"
                                                       << "3000@0 3100@500 3200@1200";
    // The sum 17904 over 5 is 3580.8, rounded to 3581. Its stamp of 200 ties with the spike, and
    // the mean goes after it.
    QTest::newRow("a spike is kept") << true << "3000@0 3001@100 5900@200 3002@300 3001@400"
                                     << "3000@0 5900@200 3581@200";
    // Counts of different ranges cannot be averaged together. The r readings form a group of their
    // own, with mean 320 at 300.
    QTest::newRow("a range change closes the readings so far")
        << true << "3000@0 3100@100 r310@200 r320@300 r330@400"
        << "3000@0 3100@100 r310@200 r320@300 r330@400";
    QTest::newRow("an overload is kept as it came") << true << "3000@0 3100@100 ol@200 3200@300"
                                                    << "3000@0 3100@100 ol@200 3200@300";
    QTest::newRow("negative counts average") << true << "-100@0 -300@100 -200@200"
                                             << "-100@0 -300@100 -200@100";
}

void TestSampleInterval::intervals()
{
    QFETCH(bool, mean);
    QFETCH(QString, readings);
    SampleInterval interval(1000, mean ? RunConditions::Keep::Mean : RunConditions::Keep::First);
    QList<TimedReading> logged;
    for (const TimedReading &r : readingsOf(readings))
        interval.take(r, logged);
    // Without this the last interval, still open, would be missing from the log.
    interval.flush(logged);
    QTEST(textOf(logged), "logged");
}

// The stamp is the middle of the first and last times, (0 + 40000) / 2 = 20000, not the average of
// all three, about 16667. The count is 9400 / 3, rounded to 3133, and function and range carry
// over from the readings.
void TestSampleInterval::meanStampIsHalfway()
{
    SampleInterval interval(60000, RunConditions::Keep::Mean);
    QList<TimedReading> logged;
    for (const TimedReading &r : readingsOf(QStringLiteral("3000@0 3300@10000 3100@40000")))
        interval.take(r, logged);
    interval.flush(logged);
    QCOMPARE(logged.size(), 3);
    const TimedReading &mean = logged[2];
    QCOMPARE(mean.record.mainCount(), 3133);
    QCOMPARE(mean.record.date, 45293.0);
    QCOMPARE(qRound64(mean.record.time * 86'400'000.0), 20000);
    QCOMPARE(mean.record.functionCode(), 10);
    QCOMPARE(mean.record.mainRange(), 1);
}

void TestSampleInterval::endingReadingIsLoggedLast()
{
    // The cut-off reading comes as it came, after the interval it closes.
    RunConditions c;
    c.everyMs = 10000;
    c.keep = RunConditions::Keep::Mean;
    QString error;
    c.stopLevel
        = LevelCondition::parse(LevelCondition::Direction::Falls, u"3.0V", 0, QLocale::c(), &error);
    ConditionedRun run(c);
    // Arming at the epoch makes the readings' milliseconds usable as they are.
    run.arm(QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()));
    QList<TimedReading> logged;
    RunGate::Step step;
    for (const TimedReading &r : readingsOf(QStringLiteral("3200@0 3100@100 3050@200 2990@300")))
        step = run.take(r.record, r.ms, logged);
    QVERIFY(step.ended);
    // The mean is 9350 / 3, rounded to 3117, at 100; with 2990 included it would be 3085. The run
    // closes the open interval itself when it ends, so no flush is called here.
    QCOMPARE(textOf(logged), QStringLiteral("3200@0 3117@100 3050@200 2990@300"));
}

QTEST_GUILESS_MAIN(TestSampleInterval)
#include "tst_sampleinterval.moc"
