// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "seriallink.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

// A serial link with no terminal behind it: its table names ports, the test
// says on which of them a device answers, and hands bytes and hang-ups to
// the open port when it chooses.
class ScriptedSerialLink : public SerialLink
{
    Q_OBJECT

public:
    explicit ScriptedSerialLink(const QStringList &devices, QObject *parent = nullptr);

    // A device answers at this path from now on; the others fail to open.
    void plugIn(const QString &device) { m_answering.insert(device); }
    // The device goes away; when its port is open, the port is lost.
    void pullOut(const QString &device);
    // Bytes arrive on the open port, all in one read; with no port open
    // they go nowhere.
    void send(const QByteArray &bytes);
    // The device of the open port, or an empty text.
    QString openDevice() const { return m_open; }

    const PortTable &ports() const override { return m_ports; }
    void setPorts(PortTable ports) override { m_ports = std::move(ports); }
    bool refreshPorts() override { return false; }
    bool setSettings(const QString &) override { return true; }
    void setCommPort(int portNumber) override { m_commPort = portNumber; }
    int commPort() const override { return m_commPort; }
    QString deviceName() const override { return m_ports.device(m_commPort); }
    [[nodiscard]] OpenError setPortOpen(bool open) override;
    bool portOpen() const override { return !m_open.isEmpty(); }
    QString errorString() const override { return m_errorString; }
    qint64 inBufferCount() override { return m_input.size(); }
    void discardInput() override { m_input.clear(); }
    void setInputLen(int bytes) override { m_inputLen = bytes; }
    QByteArray input() override;
    void setRThreshold(int bytes) override { m_rThreshold = std::max(bytes, 0); }

private:
    PortTable m_ports;
    QSet<QString> m_answering;
    QString m_open;
    QString m_errorString;
    QByteArray m_input;
    int m_commPort = 1;
    int m_inputLen = 0;
    int m_rThreshold = 0;
};
