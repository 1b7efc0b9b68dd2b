// SPDX-License-Identifier: GPL-3.0-or-later
#include "metername.h"

#include <QSysInfo>

#include <algorithm>

namespace {

bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
        || u == u'-' || u == u'_';
}

} // namespace

namespace MeterName {

QString check(QStringView name)
{
    if (name.isEmpty())
        return QStringLiteral("the meter name is empty");
    if (name.size() > MaxLength)
        return QStringLiteral("the meter name has %1 characters; at most %2 are allowed")
            .arg(name.size())
            .arg(MaxLength);
    // A name that starts with '-' reads as an option to whatever command
    // is given a folder or file named after the meter.
    if (name.front() == u'-' || name.front() == u'_')
        return QStringLiteral("the meter name \"%1\" starts with \"%2\"; it must start with a "
                              "letter or a digit")
            .arg(name.toString(), QString(name.front()));
    for (const QChar c : name) {
        if (!isNameCharacter(c))
            return QStringLiteral("the meter name \"%1\" holds \"%2\"; only letters A-Z and a-z, "
                                  "digits, '-' and '_' are allowed")
                .arg(name.toString(), QString(c));
    }
    return {};
}

QString defaultName(const QString &hostName, const QString &adapterId, int comPort)
{
    // Room for a serial number with the host's name before it.
    constexpr int HostRoom = 24;
    QString id = adapterId;
    for (QChar &c : id) {
        if (!isNameCharacter(c))
            c = u'-';
    }
    QString suffix = id.isEmpty() ? QStringLiteral("-COM%1").arg(comPort) : u'-' + id;
    // A fully qualified name contributes its first label.
    QString host = hostName.section(u'.', 0, 0);
    for (QChar &c : host) {
        if (!isNameCharacter(c))
            c = u'-';
    }
    // A name starts with a letter or a digit.
    while (!host.isEmpty() && (host.front() == u'-' || host.front() == u'_'))
        host.remove(0, 1);
    if (host.isEmpty())
        host = QStringLiteral("voltari");
    if (id.isEmpty()) {
        host.truncate(MaxLength - suffix.size());
    } else if (host.size() + suffix.size() > MaxLength) {
        host.truncate(std::min<qsizetype>(host.size(), HostRoom));
        if (host.size() + suffix.size() > MaxLength)
            suffix = u'-' + id.right(MaxLength - host.size() - 1);
    }
    return host + suffix;
}

QString defaultName(const QString &adapterId, int comPort)
{
    return defaultName(QSysInfo::machineHostName(), adapterId, comPort);
}

QString defaultName(int comPort)
{
    return defaultName(QString(), comPort);
}

} // namespace MeterName
