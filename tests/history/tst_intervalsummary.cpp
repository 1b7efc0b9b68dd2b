// SPDX-License-Identifier: GPL-3.0-or-later
#include "intervalsummary.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace {

// 2 January 2024, 10:00:00.000 in milliseconds of the day count.
constexpr std::int64_t base = 45293LL * 86'400'000 + 10LL * 3'600'000;

struct Reading
{
    std::uint8_t function;
    DisplayText text;
    Unit unit;
    std::int64_t ms; // from base; -1: no stamp
};

// "6:A:1.00" is 1.00 A DC six seconds in, "2.5:V:OL" an overload of DC V,
// "1:~A:0.50" an alternating current; "x" a row without a Func.
std::vector<Reading> readingsOf(const QString &text)
{
    std::vector<Reading> out;
    for (const QString &item : text.split(u' ', Qt::SkipEmptyParts)) {
        if (item == u"x") {
            out.push_back({12, DisplayText(DisplayText::Number0, 1), Unit::V, 0});
            continue;
        }
        const QStringList p = item.split(u':');
        const std::uint8_t function = p[1] == u"A" ? 9 : p[1] == u"~A" ? 1 : 10;
        const Unit unit = p[1] == u"V" ? Unit::V : Unit::A;
        DisplayText shown(DisplayText::OverloadOL);
        if (p[2] != u"OL") {
            const qsizetype point = p[2].indexOf(u'.');
            const int decimals = point < 0 ? 0 : int(p[2].size() - point - 1);
            shown = DisplayText::number(QString(p[2]).remove(u'.').toInt(), decimals);
        }
        out.push_back({function, shown, unit, std::llround(p[0].toDouble() * 1000)});
    }
    return out;
}

struct Expected
{
    double startS;
    QString kind;
    std::int64_t readings, overloads;
    double min, mean, max; // NaN: no value
    std::int64_t outsideMs;
    double coulombs;
};

bool near(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

void compareRows(const IntervalSummary &summary, const std::vector<Expected> &expected)
{
    const std::vector<IntervalSummary::Row> rows = summary.rows();
    QCOMPARE(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const IntervalSummary::Row &r = rows[i];
        const Expected &e = expected[i];
        const QString where = QStringLiteral("row %1").arg(i);
        QVERIFY2(near(double(r.startMs - base) / 1000.0, e.startS), qPrintable(where));
        QCOMPARE(summary.statistics().kinds()[std::size_t(r.kind)].kind.name(), e.kind);
        QCOMPARE(r.readings, e.readings);
        QCOMPARE(r.overloads, e.overloads);
        QVERIFY2(near(r.min(), e.min), qPrintable(where + QStringLiteral(" min %1").arg(r.min())));
        QVERIFY2(near(r.mean(), e.mean),
                 qPrintable(where + QStringLiteral(" mean %1").arg(r.mean())));
        QVERIFY2(near(r.max(), e.max), qPrintable(where + QStringLiteral(" max %1").arg(r.max())));
        QCOMPARE(r.outsideMs, e.outsideMs);
        QVERIFY2(near(r.coulombs, e.coulombs),
                 qPrintable(where + QStringLiteral(" charge %1").arg(r.coulombs)));
    }
}

IntervalSummary summarize(const std::vector<Reading> &readings, std::int64_t intervalMs,
                          const KindLimits &limits)
{
    IntervalSummary summary(intervalMs, limits);
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const Reading &r = readings[i];
        summary.add(r.function, r.text, r.unit, r.ms < 0 ? -1 : base + r.ms, std::int64_t(i));
    }
    return summary;
}

constexpr double none = std::numeric_limits<double>::quiet_NaN();

} // namespace

Q_DECLARE_METATYPE(std::vector<Expected>)

class TestIntervalSummary : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void againstStraightforwardCount();
};

