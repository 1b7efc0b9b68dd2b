// SPDX-License-Identifier: GPL-3.0-or-later
#include "meterport.h"

#include "metername.h"
#include "porttable.h"

#include <QSet>

// Turns `--port` options into ports and names: parse() splits the text, resolve() finds or adds
// the port's number in the table, and checkDistinct() looks for a repeated name. "/dev/a=b=M1"
// gives port "/dev/a=b" and name "M1".
bool MeterPort::parse(const QString &option, MeterPort &parsed, QString &error)
{
    const qsizetype equals = option.lastIndexOf(u'=');
    parsed.port = equals < 0 ? option : option.left(equals);
    parsed.name = equals < 0 ? QString() : option.mid(equals + 1);
    if (parsed.port.isEmpty()) {
        error = QStringLiteral("--port \"%1\" names no port").arg(option);
        return false;
    }
    if (equals >= 0) {
        if (const QString wrong = MeterName::check(parsed.name); !wrong.isEmpty()) {
            error = QStringLiteral("--port %1: %2").arg(option, wrong);
            return false;
        }
    }
    return true;
}

int MeterPort::resolve(const QString &port, PortTable &ports)
{
    int number = 0;
    // toInt() gives 0 for what is no number, so "COMx" ends as 0, just as a number above
    // MaxPortNumber does.
    if (port.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive))
        number = port.mid(3).toInt();
    else
        number = ports.portNumberOf(port) > 0 ? ports.portNumberOf(port) : ports.append(port);
    return number >= 1 && number <= PortTable::MaxPortNumber ? number : 0;
}

QString MeterPort::checkDistinct(const QList<QString> &names)
{
    QSet<QString> seen;
    for (const QString &name : names) {
        // The comparison is exact: "M1" and "m1" count as two names, while two empty names count
        // as alike.
        if (seen.contains(name))
            return QStringLiteral("two meters are named \"%1\"; give each --port its own NAME")
                .arg(name);
        seen.insert(name);
    }
    return {};
}
