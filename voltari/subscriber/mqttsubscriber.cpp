// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqttsubscriber.h"

#include "brokermessages.h"
#include "brokersocket.h"

#include <QSocketNotifier>

#include <csignal>
#include <mutex>

namespace {

// A broker sends only so many messages before it waits for their
// acknowledgements (Mosquitto's max_inflight_messages: 20 unless set). A
// batch this big may have stopped it: the next one is taken in almost at
// once, so a full window never waits a whole batch interval.
constexpr int BurstMessages = 8;
constexpr int BurstWaitMs = 2;

QString typeName(int type)
{
    static const char *const names[]
        = {"a packet of type 0", "a CONNECT",  "a CONNACK",      "a PUBLISH",
           "a PUBACK",           "a PUBREC",   "a PUBREL",       "a PUBCOMP",
           "a SUBSCRIBE",        "a SUBACK",   "an UNSUBSCRIBE", "an UNSUBACK",
           "a PINGREQ",          "a PINGRESP", "a DISCONNECT",   "a packet of type 15"};
    return QString::fromLatin1(names[type & 15]);
}

QString seconds(int ms)
{
    const int n = (ms + 999) / 1000;
    return n == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(n);
}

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
    , m_cycle(options)
    , m_reader(options.maxPayload)
{
    ignoreSigpipe();
    m_clock.start();
    m_batch.setSingleShot(true);
    connect(&m_batch, &QTimer::timeout, this, &MqttSubscriber::takeIn);
    connect(&m_cycle, &ConnectionCycle::attemptDue, this, &MqttSubscriber::attempt);
    connect(&m_cycle, &ConnectionCycle::connectTimedOut, this, &MqttSubscriber::connectionEnded);
    connect(&m_cycle, &ConnectionCycle::housekeepingDue, this, &MqttSubscriber::housekeeping);
    m_subscribeTimeout.setSingleShot(true);
    connect(&m_subscribeTimeout, &QTimer::timeout, this, [this] {
        connectionEnded(
            QStringLiteral("the broker at %1 did not confirm the subscription within %2")
                .arg(m_options.address.hostAndPort(), seconds(m_options.subscribeTimeoutMs)));
    });
    m_stalled.setSingleShot(true);
    connect(&m_stalled, &QTimer::timeout, this, [this] {
        connectionEnded(
            QStringLiteral("the broker at %1 took none of the acknowledgements owed to it for %2")
                .arg(m_options.address.hostAndPort(), seconds(m_options.stalledMs)));
    });
}

MqttSubscriber::~MqttSubscriber()
{
    dropConnection();
}

void MqttSubscriber::start()
{
    m_cycle.start();
}

void MqttSubscriber::stop()
{
    if (m_handling) {
        m_stopRequested = true;
        return;
    }
    finishStop();
}

void MqttSubscriber::stopAfterThis()
{
    m_acknowledgeLast = true;
    stop();
}

void MqttSubscriber::finishStop()
{
    m_stopRequested = false;
    m_acknowledgeLast = false;
    if (m_socket && state() == State::Connected) {
        // What was taken in is acknowledged, then goodbye; one try, as the
        // socket takes it now: a broker that reads nothing gets nothing.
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
    m_cycle.stop();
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
    m_subscribeTimeout.stop();
    m_stalled.stop();
    m_socket.reset();
    m_reader.clear();
    m_out.clear();
    m_handshaking = m_readWantsWrite = m_intakeHeld = false;
    m_pingSent = -1;
    m_unconfirmed.clear();
}

void MqttSubscriber::attempt()
{
    dropConnection();
    m_cycle.attemptBegun();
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
    m_cycle.socketOpened(HousekeepingMs);
}

void MqttSubscriber::readable()
{
    if (m_handshaking) {
        handshake();
        return;
    }
    if (m_intakeHeld) {
        m_readNotifier->setEnabled(false);
        return;
    }
    if (state() == State::Connected && m_options.batchMs > 0) {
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
    if (!m_socket || m_handshaking || m_intakeHeld)
        return;
    BrokerSocket::Io io = BrokerSocket::Io::Done;
    QString error;
    qsizetype taken = 0;
    bool more = false; // the batch ended at its bound, maybe with bytes waiting
    m_lastBatch = 0;
    for (;;) {
        qsizetype got = 0;
        io = m_socket->read(m_reader.space(ReadChunk), ReadChunk, got, error);
        if (io != BrokerSocket::Io::Done)
            break;
        m_reader.commit(got);
        taken += got;
        m_lastHeard = m_clock.elapsed();
        // Each read is cut into packets at once, so that only a packet's
        // worth waits and a message over the limit is dropped as it comes.
        handlePackets();
        if (!m_socket)
            return; // a stop, or the broker broke the protocol
        if (m_out.size() > OutBytes) {
            flush();
            if (!m_socket)
                return;
            if (m_out.size() > OutBytes) {
                holdIntake();
                return;
            }
        }
        // A short read emptied the socket: asking again would only be told
        // so. Over TLS only WantRead says that; stopping earlier would leave
        // the rest to the next batch.
        if (got < ReadChunk && m_socket->shortReadEmpties())
            break;
        if (taken >= BatchBytes) {
            more = true;
            break;
        }
    }
    if (io == BrokerSocket::Io::WantWrite) {
        m_readWantsWrite = true;
        m_writeNotifier->setEnabled(true);
    }
    if (io == BrokerSocket::Io::Closed || io == BrokerSocket::Io::Failed) {
        connectionEnded(io == BrokerSocket::Io::Failed ? error
                            : state() == State::Connected
                            ? BrokerMessages::lost(m_options.address)
                            : BrokerMessages::closed(m_options.address));
        return;
    }
    flush();
    if (!m_socket || m_intakeHeld)
        return;
    if (more) {
        // The rest after the event loop's turn: a signal or a stop is not
        // kept waiting by a broker that never stops sending.
        m_readNotifier->setEnabled(false);
        m_batch.start(0);
        return;
    }
    // While messages keep coming the next batch is taken in on time,
    // without the socket waking us first; one that finds nothing leaves
    // it to the socket again.
    const bool batching
        = state() == State::Connected && m_options.batchMs > 0 && taken > 0 && !m_readWantsWrite;
    m_readNotifier->setEnabled(!batching);
    if (batching)
        m_batch.start(nextWait());
}

void MqttSubscriber::holdIntake()
{
    // Every message taken in owes the broker an acknowledgement; one that
    // does not read them would have them pile up without end.
    m_intakeHeld = true;
    m_batch.stop();
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(true);
    if (!m_stalled.isActive())
        m_stalled.start(m_options.stalledMs);
}

void MqttSubscriber::resumeIntake()
{
    m_intakeHeld = false;
    m_stalled.stop();
    m_batch.start(0);
}

int MqttSubscriber::nextWait() const
{
    return m_lastBatch >= BurstMessages ? std::min(BurstWaitMs, m_options.batchMs)
                                        : m_options.batchMs;
}

void MqttSubscriber::handlePackets()
{
    m_handling = true;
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
    if (packet.type != Connack && state() != State::Connected) {
        protocolError(typeName(packet.type) + QStringLiteral(" before CONNACK"));
        return false;
    }
    switch (packet.type) {
    case Connack:
        if (state() != State::Connecting) {
            protocolError(QStringLiteral("a second CONNACK"));
            return false;
        }
        if (packet.code != 0) {
            connectionEnded(m_options.refusal(packet.code));
            return false;
        }
        if (packet.sessionPresent && m_options.cleanSession) {
            protocolError(QStringLiteral("a kept session, though a clean one was asked for"));
            return false;
        }
        m_cycle.accepted(HousekeepingMs);
        emit connected(packet.sessionPresent);
        return m_socket != nullptr;
    case Suback:
        return handleSuback(packet);
    case Publish:
        if (packet.qos() == 2) {
            protocolError(QStringLiteral("a message at QoS 2, not asked for"));
            return false;
        }
        ++m_lastBatch;
        if (packet.oversized)
            emit messageTooLarge(QString::fromUtf8(packet.topic), packet.payloadSize);
        else
            emit messageReceived(QString::fromUtf8(packet.topic), packet.payload);
        if (!m_socket || (m_stopRequested && !m_acknowledgeLast))
            return false;
        if (packet.qos() == 1)
            appendPuback(m_out, packet.id);
        return !m_stopRequested;
    case Pingresp:
        if (m_pingSent < 0) {
            protocolError(QStringLiteral("a PINGRESP, though no PINGREQ was sent"));
            return false;
        }
        m_pingSent = -1;
        return true;
    case Puback:
    case Pubrec:
    case Pubrel:
    case Pubcomp:
        // This client publishes nothing; the broker has nothing to
        // acknowledge, and a QoS 2 exchange was never started.
        protocolError(QStringLiteral("%1 for packet %2, though nothing was published")
                          .arg(typeName(packet.type))
                          .arg(packet.id));
        return false;
    case Unsuback:
        protocolError(QStringLiteral("an UNSUBACK for packet %1, though nothing was unsubscribed")
                          .arg(packet.id));
        return false;
    default:
        // What only a client sends.
        protocolError(typeName(packet.type));
        return false;
    }
}

bool MqttSubscriber::handleSuback(const MqttPacket::Packet &packet)
{
    if (!m_unconfirmed.removeOne(packet.id)) {
        protocolError(
            QStringLiteral("a SUBACK for packet %1, which was not a SUBSCRIBE").arg(packet.id));
        return false;
    }
    if (packet.code == 0x80) {
        connectionEnded(
            QStringLiteral("the broker at %1 refused the subscription (not authorised?)")
                .arg(m_options.address.hostAndPort()));
        return false;
    }
    if (m_unconfirmed.isEmpty())
        m_subscribeTimeout.stop();
    else
        m_subscribeTimeout.start(m_options.subscribeTimeoutMs);
    emit subscribed(packet.id);
    return m_socket != nullptr;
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
    bool waiting = false; // for the socket to take more
    while (!m_out.isEmpty() && !waiting) {
        qsizetype written = 0;
        switch (m_socket->write(m_out.constData(), m_out.size(), written, error)) {
        case BrokerSocket::Io::Done:
            m_out.remove(0, written);
            m_lastSent = m_clock.elapsed();
            if (m_intakeHeld && written > 0)
                m_stalled.start(m_options.stalledMs); // it reads, if slowly
            waiting = written == 0;
            break;
        case BrokerSocket::Io::WantWrite:
            waiting = true;
            break;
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
    m_writeNotifier->setEnabled(!m_out.isEmpty() || m_readWantsWrite);
    // Taken in again once the broker has read most of what it is owed.
    if (m_intakeHeld && m_out.size() <= OutBytes / 2)
        resumeIntake();
}

void MqttSubscriber::housekeeping()
{
    if (!m_socket || state() != State::Connected)
        return;
    const qint64 now = m_clock.elapsed();
    const qint64 keepAliveMs = qint64(m_options.keepAliveSeconds) * 1000;
    // Anything the broker sends says it is alive, even while the answer to
    // a ping waits behind a backlog of messages.
    if (keepAliveMs > 0 && m_pingSent >= 0
        && now - std::max(m_pingSent, m_lastHeard) > keepAliveMs) {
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
    if (m_socket->hasPending() && !m_batch.isActive())
        takeIn();
}

int MqttSubscriber::subscribe(const QString &filter, int qos)
{
    if (state() != State::Connected || !m_socket)
        return -1;
    if (++m_nextId == 0)
        m_nextId = 1;
    const std::uint16_t id = m_nextId;
    m_out += MqttPacket::subscribe(id, filter.toUtf8(), qos);
    m_unconfirmed.append(id);
    if (!m_subscribeTimeout.isActive())
        m_subscribeTimeout.start(m_options.subscribeTimeoutMs);
    // From a slot of connected(): the packets in hand are handed on first.
    if (!m_handling)
        flush();
    return id;
}

MqttSubscriber::Buffered MqttSubscriber::buffered() const
{
    return {m_reader.buffered(), m_reader.capacity(), m_out.size()};
}

void MqttSubscriber::protocolError(const QString &what)
{
    connectionEnded(QStringLiteral("the broker at %1 broke the MQTT protocol: %2")
                        .arg(m_options.address.hostAndPort(), what));
}

void MqttSubscriber::connectionEnded(const QString &error)
{
    dropConnection();
    const int retryMs = m_cycle.ended(error);
    emit connectionFailed(error, retryMs);
}
