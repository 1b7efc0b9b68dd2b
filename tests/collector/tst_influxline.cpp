// SPDX-License-Identifier: GPL-3.0-or-later
#include "influxline.h"
#include "testmessages.h"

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
    const qint64 ns = qint64(1797498930123) * 1000000;
    QCOMPARE(time.toMSecsSinceEpoch(), 1797498930123);

    ReadingMessage volts = TestMessages::reading("bench3-COM1", s, 1, time, 1234);
    QTest::newRow("DC volts") << volts
                              << "voltari,kind=DC\\ V,meter=bench3-COM1 value=1.234,overload=false "
            + QByteArray::number(ns) + '\n';

    ReadingMessage ohms = volts;
    ohms.func = QStringLiteral("Res");
    ohms.mainSiUnit = QStringLiteral("Ω");
    ohms.mainValue = 4700;
    QTest::newRow("ohms, unit in UTF-8")
        << ohms
        << "voltari,kind=Res\\ \xce\xa9,meter=bench3-COM1 value=4700,overload=false "
            + QByteArray::number(ns) + '\n';

    ReadingMessage over = volts;
    over.mainValue.reset();
    over.overload = true;
    QTest::newRow("overload: no value")
        << over
        << "voltari,kind=DC\\ V,meter=bench3-COM1 overload=true " + QByteArray::number(ns) + '\n';

    ReadingMessage noKind = volts;
    noKind.func.clear();
    noKind.mainSiUnit.clear();
    QTest::newRow("no kind: no tag")
        << noKind
        << "voltari,meter=bench3-COM1 value=1.234,overload=false " + QByteArray::number(ns) + '\n';

    ReadingMessage small = volts;
    small.mainValue = -0.000012;
    small.time = QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0, 1), Qt::UTC);
    QTest::newRow("small negative value, a millisecond after 1970")
        << small
        << QByteArray("voltari,kind=DC\\ V,meter=bench3-COM1 value=-1.2e-05,"
                      "overload=false 1000000\n");
}

void TestInfluxLine::lines()
{
    QFETCH(ReadingMessage, message);
    QTEST(InfluxLine::fromMessage(message), "line");
}

void TestInfluxLine::escapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("measurement");
    QTest::addColumn<QByteArray>("key"); // tag keys and values, field keys
    QTest::newRow("plain") << "DC" << QByteArray("DC") << QByteArray("DC");
    QTest::newRow("space and comma")
        << "a b,c" << QByteArray("a\\ b\\,c") << QByteArray("a\\ b\\,c");
    QTest::newRow("equals sign") << "a=b" << QByteArray("a=b") << QByteArray("a\\=b");
    QTest::newRow("line end") << "a\nb" << QByteArray("a b") << QByteArray("a b");
    QTest::newRow("trailing backslash") << "a\\" << QByteArray("a\\\\") << QByteArray("a\\\\");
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
    for (const double v : {0.1, 1.0 / 3, 1e-300, 6.02214076e23, -4.7e3, 1.234}) {
        const QByteArray text = InfluxLine::floatValue(v);
        QCOMPARE(text.toDouble(), v);
        QVERIFY2(!text.contains(','), text.constData());
    }
}

QTEST_GUILESS_MAIN(TestInfluxLine)
#include "tst_influxline.moc"
