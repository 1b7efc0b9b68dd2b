// SPDX-License-Identifier: GPL-3.0-or-later
#include "daycount.h"

#include <QDate>
#include <QLocale>
#include <QTest>
#include <QTime>

// The component model's date type: day counts to dates and times, and the
// general date text the grid shows.
class TestDayCount : public QObject
{
    Q_OBJECT

private slots:
    void dayCountToDateAndTime_data();
    void dayCountToDateAndTime();
    void generalDateText_data();
    void generalDateText();
};

// The whole part of a count is the day, counted from 30 December 1899, and the fraction is the
// time of day. The sign belongs to the day alone: -1.25 is one day back, then a quarter of a day
// forward, 29 December at 6:00, where rounding down to -2 would give the 28th at 18:00.
void TestDayCount::dayCountToDateAndTime_data()
{
    QTest::addColumn<double>("dayCount");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::newRow("epoch") << 0.0 << QDate(1899, 12, 30) << QTime(0, 0);
    QTest::newRow("noon of the epoch") << 0.5 << QDate(1899, 12, 30) << QTime(12, 0);
    QTest::newRow("a day") << 45293.0 << QDate(2024, 1, 2) << QTime(0, 0);
    // 14.5 / 24 has no exact binary form, so the conversion must round to reach 14:30 exactly.
    QTest::newRow("14:30") << 14.5 / 24 << QDate(1899, 12, 30) << QTime(14, 30);
    // The time part of a negative count still runs forward from midnight.
    QTest::newRow("negative") << -1.25 << QDate(1899, 12, 29) << QTime(6, 0);
    // 52200 seconds are 14:30. A ten-millionth of a second less must still give 14:30, where
    // cutting off would give 14:29:59.999.
    QTest::newRow("a hair before a second")
        << (52200.0 - 1e-7) / 86400 << QDate(1899, 12, 30) << QTime(14, 30);
    // This is less than a microsecond before midnight. Rounding alone would reach 24:00, which
    // QTime cannot hold, so the time stops at the day's last millisecond.
    QTest::newRow("end of day") << 0.99999999999 << QDate(1899, 12, 30) << QTime(23, 59, 59, 999);
    QTest::newRow("last day") << 2958465.5 << QDate(9999, 12, 31) << QTime(12, 0);
    // One day past 31 December 9999. Counts outside the range, like the values below that are not
    // finite, give a null date and a null time rather than the nearest valid day.
    QTest::newRow("too late") << 2958466.0 << QDate() << QTime();
    QTest::newRow("too early") << -657435.0 << QDate() << QTime();
    QTest::newRow("not a number") << qQNaN() << QDate() << QTime();
    QTest::newRow("infinite") << qInf() << QDate() << QTime();
}

void TestDayCount::dayCountToDateAndTime()
{
    QFETCH(double, dayCount);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QCOMPARE(DayCount::toDate(dayCount), date);
    QCOMPARE(DayCount::toTime(dayCount), time);
}

// The text leaves out what is zero: a whole count shows the date alone, a count within day 0 the
// time alone. For 0.0 both would vanish, so midnight is written out.
void TestDayCount::generalDateText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("dayCount");
    QTest::addColumn<QString>("text");
    // The locales are named so that the expected texts do not depend on the settings of the
    // machine running the test.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale c = QLocale::c();
    QTest::newRow("us date") << us << 45293.0 << QStringLiteral("1/2/2024");
    QTest::newRow("us time") << us << 14.5 / 24 << QStringLiteral("2:30:00 PM");
    QTest::newRow("us both") << us << 45293.5 << QStringLiteral("1/2/2024 12:00:00 PM");
    QTest::newRow("us midnight of the epoch") << us << 0.0 << QStringLiteral("12:00:00 AM");
    QTest::newRow("de date") << de << 45293.0 << QStringLiteral("02.01.2024");
    // 14.5 * 3600 + 7 is 52207 seconds, so the seconds must survive the division and come back as
    // 07.
    QTest::newRow("de time") << de << (14.5 * 3600 + 7) / 86400 << QStringLiteral("14:30:07");
    QTest::newRow("c date") << c << 45293.0 << QStringLiteral("2 Jan 2024");
    QTest::newRow("c time") << c << 0.75 << QStringLiteral("18:00:00");
    QTest::newRow("invalid") << us << qQNaN() << QStringLiteral("");
}

void TestDayCount::generalDateText()
{
    QFETCH(QLocale, locale);
    QFETCH(double, dayCount);
    QFETCH(QString, text);
    DayCountFormatter formatter(locale);
    QCOMPARE(formatter.text(dayCount), text);
    // Twice, through the formatter's memory of its last texts.
    QCOMPARE(formatter.text(dayCount), text);
}

QTEST_GUILESS_MAIN(TestDayCount)
#include "tst_daycount.moc"
