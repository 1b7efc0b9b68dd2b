#pragma once

#include "porttable.h"

#include <QObject>
#include <QSerialPort>
#include <QString>

// The window's serial control: one port at a time, chosen by its COM
// number, opened and closed on request, with a receive notification once a
// threshold of bytes is waiting. Raw bytes 0 to 255 arrive unchanged and in
// order.
class SerialComponent : public QObject
{
    Q_OBJECT

public:
    // Notification codes.
    static constexpr int EventReceive = 2;
    // Error numbers of an open.
    static constexpr int NoError = 0;
    static constexpr int ErrorInvalidPort = 8002;
    static constexpr int ErrorPortAlreadyOpen = 8005;
    static constexpr int ErrorCannotOpen = 8012;

    explicit SerialComponent(PortTable ports, QObject *parent = nullptr);

    const PortTable &ports() const { return m_ports; }
    void setPorts(PortTable ports) { m_ports = std::move(ports); }
    // Brings the port table up to date with the system; true when it changed.
    bool refreshPorts() { return m_ports.refresh(); }

    // "baud,parity,data bits,stop bits", such as "1200,n,8,1".
    bool setSettings(const QString &settings);
    QString settings() const { return m_settings; }

    void setCommPort(int portNumber) { m_commPort = portNumber; }
    int commPort() const { return m_commPort; }
    QString deviceName() const { return m_ports.device(m_commPort); }

    // Opens (true) or closes (false) the port; the error number of the open,
    // 0 when it is open. Opening starts with an empty receive buffer.
    [[nodiscard]] int setPortOpen(bool open);
    bool portOpen() const { return m_port.isOpen(); }
    // Why the last open failed, for the user.
    QString errorString() const { return m_errorString; }

    // Bytes received and not yet read, those a limited read held back
    // included.
    qint64 inBufferCount();
    void discardInput();

    // The most bytes one read returns; 0 reads everything waiting.
    void setInputLen(int bytes) { m_inputLen = bytes; }
    int inputLen() const { return m_inputLen; }
    QByteArray input();

    // 0: no notification; n: notify whenever n or more bytes are waiting,
    // also when they are waiting because a read took fewer.
    void setRThreshold(int bytes);
    int rThreshold() const { return m_rThreshold; }

signals:
    // Raised on the window's thread once at least the threshold is waiting.
    void comm(int event);
    // Raised whenever bytes arrive, whatever the threshold: the probes'
    // waits listen to it.
    void received();
    // The open port failed under us (a cable pulled, an adapter unplugged).
    void portLost(const QString &error);

private:
    void onReadyRead();
    void notify();
    void onError(QSerialPort::SerialPortError error);
    bool applySettings();
    // Moves what the port has received into the input buffer; true when
    // anything came.
    bool takeFromPort();
    void queueNotifyIfDue();
    void clearInput();
    // Lets the terminal wake this thread only once the threshold can be met.
    void updateWakeCount();

    PortTable m_ports;
    QSerialPort m_port;
    // Received bytes not yet read: m_input from m_inputAt on.
    QByteArray m_input;
    qsizetype m_inputAt = 0;
    bool m_notifying = false;
    bool m_notifyQueued = false;
    QString m_settings = QStringLiteral("9600,n,8,1");
    QString m_errorString;
    int m_commPort = 1;
    int m_inputLen = 0;
    int m_rThreshold = 0;
    // The terminal's minimum byte count for a read as last set; 0 when unknown.
    int m_wakeCount = 0;
};
