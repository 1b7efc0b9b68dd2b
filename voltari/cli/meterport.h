// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

class PortTable;

// One `--port DEV[=NAME]` of `record`: the port (COMn or a device) and the
// meter's name when one is given.
struct MeterPort
{
    QString port;
    QString name; // empty: the meter's default name

    // Reads "DEV" or "DEV=NAME". The name follows the last '=' (a name
    // holds none) and must pass MeterName::check. False with the reason.
    static bool parse(const QString &option, MeterPort &parsed, QString &error);

    // The COM number of `port` in `ports`, a device not in the table
    // added to it; 0 when it is no port the table can hold.
    static int resolve(const QString &port, PortTable &ports);

    // Empty when no two of `names` are alike; otherwise what is wrong.
    static QString checkDistinct(const QList<QString> &names);
};
