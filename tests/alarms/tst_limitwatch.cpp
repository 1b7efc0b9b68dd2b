// SPDX-License-Identifier: GPL-3.0-or-later
// The limit watch over sequences of readings: what is a crossing, when it
// is reported and how often.

#include "limitwatch.h"

#include <QTest>

namespace {

// "ms:value" steps, space separated. A value is a number in volts (DC V),
// "OL" for an overload, "-" for dashes; an "ac" before the number makes
// it an AC V reading, "ncv" an NCV one. DC V has 2.9 V..3.6 V, the others
// no limits.
struct Step
{
    // Milliseconds on the test's own clock. The same number is fed to the watch and added to the
    // start time, so no row waits for real time.
    std::int64_t ms;
    ClassifiedReading reading;
};

// Turns a script into readings. Every item needs its colon, since the part after it is read
// without a check.
std::vector<Step> steps(const QString &script)
{
    std::vector<Step> out;
    for (const QString &item : script.split(u' ', Qt::SkipEmptyParts)) {
        const auto parts = item.split(u':');
        // The value starts out empty, and a "-" leaves it so: that is how dashes reach the watch.
        Step s {parts[0].toLongLong(), {{QStringLiteral("DC"), QStringLiteral("V")}, {}}};
        QString v = parts[1];
        // The prefix is cut off before the value is parsed, so "ac4.0" goes on as "4.0" and shares
        // the number branch below.
        if (v.startsWith(QLatin1String("ac"))) {
            s.reading.kind.func = QStringLiteral("AC");
            v = v.mid(2);
        } else if (v == QLatin1String("ncv")) {
            s.reading.kind = {QStringLiteral("NCV"), QString()};
            v = QStringLiteral("-");
        }
        if (v == QLatin1String("OL"))
            s.reading.value = {GridValue::Overload, 0.0};
        else if (v != QLatin1String("-"))
            s.reading.value = {GridValue::Value, v.toDouble()};
        out.push_back(s);
    }
    return out;
}

} // namespace

class TestLimitWatch : public QObject
{
    Q_OBJECT

private slots:
    void sequences_data();
    void sequences();
    void theStandingAlarmIsKnown();
};

void TestLimitWatch::sequences_data()
{
    QTest::addColumn<qint64>("holdMs");
    QTest::addColumn<QString>("script");
    // Each event as "outside-high@3" (the step it came at) or "inside@5".
    QTest::addColumn<QString>("events");

    // Both limits count as inside: 2.9 and 3.6 themselves raise nothing.
    QTest::newRow("inside all along") << qint64(0) << "0:3.0 100:3.5 200:2.9 300:3.6"
                                      << "";
    QTest::newRow("a spike of one reading") << qint64(0) << "0:3.0 100:4.0 200:3.0"
                                            << "outside-high@1 inside@2";
    // Outside from 100 and back by 900, short of the 1000 ms hold. As no crossing was reported, no
    // return is reported either.
    QTest::newRow("a spike shorter than the hold")
        << qint64(1000) << "0:3.0 100:4.0 500:4.0 900:3.0 1000:3.0"
        << "";
    // The hold counts from the first reading outside, at 100. At 1099 only 999 ms have passed; at
    // 1100 it is exactly 1000, which is enough, hence step 4.
    QTest::newRow("a long excursion, reported once it is held")
        << qint64(1000) << "0:3.0 100:2.0 600:2.1 1099:2.0 1100:2.2 1500:2.0 2000:3.0"
        << "outside-low@4 inside@6";
    QTest::newRow("a long excursion without hold, once")
        << qint64(0) << "0:4.0 100:4.1 200:4.2 300:4.3"
        << "outside-high@0";
    QTest::newRow("flapping around the limit: each crossing once")
        << qint64(0) << "0:3.7 100:3.5 200:3.7 300:3.7 400:3.5"
        << "outside-high@0 inside@1 outside-high@2 inside@4";
    // Each return inside starts the count anew. The last excursion begins at 400, so 300 ms are
    // reached at 700, step 6; counted from 0, step 4 would already report.
    QTest::newRow("flapping shorter than the hold restarts it")
        << qint64(300) << "0:3.7 100:3.5 200:3.7 300:3.5 400:3.7 500:3.7 700:3.7"
        << "outside-high@6";
    QTest::newRow("overload is above the high limit") << qint64(0) << "0:3.0 100:OL 200:OL 300:3.0"
                                                      << "outside-high@1 inside@3";
    QTest::newRow("dashes leave the alarm standing") << qint64(0) << "0:4.0 100:- 200:4.0 300:3.0"
                                                     << "outside-high@0 inside@3";
    QTest::newRow("another kind without limits ends it") << qint64(0) << "0:4.0 100:ac4.0 200:ac9.0"
                                                         << "outside-high@0 inside@1";
    // Dashes of the same kind keep the alarm, as in the row above; here the change of kind ends
    // it.
    QTest::newRow("another kind's dashes end it too") << qint64(0) << "0:OL 100:ncv"
                                                      << "outside-high@0 inside@1";
    // The AC reading at 300 breaks the excursion, so the hold runs from 400: 400 ms at step 3, 500
    // ms at step 4.
    QTest::newRow("a kind change restarts the hold")
        << qint64(500) << "0:4.0 300:ac1.0 400:4.0 800:4.0 900:4.0"
        << "outside-high@4";
    // Changing sides without a reading inside between them gives no second event.
    QTest::newRow("from below the low to above the high: one excursion")
        << qint64(0) << "0:2.0 100:4.0 200:3.0"
        << "outside-low@0 inside@2";
}

