// SPDX-License-Identifier: GPL-3.0-or-later
#include "influxline.h"
#include "testmessages.h"
#include "testrecords.h"

#include <QTest>

// Readings in InfluxDB's line protocol: the measurement, tags in key order,
// the fields, nanoseconds since 1970 UTC, and escaping by the protocol's
// rules.
class TestInfluxLine : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void escapes_data();
    void escapes();
    void floatsReadBackTheSame();
};

void TestInfluxLine::lines_data()
{
    QTest::addColumn<ReadingMessage>("message");
    QTest::addColumn<QByteArray>("line");
    const QUuid s = QUuid::createUuid();
    // 10:15:30.123 at UTC+1 is 09:15:30.123 UTC.
    const QDateTime time = TestMessages::timeAt(123);
    const QByteArray ns = QByteArray::number(qint64(1797498930123) * 1000000);
    // The expected lines have the time written out as a number, so this makes sure first that
    // timeAt(123) is that very moment. A changed test clock shows up here and not as a mismatch in
    // every row.
    QCOMPARE(time.toMSecsSinceEpoch(), 1797498930123);
    // Meter, session, number and time are the same for each record, so these rows differ only in
    // what the record holds.
    const auto of = [&](const ReadingRecord &record) {
        return TestMessages::ofRecord("bench3-COM1", s, 1, time, record);
    };

    const ReadingMessage volts = TestMessages::reading("bench3-COM1", s, 1, time, 1234);
    QTest::newRow("DC volts") << volts
                              << "voltari,kind=DC\\ V,meter=bench3-COM1 value=1.234,overload=false "
            + ns + '\n';
    // Resistance, range 1: 4.483 kΩ.
    QTest::newRow("ohms, unit in UTF-8")
        << of(TestRecords::make(4, 1, 0, 4483))
        << "voltari,kind=Res\\ \xce\xa9,meter=bench3-COM1 value=4483,overload=false " + ns + '\n';
    QTest::newRow("overload: no value")
        << of(TestRecords::make(10, 1, 0, 6001))
        << "voltari,kind=DC\\ V,meter=bench3-COM1 overload=true " + ns + '\n';
    QTest::newRow("NCV: no unit, no value")
        << of(TestRecords::make(7, 0, 0, 0))
        << "voltari,kind=NCV,meter=bench3-COM1 overload=false " + ns + '\n';

    // What the message claims beside the record never reaches the line.
    ReadingMessage forged = of(TestRecords::make(4, 1, 0, 4483));
    forged.func = QStringLiteral("DC");
    forged.main = QStringLiteral("999.9");
    forged.mainUnit = QStringLiteral("V");
    forged.mainSiUnit = QStringLiteral("V,evil=1 value=1\n\\");
    forged.mainValue = 1e300;
    forged.overload = true;
    QTest::newRow("forged texts and values")
        << forged
        << "voltari,kind=Res\\ \xce\xa9,meter=bench3-COM1 value=4483,overload=false " + ns + '\n';

    // No row for the range code: the record holds no value of its own.
    QTest::newRow("range code without a row: no line")
        << of(TestRecords::make(10, 9, 0, 1234)) << QByteArray();
    QTest::newRow("function code above 11: no line")
        << of(TestRecords::make(12, 0, 0, 1234)) << QByteArray();

    // -1.2 mV becomes -0.0012 V, and one millisecond becomes 1000000 ns.
    ReadingMessage small = of(TestRecords::make(10, 0, 0, -12)); // -1.2 mV
    small.time = QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0, 1), Qt::UTC);
    QTest::newRow("small negative value, a millisecond after 1970")
        << small
        << QByteArray("voltari,kind=DC\\ V,meter=bench3-COM1 value=-0.0012,"
                      "overload=false 1000000\n");

    // InfluxDB's first and last millisecond; beyond them the time would
    // wrap around in 64 bits of nanoseconds.
    const auto at = [&](const QDateTime &utc) {
        ReadingMessage m = volts;
        m.time = utc;
        return m;
    };
    const QByteArray first = "voltari,kind=DC\\ V,meter=bench3-COM1 value=1.234,overload=false ";
    // The smallest 64-bit number is -9223372036854775808, so the earliest whole millisecond that
    // fits is -9223372036854. One earlier would need -9223372036855000000 ns, which is out of
    // range.
    QTest::newRow("first millisecond")
        << at(QDateTime(QDate(1677, 9, 21), QTime(0, 12, 43, 146), Qt::UTC))
        << first + "-9223372036854000000\n";
    // The largest is 9223372036854775807, so millisecond 9223372036854 still fits and the next
    // one, ending in 855, does not.
    QTest::newRow("last millisecond")
        << at(QDateTime(QDate(2262, 4, 11), QTime(23, 47, 16, 854), Qt::UTC))
        << first + "9223372036854000000\n";
    QTest::newRow("before the first: no line")
        << at(QDateTime(QDate(1677, 9, 21), QTime(0, 12, 43, 145), Qt::UTC)) << QByteArray();
    QTest::newRow("after the last: no line")
        << at(QDateTime(QDate(2262, 4, 11), QTime(23, 47, 16, 855), Qt::UTC)) << QByteArray();
    QTest::newRow("year 9999: no line")
        << at(QDateTime(QDate(9999, 12, 31), QTime(23, 59), Qt::OffsetFromUTC, 3600))
        << QByteArray();
    QTest::newRow("year 1: no line")
        << at(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)) << QByteArray();
}

