// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqttsubscriber.h"

#include "brokermessages.h"
#include "brokersocket.h"
#include "networklog.h"

#include <QSocketNotifier>

#include <csignal>
#include <mutex>

namespace {

// What one read asks for: a batch of a lab's readings, and then some.
constexpr qsizetype ReadChunk = 64 * 1024;

// A broker sends only so many messages before it waits for their
// acknowledgements (Mosquitto's max_inflight_messages: 20 unless set). A
// batch this big may have stopped it: the next one is taken in almost at
// once, so a full window never waits a whole batch interval.
constexpr int BurstMessages = 8;
constexpr int BurstWaitMs = 2;

void ignoreSigpipe()
{
    static std::once_flag once;
    // A TLS write to a broker that went away would raise SIGPIPE and end
    // the program; the write's error is enough.
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

} // namespace

MqttSubscriber::MqttSubscriber(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_reader(options.maxPayload)
{
    ignoreSigpipe();
    m_clock.start();
    m_batch.setSingleShot(true);
    connect(&m_batch, &QTimer::timeout, this, &MqttSubscriber::takeIn);
    m_housekeeping.setInterval(1000);
    connect(&m_housekeeping, &QTimer::timeout, this, &MqttSubscriber::housekeeping);
    m_connectTimeout.setSingleShot(true);
    connect(&m_connectTimeout, &QTimer::timeout, this, [this] {
        connectionEnded(
            BrokerMessages::noAnswer(m_options.address, m_options.connectTimeoutMs / 1000));
    });
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &MqttSubscriber::attempt);
}

MqttSubscriber::~MqttSubscriber()
{
    dropConnection();
}

void MqttSubscriber::start()
{
    if (m_state != State::Idle)
        return;
    m_retryMs = m_options.firstRetryMs;
    attempt();
}

void MqttSubscriber::stop()
{
    if (m_handling) {
        m_stopRequested = true;
        return;
    }
    finishStop();
}

void MqttSubscriber::finishStop()
{
    m_stopRequested = false;
    m_retry.stop();
    m_connectTimeout.stop();
    if (m_socket && m_state == State::Connected) {
        // What was taken in is acknowledged, then goodbye; one try, as the
        // socket takes it now.
        m_out += MqttPacket::disconnect();
        qsizetype written = 0;
        QString error;
        while (!m_out.isEmpty()
               && m_socket->write(m_out.constData(), m_out.size(), written, error)
                   == BrokerSocket::Io::Done
               && written > 0)
            m_out.remove(0, written);
    }
    dropConnection();
    m_state = State::Idle;
}

void MqttSubscriber::dropConnection()
{
    // A notifier may be the one whose signal brought us here.
    for (QSocketNotifier *n : {m_readNotifier, m_writeNotifier}) {
        if (n) {
            n->setEnabled(false);
            n->deleteLater();
        }
    }
    m_readNotifier = m_writeNotifier = nullptr;
    m_batch.stop();
    m_housekeeping.stop();
    m_socket.reset();
    m_reader.clear();
    m_out.clear();
    m_handshaking = m_readWantsWrite = false;
    m_pingSent = -1;
}

void MqttSubscriber::attempt()
{
    dropConnection();
    m_state = State::Connecting;
    m_socket = std::make_unique<BrokerSocket>();
    QString error;
    // The host name is looked up here, blocking this thread for as long
    // as the resolver takes.
    if (!m_socket->open(m_options.address, m_options.caFile, error)) {
        connectionEnded(error);
        return;
    }
    const int fd = m_socket->descriptor();
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &MqttSubscriber::readable);
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &MqttSubscriber::writable);
    m_handshaking = true;
    m_housekeeping.start();
    m_connectTimeout.start(m_options.connectTimeoutMs);
}

void MqttSubscriber::readable()
{
    if (m_handshaking) {
        handshake();
        return;
    }
    if (m_state == State::Connected && m_options.batchMs > 0) {
        // Whatever else comes meanwhile is taken in with this.
        m_readNotifier->setEnabled(false);
        if (!m_batch.isActive())
            m_batch.start(nextWait());
        return;
    }
    takeIn();
}

void MqttSubscriber::writable()
{
    if (m_handshaking) {
        handshake();
        return;
    }
    if (std::exchange(m_readWantsWrite, false)) {
        takeIn();
        return;
    }
    flush();
}

