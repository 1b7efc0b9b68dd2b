// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqttclient.h"

#include "brokermessages.h"
#include "brokertls.h"
#include "fileio.h"
#include "networklog.h"

#include <QSocketNotifier>

#include <mosquitto.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <mutex>
#include <utility>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mosquitto_lib_init();
        // A broker that goes away leaves a socket whose next write would
        // raise SIGPIPE and end the program; the write's error is enough.
        std::signal(SIGPIPE, SIG_IGN);
    });
}

} // namespace

MqttClient::MqttClient(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_cycle(options)
{
    initLibrary();
    connect(&m_cycle, &ConnectionCycle::attemptDue, this, &MqttClient::attempt);
    connect(&m_cycle, &ConnectionCycle::connectTimedOut, this, &MqttClient::connectionEnded);
    connect(&m_cycle, &ConnectionCycle::housekeepingDue, this, &MqttClient::housekeeping);
}

MqttClient::~MqttClient()
{
    dropConnection();
}

void MqttClient::start()
{
    m_cycle.start();
}

void MqttClient::stop()
{
    if (m_inLibrary) {
        // Called back from inside the library: its instance must outlive the call.
        QMetaObject::invokeMethod(this, &MqttClient::stop, Qt::QueuedConnection);
        return;
    }
    if (m_mosq && state() == State::Connected) {
        mosquitto_disconnect(m_mosq);
        // The DISCONNECT goes out now; the socket is ours until it is sent.
        for (int i = 0; i < 100 && mosquitto_want_write(m_mosq); ++i) {
            if (mosquitto_loop_write(m_mosq, 1) != MOSQ_ERR_SUCCESS)
                break;
        }
    }
    dropConnection();
    m_cycle.stop();
}

void MqttClient::dropConnection()
{
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_mosq) {
        mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
    }
    // The library holds a reference of its own while it uses the context.
    if (m_sslContext) {
        SSL_CTX_free(m_sslContext);
        m_sslContext = nullptr;
    }
}

void MqttClient::attempt()
{
    dropConnection();
    m_cycle.attemptBegun();
    m_closed = false;
    m_refusal.clear();
    m_tlsError.clear();
    m_verifyResult = X509_V_OK;
    m_tlsUp = false;

    const QByteArray clientId = m_options.clientId.toUtf8();
    m_mosq = mosquitto_new(clientId.isEmpty() ? nullptr : clientId.constData(),
                           m_options.cleanSession, this);
    if (!m_mosq) {
        connectionEnded(
            QStringLiteral("cannot make an MQTT client: %1").arg(FileIo::systemError(errno)));
        return;
    }
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    if (m_options.noDelay)
        mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_v5_callback_set(
        m_mosq, [](mosquitto *m, void *s, int rc, int flags, const mosquitto_property *p) {
            onConnect(m, s, rc, flags, p);
        });
    mosquitto_disconnect_callback_set(m_mosq, &MqttClient::onDisconnect);
    mosquitto_publish_callback_set(m_mosq, &MqttClient::onPublish);
    mosquitto_subscribe_callback_set(m_mosq, &MqttClient::onSubscribe);
    mosquitto_message_callback_set(m_mosq, &MqttClient::onMessage);
    mosquitto_log_callback_set(m_mosq, &MqttClient::onLog);
    mosquitto_max_inflight_messages_set(m_mosq, unsigned(std::max(m_options.maxInflight, 0)));

    int rc = MOSQ_ERR_SUCCESS;
    if (!m_options.address.user.isEmpty()) {
        const QByteArray user = m_options.address.user.toUtf8();
        rc = mosquitto_username_pw_set(
            m_mosq, user.constData(),
            m_options.password.isEmpty() ? nullptr : m_options.password.constData());
    }
    if (rc == MOSQ_ERR_SUCCESS && !m_options.willTopic.isEmpty()) {
        const QByteArray topic = m_options.willTopic.toUtf8();
        rc = mosquitto_will_set(m_mosq, topic.constData(), int(m_options.willPayload.size()),
                                m_options.willPayload.constData(), 1, m_options.willRetain);
    }
    if (rc == MOSQ_ERR_SUCCESS && m_options.address.tls) {
        // The context is ours, made as the collector's is: the broker's
        // certificate is always checked, host name included, and a failure
        // of the check is kept to be put in words (the library frees the
        // connection, and with it what OpenSSL knew, before it returns).
        QString problem;
        m_sslContext = BrokerTls::makeContext(m_options.caFile, m_options.address.host,
                                              &m_verifyResult, problem);
        if (!m_sslContext) {
            connectionEnded(problem);
            return;
        }
        rc = mosquitto_void_option(m_mosq, MOSQ_OPT_SSL_CTX, m_sslContext);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_int_option(m_mosq, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
        if (rc != MOSQ_ERR_SUCCESS) {
            connectionEnded(BrokerMessages::tlsSetUp(m_options.caFile,
                                                     QString::fromUtf8(mosquitto_strerror(rc))));
            return;
        }
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        connectionEnded(QString::fromUtf8(mosquitto_strerror(rc)));
        return;
    }

    // The host name is looked up here, blocking this thread: the client
    // lives on a thread of its own for that reason.
    const QByteArray host = m_options.address.host.toUtf8();
    errno = 0;
    rc = mosquitto_connect_async(m_mosq, host.constData(), m_options.address.port,
                                 m_options.keepAliveSeconds);
    const int savedErrno = errno;
    if (rc != MOSQ_ERR_SUCCESS) {
        connectionEnded(describe(rc, savedErrno));
        return;
    }
    const int fd = mosquitto_socket(m_mosq);
    if (fd < 0) {
        connectionEnded(describe(MOSQ_ERR_NO_CONN, savedErrno));
        return;
    }
    // A publisher receives only small acknowledgements: a small receive
    // buffer keeps what a misbehaving broker can push in at once small.
    const int receiveBuffer = int(std::min<qint64>(m_options.receiveSlack, 1 << 20));
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    m_receivedMark = 0;
    m_packetDone = false;
    m_sinceMark.start();
    m_subscriptions.clear();
    m_readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this,
            [this] { service(true, false); });
    m_writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this,
            [this] { service(false, true); });
    // A TLS handshake goes on from reads; until it is done both are watched.
    m_writeNotifier->setEnabled(true);
    m_cycle.socketOpened(ConnectingHousekeepingMs);
}

