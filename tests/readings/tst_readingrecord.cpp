#include "daycount.h"
#include "readingrecord.h"
#include "testrecords.h"

#include <QDateTime>
#include <QTest>

#include <cstring>

class TestReadingRecord : public QObject
{
    Q_OBJECT

private slots:
    void payloadAndStampLieAtTheirOffsets();
    void counts_data();
    void counts();
    void arrivalStamp();
    void dayCountToDateAndTime_data();
    void dayCountToDateAndTime();
    void generalDateText_data();
    void generalDateText();
};

void TestReadingRecord::payloadAndStampLieAtTheirOffsets()
{
    const std::uint8_t payload[8] = {0x0A, 0x00, 0x03, 0xD2, 0x04, 0x00, 0x00, 0x02};
    const ReadingRecord r
        = ReadingRecord::fromPayload(payload, QDateTime(QDate(2024, 1, 2), QTime(14, 30)));

    unsigned char bytes[24];
    std::memcpy(bytes, &r, sizeof bytes);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(bytes), 8),
             QByteArray::fromHex("0a0003d204000002"));
    // Little-endian doubles: 45293.0 is 0x40E61DA000000000.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(bytes + 8), 8),
             QByteArray::fromHex("00000000a01de640"));
    double time;
    std::memcpy(&time, bytes + 16, 8);
    QCOMPARE(time, 14.5 / 24);

    QCOMPARE(r.functionCode(), 10);
    QCOMPARE(r.mainRange(), 0);
    QCOMPARE(r.secondaryRange(), 3);
    QCOMPARE(r.mainCount(), 1234);
    QCOMPARE(r.secondaryCount(), 0);
    QVERIFY(r.autoRanging());
}

void TestReadingRecord::counts_data()
{
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("count");
    QTest::newRow("0x80 counts as +128") << 0x00 << 0x80 << 32768;
    QTest::newRow("largest") << 0xFF << 0x80 << 33023;
    QTest::newRow("0x81 is negative") << 0x00 << 0x81 << -32512;
    QTest::newRow("minus one") << 0xFF << 0xFF << -1;
    QTest::newRow("minus 2000") << 0x30 << 0xF8 << -2000;
    QTest::newRow("1234") << 0xD2 << 0x04 << 1234;
    QTest::newRow("zero") << 0x00 << 0x00 << 0;
}

void TestReadingRecord::counts()
{
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(int, count);
    const ReadingRecord r = TestRecords::raw(
        {0, 0, 0, std::uint8_t(low), std::uint8_t(high), std::uint8_t(low), std::uint8_t(high), 0});
    QCOMPARE(r.mainCount(), count);
    QCOMPARE(r.secondaryCount(), count);
}

void TestReadingRecord::arrivalStamp()
{
    const std::uint8_t payload[8] = {};
    // Both halves of the stamp come from one clock reading, so a reading
    // just after midnight carries the new day.
    const ReadingRecord r
        = ReadingRecord::fromPayload(payload, QDateTime(QDate(2024, 1, 3), QTime(0, 0, 0, 5)));
    QCOMPARE(r.date, 45294.0);
    QVERIFY(r.time > 0.0 && r.time < 1.0 / 86400);
}

void TestReadingRecord::dayCountToDateAndTime_data()
{
    QTest::addColumn<double>("dayCount");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::newRow("epoch") << 0.0 << QDate(1899, 12, 30) << QTime(0, 0);
    QTest::newRow("noon of the epoch") << 0.5 << QDate(1899, 12, 30) << QTime(12, 0);
    QTest::newRow("a day") << 45293.0 << QDate(2024, 1, 2) << QTime(0, 0);
    QTest::newRow("14:30") << 14.5 / 24 << QDate(1899, 12, 30) << QTime(14, 30);
    // The time part of a negative count still runs forward from midnight.
    QTest::newRow("negative") << -1.25 << QDate(1899, 12, 29) << QTime(6, 0);
    QTest::newRow("a hair before a second")
        << (52200.0 - 1e-7) / 86400 << QDate(1899, 12, 30) << QTime(14, 30);
    QTest::newRow("end of day") << 0.99999999999 << QDate(1899, 12, 30) << QTime(23, 59, 59, 999);
    QTest::newRow("last day") << 2958465.5 << QDate(9999, 12, 31) << QTime(12, 0);
    QTest::newRow("too late") << 2958466.0 << QDate() << QTime();
    QTest::newRow("too early") << -657435.0 << QDate() << QTime();
    QTest::newRow("not a number") << qQNaN() << QDate() << QTime();
    QTest::newRow("infinite") << qInf() << QDate() << QTime();
}

void TestReadingRecord::dayCountToDateAndTime()
{
    QFETCH(double, dayCount);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QCOMPARE(DayCount::toDate(dayCount), date);
    QCOMPARE(DayCount::toTime(dayCount), time);
}

void TestReadingRecord::generalDateText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("dayCount");
    QTest::addColumn<QString>("text");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale c = QLocale::c();
    QTest::newRow("us date") << us << 45293.0 << QStringLiteral("1/2/2024");
    QTest::newRow("us time") << us << 14.5 / 24 << QStringLiteral("2:30:00 PM");
    QTest::newRow("us both") << us << 45293.5 << QStringLiteral("1/2/2024 12:00:00 PM");
    QTest::newRow("us midnight of the epoch") << us << 0.0 << QStringLiteral("12:00:00 AM");
    QTest::newRow("de date") << de << 45293.0 << QStringLiteral("02.01.2024");
    QTest::newRow("de time") << de << (14.5 * 3600 + 7) / 86400 << QStringLiteral("14:30:07");
    QTest::newRow("c date") << c << 45293.0 << QStringLiteral("2 Jan 2024");
    QTest::newRow("c time") << c << 0.75 << QStringLiteral("18:00:00");
    QTest::newRow("invalid") << us << qQNaN() << QStringLiteral("");
}

void TestReadingRecord::generalDateText()
{
    QFETCH(QLocale, locale);
    QFETCH(double, dayCount);
    QFETCH(QString, text);
    DayCountFormatter formatter(locale);
    QCOMPARE(formatter.text(dayCount), text);
    // Twice, through the formatter's memory of its last texts.
    QCOMPARE(formatter.text(dayCount), text);
}

QTEST_GUILESS_MAIN(TestReadingRecord)
#include "tst_readingrecord.moc"
