// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "porttable.h"
#include "seriallink.h"

#include <QObject>
#include <QSerialPort>
#include <QString>

// The window's serial control: one port at a time, chosen by its COM
// number, opened and closed on request, with a receive notification once a
// threshold of bytes is waiting. Raw bytes 0 to 255 arrive unchanged and in
// order.
class SerialComponent : public SerialLink
{
    Q_OBJECT

public:
    explicit SerialComponent(PortTable ports, QObject *parent = nullptr);

    const PortTable &ports() const override { return m_ports; }
    void setPorts(PortTable ports) override { m_ports = std::move(ports); }
    // Brings the port table up to date with the system; true when it changed.
    bool refreshPorts() override { return m_ports.refresh(); }

    // "baud,parity,data bits,stop bits", such as "1200,n,8,1".
    bool setSettings(const QString &settings) override;

    void setCommPort(int portNumber) override { m_commPort = portNumber; }
    int commPort() const override { return m_commPort; }
    QString deviceName() const override { return m_ports.device(m_commPort); }

    // Opens (true) or closes (false) the port; how the open ended
    // (OpenError::None after a close). Opening starts with an empty receive
    // buffer.
    [[nodiscard]] OpenError setPortOpen(bool open) override;
    bool portOpen() const override { return m_port.isOpen(); }
    // Why the last open failed, for the user.
    QString errorString() const override { return m_errorString; }

    // Bytes received and not yet read, those a limited read held back
    // included.
    qint64 inBufferCount() override;
    void discardInput() override;

    // The most bytes one read returns; 0 reads everything waiting.
    void setInputLen(int bytes) override { m_inputLen = bytes; }
    QByteArray input() override;

    // 0: no notification; n: notify whenever n or more bytes are waiting,
    // also when they are waiting because a read took fewer.
    void setRThreshold(int bytes) override;

    // By default the port wakes the program once the threshold can be met;
    // true wakes it for every arrival, so each piece counts as waiting at
    // once (tests of how pieces are put together use it).
    void setWakeEveryByte(bool on)
    {
        m_wakeEveryByte = on;
        updateWakeCount();
    }

private:
    void onReadyRead();
    void notify();
    void onError(QSerialPort::SerialPortError error);
    bool applySettings();
    // Moves what the port has received into the input buffer.
    void takeFromPort();
    void queueNotifyIfDue();
    void clearInput();
    // Lets the terminal wake this thread only once the threshold can be met.
    void updateWakeCount();

    PortTable m_ports;
    QSerialPort m_port;
    // Received bytes not yet read: m_input from m_inputAt on.
    QByteArray m_input;
    qsizetype m_inputAt = 0;
    // Counts what reads took or clearing dropped: tells a notification
    // whose handler took nothing from one that raced new bytes.
    quint64 m_taken = 0;
    bool m_notifying = false;
    bool m_notifyQueued = false;
    QString m_settings = QStringLiteral("9600,n,8,1");
    QString m_errorString;
    int m_commPort = 1;
    int m_inputLen = 0;
    int m_rThreshold = 0;
    // The terminal's minimum byte count for a read as last set; 0 when unknown.
    int m_wakeCount = 0;
    bool m_wakeEveryByte = false;
};
