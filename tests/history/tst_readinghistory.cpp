// SPDX-License-Identifier: GPL-3.0-or-later
#include "logstatistics.h"
#include "readinghistory.h"
#include "readingrecord.h"
#include "testrecords.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Function codes and units of the readings used here.
constexpr std::uint8_t dc = 10;
constexpr std::uint8_t resistance = 4;

// Gives a voltage reading from its count with three decimals, so 1500 reads 1.500 and is stored as
// the value 1.5.
DisplayText volts(int millivolts)
{
    return DisplayText::number(millivolts, 3);
}

} // namespace

class TestReadingHistory : public QObject
{
    Q_OBJECT

private slots:
    void kindsInOrderOfFirstReading();
    void columnsAgainstBruteForce();
    void gapsBreakTheLine();
    void spanStatistics();
    void validStamps_data();
    void validStamps();
    void unstampedReadingsLeftOutAndCounted();
    void chargeOfASpan_data();
    void chargeOfASpan();
};

void TestReadingHistory::kindsInOrderOfFirstReading()
{
    std::vector<double> seconds = {0, 1, 2, 3, 4, 5};
    ReadingHistory history([&](std::int32_t i) { return seconds[std::size_t(i)]; });
    QCOMPARE(history.append(dc, volts(1500), Unit::V, 0), 0);
    QCOMPARE(history.append(resistance, DisplayText::number(1234, 3), Unit::kOhm, 1), 1);
    QCOMPARE(history.append(12, volts(1), Unit::V, 2), -1); // no Func: left out
    QCOMPARE(history.append(dc, DisplayText::number(5000, 1), Unit::mV, 3), 0);
    QCOMPARE(history.latestKind(), 0);
    QCOMPARE(history.kindCount(), 2);
    QCOMPARE(history.kind(0).name(), QStringLiteral("DC V"));
    QCOMPARE(history.kind(1).name(), QStringLiteral("Res Ω"));
    QCOMPARE(history.kindIndex(QStringLiteral("Res Ω")), 1);
    QCOMPARE(history.kindIndex(QStringLiteral("DC V")), 0);
    QCOMPARE(history.kindIndex(QStringLiteral("AC V")), -1);
    QCOMPARE(history.series(0).recordIndex(1), 3);
    QCOMPARE(history.series(0).value(1), 0.5);
    QCOMPARE(history.wholeLog(0).mean(), 1.0);
    history.clear();
    QCOMPARE(history.kindCount(), 0);
    QCOMPARE(history.latestKind(), -1);
    QCOMPARE(history.kindIndex(QStringLiteral("DC V")), -1);
}

void TestReadingHistory::columnsAgainstBruteForce()
{
    // Readings of one kind at random intervals; each column must hold
    // exactly the readings whose arrival falls in its pixel.
    std::mt19937 random(7);
    // Steps are at least 0.01 s, so arrival times strictly increase. They average about 1.5 s,
    // which puts the end of the log near 31,100 s and every view below within it.
    std::uniform_real_distribution<double> step(0.01, 3.0);
    std::uniform_int_distribution<int> count(-6000, 6000);
    std::vector<double> seconds;
    std::vector<int> counts;
    double t = 1000.0;
    for (int i = 0; i < 20000; ++i) {
        t += step(random);
        seconds.push_back(t);
        counts.push_back(count(random));
    }
    ReadingHistory history([&](std::int32_t i) { return seconds[std::size_t(i)]; });
    for (int i = 0; i < int(seconds.size()); ++i)
        history.append(dc, volts(counts[std::size_t(i)]), Unit::V, i);

    const struct
    {
        double from, to;
        // The three views cover different densities: the whole log with several readings to a
        // pixel, 100 s over 640 pixels where most pixels stay empty, and a range that gives a
        // fractional pixel width.
        int width;
    } views[] = {{1000.0, t + 1, 1920}, {5000.0, 5100.0, 640}, {20000.0, 20050.5, 333}};
    for (const auto &view : views) {
        const auto columns = history.columns(0, view.from, view.to, view.width);
        // Infinity marks a pixel without readings. The first reading replaces it in both arrays,
        // so testing the lows alone is enough later.
        std::vector<double> lows(std::size_t(view.width), INFINITY);
        std::vector<double> highs(std::size_t(view.width), -INFINITY);
        const double perPixel = (view.to - view.from) / view.width;
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            // A view includes its start and excludes its end. A reading exactly at the end would
            // otherwise fall in pixel number width, one past the arrays.
            if (seconds[i] < view.from || seconds[i] >= view.to)
                continue;
            const auto x = std::size_t(std::floor((seconds[i] - view.from) / perPixel));
            lows[x] = std::min(lows[x], counts[i] / 1000.0);
            highs[x] = std::max(highs[x], counts[i] / 1000.0);
        }
        std::size_t c = 0;
        for (int x = 0; x < view.width; ++x) {
            // The history returns columns only for pixels that hold readings, in ascending x, so
            // an empty pixel must not advance c.
            if (std::isinf(lows[std::size_t(x)]))
                continue;
            QVERIFY(c < columns.size());
            QCOMPARE(columns[c].x, x);
            QCOMPARE(columns[c].summary.min, lows[std::size_t(x)]);
            QCOMPARE(columns[c].summary.max, highs[std::size_t(x)]);
            ++c;
        }
        // Catches surplus columns at the end, which the loop above would not reach.
        QCOMPARE(c, columns.size());
    }
}

