// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "porttable.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// The serial control as the acquisition controller and the window use it:
// one port at a time, chosen by its COM number, whose received bytes are
// read with a length limit and announced once a threshold is waiting.
// SerialComponent drives the system's ports; the window's tests put a
// scripted link in its place, so they run without any terminal.
class SerialLink : public QObject
{
    Q_OBJECT

public:
    // What a notification reports, numbered as the serial control numbers
    // its events.
    enum class Event {
        Receive = 2, // the threshold of received bytes is waiting
    };
    Q_ENUM(Event)

    // How an open ended, numbered as the serial control numbers its errors.
    enum class OpenError {
        None = 0, // the port is open
        InvalidPort = 8002, // no such port, or its device is gone
        PortAlreadyOpen = 8005, // open already, or held by another program
        CannotOpen = 8012, // the device refused for another reason
    };
    Q_ENUM(OpenError)

    using QObject::QObject;

    virtual const PortTable &ports() const = 0;
    virtual void setPorts(PortTable ports) = 0;
    // Brings the port table up to date with the system; true when it changed.
    virtual bool refreshPorts() = 0;

    // "baud,parity,data bits,stop bits", such as "1200,n,8,1".
    virtual bool setSettings(const QString &settings) = 0;

    virtual void setCommPort(int portNumber) = 0;
    virtual int commPort() const = 0;
    virtual QString deviceName() const = 0;

    // Opens (true) or closes (false) the port; how the open ended
    // (OpenError::None after a close). Opening starts with an empty receive
    // buffer.
    [[nodiscard]] virtual OpenError setPortOpen(bool open) = 0;
    virtual bool portOpen() const = 0;
    // Why the last open failed, for the user.
    virtual QString errorString() const = 0;

    // Bytes received and not yet read, those a limited read held back
    // included.
    virtual qint64 inBufferCount() = 0;
    virtual void discardInput() = 0;

    // The most bytes one read returns; 0 reads everything waiting.
    virtual void setInputLen(int bytes) = 0;
    virtual QByteArray input() = 0;

    // 0: no notification; n: notify whenever n or more bytes are waiting,
    // also when they are waiting because a read took fewer.
    virtual void setRThreshold(int bytes) = 0;

signals:
    // Raised on the window's thread once at least the threshold is waiting.
    void comm(SerialLink::Event event);
    // Raised whenever bytes arrive, whatever the threshold: the probes'
    // waits listen to it.
    void received();
    // The open port failed under us (a cable pulled, an adapter unplugged).
    void portLost(const QString &error);
};