void MqttSubscriber::handshake()
{
    QString error;
    switch (m_socket->handshake(error)) {
    case BrokerSocket::Io::Done: {
        m_handshaking = false;
        m_readNotifier->setEnabled(true);
        MqttPacket::ConnectFields fields;
        fields.clientId = m_options.clientId.toUtf8();
        fields.cleanSession = m_options.cleanSession;
        fields.keepAliveSeconds = std::uint16_t(std::clamp(m_options.keepAliveSeconds, 0, 0xffff));
        fields.user = m_options.address.user.toUtf8();
        fields.password = m_options.password;
        send(MqttPacket::connect(fields));
        return;
    }
    case BrokerSocket::Io::WantRead:
        m_readNotifier->setEnabled(true);
        m_writeNotifier->setEnabled(false);
        return;
    case BrokerSocket::Io::WantWrite:
        m_readNotifier->setEnabled(true);
        m_writeNotifier->setEnabled(true);
        return;
    case BrokerSocket::Io::Closed:
        connectionEnded(BrokerMessages::closed(m_options.address));
        return;
    case BrokerSocket::Io::Failed:
        connectionEnded(error);
        return;
    }
}

void MqttSubscriber::takeIn()
{
    if (!m_socket || m_handshaking)
        return;
    BrokerSocket::Io io = BrokerSocket::Io::Done;
    QString error;
    qsizetype taken = 0;
    for (;;) {
        qsizetype got = 0;
        io = m_socket->read(m_reader.space(ReadChunk), ReadChunk, got, error);
        if (io != BrokerSocket::Io::Done)
            break;
        m_reader.commit(got);
        taken += got;
        m_pingSent = -1; // the broker is alive
        // A short read emptied the socket: asking again would only be told
        // so. Over TLS only WantRead says that; stopping earlier would leave
        // the rest to the next batch.
        if (got < ReadChunk && m_socket->shortReadEmpties())
            break;
    }
    if (io == BrokerSocket::Io::WantWrite) {
        m_readWantsWrite = true;
        m_writeNotifier->setEnabled(true);
    }
    // What came before the end is handed on; without a connection to
    // acknowledge it, the broker sends it again.
    handlePackets();
    if (!m_socket)
        return;
    if (io == BrokerSocket::Io::Closed || io == BrokerSocket::Io::Failed) {
        connectionEnded(io == BrokerSocket::Io::Failed ? error
                            : m_state == State::Connected
                            ? BrokerMessages::lost(m_options.address)
                            : BrokerMessages::closed(m_options.address));
        return;
    }
    flush();
    if (!m_socket)
        return;
    // While messages keep coming the next batch is taken in on time,
    // without the socket waking us first; one that finds nothing leaves
    // it to the socket again.
    const bool batching
        = m_state == State::Connected && m_options.batchMs > 0 && taken > 0 && !m_readWantsWrite;
    m_readNotifier->setEnabled(!batching);
    if (batching)
        m_batch.start(nextWait());
}

int MqttSubscriber::nextWait() const
{
    return m_lastBatch >= BurstMessages ? std::min(BurstWaitMs, m_options.batchMs)
                                        : m_options.batchMs;
}

void MqttSubscriber::handlePackets()
{
    m_handling = true;
    m_lastBatch = 0;
    MqttPacket::Packet packet;
    QString error;
    bool going = true;
    while (going && !m_stopRequested) {
        switch (m_reader.next(packet, &error)) {
        case MqttPacket::Reader::Status::NeedMore:
            going = false;
            break;
        case MqttPacket::Reader::Status::Malformed:
            m_handling = false;
            protocolError(error);
            return;
        case MqttPacket::Reader::Status::Packet:
            going = handle(packet);
            break;
        }
    }
    m_handling = false;
    if (m_stopRequested)
        finishStop();
}