void TestReadingHistory::gapsBreakTheLine()
{
    // DC at 0, 1, 2 s; a resistance reading; DC at 4 s; a pause; DC at 20 s.
    std::vector<double> seconds = {0, 1, 2, 3, 4, 20};
    ReadingHistory history([&](std::int32_t i) { return seconds[std::size_t(i)]; });
    for (int i : {0, 1, 2})
        history.append(dc, volts(i), Unit::V, i);
    history.append(resistance, DisplayText::number(1, 0), Unit::Ohm, 3);
    history.append(dc, volts(4), Unit::V, 4);
    history.append(dc, volts(5), Unit::V, 5);

    // One pixel is one second, so the DC readings land in columns 0, 1, 2, 4 and 20. The
    // resistance reading at 3 s belongs to another kind and adds no column here.
    const auto columns = history.columns(0, 0.0, 24.0, 24);
    QCOMPARE(columns.size(), std::size_t(5));
    QCOMPARE(columns[0].joinsPrevious, false);
    QCOMPARE(columns[1].joinsPrevious, true);
    QCOMPARE(columns[2].joinsPrevious, true);
    QCOMPARE(columns[3].joinsPrevious, false); // another kind in between
    QCOMPARE(columns[4].joinsPrevious, false); // a pause of 16 s
}

void TestReadingHistory::spanStatistics()
{
    std::vector<double> seconds;
    ReadingHistory history([&](std::int32_t i) { return seconds[std::size_t(i)]; });
    // 1.000 V to 100.000 V, one a second from 0 s; an overload at 50 s.
    for (int i = 0; i < 100; ++i) {
        // The time goes in before append, which already asks for it while deciding whether to keep
        // the reading.
        seconds.push_back(i);
        if (i == 50)
            history.append(dc, DisplayText(DisplayText::OverloadOL), Unit::V, i);
        else
            history.append(dc, volts(1000 * (i + 1)), Unit::V, i);
    }
    // Both ends are included: records 10 to 59 make 50 readings, one of them the overload, which
    // counts as a reading but has no value.
    const RunningStats span = history.spanStatistics(0, 10.0, 59.0);
    QCOMPARE(span.readings(), 50);
    QCOMPARE(span.overloads(), 1);
    QCOMPARE(span.values(), 49);
    QCOMPARE(span.min(), 11.0);
    // Indices in the result are record numbers in the log, not positions within the span.
    QCOMPARE(span.minIndex(), 10);
    QCOMPARE(span.minSeconds(), 10.0);
    QCOMPARE(span.max(), 60.0);
    QCOMPARE(span.maxIndex(), 59);
    // 11..60 without 51: (11 + 60) * 50 / 2 - 51 = 1724, / 49.
    QCOMPARE(span.mean(), 1724.0 / 49.0);
    QCOMPARE(span.firstSeconds(), 10.0);
    QCOMPARE(span.lastSeconds(), 59.0);
    // Duration is the last stamp less the first, 59 - 10, so it is one less than the number of
    // readings.
    QCOMPARE(span.durationSeconds(), 49.0);
}

// A valid stamp has a whole day number above 0 and up to 2958465, and a time from 0 up to but not
// including 1, as a fraction of a day. The rows sit on or near these bounds.
void TestReadingHistory::validStamps_data()
{
    QTest::addColumn<double>("date");
    QTest::addColumn<double>("time");
    QTest::addColumn<bool>("valid");

    const double day = 45293.0; // 2 January 2024
    QTest::newRow("afternoon") << day << 0.6 << true;
    QTest::newRow("midnight") << day << 0.0 << true;
    QTest::newRow("31 December 9999") << 2958465.0 << 0.5 << true;
    QTest::newRow("30 December 1899") << 0.0 << 0.35 << false;
    QTest::newRow("before 1899") << -1.0 << 0.5 << false;
    QTest::newRow("a date with a fraction") << day + 0.5 << 0.1 << false;
    QTest::newRow("a time before midnight") << day << -0.6458 << false;
    QTest::newRow("a time of a whole day") << day << 1.0 << false;
    QTest::newRow("beyond year 9999") << 3e6 << 0.5 << false;
    // Greater than zero yet not a whole number, so a check for a positive date alone would let it
    // through.
    QTest::newRow("the smallest double") << 4.9e-324 << 0.0 << false;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0.5 << false;
    QTest::newRow("infinite time") << day << std::numeric_limits<double>::infinity() << false;
}