void TestInfluxLine::lines()
{
    QFETCH(ReadingMessage, message);
    // An empty result stands for "no line", so a reading that cannot be expressed must give no
    // bytes at all, not even a line end.
    QTEST(InfluxLine::fromMessage(message), "line");
}

void TestInfluxLine::escapes_data()
{
    QTest::addColumn<QString>("text");
    // Both columns get the same escapes except for the equals sign, which separates key and value
    // in a tag but means nothing in a measurement.
    QTest::addColumn<QByteArray>("measurement");
    QTest::addColumn<QByteArray>("key"); // tag keys and values, field keys
    QTest::newRow("plain") << "DC" << QByteArray("DC") << QByteArray("DC");
    QTest::newRow("space and comma")
        << "a b,c" << QByteArray("a\\ b\\,c") << QByteArray("a\\ b\\,c");
    QTest::newRow("equals sign") << "a=b" << QByteArray("a=b") << QByteArray("a\\=b");
    // A line end cannot be escaped; a space can.
    QTest::newRow("line end") << "a\nb" << QByteArray("a\\ b") << QByteArray("a\\ b");
    // Each of the two characters becomes an escaped space of its own, so a CR LF pair gives two.
    QTest::newRow("carriage return")
        << "a\r\nb" << QByteArray("a\\ \\ b") << QByteArray("a\\ \\ b");
    // InfluxDB 1.x takes a backslash before anything else as it stands, and
    // one before a separator as escaping it, whatever precedes it.
    QTest::newRow("backslash inside") << "a\\b" << QByteArray("a\\b") << QByteArray("a\\b");
    // The result is a, two backslashes, a comma and b: the backslash from the text stays as it is
    // and a second one is added for the comma.
    QTest::newRow("backslash before a comma")
        << "a\\,b" << QByteArray("a\\\\,b") << QByteArray("a\\\\,b");
    // A backslash at the end would escape the separator that follows the name in the line, so it
    // is dropped, however many there are.
    QTest::newRow("trailing backslash") << "a\\" << QByteArray("a") << QByteArray("a");
    QTest::newRow("trailing backslashes") << "a\\\\\\" << QByteArray("a") << QByteArray("a");
    QTest::newRow("quote") << "a\"b" << QByteArray("a\"b") << QByteArray("a\"b");
}

void TestInfluxLine::escapes()
{
    QFETCH(QString, text);
    QTEST(InfluxLine::escapeMeasurement(text), "measurement");
    QTEST(InfluxLine::escapeKey(text), "key");
}

void TestInfluxLine::floatsReadBackTheSame()
{
    // A mix of values without an exact binary form (0.1, 1/3), very small and large exponents and
    // a negative one, so both plain and exponent notation are likely to be read back.
    for (const double v : {0.1, 1.0 / 3, 1e-300, 6.02214076e23, -4.7e3, 1.234}) {
        const QByteArray text = InfluxLine::floatValue(v);
        QCOMPARE(text.toDouble(), v);
        // A comma separates fields in the line, so one inside a number, as a decimal or grouping
        // sign, would cut the value in two.
        QVERIFY2(!text.contains(','), text.constData());
    }
}

QTEST_GUILESS_MAIN(TestInfluxLine)
#include "tst_influxline.moc"
