// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serverprocess.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>

// Mosquitto for one test: on 127.0.0.1, on a free port, with its own folder
// and configuration. Sessions that are away keep every message (no queue
// limit), as a collector's broker should.
class TestBroker
{
public:
    bool start(QString *error);
    // The same port again, as after a restart of the broker.
    bool restart(QString *error);
    void stop() { m_process.stop(); }
    void kill() { m_process.kill(); }

    std::uint16_t port() const { return m_port; }
    // mqtt://127.0.0.1:PORT
    QString url() const;

    // Publishes each (topic, payload) in order at QoS 1 over one connection
    // of an independent client (python3-paho-mqtt), and waits until the
    // broker has taken them all.
    bool publish(const QList<QPair<QString, QByteArray>> &messages, QString *error) const;

private:
    QTemporaryDir m_dir;
    ServerProcess m_process;
    std::uint16_t m_port = 0;
};
