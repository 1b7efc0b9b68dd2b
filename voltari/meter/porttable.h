// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// What the system knows of one serial port.
struct PortInfo
{
    QString device {}; // the path a program opens
    QString description {};
    QString manufacturer {};
    QString serialNumber {};
    QString byIdName {}; // its link in /dev/serial/by-id, if udev made one
    bool hasIds = false;
    quint16 vendorId = 0;
    quint16 productId = 0;

    // What tells this adapter from others, wherever it is plugged in: its
    // USB serial number or, without one, its by-id name less the bus and
    // interface parts ("FTDI_FT232R_USB_UART_A50285BI"). Empty for a port
    // that has neither (a built-in UART, a pseudo-terminal).
    QString adapterId() const;
};

// Where the serial ports of the system are listed. The program asks the
// system itself; tests stand in a list they change at will.
class PortSource
{
public:
    virtual ~PortSource() = default;
    virtual QList<PortInfo> ports() const = 0;
};

// The ports the system reports now (QSerialPortInfo).
class SystemPortSource : public PortSource
{
public:
    QList<PortInfo> ports() const override;
};

// The serial ports behind "COM1", "COM2", ...: COM n is the n-th device of
// the table. By default the table follows the ports the system reports: it
// starts with them in natural order of their device names, and a refresh
// adds devices that have appeared at the end, so a COM number keeps its
// meaning for the whole run; a device that went away keeps its number and
// is marked absent. `--ports` sets a fixed table instead.
class PortTable
{
public:
    static constexpr int MaxPortNumber = 16;

    PortTable() = default;
    // A fixed table of these devices.
    explicit PortTable(const QStringList &devices);

    // A table that follows `source`.
    static PortTable following(std::shared_ptr<const PortSource> source);
    // The system's serial ports, /dev/ttyS2 before /dev/ttyS10.
    static PortTable systemPorts();
    // What the system tells of the devices of a fixed table, so a port
    // given by path still has its adapter's identity.
    void describeFrom(const PortSource &source);
    // From a comma-separated list of device paths.
    static PortTable fromList(const QString &commaSeparated);
    // The "--ports" option: that list, each device described by the system.
    static PortTable fromOption(const QString &commaSeparated);

    bool followsSource() const { return bool(m_source); }
    // Asks the source again: devices that appeared are added at the end,
    // the others are marked present or absent. A fixed table only checks
    // which of its paths exist. True when anything changed.
    bool refresh();

    // The device behind COM n (1-based), or an empty text when there is none.
    QString device(int portNumber) const;
    // The COM number of a device, or 0.
    int portNumberOf(const QString &device) const;
    int size() const { return int(m_entries.size()); }
    QStringList devices() const;
    // Whether COM n's device was there when the table was last refreshed.
    bool isPresent(int portNumber) const;
    // What the system told of COM n's device (at least its path).
    PortInfo info(int portNumber) const;
    // COM n's adapter id, or empty when it has none or shares it with
    // another port of the table (two adapters sold with one serial
    // number): then only the COM number tells them apart.
    QString adapterId(int portNumber) const;
    // COM n's device for a person: "/dev/ttyUSB0 - USB Serial (1a86:7523)".
    QString describe(int portNumber) const;
    static QString describe(const PortInfo &info);

    // Adds a device at the end and returns its COM number.
    int append(const QString &device);
    // Adds a device where a scan reaches it: at the end while the table has
    // fewer than MaxPortNumber entries, otherwise as the last COM number a
    // scan probes, moving the entries from there on one place up.
    int placeWithinReach(const QString &device);

    static QString comName(int portNumber) { return QStringLiteral("COM%1").arg(portNumber); }

    // Orders device names with their digit runs compared as numbers.
    static bool naturalLess(const QString &a, const QString &b);

private:
    struct Entry
    {
        PortInfo info;
        bool present = true;
        bool listedBySource = false;
    };

    std::shared_ptr<const PortSource> m_source;
    QList<Entry> m_entries;
};
