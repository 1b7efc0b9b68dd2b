// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serverprocess.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>

// InfluxDB 1.x (Debian's influxd) for one test: on 127.0.0.1, its HTTP and
// RPC ports free ones, its meta, data and WAL folders its own, from a
// configuration written here; ready once /ping answers.
class TestInflux
{
public:
    bool start(QString *error);
    void stop() { m_process.stop(); }

    std::uint16_t httpPort() const { return m_httpPort; }
    // http://127.0.0.1:PORT/DATABASE
    QString url(const QString &database) const;
    // A port where no InfluxDB listens yet, for a database that is away:
    // start(error, port) brings it up there later.
    bool start(QString *error, std::uint16_t httpPort);

    // Runs `statement` with `influx -execute` (influxdb-client), times in
    // nanoseconds; the rows as CSV fields, without the header.
    bool query(const QString &database, const QString &statement, QList<QStringList> *rows,
               QString *error) const;

private:
    QTemporaryDir m_dir;
    ServerProcess m_process;
    std::uint16_t m_httpPort = 0;
};
