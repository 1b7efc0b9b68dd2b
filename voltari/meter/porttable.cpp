#include "porttable.h"

#include <QSerialPortInfo>

#include <algorithm>

PortTable PortTable::systemPorts()
{
    QStringList devices;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        devices << info.systemLocation();
    std::sort(devices.begin(), devices.end(), naturalLess);
    return PortTable(devices);
}

PortTable PortTable::fromList(const QString &commaSeparated)
{
    QStringList devices;
    for (const QString &d : commaSeparated.split(u',', Qt::SkipEmptyParts))
        devices << d.trimmed();
    return PortTable(devices);
}

QString PortTable::device(int portNumber) const
{
    return portNumber >= 1 && portNumber <= size() ? m_devices[portNumber - 1] : QString();
}

int PortTable::portNumberOf(const QString &device) const
{
    return int(m_devices.indexOf(device)) + 1;
}

int PortTable::append(const QString &device)
{
    m_devices << device;
    return size();
}

bool PortTable::naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Compare the runs as numbers: longer (without leading zeros) is larger.
            QStringView na = QStringView(a).mid(i, ei - i), nb = QStringView(b).mid(j, ej - j);
            while (na.size() > 1 && na.front() == u'0')
                na = na.mid(1);
            while (nb.size() > 1 && nb.front() == u'0')
                nb = nb.mid(1);
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (const int c = na.compare(nb); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}
