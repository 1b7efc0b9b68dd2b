// SPDX-License-Identifier: GPL-3.0-or-later
#include "runningstats.h"

#include <QTest>

#include <cmath>

namespace {

GridValue value(double v)
{
    return {GridValue::Value, v};
}

constexpr GridValue overload {GridValue::Overload, 0.0};
constexpr GridValue noValue {};

} // namespace

class TestRunningStats : public QObject
{
    Q_OBJECT

private slots:
    void smallFixture();
    void farFromZero();
    void emptyAndSingle();
    void mergeOfTwoRuns();
    void durationWhereTheClockWentBack();
};

void TestRunningStats::smallFixture()
{
    // Readings 0.. at 10 s intervals from 1000 s; overloads and a reading
    // without a value are counted as readings only.
    RunningStats s;
    const GridValue readings[] = {
        value(2), overload, value(4), value(4), noValue,  value(9),
        value(4), value(5), value(5), value(7), overload, value(2),
    };
    for (int i = 0; i < int(std::size(readings)); ++i)
        s.add(readings[i], 1000.0 + 10.0 * i, 100 + i);

    QCOMPARE(s.readings(), 12);
    QCOMPARE(s.overloads(), 2);
    QCOMPARE(s.values(), 9);
    QCOMPARE(s.min(), 2.0);
    QCOMPARE(s.minIndex(), 100); // the first of two equal minima
    QCOMPARE(s.minSeconds(), 1000.0);
    QCOMPARE(s.max(), 9.0);
    QCOMPARE(s.maxIndex(), 105);
    QCOMPARE(s.maxSeconds(), 1050.0);
    // Values sum to 42, so the mean is 42 / 9; squared deviations sum to 40,
    // and 40 / 8 gives the deviation sqrt(5).
    QCOMPARE(s.mean(), 4.666666666666667);
    QCOMPARE(s.stdDev(), 2.23606797749979);
    QCOMPARE(s.firstIndex(), 100);
    QCOMPARE(s.lastIndex(), 111);
    QCOMPARE(s.firstSeconds(), 1000.0);
    QCOMPARE(s.lastSeconds(), 1110.0);
    QCOMPARE(s.durationSeconds(), 110.0);
}

void TestRunningStats::farFromZero()
{
    // A sum of squares would lose these to cancellation; the spread is
    // sqrt((36 + 9 + 9 + 36) / 3) = sqrt(30).
    RunningStats s;
    const double base = 1e9;
    for (double d : {4.0, 7.0, 13.0, 16.0})
        s.add(value(base + d), 0.0, 0);
    QCOMPARE(s.mean(), 1000000010.0);
    QCOMPARE(s.stdDev(), 5.477225575051661);
}

void TestRunningStats::emptyAndSingle()
{
    RunningStats s;
    QCOMPARE(s.readings(), 0);
    QVERIFY(std::isnan(s.min()));
    QVERIFY(std::isnan(s.mean()));
    QVERIFY(std::isnan(s.stdDev()));
    QCOMPARE(s.firstIndex(), -1);
    QCOMPARE(s.durationSeconds(), 0.0);

    s.add(overload, 5.0, 3);
    QCOMPARE(s.readings(), 1);
    QVERIFY(std::isnan(s.max()));

    s.add(value(-0.25), 6.0, 4);
    QCOMPARE(s.min(), -0.25);
    QCOMPARE(s.max(), -0.25);
    QCOMPARE(s.mean(), -0.25);
    QVERIFY(std::isnan(s.stdDev())); // one value has no sample deviation
}

void TestRunningStats::mergeOfTwoRuns()
{
    RunningStats first;
    RunningStats second;
    first.add(value(3), 1.0, 0);
    first.add(overload, 2.0, 1);
    first.add(value(1), 3.0, 2);
    second.add(value(8), 4.0, 3);
    second.add(value(1), 5.0, 4);
    second.add(value(5), 6.0, 5);
    first.merge(second);

    QCOMPARE(first.readings(), 6);
    QCOMPARE(first.overloads(), 1);
    QCOMPARE(first.min(), 1.0);
    QCOMPARE(first.minIndex(), 2);
    QCOMPARE(first.max(), 8.0);
    QCOMPARE(first.maxSeconds(), 4.0);
    // Values 3, 1, 8, 1, 5: mean 3.6, squared deviations 35.2, / 4 = 8.8.
    QCOMPARE(first.mean(), 3.6);
    QCOMPARE(first.stdDev(), 2.9664793948382653);
    QCOMPARE(first.firstSeconds(), 1.0);
    QCOMPARE(first.lastIndex(), 5);
}

void TestRunningStats::durationWhereTheClockWentBack()
{
    // The clock set back an hour after the second reading: the readings span
    // 1 h 20 min of stamps, though the last is earlier than the first.
    RunningStats s;
    s.add(value(1), 7200.0, 0);
    s.add(value(2), 8400.0, 1);
    s.add(value(3), 4800.0, 2);
    s.add(value(4), 5400.0, 3);
    QCOMPARE(s.firstSeconds(), 7200.0);
    QCOMPARE(s.lastSeconds(), 5400.0);
    QCOMPARE(s.durationSeconds(), 3600.0);

    RunningStats later;
    later.add(value(5), 3600.0, 4);
    s.merge(later);
    QCOMPARE(s.durationSeconds(), 4800.0);

    RunningStats span;
    span.setSummary(4, 0, 4, 2.5, 5.0);
    span.setEnds(0, 7200.0, 3, 5400.0);
    QCOMPARE(span.durationSeconds(), 1800.0);
}

QTEST_GUILESS_MAIN(TestRunningStats)
#include "tst_runningstats.moc"
