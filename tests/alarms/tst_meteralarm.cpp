// SPDX-License-Identifier: GPL-3.0-or-later
// A meter's watch over the records it logs: which readings its marks show
// outside, and the watch fed from the panel's texts.

#include "meteralarm.h"
#include "testrecords.h"

#include <QSignalSpy>
#include <QTest>

class TestMeterAlarm : public QObject
{
    Q_OBJECT

private slots:
    void outsideReadings_data();
    void outsideReadings();
};

void TestMeterAlarm::outsideReadings_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("outside");
    // DC V above 3.6 V; every kind in volts below 1 V (the command line's
    // limits per unit).
    QTest::newRow("DC V inside") << 10 << 3300 << false;
    QTest::newRow("DC V above its own limit") << 10 << 4100 << true;
    QTest::newRow("DC V overload") << 10 << 7000 << true;
    QTest::newRow("AC V within the unit's limit (230.0 V)") << 2 << 2300 << false;
    QTest::newRow("AC V below the unit's limit") << 2 << 5 << true;
    QTest::newRow("a function without a kind") << 13 << 9999 << false;
}

void TestMeterAlarm::outsideReadings()
{
    QFETCH(int, function);
    QFETCH(int, count);
    QFETCH(bool, outside);
    KindLimits limits;
    limits.setLimits(QStringLiteral("DC V"), {std::nullopt, 3.6});
    limits.setUnitLimits(QStringLiteral("V"), {1.0, std::nullopt});
    MeterAlarm alarm;
    QSignalSpy changed(&alarm, &MeterAlarm::settingsChanged);
    alarm.setLimits(limits);
    alarm.setLimits(limits); // the same again changes nothing
    QCOMPARE(changed.size(), 1);
    const ReadingRecord r
        = TestRecords::make(std::uint8_t(function), function == 2 ? 3 : 1, 0, count);
    QCOMPARE(alarm.isOutside(r), outside);
}

QTEST_APPLESS_MAIN(TestMeterAlarm)
#include "tst_meteralarm.moc"