void MqttClient::service(bool readable, bool writable)
{
    if (!m_mosq)
        return;
    // Until connected, any sign of life moves the handshake on: the
    // library continues a TLS handshake from its reading side.
    const bool connecting = state() == State::Connecting;
    int rc = MOSQ_ERR_SUCCESS;
    m_inLibrary = true;
    if (readable || connecting)
        rc = mosquitto_loop_read(m_mosq, 1);
    if (rc == MOSQ_ERR_SUCCESS && !m_closed && (writable || connecting)
        && mosquitto_want_write(m_mosq))
        rc = mosquitto_loop_write(m_mosq, 1);
    m_inLibrary = false;
    checkResult(rc, readable || connecting);
}

void MqttClient::housekeeping()
{
    if (!m_mosq)
        return;
    m_inLibrary = true;
    int rc = mosquitto_loop_misc(m_mosq);
    // A TLS layer may hold bytes already read from the socket.
    if (rc == MOSQ_ERR_SUCCESS && !m_closed)
        rc = mosquitto_loop_read(m_mosq, 1);
    m_inLibrary = false;
    checkResult(rc, true);
}

void MqttClient::checkResult(int rc, bool read)
{
    const int savedErrno = errno;
    if (!m_mosq)
        return;
    if (!m_tlsUp) {
        const auto *ssl = static_cast<const SSL *>(mosquitto_ssl_get(m_mosq));
        m_tlsUp = ssl && SSL_is_init_finished(ssl);
    }
    if (!m_refusal.isEmpty()) {
        connectionEnded(m_refusal);
        return;
    }
    if (rc != MOSQ_ERR_SUCCESS || m_closed || mosquitto_socket(m_mosq) < 0) {
        connectionEnded(describe(rc == MOSQ_ERR_SUCCESS ? MOSQ_ERR_CONN_LOST : rc, savedErrno));
        return;
    }
    // libmosquitto takes a packet of any length the broker claims, and
    // fills it as the bytes come; nothing a publisher waits for is large.
    if (read && receivedTooMuch()) {
        connectionEnded(BrokerMessages::tooMuchData(m_options.address));
        return;
    }
    setWriteInterest();
}

void MqttClient::setWriteInterest()
{
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(state() == State::Connecting || mosquitto_want_write(m_mosq));
}

void MqttClient::connectionEnded(const QString &error)
{
    dropConnection();
    const int retryMs = m_cycle.ended(error);
    emit connectionFailed(error, retryMs);
}

int MqttClient::publish(const QString &topic, const QByteArray &payload, int qos, bool retain)
{
    return publish(topic.toUtf8(), payload, qos, retain);
}

int MqttClient::publish(const QByteArray &topic, const QByteArray &payload, int qos, bool retain)
{
    if (state() != State::Connected)
        return -1;
    int mid = -1;
    const bool nested = std::exchange(m_inLibrary, true);
    const int rc = mosquitto_publish(m_mosq, &mid, topic.constData(), int(payload.size()),
                                     payload.constData(), qos, retain);
    m_inLibrary = nested;
    if (rc != MOSQ_ERR_SUCCESS) {
        // A lost connection is handled where the notifiers see it.
        qCDebug(lcNetwork) << "publish refused:" << mosquitto_strerror(rc);
        return -1;
    }
    setWriteInterest();
    return mid;
}

