// SPDX-License-Identifier: GPL-3.0-or-later
#include "kindseries.h"

#include <QTest>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The summary of a span worked out reading by reading.
KindSeries::Summary bruteForce(const std::vector<GridValue> &values, std::int64_t first,
                               std::int64_t last)
{
    // The counts are incremented from the defaults that Summary gives itself, so an empty span
    // returns those defaults.
    KindSeries::Summary s;
    double sum = 0.0;
    for (std::int64_t i = first; i < last; ++i) {
        const GridValue &v = values[std::size_t(i)];
        // Overloads are counted but take no part in the extremes, the mean or m2. A reading
        // without a value adds to nothing.
        if (v.state == GridValue::Overload)
            ++s.overloads;
        if (v.state != GridValue::Value)
            continue;
        // The first value sets both extremes. After that the strict comparison keeps the earliest
        // of equal readings: 2, 1, 1 gives a minimum of 1 at position 1, not 2.
        if (s.values == 0 || v.value < s.min) {
            s.min = v.value;
            s.minAt = std::uint32_t(i);
        }
        if (s.values == 0 || v.value > s.max) {
            s.max = v.value;
            s.maxAt = std::uint32_t(i);
        }
        ++s.values;
        sum += v.value;
    }
    // The squared deviations need the finished mean, hence a second pass. m2 is their plain sum,
    // not divided by the count: 1, 2, 3 gives mean 2 and m2 2. Without values the division by zero
    // is avoided.
    if (s.values > 0) {
        s.mean = sum / s.values;
        for (std::int64_t i = first; i < last; ++i) {
            const GridValue &v = values[std::size_t(i)];
            if (v.state == GridValue::Value)
                s.m2 += (v.value - s.mean) * (v.value - s.mean);
        }
    }
    return s;
}

} // namespace

// Checks KindSeries against a plain loop over the same readings, and checks that each reading
// keeps the record index it was appended with.
class TestKindSeries : public QObject
{
    Q_OBJECT

private slots:
    void spansAgainstBruteForce_data();
    void spansAgainstBruteForce();
    void keepsRecordIndices();
};

void TestKindSeries::spansAgainstBruteForce_data()
{
    QTest::addColumn<int>("readings");
    QTest::addColumn<int>("distinctValues");

    // Below one bucket, exactly whole levels, and several levels with a
    // ragged end; few distinct values make ties for the extremes.
    QTest::newRow("less than a bucket") << 11 << 1000;
    QTest::newRow("two whole levels") << 256 << 1000;
    // 13319 readings, so 7 are left over after the blocks of 4096 and 256.
    QTest::newRow("three levels and a ragged end") << 3 * 4096 + 4 * 256 + 7 << 100000;
    // Values run from -0.003 to 0.003 in steps of 0.001, just seven different ones among 5000
    // readings.
    QTest::newRow("many ties") << 5000 << 3;
}

void TestKindSeries::spansAgainstBruteForce()
{
    QFETCH(int, readings);
    QFETCH(int, distinctValues);

    // The seed is fixed so that a failing span comes up again on the next run.
    std::mt19937 random(20240102);
    std::uniform_int_distribution<int> count(-distinctValues, distinctValues);
    std::uniform_int_distribution<int> state(0, 19);
    std::vector<GridValue> values;
    KindSeries series;
    for (int i = 0; i < readings; ++i) {
        const int s = state(random);
        // Of twenty equally likely states, 0 makes an overload and 1 a reading without a value;
        // the other eighteen make a value.
        const GridValue v = s == 0 ? GridValue {GridValue::Overload, 0.0}
            : s == 1               ? GridValue {}
                                   : GridValue {GridValue::Value, count(random) / 1000.0};
        values.push_back(v);
        // Record indices start at 1000 and skip every second number, so they differ from the
        // positions that summarize takes.
        series.append(1000 + 2 * i, v);
    }
    QCOMPARE(series.size(), readings);

    // The end of a span is exclusive, so readings itself has to be among the numbers drawn.
    std::uniform_int_distribution<int> at(0, readings);
    std::vector<std::pair<int, int>> spans = {{0, readings}, {0, 0}, {readings - 1, readings}};
    for (int i = 0; i < 3000; ++i) {
        const int a = at(random);
        const int b = at(random);
        // Ordering the two draws keeps first at or below last. Equal draws give an empty span,
        // which is tested too.
        spans.emplace_back(std::min(a, b), std::max(a, b));
    }
    for (const auto &[first, last] : spans) {
        const KindSeries::Summary got = series.summarize(first, last);
        const KindSeries::Summary want = bruteForce(values, first, last);
        const QByteArray where = QByteArray::number(first) + ".." + QByteArray::number(last);
        QVERIFY2(got.values == want.values, where);
        QVERIFY2(got.overloads == want.overloads, where);
        // With no values there are no extremes and no mean to compare.
        if (want.values == 0)
            continue;
        // Extremes are copies of readings, so they must match exactly, and the positions check
        // that ties go to the earliest.
        QVERIFY2(got.min == want.min && got.minAt == want.minAt, where);
        QVERIFY2(got.max == want.max && got.maxAt == want.maxAt, where);
        // Adding in another order rounds differently, so the mean and m2 get a tolerance. It is
        // relative for large results, and the added 1 keeps it from shrinking to nothing near
        // zero.
        QVERIFY2(std::fabs(got.mean - want.mean) <= 1e-9 * (1.0 + std::fabs(want.mean)), where);
        QVERIFY2(std::fabs(got.m2 - want.m2) <= 1e-9 * (1.0 + want.m2), where);
    }
}

// The positions are 0, 1 and 2 whatever the record indices are, and overloads and readings without
// a value take up a position like any other.
void TestKindSeries::keepsRecordIndices()
{
    KindSeries series;
    series.append(7, {GridValue::Value, 1.5});
    series.append(9, {GridValue::Overload, 0.0});
    series.append(12, {});
    QCOMPARE(series.recordIndex(0), 7);
    QCOMPARE(series.recordIndex(2), 12);
    QCOMPARE(series.gridValue(0), (GridValue {GridValue::Value, 1.5}));
    QCOMPARE(series.gridValue(1), (GridValue {GridValue::Overload, 0.0}));
    QCOMPARE(series.gridValue(2), GridValue {});
    series.clear();
    QCOMPARE(series.size(), 0);
}

QTEST_GUILESS_MAIN(TestKindSeries)
#include "tst_kindseries.moc"
