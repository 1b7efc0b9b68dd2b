// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <memory>

// A broker that only plays a script: it listens on 127.0.0.1 on a free
// port and, on a thread of its own, plays the same steps to every client
// that connects. It sends what it is told, waits for the packets it is
// told to expect, floods as fast as the client takes bytes, stops reading,
// closes. What a well-behaved broker never does is the point: tests of a
// client against a broker that breaks the protocol or the client's memory.
// What the clients sent is counted, by packet type, for the tests to read
// from their own thread.
class ScriptedBroker
{
public:
    struct Step
    {
        enum Kind { Expect, Send, Suback, Flood, StopReading, Close };
        Kind kind = Send;
        int type = 0; // Expect: the packet type awaited
        QByteArray bytes; // Send; Flood: what is sent again and again
        qint64 total = 0; // Flood: bytes in all
        int code = 0; // Suback: the granted QoS or 0x80
    };

    ScriptedBroker() = default;
    ~ScriptedBroker();
    ScriptedBroker(const ScriptedBroker &) = delete;
    ScriptedBroker &operator=(const ScriptedBroker &) = delete;

    // The script, before start(). Each returns the broker, to chain.
    // Waits for a packet of `type` from the client (others are counted and
    // passed over).
    ScriptedBroker &expect(int type);
    ScriptedBroker &send(const QByteArray &bytes);
    // A SUBACK for the id of the latest SUBSCRIBE.
    ScriptedBroker &suback(int code);
    // `unit` again and again, `total` bytes in all (the last unit cut),
    // as fast as the client takes them.
    ScriptedBroker &flood(const QByteArray &unit, qint64 total);
    // Reads nothing more from then on, with a small receive buffer, so
    // that what the client writes soon waits in its own socket.
    ScriptedBroker &stopReading();
    ScriptedBroker &close();

    // CONNECT awaited and CONNACK (accepted, no session) sent.
    ScriptedBroker &accept() { return expect(1).send(QByteArray::fromHex("20020000")); }

    bool start(QString *error = nullptr);
    int port() const { return m_port; }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(m_port); }

    struct Counters
    {
        std::atomic<int> connections {0};
        std::atomic<int> disconnections {0};
        std::atomic<qint64> bytesSent {0};
        std::atomic<qint64> bytesReceived {0};
        std::array<std::atomic<int>, 16> packets {}; // by type
    };
    int connections() const { return m_counters->connections; }
    int disconnections() const { return m_counters->disconnections; }
    qint64 bytesSent() const { return m_counters->bytesSent; }
    // Packets of `type` the clients sent so far.
    int received(int type) const { return m_counters->packets[std::size_t(type & 15)]; }

private:
    ScriptedBroker &add(Step step);

    QList<Step> m_script;
    std::shared_ptr<Counters> m_counters = std::make_shared<Counters>();
    std::unique_ptr<QThread> m_thread;
    int m_port = 0;
};