void TestIntervalSummary::rows_data()
{
    QTest::addColumn<QString>("readings");
    QTest::addColumn<qint64>("intervalMs");
    QTest::addColumn<QString>("limits"); // "DC V:low:high" or empty
    QTest::addColumn<std::vector<Expected>>("expected");

    // The trapezoids: 6→10 s 6 A·s, 10→14 s 8, 14→18 s 12, 18→22 s 8 of
    // which 2 fall after 20 s (the line reaches 2 A there). A reading on an
    // edge opens the interval it starts.
    QTest::newRow("interval edges")
        << QStringLiteral("6:A:1.00 10:A:2.00 14:A:2.00 18:A:4.00 22:A:0.00") << qint64(10'000)
        << QString()
        << std::vector<Expected> {{0, "DC A", 1, 0, 1, 1, 1, 0, 6},
                                  {10, "DC A", 3, 0, 2, 8.0 / 3, 4, 0, 26},
                                  {20, "DC A", 1, 0, 0, 0, 0, 0, 2}};
    // A span that crosses whole intervals without a reading gives them rows.
    QTest::newRow("a span across empty intervals")
        << QStringLiteral("0.5:A:1.00 3.5:A:1.00") << qint64(1000) << QString()
        << std::vector<Expected> {{0, "DC A", 1, 0, 1, 1, 1, 0, 0.5},
                                  {1, "DC A", 0, 0, none, none, none, 0, 1},
                                  {2, "DC A", 0, 0, none, none, none, 0, 1},
                                  {3, "DC A", 1, 0, 1, 1, 1, 0, 0.5}};
    // The voltage between the currents breaks their run; its last reading
    // is followed by another kind, so its span is not counted.
    QTest::newRow("a kind change inside an interval")
        << QStringLiteral("0:A:1.00 1:A:1.00 2:V:5.000 3:V:5.000 4:A:1.00 5:A:1.00")
        << qint64(60'000) << QStringLiteral("DC V::4")
        << std::vector<Expected> {{0, "DC A", 4, 0, 1, 1, 1, 0, 2},
                                  {0, "DC V", 2, 0, 5, 5, 5, 1000, 0}};
    // Overloads are counted apart, have no value, carry no charge, and are
    // above a high limit.
    QTest::newRow("overloads") << QStringLiteral(
        "0:A:1.00 1:A:OL 2:A:1.00 3:V:1.000 4:V:OL 5:V:3.000")
                               << qint64(60'000) << QStringLiteral("DC V::10")
                               << std::vector<Expected> {{0, "DC A", 3, 1, 1, 1, 1, 0, 0},
                                                         {0, "DC V", 3, 1, 1, 2, 3, 1000, 0}};
    // 5 s is still bridged, 6 s is not; a row without a Func breaks the run.
    QTest::newRow("gaps in the charge")
        << QStringLiteral("0:A:2.00 5:A:2.00 11:A:2.00 12:A:2.00 x 13:A:2.00 14:~A:1.00 "
                          "15:~A:1.00")
        << qint64(60'000) << QString()
        << std::vector<Expected> {{0, "DC A", 5, 0, 2, 2, 2, 0, 12},
                                  {0, "AC A", 2, 0, 1, 1, 1, 0, 0}};
    // Outside 1..2 V: 1→3 s, 3→4 s, 8→12 s split at 10 s; 13→19 s is a gap.
    QTest::newRow("time outside limits")
        << QStringLiteral("0:V:1.500 1:V:2.500 3:V:0.500 4:V:1.500 8:V:2.500 12:V:1.500 "
                          "13:V:2.500 19:V:1.500")
        << qint64(10'000) << QStringLiteral("DC V:1:2")
        << std::vector<Expected> {{0, "DC V", 5, 0, 0.5, 1.7, 2.5, 5000, 0},
                                  {10, "DC V", 3, 0, 1.5, 5.5 / 3, 2.5, 2000, 0}};
    // A clock set back: the later reading goes to its own, earlier interval.
    QTest::newRow("clock set back")
        << QStringLiteral("20:A:1.00 5:A:3.00 -1:A:9.00") << qint64(10'000) << QString()
        << std::vector<Expected> {{0, "DC A", 1, 0, 3, 3, 3, 0, 0},
                                  {20, "DC A", 1, 0, 1, 1, 1, 0, 0}};
}

void TestIntervalSummary::rows()
{
    QFETCH(QString, readings);
    QFETCH(qint64, intervalMs);
    QFETCH(QString, limits);
    QFETCH(std::vector<Expected>, expected);

    KindLimits kindLimits;
    if (!limits.isEmpty()) {
        const QStringList p = limits.split(u':');
        Limits l;
        if (!p[1].isEmpty())
            l.low = p[1].toDouble();
        if (!p[2].isEmpty())
            l.high = p[2].toDouble();
        kindLimits.setLimits(p[0], l);
    }
    std::vector<Reading> list = readingsOf(readings);
    // "-1:..." stands for a reading whose stamp is no date.
    for (Reading &r : list) {
        if (r.ms == -1000)
            r.ms = -1;
    }
    compareRows(summarize(list, intervalMs, kindLimits), expected);
}

void TestIntervalSummary::againstStraightforwardCount()
{
    // A random log of two kinds with pauses around the bridge, overloads
    // and both limits, against a count that walks every millisecond: each
    // belongs to the reading before it, where it is joined to the next.
    std::mt19937 random(7);
    std::vector<Reading> readings;
    const std::int64_t steps[] = {300, 700, 1000, 2500, 4900, 5000, 5001, 7000};
    std::int64_t ms = 123;
    for (int i = 0; i < 3000; ++i) {
        ms += steps[random() % std::size(steps)];
        const bool current = random() % 5 != 0;
        const int count = int(random() % 300);
        const DisplayText text = random() % 17 == 0 ? DisplayText(DisplayText::OverloadOL)
                                                    : DisplayText::number(count, 2);
        readings.push_back({std::uint8_t(current ? 9 : 10), text, current ? Unit::A : Unit::V, ms});
    }
    const std::int64_t interval = 2000; // shorter than the bridge: spans cross intervals
    KindLimits limits;
    limits.setLimits(QStringLiteral("DC A"), {0.2, 1.5});
    limits.setLimits(QStringLiteral("DC V"), {std::nullopt, 2.0});

    struct Figures
    {
        std::int64_t readings = 0, overloads = 0, values = 0, outside = 0;
        double min = INFINITY, max = -INFINITY, sum = 0, coulombs = 0;
    };
    // By interval, then kind (DC A came first: the first reading is drawn
    // again until it is a current).
    std::map<std::pair<std::int64_t, int>, Figures> expected;
    const auto kindOf = [](const Reading &r) { return r.function == 9 ? 0 : 1; };
    const auto valueOf
        = [](const Reading &r) { return r.text.isNumber() ? r.text.count() / 100.0 : NAN; };
    const auto outside = [&](const Reading &r) {
        if (!r.text.isNumber())
            return true; // above the high limit
        const double v = valueOf(r);
        return kindOf(r) == 0 ? v < 0.2 || v > 1.5 : v > 2.0;
    };
    while (kindOf(readings.front()) != 0)
        readings.erase(readings.begin());
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const Reading &r = readings[i];
        Figures &f = expected[{(base + r.ms) / interval, kindOf(r)}];
        ++f.readings;
        if (!r.text.isNumber()) {
            ++f.overloads;
        } else {
            ++f.values;
            f.min = std::min(f.min, valueOf(r));
            f.max = std::max(f.max, valueOf(r));
            f.sum += valueOf(r);
        }
        if (i + 1 == readings.size())
            break;
        const Reading &next = readings[i + 1];
        if (kindOf(next) != kindOf(r) || next.ms - r.ms > 5000)
            continue;
        const bool charge = kindOf(r) == 0 && r.text.isNumber() && next.text.isNumber();
        for (std::int64_t t = r.ms; t < next.ms; ++t) {
            if (!outside(r) && !charge)
                break;
            Figures &g = expected[{(base + t) / interval, kindOf(r)}];
            g.outside += outside(r);
            if (charge) {
                const double at = (double(t - r.ms) + 0.5) / double(next.ms - r.ms);
                g.coulombs += (valueOf(r) + (valueOf(next) - valueOf(r)) * at) / 1000.0;
            }
        }
    }
    std::vector<Expected> rows;
    for (const auto &[key, f] : expected) {
        rows.push_back({double(key.first * interval - base) / 1000.0,
                        key.second == 0 ? QStringLiteral("DC A") : QStringLiteral("DC V"),
                        f.readings, f.overloads, f.values ? f.min : none,
                        f.values ? f.sum / double(f.values) : none, f.values ? f.max : none,
                        f.outside, f.coulombs});
    }
    const IntervalSummary summary = summarize(readings, interval, limits);
    // The fixture holds what the table's cases show one at a time.
    QVERIFY(std::any_of(rows.begin(), rows.end(), [](const Expected &e) { return e.outsideMs; }));
    QVERIFY(
        std::any_of(rows.begin(), rows.end(), [](const Expected &e) { return e.readings == 0; }));
    compareRows(summary, rows);
}

QTEST_GUILESS_MAIN(TestIntervalSummary)
#include "tst_intervalsummary.moc"
