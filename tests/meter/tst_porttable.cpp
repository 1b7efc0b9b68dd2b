// SPDX-License-Identifier: GPL-3.0-or-later
#include "porttable.h"

#include <QTemporaryDir>
#include <QTest>

// The table behind the COM numbers.
class TestPortTable : public QObject
{
    Q_OBJECT

private slots:
    void describe_data();
    void describe();
    void followsItsSourceKeepingNumbers();
    void fixedTableMarksPathsThatAreGone();
    void placeWithinReach_data();
    void placeWithinReach();
    void adapterIds_data();
    void adapterIds();
    void adapterIdFollowsTheAdapterNotThePort();
};

namespace {

// A port source the tests can change while a table holds it: they assign to list through the
// shared pointer and then call refresh().
class ListedPorts : public PortSource
{
public:
    QList<PortInfo> list;
    QList<PortInfo> ports() const override { return list; }
};

PortInfo port(const QString &device)
{
    // Only the path is set, so such a port has neither USB ids nor anything to tell its adapter
    // by.
    return PortInfo {.device = device};
}

} // namespace

// The data tables carry PortInfo in a QVariant, which needs the type known to the meta-type
// system.
Q_DECLARE_METATYPE(PortInfo)

void TestPortTable::describe_data()
{
    QTest::addColumn<PortInfo>("info");
    QTest::addColumn<QString>("text");
    QTest::newRow("path only") << port("/dev/ttyS0") << "/dev/ttyS0";
    // The ids are written as hexadecimal digits in lower case, vendor first.
    QTest::newRow("adapter") << PortInfo {.device = "/dev/ttyUSB0",
                                          .description = "USB Serial",
                                          .hasIds = true,
                                          .vendorId = 0x1a86,
                                          .productId = 0x7523}
                             << "/dev/ttyUSB0 - USB Serial (1a86:7523)";
    // The manufacturer is left out here because the description already contains it. The vendor id
    // 0x0403 keeps its leading zero.
    QTest::newRow("maker in the description") << PortInfo {.device = "/dev/ttyUSB1",
                                                           .description = "FTDI FT232R USB UART",
                                                           .manufacturer = "FTDI",
                                                           .serialNumber = "A50285BI",
                                                           .hasIds = true,
                                                           .vendorId = 0x0403,
                                                           .productId = 0x6001}
                                              << "/dev/ttyUSB1 - FTDI FT232R USB UART, S/N "
                                                 "A50285BI (0403:6001)";
    // A manufacturer the description does not mention is added after a comma. Without hasIds there
    // are no brackets, rather than zeros in them.
    QTest::newRow("no ids") << PortInfo {.device = "/dev/ttyACM0",
                                         .description = "Meter link",
                                         .manufacturer = "Voltcraft"}
                            << "/dev/ttyACM0 - Meter link, Voltcraft";
}

void TestPortTable::describe()
{
    QFETCH(PortInfo, info);
    QFETCH(QString, text);
    QCOMPARE(PortTable::describe(info), text);
}

void TestPortTable::followsItsSourceKeepingNumbers()
{
    auto source = std::make_shared<ListedPorts>();
    source->list = {port("/dev/ttyS10"), port("/dev/ttyUSB0"), port("/dev/ttyS2")};
    PortTable table = PortTable::following(source);
    // The digits are compared as numbers: ttyS2 comes before ttyS10, which plain text order would
    // put first.
    QCOMPARE(table.devices(), QStringList({"/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0"}));
    // refresh() tells whether something changed; here the source still lists the same ports.
    QVERIFY(!table.refresh());

    // ttyS2 goes away, two adapters arrive: they come last, in name order.
    source->list
        = {port("/dev/ttyUSB2"), port("/dev/ttyS10"), port("/dev/ttyUSB0"), port("/dev/ttyUSB1")};
    QVERIFY(table.refresh());
    QCOMPARE(
        table.devices(),
        QStringList({"/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"}));
    // Port numbers start at 1. The missing ttyS2 keeps its entry and is only marked absent,
    // because removing it would renumber the ports after it.
    QVERIFY(!table.isPresent(1));
    QVERIFY(table.isPresent(2));
    QVERIFY(table.isPresent(5));

    // Back again under its old number.
    source->list << port("/dev/ttyS2");
    // A known port that returns counts as a change, although no entry is added and the size stays
    // 5.
    QVERIFY(table.refresh());
    QCOMPARE(table.size(), 5);
    QVERIFY(table.isPresent(1));
    QCOMPARE(table.portNumberOf("/dev/ttyS2"), 1);
}

void TestPortTable::fixedTableMarksPathsThatAreGone()
{
    QTemporaryDir dir;
    const QString there = dir.filePath("there"), later = dir.filePath("later");
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement. An ordinary file will do, as the fixed table only looks for the path.
    QFile(there).open(QIODevice::WriteOnly);
    PortTable table = PortTable::fromList(there + "," + later);
    QVERIFY(!table.followsSource());
    QVERIFY(table.isPresent(1));
    QVERIFY(!table.isPresent(2));
    QFile(later).open(QIODevice::WriteOnly);
    // True because a path has appeared; the list of devices and their numbers are the same as
    // before.
    QVERIFY(table.refresh());
    QVERIFY(table.isPresent(2));
    QCOMPARE(table.devices(), QStringList({there, later}));
}

