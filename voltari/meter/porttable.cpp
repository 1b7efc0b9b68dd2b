// SPDX-License-Identifier: GPL-3.0-or-later
#include "porttable.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>

namespace {

// The links udev makes for serial adapters, by the device each names.
QHash<QString, QString> byIdNames()
{
    QHash<QString, QString> names;
    // System lets links to device nodes through, since those are neither regular files nor
    // directories. Without the directory the list is empty, and every lookup then gives an empty
    // name.
    const QDir dir(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo &link :
         dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (link.isSymLink())
            names.insert(link.canonicalFilePath(), link.fileName());
    return names;
}

// A device given by its /dev/serial/by-id path names its adapter itself.
QString byIdNameOf(const QString &device)
{
    const QFileInfo given(device);
    // absolutePath() does not follow the link, so this tests the directory as written. A plain
    // path such as /dev/ttyUSB0 gives an empty text.
    return given.absolutePath() == QLatin1String("/dev/serial/by-id") ? given.fileName()
                                                                      : QString();
}

} // namespace

QString PortInfo::adapterId() const
{
    if (!serialNumber.isEmpty())
        return serialNumber;
    // "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0": the bus and the
    // interface say nothing of the adapter itself.
    static const QRegularExpression bus(QStringLiteral("^(usb|pci|platform)-"));
    // Both parts are optional and anchored at the end, so "-if00-port0", "-if01" and "-port0" are
    // each cut, and a name with neither stays whole.
    static const QRegularExpression iface(QStringLiteral("(-if[0-9]+)?(-port[0-9]+)?$"));
    QString id = byIdName;
    id.remove(bus);
    id.remove(iface);
    return id;
}

QList<PortInfo> SystemPortSource::ports() const
{
    QList<PortInfo> list;
    const QHash<QString, QString> links = byIdNames();
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts()) {
        PortInfo info;
        info.device = port.systemLocation();
        // byIdNames() keys its links by resolved path, so the device path is resolved the same way
        // before the lookup.
        info.byIdName = links.value(QFileInfo(info.device).canonicalFilePath());
        info.description = port.description().trimmed();
        info.manufacturer = port.manufacturer().trimmed();
        info.serialNumber = port.serialNumber().trimmed();
        // Both numbers must be known; hasIds is what tells a real pair from the zeros of a port
        // without them.
        info.hasIds = port.hasVendorIdentifier() && port.hasProductIdentifier();
        info.vendorId = port.vendorIdentifier();
        info.productId = port.productIdentifier();
        list << info;
    }
    return list;
}

PortTable::PortTable(const QStringList &devices)
{
    for (const QString &device : devices)
        append(device);
}

PortTable PortTable::following(std::shared_ptr<const PortSource> source)
{
    PortTable table;
    table.m_source = std::move(source);
    // The first refresh meets an empty table, so every listed port counts as new and gets its
    // number in natural order.
    table.refresh();
    return table;
}

PortTable PortTable::systemPorts()
{
    return following(std::make_shared<SystemPortSource>());
}

PortTable PortTable::fromOption(const QString &commaSeparated)
{
    PortTable table = fromList(commaSeparated);
    // The source is asked once and not kept: m_source stays null, so later refreshes only check
    // paths and never add ports.
    table.describeFrom(SystemPortSource());
    return table;
}

void PortTable::describeFrom(const PortSource &source)
{
    const QList<PortInfo> listed = source.ports();
    for (Entry &entry : m_entries) {
        // This must be a copy: entry.info is overwritten below, and the given path is still needed
        // after that.
        const QString device = entry.info.device;
        const QString real = QFileInfo(device).canonicalFilePath();
        for (const PortInfo &p : listed) {
            // A device given through a link matches by its resolved path. That path is empty when
            // the device does not exist, and the check keeps two missing devices from matching
            // each other.
            if (p.device == device
                || (!real.isEmpty() && QFileInfo(p.device).canonicalFilePath() == real)) {
                entry.info = p;
                entry.info.device = device; // opened as given
                break;
            }
        }
        if (entry.info.byIdName.isEmpty())
            entry.info.byIdName = byIdNameOf(device);
    }
}

PortTable PortTable::fromList(const QString &commaSeparated)
{
    QStringList devices;
    for (const QString &d : commaSeparated.split(u',', Qt::SkipEmptyParts))
        devices << d.trimmed();
    return PortTable(devices);
}