void TestReadingHistory::validStamps()
{
    QFETCH(double, date);
    QFETCH(double, time);
    QFETCH(bool, valid);
    const ReadingRecord record = TestRecords::make(dc, 1, 0, 1500, 0, 0, date, time);
    const double seconds = Measurement::validArrivalSeconds(record);
    // An invalid stamp is reported as a result that is not finite, so callers must test for that
    // before using the seconds.
    QCOMPARE(std::isfinite(seconds), valid);
    if (valid)
        QCOMPARE(seconds, Measurement::arrivalSeconds(record));
}

void TestReadingHistory::unstampedReadingsLeftOutAndCounted()
{
    // A damaged log: two of five stamps are no dates.
    const double day = 45293.0;
    // The damaged records carry the extreme counts 9000 and -9000, so either one slipping into the
    // statistics would show in the minimum or maximum. The good ones are 10 s apart, written as 10
    // / 86400 of a day.
    const std::vector<ReadingRecord> log {
        TestRecords::make(dc, 1, 0, 1000, 0, 0, day, 0.5),
        TestRecords::make(dc, 1, 0, 9000, 0, 0, 0.0, -0.6458),
        TestRecords::make(dc, 1, 0, 2000, 0, 0, day, 0.5 + 10 / 86400.0),
        TestRecords::make(dc, 1, 0, -9000, 0, 0, 1e300, 0.25),
        TestRecords::make(dc, 1, 0, 3000, 0, 0, day, 0.5 + 20 / 86400.0),
    };
    ReadingHistory history(
        [&](std::int32_t i) { return Measurement::validArrivalSeconds(log[std::size_t(i)]); });
    QList<int> kinds;
    for (int i = 0; i < int(log.size()); ++i)
        kinds << history.append(dc, volts(log[std::size_t(i)].mainCount()), Unit::V, i);

    QCOMPARE(kinds, QList<int>({0, -1, 0, -1, 0}));
    QCOMPARE(history.unstampedCount(), 2);
    QCOMPARE(history.series(0).size(), 3);
    const RunningStats &whole = history.wholeLog(0);
    QCOMPARE(whole.readings(), 3);
    QCOMPARE(whole.min(), 1.0);
    QCOMPARE(whole.max(), 3.0);
    // The stamps are fractions of a day, so the seconds computed from them carry rounding and need
    // a tolerance.
    QVERIFY(std::fabs(whole.durationSeconds() - 20.0) < 1e-3);
    // The result is a position in the series: record 2 is the second reading kept, hence 1.
    QCOMPARE(history.lowerBound(0, Measurement::arrivalSeconds(log[2])), 1);
    history.clear();
    QCOMPARE(history.unstampedCount(), 0);
}

void TestReadingHistory::chargeOfASpan_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("coulombs");
    // 1, 2, 2 A at 0, 1, 2 s; an overload at 3 s; 1 A at 4 s; a voltage at
    // 5 s; 1 A at 6 and 7 s; 1 A at 14 s, after a pause.
    QTest::newRow("whole log") << 0.0 << 14.0 << 1.5 + 2.0 + 1.0;
    QTest::newRow("one pair") << 0.5 << 2.0 << 2.0;
    QTest::newRow("across the overload") << 2.0 << 4.0 << 0.0;
    QTest::newRow("across the voltage") << 4.0 << 6.0 << 0.0;
    QTest::newRow("across the pause") << 7.0 << 14.0 << 0.0;
}

void TestReadingHistory::chargeOfASpan()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, coulombs);
    std::vector<double> seconds = {0, 1, 2, 3, 4, 5, 6, 7, 14};
    ReadingHistory history([&](std::int32_t i) { return seconds[std::size_t(i)]; });
    const auto amps = [](int hundredths) { return DisplayText::number(hundredths, 2); };
    history.append(9, amps(100), Unit::A, 0);
    history.append(9, amps(200), Unit::A, 1);
    history.append(9, amps(200), Unit::A, 2);
    history.append(9, DisplayText(DisplayText::OverloadODotL), Unit::A, 3);
    history.append(9, amps(100), Unit::A, 4);
    history.append(dc, volts(1000), Unit::V, 5);
    history.append(9, amps(100), Unit::A, 6);
    history.append(9, amps(100), Unit::A, 7);
    history.append(9, amps(100), Unit::A, 8);
    QVERIFY(history.carriesCharge(0));
    QVERIFY(!history.carriesCharge(1));
    QCOMPARE(history.spanCharge(0, from, to), coulombs);
    QCOMPARE(history.wholeLogCharge(0), 4.5);
    QCOMPARE(history.spanCharge(1, from, to), 0.0);
}

QTEST_GUILESS_MAIN(TestReadingHistory)
#include "tst_readinghistory.moc"
