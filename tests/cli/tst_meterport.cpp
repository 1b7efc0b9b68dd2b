// SPDX-License-Identifier: GPL-3.0-or-later
#include "meterport.h"
#include "porttable.h"

#include <QTest>

// `record --port DEV[=NAME]`: the port and the meter's name taken apart,
// the port found in the table, two meters under one name refused.
class TestMeterPort : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void resolve_data();
    void resolve();
    void distinctNames_data();
    void distinctNames();
};

void TestMeterPort::parse_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error"); // a part of the reason; empty: accepted
    QTest::newRow("device") << "/dev/ttyUSB0"
                            << "/dev/ttyUSB0" << QString() << QString();
    QTest::newRow("COM number") << "COM3"
                                << "COM3" << QString() << QString();
    QTest::newRow("device and name") << "/dev/ttyUSB0=bench1"
                                     << "/dev/ttyUSB0"
                                     << "bench1" << QString();
    // An underscore, a digit and a hyphen are allowed inside a name, while a row below refuses the
    // hyphen as its first character.
    QTest::newRow("COM number and name") << "COM2=left_meter-2"
                                         << "COM2"
                                         << "left_meter-2" << QString();
    // A name holds no '=', so the last one parts the two.
    QTest::newRow("a device with '='") << "/tmp/a=b=bench"
                                       << "/tmp/a=b"
                                       << "bench" << QString();
    // The refused rows leave port and name empty because parse returns before it compares them.
    QTest::newRow("empty name") << "/dev/ttyUSB0=" << QString() << QString() << "is empty";
    QTest::newRow("name with a slash")
        << "/dev/ttyUSB0=../x" << QString() << QString() << "only letters";
    QTest::newRow("name like an option")
        << "/dev/ttyUSB0=-rf" << QString() << QString() << "must start with a letter or a digit";
    QTest::newRow("name without a port") << "=bench1" << QString() << QString() << "names no port";
    QTest::newRow("nothing") << "" << QString() << QString() << "names no port";
}

void TestMeterPort::parse()
{
    QFETCH(QString, option);
    QFETCH(QString, error);
    MeterPort parsed;
    QString why;
    // The result must match the row: true exactly when no error is expected. The reason goes into
    // the last argument.
    QCOMPARE(MeterPort::parse(option, parsed, why), error.isEmpty());
    if (!error.isEmpty()) {
        // Only a part of the reason is compared, so its wording can change around that part.
        QVERIFY2(why.contains(error), qPrintable(why));
        return;
    }
    QTEST(parsed.port, "port");
    QTEST(parsed.name, "name");
}

void TestMeterPort::resolve_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("tableSize"); // after the look-up
    // The table starts with two devices, numbered from 1, so COM2 is its second entry and the size
    // stays 2.
    QTest::newRow("COM number") << "COM2" << 2 << 2;
    QTest::newRow("lower case") << "com1" << 1 << 2;
    QTest::newRow("a device of the table") << "/dev/voltari-b" << 2 << 2;
    // A device the table does not hold is added at the end: it becomes number 3 and the size grows
    // from 2 to 3.
    QTest::newRow("another device is added") << "/dev/voltari-c" << 3 << 3;
    // Number 0 means that the port was not resolved. The size stays at 2 in these rows, so a
    // refused name must not be added as if it were a device.
    QTest::newRow("beyond COM16") << "COM17" << 0 << 2;
    QTest::newRow("COM0") << "COM0" << 0 << 2;
    QTest::newRow("no number") << "COMx" << 0 << 2;
}

void TestMeterPort::resolve()
{
    QFETCH(QString, port);
    // A new table for each row, so that the device added in one does not change the numbers in
    // another.
    PortTable ports(
        QStringList {QStringLiteral("/dev/voltari-a"), QStringLiteral("/dev/voltari-b")});
    // The look-up comes before the size, which is there to show whether the look-up has added an
    // entry.
    QTEST(MeterPort::resolve(port, ports), "number");
    QTEST(ports.size(), "tableSize");
}

void TestMeterPort::distinctNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("error");
    QTest::newRow("two names") << QStringList {"bench1", "bench2"} << QString();
    // Names are compared with regard to case, so these two pass as different.
    QTest::newRow("differ in case") << QStringList {"bench", "Bench"} << QString();
    // The repeated name is not next to its first use, so comparing neighbours alone would miss it.
    QTest::newRow("one name twice")
        << QStringList {"bench1", "bench2", "bench1"}
        << "two meters are named \"bench1\"; give each --port its own NAME";
}

void TestMeterPort::distinctNames()
{
    QFETCH(QStringList, names);
    // The result is the message itself, empty when all names differ. Unlike the reasons from
    // parse, it is compared whole.
    QTEST(MeterPort::checkDistinct(names), "error");
}

QTEST_GUILESS_MAIN(TestMeterPort)
#include "tst_meterport.moc"
