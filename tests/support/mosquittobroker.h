// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serverprocess.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real Mosquitto broker for tests and benchmarks: started on 127.0.0.1 on
// a free port with its configuration and data in a folder of its own (or
// the caller's), ready once it accepts connections, and stopped or killed
// by its process id. Sessions that are away keep every message (no queue
// limit), as a collector's broker should.
class MosquittoBroker
{
public:
    // An empty `folder`: a temporary one, removed with the broker.
    explicit MosquittoBroker(const QString &folder = {});
    MosquittoBroker(const MosquittoBroker &) = delete;
    MosquittoBroker &operator=(const MosquittoBroker &) = delete;

    // Lines added to the listener's configuration (TLS files, passwords).
    void setExtraConfig(const QStringList &lines) { m_extra = lines; }
    // Saves its state on every change, so that a subscriber's persistent
    // session survives a kill; slow (each message is a save).
    void setPersistent(bool persistent) { m_persistent = persistent; }
    // Only `user` with `password` may connect: a password file in its
    // folder, made by mosquitto_passwd.
    bool requireLogin(const QString &user, const QString &password, QString *error = nullptr);
    // A second listener, plain and anonymous on a free port, that publish()
    // uses: for a broker whose own listener wants TLS.
    void setPlainListener(bool plain) { m_plainListener = plain; }
    // Starts on a free port, or on the port it had before (a restart).
    bool start(QString *error = nullptr);
    void kill() { m_process.kill(); } // SIGKILL: no goodbye, no last save
    void stop() { m_process.stop(); } // SIGTERM, and waits for it to end
    int port() const { return m_port; }
    qint64 pid() const { return m_process.pid(); }
    QString url(const QString &scheme = QStringLiteral("mqtt")) const;
    QString folder() const { return m_folder; }
    // What it logged so far (errors, warnings, notices such as clients
    // connecting and leaving).
    QByteArray log() const;

    // Publishes each (topic, payload) in order at QoS 1 over one plain
    // connection of an independent client (python3-paho-mqtt), and waits until the
    // broker has taken them all.
    bool publish(const QList<QPair<QString, QByteArray>> &messages, QString *error) const;

private:
    bool writeConfig(const QString &path, QString *error) const;

    QTemporaryDir m_ownFolder;
    QString m_folder;
    QStringList m_extra;
    bool m_persistent = false;
    bool m_plainListener = false;
    int m_port = 0;
    int m_plainPort = 0;
    ServerProcess m_process;
};