void TestLimitWatch::sequences()
{
    QFETCH(qint64, holdMs);
    QFETCH(QString, script);
    QFETCH(QString, events);

    KindLimits limits;
    limits.setLimits(QStringLiteral("DC V"), {2.9, 3.6});
    LimitWatch watch;
    watch.setHoldMs(holdMs);
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    QStringList seen;
    const std::vector<Step> all = steps(script);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto event = watch.feed(all[i].reading, limits, all[i].ms, start.addMSecs(all[i].ms));
        if (!event)
            continue;
        // An event carries the time of the reading that reported it, not of the first one outside:
        // with the 1000 ms hold above, 1100 and not 100.
        QCOMPARE(event->time, start.addMSecs(all[i].ms));
        seen << (event->isOutside() ? QStringLiteral("outside-") + event->limitWord()
                                    : QStringLiteral("inside"))
                + u'@' + QString::number(i);
    }
    // A row that expects no events compares two empty strings.
    QCOMPARE(seen.join(u' '), events);
}

void TestLimitWatch::theStandingAlarmIsKnown()
{
    Limits limits {2.9, 3.6};
    LimitWatch watch;
    const ClassifiedReading high {{QStringLiteral("DC"), QStringLiteral("V")},
                                  {GridValue::Value, 3.75}};
    QVERIFY(!watch.inAlarm());
    const auto crossed = watch.feed(high, limits, 0, {});
    QVERIFY(crossed && watch.inAlarm());
    QCOMPARE(watch.alarm().limitValue, 3.6);
    QCOMPARE(watch.alarm().value.value, 3.75);
    // No limits any more: the next reading ends it, with the limit that stood.
    const auto back = watch.feed(high, Limits {}, 10, {});
    // The reading is still 3.75; only the limits have gone, and that alone ends the alarm.
    QVERIFY(back && !back->isOutside() && !watch.inAlarm());
    QCOMPARE(back->limitValue, 3.6);
    watch.feed(high, limits, 20, {});
    watch.reset();
    QVERIFY(!watch.inAlarm());
    // After the reset the same reading counts as a new crossing; a standing alarm would have given
    // no event.
    QVERIFY(watch.feed(high, limits, 30, {}).has_value());
}

QTEST_APPLESS_MAIN(TestLimitWatch)
#include "tst_limitwatch.moc"
