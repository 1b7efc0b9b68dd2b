// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>

// Where readings go in InfluxDB 1.x: http[s]://[USER@]HOST[:PORT][/PATH]/DATABASE.
// The port is InfluxDB's own, 8086, unless given; PATH is for a server
// behind a proxy. A password never belongs in the address.
struct InfluxTarget
{
    static constexpr std::uint16_t DefaultPort = 8086;

    QUrl base; // scheme, host, port and PATH: the server
    QString database;
    QString user; // empty: no login
    QByteArray password; // only with a user; never logged

    static bool parse(const QString &text, InfluxTarget &target, QString &error);

    // The HTTP write API: BASE/write?db=DATABASE&precision=ns
    QUrl writeUrl() const;
    // The query API: BASE/query (to create the database)
    QUrl queryUrl() const;
    // CREATE DATABASE "name", the name quoted as InfluxQL wants.
    QByteArray createStatement() const;
    // The address without a password, for messages.
    QString toString() const;
};
