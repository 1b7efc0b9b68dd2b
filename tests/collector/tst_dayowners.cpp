// SPDX-License-Identifier: GPL-3.0-or-later
#include "dayowners.h"

#include <QTest>

// Which session writes a meter's day file: the one that was there first
// while it is live; a session that begins meanwhile goes to a file of its
// own and stays there; one that begins after the owner went quiet (the
// same publisher started again) takes the day file over.
class TestDayOwners : public QObject
{
    Q_OBJECT

private slots:
    void route_data();
    void route();
};

void TestDayOwners::route_data()
{
    // Readings as SESSION@MS (+N: N days later), and where each goes:
    // "day", or "side" with the live owner it was kept apart from ("-":
    // none). `sideFiles`: sessions with a file of their own on the disk.
    QTest::addColumn<QString>("readings");
    QTest::addColumn<QString>("sideFiles");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one session") << "A@0 A@500 A@1000"
                                 << ""
                                 << "day day day";
    QTest::newRow("two at once") << "A@0 B@100 A@200 B@300 A@400"
                                 << ""
                                 << "day side:A day side:A day";
    QTest::newRow("one after the other") << "A@0 A@1000 B@4000 B@4500"
                                         << ""
                                         << "day day day day";
    QTest::newRow("the second stays apart when the first ends") << "A@0 B@100 B@5000 A@6000"
                                                                << ""
                                                                << "day side:A side:- day";
    QTest::newRow("the first comes back while its successor is live") << "A@0 B@5000 A@5500 B@6000"
                                                                      << ""
                                                                      << "day day side:B day";
    QTest::newRow("another day's file is its own") << "A@0 B@100+1 A@200 B@300+1"
                                                   << ""
                                                   << "day day day day";
    QTest::newRow("a file of its own from an earlier run") << "B@0 A@100 B@200"
                                                           << "B"
                                                           << "side:- day side:A";
}

void TestDayOwners::route()
{
    QFETCH(QString, readings);
    QFETCH(QString, sideFiles);
    QFETCH(QString, expected);
    const auto uuid = [](QChar name) {
        return QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-00000000000") + name);
    };
    DayOwners owners;
    QStringList routes;
    for (const QString &reading : readings.split(u' ')) {
        const QStringList parts = reading.mid(2).split(u'+');
        const QChar session = reading.front();
        const std::int64_t day = 2'461'392 + (parts.size() > 1 ? parts[1].toInt() : 0);
        const DayOwners::Route r = owners.route(uuid(session), day, parts[0].toLongLong(),
                                                [&] { return sideFiles.contains(session); });
        if (!r.side)
            routes << QStringLiteral("day");
        else if (r.owner.isNull())
            routes << QStringLiteral("side:-");
        else
            routes << QStringLiteral("side:")
                    + r.owner.toString(QUuid::WithoutBraces).back().toUpper();
    }
    QCOMPARE(routes.join(u' '), expected);
}

QTEST_GUILESS_MAIN(TestDayOwners)
#include "tst_dayowners.moc"