void TestPortTable::placeWithinReach_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("number");
    QTest::newRow("empty") << 0 << 1;
    // The highest number that can be given is 16. With 15 ports the new one simply goes to the
    // end, and with 16 or more it takes number 16 itself.
    QTest::newRow("15 ports") << 15 << 16;
    QTest::newRow("16 ports") << 16 << 16;
    QTest::newRow("32 ports") << 32 << 16;
}

void TestPortTable::placeWithinReach()
{
    QFETCH(int, before);
    QFETCH(int, number);
    QStringList devices;
    for (int i = 0; i < before; ++i)
        devices << QStringLiteral("/dev/ttyS%1").arg(i);
    PortTable table(devices);
    QCOMPARE(table.placeWithinReach("/dev/pts/7"), number);
    QCOMPARE(table.device(number), QStringLiteral("/dev/pts/7"));
    // The table grows by one even when number 16 was taken.
    QCOMPARE(table.size(), before + 1);
    // The ports before it keep their numbers.
    QCOMPARE(table.devices().mid(0, number - 1), devices.mid(0, number - 1));
}

void TestPortTable::adapterIds_data()
{
    QTest::addColumn<QString>("serialNumber");
    QTest::addColumn<QString>("byIdName");
    QTest::addColumn<QString>("id");
    // The serial number wins when both are known.
    QTest::newRow("serial number") << "A50285BI"
                                   << "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
                                   << "A50285BI";
    // Without a serial number the id is cut out of the by-id name: the leading "usb-" and the
    // trailing "-if00-port0" are dropped.
    QTest::newRow("by-id name alone") << ""
                                      << "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"
                                      << "FTDI_FT232R_USB_UART_A50285BI";
    QTest::newRow("by-id name without an interface") << ""
                                                     << "usb-Prolific_PL2303-port0"
                                                     << "Prolific_PL2303";
    // An empty id says that the adapter cannot be recognised.
    QTest::newRow("neither") << ""
                             << ""
                             << "";
}

void TestPortTable::adapterIds()
{
    QFETCH(QString, serialNumber);
    QFETCH(QString, byIdName);
    PortInfo info = port("/dev/ttyUSB0");
    info.serialNumber = serialNumber;
    info.byIdName = byIdName;
    QTEST(info.adapterId(), "id");
}

void TestPortTable::adapterIdFollowsTheAdapterNotThePort()
{
    auto withSerial = [](const QString &device, const QString &serial) {
        PortInfo info = port(device);
        info.serialNumber = serial;
        return info;
    };
    auto source = std::make_shared<ListedPorts>();
    source->list = {withSerial("/dev/ttyUSB0", "METER-A"), withSerial("/dev/ttyUSB1", "METER-B"),
                    port("/dev/ttyS0")};
    PortTable table = PortTable::following(source);
    // Looked up by path, because the numbers follow the sorted order and not the order of the
    // source's list.
    QCOMPARE(table.adapterId(table.portNumberOf("/dev/ttyUSB0")), QStringLiteral("METER-A"));
    QCOMPARE(table.adapterId(table.portNumberOf("/dev/ttyS0")), QString());

    // Plugged in the other order, on the next run: each adapter keeps its id.
    source->list = {withSerial("/dev/ttyUSB0", "METER-B"), withSerial("/dev/ttyUSB1", "METER-A")};
    // A new table is built instead of refreshing the old one, as a restarted program would do.
    table = PortTable::following(source);
    QCOMPARE(table.adapterId(table.portNumberOf("/dev/ttyUSB0")), QStringLiteral("METER-B"));
    QCOMPARE(table.adapterId(table.portNumberOf("/dev/ttyUSB1")), QStringLiteral("METER-A"));

    // Two adapters sold with one serial number tell nothing apart.
    source->list = {withSerial("/dev/ttyUSB0", "0001"), withSerial("/dev/ttyUSB1", "0001")};
    table = PortTable::following(source);
    // A shared serial number gives an empty id for both ports, so neither can be mistaken for the
    // other.
    QCOMPARE(table.adapterId(1), QString());
    QCOMPARE(table.adapterId(2), QString());

    // A fixed table learns its devices' identities from the system.
    PortTable fixed(QStringList {"/dev/ttyUSB1", "/dev/serial/by-id/usb-Acme_Meter_X9-if00"});
    // The source still lists the two ports with serial number 0001, and ttyUSB1 is matched by its
    // path.
    fixed.describeFrom(*source);
    // The serial number itself is kept in the port's information, even where it is of no use as an
    // id.
    QCOMPARE(fixed.info(1).serialNumber, QStringLiteral("0001"));
    // The source does not list this path. The id comes from the path's own last part, with "usb-"
    // and "-if00" removed.
    QCOMPARE(fixed.adapterId(2), QStringLiteral("Acme_Meter_X9"));
}

QTEST_GUILESS_MAIN(TestPortTable)
#include "tst_porttable.moc"