int MqttClient::subscribe(const QString &pattern, int qos)
{
    if (state() != State::Connected)
        return -1;
    int mid = -1;
    const QByteArray p = pattern.toUtf8();
    if (mosquitto_subscribe(m_mosq, &mid, p.constData(), qos) != MOSQ_ERR_SUCCESS)
        return -1;
    m_subscriptions.append(pattern);
    setWriteInterest();
    return mid;
}

qint64 MqttClient::bytesReceived() const
{
    const int fd = m_mosq ? mosquitto_socket(m_mosq) : -1;
    tcp_info info {};
    socklen_t size = sizeof info;
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0
        || size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return -1;
    return qint64(info.tcpi_bytes_received);
}

void MqttClient::packetDone()
{
    // The count is taken once the read is over: a system call for each
    // of a drain's acknowledgements cost a fifth of publishing's time.
    m_packetDone = true;
    m_sinceMark.start();
}

bool MqttClient::receivedTooMuch()
{
    const qint64 received = bytesReceived();
    if (received < 0)
        return false;
    if (std::exchange(m_packetDone, false)) {
        m_receivedMark = received;
        return false;
    }
    const qint64 slack = state() == State::Connected ? m_options.receiveSlack : HandshakeSlack;
    return received - m_receivedMark > slack + SlackPerSecond * (m_sinceMark.elapsed() / 1000);
}

QString MqttClient::describe(int rc, int savedErrno) const
{
    const BrokerAddress &broker = m_options.address;
    // A plain MQTT broker takes the TLS greeting for a malformed packet and
    // hangs up without a word.
    const bool hungUp = rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN
        || (rc == MOSQ_ERR_ERRNO && (savedErrno == ECONNRESET || savedErrno == EPIPE));
    if (broker.tls && state() == State::Connecting && !m_tlsUp && hungUp && m_tlsError.isEmpty()
        && m_verifyResult == X509_V_OK)
        return BrokerMessages::tlsNotSpoken(broker);
    if (!m_tlsError.isEmpty() || rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE
        || m_verifyResult != X509_V_OK)
        return BrokerTls::failure(broker, m_options.caFile, m_verifyResult, m_tlsError);
    switch (rc) {
    case MOSQ_ERR_EAI:
        return BrokerMessages::unresolved(broker);
    case MOSQ_ERR_ERRNO:
        return BrokerMessages::cannotConnect(broker, FileIo::systemError(savedErrno));
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN:
        return state() == State::Connected ? BrokerMessages::lost(broker)
                                           : BrokerMessages::closed(broker);
    default:
        return QStringLiteral("connection to the broker at %1 failed: %2")
            .arg(broker.hostAndPort(), QString::fromUtf8(mosquitto_strerror(rc)));
    }
}

void MqttClient::onConnect(mosquitto *, void *self, int rc, int flags, const void *)
{
    auto *client = static_cast<MqttClient *>(self);
    if (rc != 0) {
        // Reported once the library returns: the instance cannot go while
        // it is calling us.
        client->m_refusal
            = client->m_options.refusal(rc, QString::fromUtf8(mosquitto_connack_string(rc)));
        return;
    }
    client->m_cycle.accepted(ConnectedHousekeepingMs);
    client->packetDone();
    emit client->connected((flags & 1) != 0);
}

void MqttClient::onDisconnect(mosquitto *, void *self, int)
{
    static_cast<MqttClient *>(self)->m_closed = true;
}

void MqttClient::onPublish(mosquitto *, void *self, int mid)
{
    auto *client = static_cast<MqttClient *>(self);
    client->packetDone();
    emit client->published(mid);
}

void MqttClient::onSubscribe(mosquitto *, void *self, int mid, int, const int *)
{
    auto *client = static_cast<MqttClient *>(self);
    client->packetDone();
    emit client->subscribed(mid);
}

void MqttClient::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *client = static_cast<MqttClient *>(self);
    client->packetDone();
    // Only what was asked for is handed on: a broker may send anything.
    const bool asked
        = std::any_of(client->m_subscriptions.cbegin(), client->m_subscriptions.cend(),
                      [message](const QString &pattern) {
                          bool matches = false;
                          return mosquitto_topic_matches_sub(pattern.toUtf8().constData(),
                                                             message->topic, &matches)
                              == MOSQ_ERR_SUCCESS
                              && matches;
                      });
    if (!asked) {
        qCDebug(lcNetwork) << "dropped a message on" << message->topic << "not subscribed to";
        return;
    }
    emit client->messageReceived(
        QString::fromUtf8(message->topic),
        QByteArray(static_cast<const char *>(message->payload), message->payloadlen));
}

void MqttClient::onLog(mosquitto *, void *self, int level, const char *text)
{
    auto *client = static_cast<MqttClient *>(self);
    const QString line = QString::fromUtf8(text);
    // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"
    if (line.startsWith(u"OpenSSL Error")) {
        const qsizetype text = line.indexOf(u"]: ");
        client->m_tlsError = text >= 0 ? line.mid(text + 3) : line;
    }
    if (level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING))
        qCDebug(lcNetwork) << "libmosquitto:" << line;
}