bool PortTable::refresh()
{
    bool changed = false;
    QList<PortInfo> listed;
    if (m_source)
        listed = m_source->ports();
    for (Entry &entry : m_entries) {
        bool present = false;
        if (m_source) {
            const auto it = std::find_if(listed.begin(), listed.end(), [&](const PortInfo &p) {
                // Entries match by path alone, so another adapter that turns up at the same path
                // takes over the COM number and its details.
                return p.device == entry.info.device;
            });
            if (it != listed.end()) {
                present = true;
                entry.info = *it;
                // This stays set for good: once the source has listed a device, only the listing
                // decides whether it is present, even if its path still exists.
                entry.listedBySource = true;
                // Taking out each match leaves only devices new to the table for the code after
                // the loop.
                listed.erase(it);
            }
        }
        // A device the source does not know (a fixed table, the demo
        // meter's terminal) is there when its path is.
        if (!entry.listedBySource)
            present = QFileInfo::exists(entry.info.device);
        changed |= present != entry.present;
        entry.present = present;
    }
    // Only the newcomers are sorted. With ttyUSB0 and ttyUSB1 in the table, a new ttyACM0 becomes
    // COM3, and the first two keep their numbers.
    std::sort(listed.begin(), listed.end(),
              [](const PortInfo &a, const PortInfo &b) { return naturalLess(a.device, b.device); });
    for (const PortInfo &info : std::as_const(listed))
        m_entries << Entry {info, true, true};
    return changed || !listed.isEmpty();
}

QString PortTable::device(int portNumber) const
{
    return portNumber >= 1 && portNumber <= size() ? m_entries[portNumber - 1].info.device
                                                   : QString();
}

int PortTable::portNumberOf(const QString &device) const
{
    // The text must match exactly, so a link and its target count as different devices; of
    // duplicates, the first is found.
    for (int i = 0; i < size(); ++i)
        if (m_entries[i].info.device == device)
            return i + 1;
    return 0;
}

QStringList PortTable::devices() const
{
    QStringList list;
    for (const Entry &entry : m_entries)
        list << entry.info.device;
    return list;
}

bool PortTable::isPresent(int portNumber) const
{
    return portNumber >= 1 && portNumber <= size() && m_entries[portNumber - 1].present;
}

PortInfo PortTable::info(int portNumber) const
{
    return portNumber >= 1 && portNumber <= size() ? m_entries[portNumber - 1].info : PortInfo();
}

QString PortTable::adapterId(int portNumber) const
{
    const QString id = info(portNumber).adapterId();
    if (id.isEmpty())
        return id;
    // Absent entries count too, so an id shared with an unplugged adapter is still withheld.
    for (int n = 1; n <= size(); ++n)
        if (n != portNumber && m_entries[n - 1].info.adapterId() == id)
            return {};
    return id;
}

QString PortTable::describe(int portNumber) const
{
    return describe(info(portNumber));
}

QString PortTable::describe(const PortInfo &info)
{
    QStringList known;
    if (!info.description.isEmpty())
        known << info.description;
    // A manufacturer the description already names is not repeated; the comparison is
    // case-sensitive.
    if (!info.manufacturer.isEmpty() && !info.description.contains(info.manufacturer))
        known << info.manufacturer;
    if (!info.serialNumber.isEmpty())
        known << QStringLiteral("S/N %1").arg(info.serialNumber);
    QString text = info.device;
    if (!known.isEmpty())
        text += QStringLiteral(" - ") + known.join(QStringLiteral(", "));
    if (info.hasIds)
        text += QStringLiteral(" (%1:%2)")
                    .arg(info.vendorId, 4, 16, QLatin1Char('0'))
                    .arg(info.productId, 4, 16, QLatin1Char('0'));
    return text;
}

int PortTable::append(const QString &device)
{
    PortInfo info;
    info.device = device;
    info.byIdName = byIdNameOf(device);
    m_entries << Entry {info, QFileInfo::exists(device), false};
    return size();
}

int PortTable::placeWithinReach(const QString &device)
{
    if (size() < MaxPortNumber)
        return append(device);
    PortInfo info;
    info.device = device;
    info.byIdName = byIdNameOf(device);
    // With 16 entries the device goes in at index 15 and becomes COM16, while the old COM16
    // becomes COM17. Numbers callers hold from 16 up then mean other devices.
    m_entries.insert(MaxPortNumber - 1, Entry {info, QFileInfo::exists(device), false});
    return MaxPortNumber;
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
            // One digit is kept, so "0" and "00" both compare as zero.
            while (na.size() > 1 && na.front() == u'0')
                na = na.mid(1);
            while (nb.size() > 1 && nb.front() == u'0')
                nb = nb.mid(1);
            // "ttyS2" and "ttyS10" are decided here: one digit against two. Runs of equal length
            // order as text just as they do as numbers, so nothing is converted and long runs
            // cannot overflow.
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
    // One name has run out, so the one with less left comes first: "ttyS" before "ttyS1". When
    // both are used up the result is false, as std::sort requires for equal names.
    return a.size() - i < b.size() - j;
}
