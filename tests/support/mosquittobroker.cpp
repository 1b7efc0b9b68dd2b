// SPDX-License-Identifier: GPL-3.0-or-later
#include "mosquittobroker.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <pwd.h>
#include <unistd.h>

// Runs a broker process from a configuration file written anew for each attempt to start it. The
// setters and requireLogin() change what the next start() writes, so they come before it; start()
// picks the ports that url() and publish() then use. Log, data and configuration share one folder
// that stays the same over a restart, so a persistent broker finds its sessions again.
MosquittoBroker::MosquittoBroker(const QString &folder)
    : m_folder(folder.isEmpty() ? m_ownFolder.path() : folder)
{
}

QString MosquittoBroker::url(const QString &scheme) const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(m_port);
}

QByteArray MosquittoBroker::log() const
{
    QFile file(m_folder + QStringLiteral("/broker.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool MosquittoBroker::writeConfig(const QString &path, QString *error) const
{
    // Run as root, the broker would switch to a user of its own that
    // cannot read the test's folder.
    const passwd *me = ::getpwuid(::getuid());
    QStringList config {
        QStringLiteral("user %1").arg(QString::fromLocal8Bit(me ? me->pw_name : "root")),
        QStringLiteral("log_dest file %1/broker.log").arg(m_folder),
        QStringLiteral("log_type error"),
        QStringLiteral("log_type warning"),
        QStringLiteral("log_type notice"),
        QStringLiteral("max_queued_messages 0"),
        QStringLiteral("listener %1 127.0.0.1").arg(m_port),
    };
    if (m_persistent)
        config
            += {QStringLiteral("persistence true"),
                QStringLiteral("persistence_location %1/data/").arg(m_folder),
                QStringLiteral("autosave_interval 1"), QStringLiteral("autosave_on_changes true")};
    config += m_extra;
    // Options such as certificates belong to the listener line above them, so this listener has to
    // follow the extra lines, or their TLS would become its own.
    if (m_plainListener)
        config += QStringLiteral("listener %1 127.0.0.1").arg(m_plainPort);
    // Extra lines that name a password file or allow_anonymous decide who may connect; without
    // both, everyone may.
    if (!m_extra.join(u'\n').contains(u"allow_anonymous")
        && !m_extra.join(u'\n').contains(u"password_file"))
        config += QStringLiteral("allow_anonymous true");
    QString ignored;
    return ServerProcess::writeFile(path, config.join(u'\n') + u'\n', error ? error : &ignored);
}

bool MosquittoBroker::requireLogin(const QString &user, const QString &password, QString *error)
{
    // This may run before the first start(), when a folder given by the caller need not exist yet.
    QDir().mkpath(m_folder);
    const QString passwords = m_folder + QStringLiteral("/passwords");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("mosquitto_passwd"),
            {QStringLiteral("-c"), QStringLiteral("-b"), passwords, user, password});
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error
                = QStringLiteral("mosquitto_passwd failed: %1").arg(QString::fromUtf8(p.readAll()));
        return false;
    }
    // Replaces lines set earlier with setExtraConfig(); a later call of that drops the login
    // again.
    m_extra = {QStringLiteral("allow_anonymous false"),
               QStringLiteral("password_file %1").arg(passwords)};
    return true;
}

bool MosquittoBroker::start(QString *error)
{
    const bool restart = m_port != 0;
    QString failure = QStringLiteral("mosquitto did not start; see %1/broker.log").arg(m_folder);
    // A free port may be taken by another program before the broker binds
    // it: a new one is tried, unless the broker must come back where it was.
    for (int attempt = 0; attempt < (restart ? 1 : 5); ++attempt) {
        // The plain port is picked here only, so setPlainListener() has to come before the first
        // start.
        if (!restart) {
            m_port = ServerProcess::freePort();
            m_plainPort = m_plainListener ? ServerProcess::freePort() : 0;
        }
        QDir().mkpath(m_folder + QStringLiteral("/data"));
        const QString configPath = m_folder + QStringLiteral("/mosquitto.conf");
        // Another port would not help where the file cannot be written or the program not
        // launched, so these failures end the attempts at once.
        if (!writeConfig(configPath, &failure)
            || !m_process.start(QStringLiteral("/usr/sbin/mosquitto"),
                                {QStringLiteral("-c"), configPath}, &failure))
            break;
        if (m_process.waitUntilListening(std::uint16_t(m_port), 10000)
            && (m_plainPort == 0
                || m_process.waitUntilListening(std::uint16_t(m_plainPort), 10000)))
            return true;
        // A broker that opened its ports too late may still run, and has to go before the next
        // attempt uses the same folder.
        m_process.kill();
    }
    if (error)
        *error = failure;
    return false;
}

bool MosquittoBroker::publish(const QList<QPair<QString, QByteArray>> &messages,
                              QString *error) const
{
    QByteArray lines;
    // Base64 contains neither tab nor newline, so binary payloads cannot break the line format:
    // topic "a" with payload "1" becomes "YQ==", a tab and "MQ==".
    for (const auto &[topic, payload] : messages)
        lines += topic.toUtf8().toBase64() + '\t' + payload.toBase64() + '\n';
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VOLTARI_TEST_SUPPORT_DIR "/mqttpublish.py"),
                  QString::number(m_plainPort != 0 ? m_plainPort : m_port)});
    python.write(lines);
    // Takes effect once all lines are written, and gives the script the end of its input.
    python.closeWriteChannel();
    if (!python.waitForFinished(30000) || python.exitStatus() != QProcess::NormalExit
        || python.exitCode() != 0) {
        *error = QStringLiteral("publishing failed: %1").arg(QString::fromUtf8(python.readAll()));
        return false;
    }
    return true;
}
