#pragma once

#include <QString>
#include <QStringList>

// The serial ports behind "COM1", "COM2", ...: COM n is the n-th device of
// the table. By default the table lists the ports the system reports, in
// natural order of their device names; `--ports` sets it explicitly.
class PortTable
{
public:
    static constexpr int MaxPortNumber = 16;

    PortTable() = default;
    explicit PortTable(QStringList devices)
        : m_devices(std::move(devices))
    {
    }

    // The system's serial ports, /dev/ttyS2 before /dev/ttyS10.
    static PortTable systemPorts();
    // From a comma-separated list of device paths ("--ports" option).
    static PortTable fromList(const QString &commaSeparated);

    // The device behind COM n (1-based), or an empty text when there is none.
    QString device(int portNumber) const;
    // The COM number of a device, or 0.
    int portNumberOf(const QString &device) const;
    int size() const { return int(m_devices.size()); }
    const QStringList &devices() const { return m_devices; }
    // Adds a device at the end and returns its COM number.
    int append(const QString &device);

    static QString comName(int portNumber) { return QStringLiteral("COM%1").arg(portNumber); }

    // Orders device names with their digit runs compared as numbers.
    static bool naturalLess(const QString &a, const QString &b);

private:
    QStringList m_devices;
};
