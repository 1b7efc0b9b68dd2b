// SPDX-License-Identifier: GPL-3.0-or-later
#include "testinflux.h"

#include <QProcess>

bool TestInflux::start(QString *error)
{
    // A free port can be taken by another test's server between the look
    // and influxd's bind; influxd then exits at once, and a new pair of
    // ports is tried.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        error->clear();
        if (start(error, ServerProcess::freePort()))
            return true;
        if (m_process.isRunning())
            return false; // it runs and does not answer: no clash of ports
    }
    return false;
}

bool TestInflux::start(QString *error, std::uint16_t httpPort)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    // Kept before anything can fail, so url() and httpPort() name this port even when the start
    // does not succeed.
    m_httpPort = httpPort;
    // influxd also listens for backups on its RPC address; that port has
    // to be free too.
    const std::uint16_t rpcPort = ServerProcess::freePort();
    const QString config = m_dir.filePath(QStringLiteral("influxdb.conf"));
    // The arguments fill %1, %2 and %3 in turn: the RPC port, the folder at all three places where
    // %2 stands, and the HTTP port.
    if (!ServerProcess::writeFile(
            config,
            QStringLiteral("reporting-enabled = false\n"
                           "bind-address = \"127.0.0.1:%1\"\n"
                           "[meta]\n  dir = \"%2/meta\"\n"
                           "[data]\n  dir = \"%2/data\"\n  wal-dir = \"%2/wal\"\n"
                           "  query-log-enabled = false\n"
                           "[monitor]\n  store-enabled = false\n"
                           "[http]\n  bind-address = \"127.0.0.1:%3\"\n  log-enabled = false\n"
                           "[logging]\n  level = \"warn\"\n  suppress-logo = true\n")
                .arg(rpcPort)
                .arg(m_dir.path())
                .arg(m_httpPort),
            error))
        return false;
    if (!m_process.start(QStringLiteral("influxd"),
                         {QStringLiteral("run"), QStringLiteral("-config"), config}, error))
        return false;
    // A started process is not yet a ready database, so the wait is for status 204 from /ping.
    // When it fails, the server's own output goes into the error text.
    if (!m_process.waitForHttp(m_httpPort, "/ping", 204, 30000)) {
        *error = QStringLiteral("influxd does not answer /ping on %1: %2")
                     .arg(m_httpPort)
                     .arg(QString::fromUtf8(m_process.output()));
        return false;
    }
    return true;
}

QString TestInflux::url(const QString &database) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_httpPort).arg(database);
}

bool TestInflux::query(const QString &database, const QString &statement, QList<QStringList> *rows,
                       QString *error) const
{
    QProcess influx;
    influx.start(QStringLiteral("influx"),
                 {QStringLiteral("-host"), QStringLiteral("127.0.0.1"), QStringLiteral("-port"),
                  QString::number(m_httpPort), QStringLiteral("-database"), database,
                  QStringLiteral("-format"), QStringLiteral("csv"), QStringLiteral("-precision"),
                  QStringLiteral("ns"), QStringLiteral("-execute"), statement});
    // On failure `rows` keeps what it held before; it is cleared only once the client has
    // succeeded.
    if (!influx.waitForFinished(30000) || influx.exitStatus() != QProcess::NormalExit
        || influx.exitCode() != 0) {
        *error = QStringLiteral("influx -execute failed: %1")
                     .arg(QString::fromUtf8(influx.readAllStandardError()));
        return false;
    }
    rows->clear();
    const QStringList lines
        = QString::fromUtf8(influx.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Field values here hold no commas or quotes; the header goes.
    for (qsizetype i = 1; i < lines.size(); ++i)
        rows->append(lines[i].split(u','));
    return true;
}
