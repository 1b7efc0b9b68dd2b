// SPDX-License-Identifier: GPL-3.0-or-later
#include "testbroker.h"

#include <QProcess>

// Writes a mosquitto configuration into the temporary folder and runs the broker from it. start()
// picks the port and writes the file once, and restart() reuses both, so clients find the broker
// at the same url() again. publish() leaves the broker's process alone and hands its messages to a
// separate Python client on standard input.
bool TestBroker::start(QString *error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    m_port = ServerProcess::freePort();
    if (!ServerProcess::writeFile(m_dir.filePath(QStringLiteral("mosquitto.conf")),
                                  QStringLiteral("listener %1 127.0.0.1\n"
                                                 "allow_anonymous true\n"
                                                 "persistence false\n"
                                                 "max_queued_messages 0\n"
                                                 "log_dest stdout\n")
                                      .arg(m_port),
                                  error))
        return false;
    return restart(error);
}

bool TestBroker::restart(QString *error)
{
    // A broker that still runs has to be ended first with stop() or kill(), as QProcess does not
    // start over a running child.
    if (!m_process.start(QStringLiteral("mosquitto"),
                         {QStringLiteral("-c"), m_dir.filePath(QStringLiteral("mosquitto.conf"))},
                         error))
        return false;
    if (!ServerProcess::waitForPort(m_port, 10000)) {
        *error = QStringLiteral("mosquitto does not listen on %1: %2")
                     .arg(m_port)
                     .arg(QString::fromUtf8(m_process.output()));
        return false;
    }
    return true;
}

QString TestBroker::url() const
{
    return QStringLiteral("mqtt://127.0.0.1:%1").arg(m_port);
}

bool TestBroker::publish(const QList<QPair<QString, QByteArray>> &messages, QString *error) const
{
    QByteArray lines;
    // One line for each message; base64 keeps tabs and newlines in a topic or payload from being
    // taken for separators.
    for (const auto &[topic, payload] : messages)
        lines += topic.toUtf8().toBase64() + '\t' + payload.toBase64() + '\n';
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(VOLTARI_TEST_SUPPORT_DIR "/mqttpublish.py"), QString::number(m_port)});
    python.write(lines);
    // The end of input tells the script that no more messages follow.
    python.closeWriteChannel();
    if (!python.waitForFinished(30000) || python.exitStatus() != QProcess::NormalExit
        || python.exitCode() != 0) {
        *error = QStringLiteral("publishing failed: %1").arg(QString::fromUtf8(python.readAll()));
        return false;
    }
    return true;
}
