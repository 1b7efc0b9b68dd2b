// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brokerconnection.h"
#include "connectioncycle.h"
#include "mqttpacket.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class BrokerSocket;
class QSocketNotifier;

// An MQTT 3.1.1 subscriber for a steady stream of many small messages, as
// a collector of a whole lab's meters takes in. It does not wake for every
// message: once the broker's first bytes arrive it waits `batchMs` (a
// moment only, after a big batch) and then takes in everything that came
// meanwhile, reading and handing each message on as it comes, and
// acknowledges the lot with one write. A batch ends after BatchBytes, so a
// broker that floods it never keeps the event loop (and a stop) waiting;
// while the broker leaves more than OutBytes of acknowledgements unread,
// nothing more is taken in. A QoS 1 message is
// acknowledged only after the slots connected to messageReceived() have
// returned, so one that was not taken in because stop() was called from
// there stays with the broker.
//
// It connects, and after a refused or lost connection tries again with a
// growing pause, until stop(); every failure comes as a message a person
// can act on. A broker that breaks the protocol (a packet this client did
// not ask for included) or does not confirm a subscription in time loses
// the connection.
class MqttSubscriber : public QObject
{
    Q_OBJECT

public:
    struct Options : BrokerConnection
    {
        int batchMs = 50; // 0: every message as soon as it arrives
        std::int64_t maxPayload = 1 << 20; // bigger messages come as messageTooLarge()
        int subscribeTimeoutMs = 10000; // a SUBSCRIBE not confirmed by then ends the connection
        // Acknowledgements the broker takes none of for this long end the
        // connection.
        int stalledMs = 10000;
    };

    // What one read asks for.
    static constexpr qsizetype ReadChunk = 64 * 1024;
    // What one batch reads at most before the event loop has its turn.
    static constexpr qsizetype BatchBytes = 1024 * 1024;
    // Acknowledgements waiting for the broker beyond which nothing more is
    // read until it takes them.
    static constexpr qsizetype OutBytes = 64 * 1024;

    struct Buffered
    {
        qsizetype in = 0; // read, not yet handed on
        qsizetype inCapacity = 0; // the memory the read buffer holds
        qsizetype out = 0; // to be written to the broker
    };

    using State = ConnectionCycle::State;

    explicit MqttSubscriber(const Options &options, QObject *parent = nullptr);
    ~MqttSubscriber() override;

    bool check(QString &error) const { return m_options.check(error); }

    void start();
    // Acknowledges what was taken in, says goodbye to the broker and stays
    // idle. From a slot of this object's signals: no message after the
    // current one is handed on, and the current one is not acknowledged.
    void stop();
    // The same, but from a slot of messageReceived() the current message is
    // acknowledged first: the last one a run takes.
    void stopAfterThis();

    State state() const { return m_cycle.state(); }
    bool isConnected() const { return state() == State::Connected; }

    // The SUBSCRIBE's packet id, or -1 when not connected.
    int subscribe(const QString &filter, int qos);

    Buffered buffered() const;

signals:
    void connected(bool sessionPresent);
    // A connection attempt failed or a connection ended; another attempt
    // follows after `retryMs`.
    void connectionFailed(const QString &error, int retryMs);
    void subscribed(int messageId);
    void messageReceived(const QString &topic, const QByteArray &payload);
    // A message over maxPayload bytes: dropped as it came, acknowledged.
    void messageTooLarge(const QString &topic, qint64 size);

private:
    void attempt();
    void readable();
    void writable();
    void handshake();
    void takeIn();
    int nextWait() const;
    void handlePackets();
    bool handle(const MqttPacket::Packet &packet);
    bool handleSuback(const MqttPacket::Packet &packet);
    void flush();
    void holdIntake();
    void resumeIntake();
    void housekeeping();
    void connectionEnded(const QString &error);
    void protocolError(const QString &what);
    void dropConnection();
    void finishStop();
    void send(const QByteArray &bytes);

    // Housekeeping: keep-alive pings and bytes a TLS layer holds.
    static constexpr int HousekeepingMs = 1000;

    Options m_options;
    ConnectionCycle m_cycle;
    std::unique_ptr<BrokerSocket> m_socket;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    MqttPacket::Reader m_reader;
    QByteArray m_out; // packets not yet written
    bool m_handshaking = false;
    bool m_readWantsWrite = false; // TLS: a read waits for the socket to take a write
    bool m_handling = false; // handing packets on: stop() waits until that is over
    bool m_stopRequested = false;
    bool m_acknowledgeLast = false; // stopAfterThis(): the current message too
    bool m_intakeHeld = false; // the broker has not taken enough of m_out
    QTimer m_batch;
    QTimer m_subscribeTimeout;
    QTimer m_stalled;
    QElapsedTimer m_clock; // when the broker was last heard and last sent to
    qint64 m_lastSent = 0;
    qint64 m_lastHeard = 0;
    qint64 m_pingSent = -1; // when the unanswered PINGREQ went out; -1: none
    int m_lastBatch = 0; // messages in the latest intake
    std::uint16_t m_nextId = 0;
    QList<std::uint16_t> m_unconfirmed; // SUBSCRIBEs without a SUBACK yet
};
