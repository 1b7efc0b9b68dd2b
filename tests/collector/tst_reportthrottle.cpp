// SPDX-License-Identifier: GPL-3.0-or-later
#include "reportthrottle.h"

#include <QTest>

// At most one line a minute per meter: the first event at once, the rest
// counted and said when the minute is over; nothing uncounted.
class TestReportThrottle : public QObject
{
    Q_OBJECT

private slots:
    void firstAtOnceThenOnceAMinute();
    void metersAreThrottledApart();
    void flushSaysWhatIsHeld();
    void manyMetersShareOneKey();

private:
    // Puts all four values into the line, so one comparison checks the key, how many events were
    // held, the sum of their amounts and the latest text.
    static ReportThrottle throttle()
    {
        return ReportThrottle([](const QString &key, std::int64_t events, std::int64_t amount,
                                 const QString &latest) {
            return QStringLiteral("%1: %2 more, %3 in all, latest %4")
                .arg(key)
                .arg(events)
                .arg(amount)
                .arg(latest);
        });
    }
};

// The first event at 1000 opens a minute that ends at 61'000, so 60'999 is still too early. The
// line then covers the two held events, 5 + 7 = 12; the first is left out, as it was said already.
void TestReportThrottle::firstAtOnceThenOnceAMinute()
{
    ReportThrottle t = throttle();
    QCOMPARE(t.add("m1", "bad 1", 1000), QStringLiteral("bad 1"));
    QCOMPARE(t.add("m1", "bad 2", 2000, 5), QString());
    QCOMPARE(t.add("m1", "bad 3", 30'000, 7), QString());
    QCOMPARE(t.due(60'999), QStringList());
    QCOMPARE(t.due(61'000), QStringList {"m1: 2 more, 12 in all, latest bad 3"});
    // Later there is no line without an event: everything held was said at 61'000.
    QCOMPARE(t.due(200'000), QStringList());
    // Quiet for a minute: the next one is said at once again.
    QCOMPARE(t.add("m1", "bad 4", 200'000), QStringLiteral("bad 4"));
    // The total counts each event, whether it was said at once or held.
    QCOMPARE(t.total("m1"), 4);
}

void TestReportThrottle::metersAreThrottledApart()
{
    ReportThrottle t = throttle();
    QCOMPARE(t.add("m1", "a", 0), QStringLiteral("a"));
    QCOMPARE(t.add("m2", "b", 10), QStringLiteral("b"));
    QCOMPARE(t.add("m1", "c", 20), QString());
    QCOMPARE(t.total("m2"), 1);
}

void TestReportThrottle::flushSaysWhatIsHeld()
{
    ReportThrottle t = throttle();
    t.add("m1", "a", 0);
    t.add("m1", "b", 10);
    t.add("m2", "c", 10);
    // Given out before the minute is over, as at the end of a run. m2 has no line because its only
    // event was said at once. An event added without an amount counts as 1.
    QCOMPARE(t.flush(), QStringList {"m1: 1 more, 1 in all, latest b"});
    QCOMPARE(t.flush(), QStringList());
}

void TestReportThrottle::manyMetersShareOneKey()
{
    ReportThrottle t = throttle();
    for (std::size_t i = 0; i < ReportThrottle::MaxKeys + 10; ++i)
        t.add(QString::number(i), "x", 0);
    // The first MaxKeys names get a key each, the 10 after them share one. This bounds the memory
    // when names keep changing, and MaxKeys + 5 has no count of its own.
    QCOMPARE(t.total(ReportThrottle::otherKey()), 10);
    QCOMPARE(t.total(QString::number(ReportThrottle::MaxKeys + 5)), 0);
}

QTEST_GUILESS_MAIN(TestReportThrottle)
#include "tst_reportthrottle.moc"
