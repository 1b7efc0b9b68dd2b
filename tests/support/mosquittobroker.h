// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// A real Mosquitto broker for tests and benchmarks: started on 127.0.0.1 on
// a free port with its configuration and data in a folder of the caller's,
// ready once it accepts connections, and stopped or killed by its process
// id.
class MosquittoBroker
{
public:
    explicit MosquittoBroker(const QString &folder);
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker &) = delete;
    MosquittoBroker &operator=(const MosquittoBroker &) = delete;

    // Lines added to the listener's configuration (TLS files, passwords).
    void setExtraConfig(const QStringList &lines) { m_extra = lines; }
    // Saves its state on every change, so that a subscriber's persistent
    // session survives a kill; slow (each message is a save).
    void setPersistent(bool persistent) { m_persistent = persistent; }
    // Starts on a free port, or on the port it had before (a restart).
    bool start(QString *error = nullptr);
    void kill(); // SIGKILL: no goodbye, no last save
    void stop(); // SIGTERM, and waits for it to end
    bool isRunning() const { return m_pid > 0; }
    int port() const { return m_port; }
    QString url(const QString &scheme = QStringLiteral("mqtt")) const;
    QString folder() const { return m_folder; }

private:
    bool acceptsConnections() const;
    void reap();

    QString m_folder;
    QStringList m_extra;
    bool m_persistent = false;
    int m_port = 0;
    pid_t m_pid = -1;
};
