// SPDX-License-Identifier: GPL-3.0-or-later
#include "readingrecord.h"
#include "testrecords.h"

#include <QDateTime>
#include <QTest>

#include <cstring>

// Checks how a reading record keeps the meter's eight payload bytes and the stamp of its arrival.
// The bytes go in through fromPayload or the helper raw; the tests compare the record's memory
// byte for byte and then what its accessors decode. The layout is fixed: payload at 0, date at 8,
// time at 16.
class TestReadingRecord : public QObject
{
    Q_OBJECT

private slots:
    void payloadAndStampLieAtTheirOffsets();
    void counts_data();
    void counts();
    void arrivalStamp();
};

void TestReadingRecord::payloadAndStampLieAtTheirOffsets()
{
    // Function 10, main range 0, secondary range 3, main count 0x04D2 or 1234 with the low byte
    // first, secondary count 0, and status 2, whose bit 1 means auto-ranging.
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
    // The high byte is signed, except that 0x80 is +128: 128 * 256 = 32768, but 0x81 gives -127 *
    // 256 = -32512, and 0xF8 with 0x30 gives -2048 + 48 = -2000.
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
    // Five milliseconds: above zero, yet less than one second of a day.
    QVERIFY(r.time > 0.0 && r.time < 1.0 / 86400);
}

QTEST_GUILESS_MAIN(TestReadingRecord)
#include "tst_readingrecord.moc"