bool MqttSubscriber::handle(const MqttPacket::Packet &packet)
{
    using namespace MqttPacket;
    switch (packet.type) {
    case Connack:
        if (m_state != State::Connecting) {
            protocolError(QStringLiteral("a second CONNACK"));
            return false;
        }
        if (packet.code != 0) {
            connectionEnded(BrokerMessages::refused(m_options.address, packet.code));
            return false;
        }
        m_connectTimeout.stop();
        m_state = State::Connected;
        m_retryMs = m_options.firstRetryMs;
        emit connected(packet.sessionPresent);
        return m_socket != nullptr;
    case Suback:
        if (packet.code == 0x80) {
            connectionEnded(
                QStringLiteral("the broker at %1 refused the subscription (not authorised?)")
                    .arg(m_options.address.hostAndPort()));
            return false;
        }
        emit subscribed(packet.id);
        return m_socket != nullptr;
    case Publish:
        if (m_state != State::Connected || packet.qos() == 2) {
            protocolError(QStringLiteral("a message %1")
                              .arg(packet.qos() == 2 ? QStringLiteral("at QoS 2, not asked for")
                                                     : QStringLiteral("before CONNACK")));
            return false;
        }
        ++m_lastBatch;
        if (packet.oversized)
            emit messageTooLarge(QString::fromUtf8(packet.topic), packet.payloadSize);
        else
            emit messageReceived(QString::fromUtf8(packet.topic), packet.payload);
        if (!m_socket || m_stopRequested)
            return false;
        if (packet.qos() == 1)
            appendPuback(m_out, packet.id);
        return true;
    case Pingresp:
    case Puback:
    case Unsuback:
        return true;
    default:
        protocolError(QStringLiteral("a packet of type %1").arg(packet.type));
        return false;
    }
}

void MqttSubscriber::send(const QByteArray &bytes)
{
    m_out += bytes;
    flush();
}

void MqttSubscriber::flush()
{
    if (!m_socket || m_handshaking)
        return;
    QString error;
    while (!m_out.isEmpty()) {
        qsizetype written = 0;
        switch (m_socket->write(m_out.constData(), m_out.size(), written, error)) {
        case BrokerSocket::Io::Done:
            m_out.remove(0, written);
            m_lastSent = m_clock.elapsed();
            break;
        case BrokerSocket::Io::WantWrite:
            m_writeNotifier->setEnabled(true);
            return;
        case BrokerSocket::Io::WantRead:
            // TLS wants to read first; the next read calls us again.
            return;
        case BrokerSocket::Io::Closed:
            connectionEnded(BrokerMessages::lost(m_options.address));
            return;
        case BrokerSocket::Io::Failed:
            connectionEnded(error);
            return;
        }
    }
    m_writeNotifier->setEnabled(m_readWantsWrite);
}

void MqttSubscriber::housekeeping()
{
    if (!m_socket || m_state != State::Connected)
        return;
    const qint64 now = m_clock.elapsed();
    const qint64 keepAliveMs = qint64(m_options.keepAliveSeconds) * 1000;
    if (keepAliveMs > 0 && m_pingSent >= 0 && now - m_pingSent > keepAliveMs) {
        connectionEnded(BrokerMessages::broken(
            m_options.address,
            QStringLiteral("no answer within %1 seconds").arg(m_options.keepAliveSeconds)));
        return;
    }
    // The broker lets a client be quiet for one and a half times the
    // keep-alive; a ping a second early keeps well inside that.
    if (keepAliveMs > 0 && m_pingSent < 0 && now - m_lastSent >= keepAliveMs - 1000) {
        m_pingSent = now;
        send(MqttPacket::pingreq());
        return;
    }
    // A TLS layer may hold bytes already read from the socket.
    if (m_socket->hasPending())
        takeIn();
}

int MqttSubscriber::subscribe(const QString &filter, int qos)
{
    if (m_state != State::Connected || !m_socket)
        return -1;
    if (++m_nextId == 0)
        m_nextId = 1;
    const std::uint16_t id = m_nextId;
    m_out += MqttPacket::subscribe(id, filter.toUtf8(), qos);
    // From a slot of connected(): the packets in hand are handed on first.
    if (!m_handling)
        flush();
    return id;
}

void MqttSubscriber::protocolError(const QString &what)
{
    connectionEnded(QStringLiteral("the broker at %1 broke the MQTT protocol: %2")
                        .arg(m_options.address.hostAndPort(), what));
}

void MqttSubscriber::connectionEnded(const QString &error)
{
    dropConnection();
    m_connectTimeout.stop();
    m_state = State::WaitingToRetry;
    const int retryMs = m_retryMs;
    m_retryMs = std::min(m_retryMs * 2, m_options.maxRetryMs);
    m_retry.start(retryMs);
    qCDebug(lcNetwork) << "connection ended:" << error << "- trying again in" << retryMs << "ms";
    emit connectionFailed(error, retryMs);
}
