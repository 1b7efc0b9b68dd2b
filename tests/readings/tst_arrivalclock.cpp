// SPDX-License-Identifier: GPL-3.0-or-later
// Arrival stamps are local time, with the zone's offset asked once a minute:
// across a change to or from summer time the stamps must still be exact.

#include "arrivalclock.h"

#include <QTest>

#include <vector>

class TestArrivalClock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_zone = qgetenv("TZ");
        // A rule, not a zone file: Central European time with summer time.
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    }
    void cleanupTestCase()
    {
        if (m_zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_zone);
    }

    void stampsAreLocalTimeAcrossOffsetChanges_data();
    void stampsAreLocalTimeAcrossOffsetChanges();

private:
    QByteArray m_zone;
};

void TestArrivalClock::stampsAreLocalTimeAcrossOffsetChanges_data()
{
    QTest::addColumn<QDateTime>("change"); // when the offset changes, in UTC
    QTest::addColumn<QString>("before"); // local time 100 ms before the change
    QTest::addColumn<QString>("after"); // local time 100 ms after it

    QTest::newRow("to summer time")
        << QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC) << "2026-03-29 01:59:59.900"
        << "2026-03-29 03:00:00.100";
    QTest::newRow("back to winter time")
        << QDateTime(QDate(2026, 10, 25), QTime(1, 0), Qt::UTC) << "2026-10-25 02:59:59.900"
        << "2026-10-25 02:00:00.100";
}

void TestArrivalClock::stampsAreLocalTimeAcrossOffsetChanges()
{
    QFETCH(QDateTime, change);
    QFETCH(QString, before);
    QFETCH(QString, after);
    const qint64 at = change.toMSecsSinceEpoch();
    // Readings every 75 ms, from a little under two minutes before the
    // change (not on a minute) to two minutes after.
    std::vector<qint64> instants;
    for (qint64 t = at - 100'000 + 37; t < at + 120'000; t += 75)
        instants.push_back(t);
    instants.push_back(at - 100);
    instants.push_back(at + 100);
    std::size_t next = 0;
    ArrivalClock clock([&] { return instants[next++]; });

    const auto text
        = [](const QDateTime &d) { return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); };
    while (next < instants.size() - 2) {
        const qint64 t = instants[next];
        const QDateTime stamp = clock.now();
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(t);
        QCOMPARE(stamp.toMSecsSinceEpoch(), t);
        QCOMPARE(stamp.date(), local.date());
        QCOMPARE(stamp.time(), local.time());
    }
    QCOMPARE(text(clock.now()), before);
    QCOMPARE(text(clock.now()), after);
}

QTEST_GUILESS_MAIN(TestArrivalClock)
#include "tst_arrivalclock.moc"
