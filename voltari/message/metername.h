// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

// A meter's name on the broker: it is part of every topic and of the
// collector's folder names, so only letters, digits, '-' and '_', at most
// 64 characters, and the first a letter or a digit (a folder "-rf" reads
// as an option to the commands given it).
namespace MeterName {

constexpr int MaxLength = 64;

// Empty when `name` may be used; otherwise what is wrong with it.
QString check(QStringView name);
inline bool isValid(QStringView name)
{
    return check(name).isEmpty();
}

// The default: this computer's host name and what identifies the meter's
// adapter (its USB serial number or by-id name, "bench3-A50285BI"), so the
// name follows the meter whichever port it is plugged into; the COM number
// ("bench3-COM1") only for a port without an identity. Characters a name
// cannot hold become '-'; what would start the name with '-' or '_' is
// left out; a long id keeps its end, where serial numbers are.
QString defaultName(const QString &adapterId, int comPort);
QString defaultName(int comPort);
// The same for a given host name.
QString defaultName(const QString &hostName, const QString &adapterId, int comPort);

} // namespace MeterName
