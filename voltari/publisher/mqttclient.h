// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brokerconnection.h"
#include "connectioncycle.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QSocketNotifier;
struct mosquitto;
struct mosquitto_message;
typedef struct ssl_ctx_st SSL_CTX;

// An MQTT client over libmosquitto, driven by the event loop of the thread
// it lives in: a socket notifier for reading, one for writing while the
// library has bytes to send, and a timer for its housekeeping (keep-alive).
// It connects, and after a refused or lost connection tries again with a
// growing pause, until stop(). Each connection starts from a new library
// instance, so nothing published on one is sent again on the next by the
// library itself: what to resend is the owner's choice.
//
// Every failure comes as a message a person can act on: a refused login,
// a host that does not resolve, a port where nothing listens, a
// certificate the CA does not vouch for.
class MqttClient : public QObject
{
    Q_OBJECT

public:
    struct Options : BrokerConnection
    {
        QString willTopic; // empty: no last will
        QByteArray willPayload;
        bool willRetain = false;
        int maxInflight = 1000; // QoS 1 messages sent and not yet acknowledged
        // Small packets go out at once rather than waiting to be joined
        // (TCP_NODELAY): a subscriber's acknowledgements then keep the
        // broker's window of messages in flight moving.
        bool noDelay = false;
        // Bytes the broker may send beyond the last whole packet (and 64
        // more per second, for keep-alive answers, which the library does
        // not report): more is a broker gone wrong, and the connection ends.
        // A publisher takes only acknowledgements, a few bytes each.
        qint64 receiveSlack = 64 * 1024;
    };

    // What the TLS handshake may take before the connection carries MQTT.
    static constexpr qint64 HandshakeSlack = 1024 * 1024;
    static constexpr qint64 SlackPerSecond = 64;

    using State = ConnectionCycle::State;

    explicit MqttClient(const Options &options, QObject *parent = nullptr);
    ~MqttClient() override;

    bool check(QString &error) const { return m_options.check(error); }

    void start();
    // Sends what is queued, says goodbye to the broker and stays idle.
    void stop();

    State state() const { return m_cycle.state(); }
    bool isConnected() const { return state() == State::Connected; }

    // The message id, or -1 when not connected (or the library refused).
    int publish(const QString &topic, const QByteArray &payload, int qos, bool retain);
    // The same with the topic already in UTF-8, for a topic used again and again.
    int publish(const QByteArray &topic, const QByteArray &payload, int qos, bool retain);
    int subscribe(const QString &pattern, int qos);

signals:
    void connected(bool sessionPresent);
    // A connection attempt failed or a connection ended; another attempt
    // follows after `retryMs`.
    void connectionFailed(const QString &error, int retryMs);
    // A QoS 1 message was acknowledged (a QoS 0 one handed to the socket).
    void published(int messageId);
    void subscribed(int messageId);
    void messageReceived(const QString &topic, const QByteArray &payload);

private:
    // The library's housekeeping (keep-alive, and bytes a TLS layer holds):
    // often while a connection is made, once a second after.
    static constexpr int ConnectingHousekeepingMs = 100;
    static constexpr int ConnectedHousekeepingMs = 1000;

    struct Library;
    static void onConnect(mosquitto *, void *self, int rc, int flags, const void *props);
    static void onDisconnect(mosquitto *, void *self, int rc);
    static void onPublish(mosquitto *, void *self, int mid);
    static void onSubscribe(mosquitto *, void *self, int mid, int count, const int *granted);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message);
    static void onLog(mosquitto *, void *self, int level, const char *text);

    void attempt();
    void service(bool readable, bool writable);
    void housekeeping();
    // `read`: the library read from the socket.
    void checkResult(int rc, bool read);
    void connectionEnded(const QString &error);
    void dropConnection();
    void setWriteInterest();
    QString describe(int rc, int savedErrno) const;
    // Bytes the connection received so far (TCP's own count, so TLS
    // records are counted whole); -1 when the system cannot say.
    qint64 bytesReceived() const;
    // A packet came whole: what the broker may send next counts from the
    // end of this read.
    void packetDone();
    // The broker sent more than any packet a publisher takes can hold.
    bool receivedTooMuch();

    Options m_options;
    ConnectionCycle m_cycle;
    mosquitto *m_mosq = nullptr;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    bool m_inLibrary = false; // inside a libmosquitto call (and so maybe a callback)
    bool m_closed = false; // the library closed the connection in a callback
    QString m_refusal; // a CONNACK refusal, reported once the attempt is over
    QString m_tlsError; // the last TLS complaint the library logged
    SSL_CTX *m_sslContext = nullptr; // this connection's, with mqtts
    long m_verifyResult = 0; // the certificate check's first failure (X509_V_OK: none)
    bool m_tlsUp = false; // this connection's TLS handshake is done
    QStringList m_subscriptions; // patterns subscribed to; other messages are dropped
    qint64 m_receivedMark = 0; // bytesReceived() after the last read with a whole packet
    bool m_packetDone = false; // a packet came whole in this read
    QElapsedTimer m_sinceMark;
};
