// SPDX-License-Identifier: GPL-3.0-or-later
// The subscriber's state machine against any byte stream from a broker,
// over a real loopback connection, in any chunking: nothing crashes or
// hangs; no more is buffered than its bounds; no message is handed on
// before CONNACK; the messages handed on are the stream's messages, in
// order, and each QoS 1 one is acknowledged at most once, in order, never
// the one whose slot stopped the subscriber; a malformed stream ends the
// connection as a broken protocol, not as a lost connection; every failure
// is printable words.
//
// Input: the message at which a slot calls stop() (0: none), a chunking
// seed, the payload limit, then the broker's stream. The harness plays
// the broker on a listener of its own and drives the event loop itself.

#include "brokermessages.h"
#include "mqttpacket.h"
#include "mqttsubscriber.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using MqttPacket::Packet;
using MqttPacket::Reader;

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "mqtt subscriber: %s\n", what);
        std::abort();
    }
}

int g_listener = -1;
int g_port = 0;

void setUp()
{
    static int argc = 1;
    static char name[] = "fuzz_mqttsubscriber";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    g_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    check(g_listener >= 0
              && ::bind(g_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
              && ::listen(g_listener, 4) == 0
              && ::getsockname(g_listener, reinterpret_cast<sockaddr *>(&address), &size) == 0,
          "no loopback listener");
    g_port = ntohs(address.sin_port);
}

struct Handed
{
    QString topic;
    QByteArray payload;
    bool oversized = false;
    qint64 size = 0;
};

// Everything the subscriber wrote so far, cut into packets.
void readClient(int fd, Reader &client)
{
    for (;;) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        client.append(buffer, n);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (g_listener < 0)
        setUp();
    if (size < 3)
        return 0;
    const int stopAt = data[0];
    const int chunking = data[1];
    const std::int64_t maxPayload = data[2];
    const QByteArray stream(reinterpret_cast<const char *>(data) + 3, qsizetype(size - 3));

    MqttSubscriber::Options options;
    QString error;
    check(BrokerAddress::parse(QStringLiteral("mqtt://127.0.0.1:%1").arg(g_port), options.address,
                               error),
          "the listener's address does not parse");
    options.clientId = QStringLiteral("fuzz");
    options.batchMs = 0;
    options.keepAliveSeconds = 0;
    options.maxPayload = maxPayload;
    options.firstRetryMs = options.maxRetryMs = 600000; // one connection
    MqttSubscriber subscriber(options);

    bool connected = false;
    bool stopped = false;
    std::vector<Handed> handed;
    QStringList failures;
    QObject::connect(&subscriber, &MqttSubscriber::connected, &subscriber, [&] {
        check(!connected, "connected twice");
        connected = true;
        subscriber.subscribe(QStringLiteral("lab/#"), 1);
    });
    const auto take = [&](Handed h) {
        check(connected, "a message handed on before CONNACK");
        check(!stopped, "a message handed on after stop()");
        handed.push_back(h);
        if (int(handed.size()) == stopAt) {
            stopped = true;
            subscriber.stop();
        }
    };
    QObject::connect(&subscriber, &MqttSubscriber::messageReceived, &subscriber,
                     [&](const QString &topic, const QByteArray &payload) {
                         take({topic, payload, false, payload.size()});
                     });
    QObject::connect(&subscriber, &MqttSubscriber::messageTooLarge, &subscriber,
                     [&](const QString &topic, qint64 payloadSize) {
                         take({topic, {}, true, payloadSize});
                     });
    QObject::connect(&subscriber, &MqttSubscriber::connectionFailed, &subscriber,
                     [&](const QString &text) { failures << text; });

    const qsizetype inBound = 5 + std::max<qsizetype>(64 * 1024, 2 + 0xffff + 2 + maxPayload)
        + MqttSubscriber::ReadChunk;
    const auto run = [&] {
        QCoreApplication::processEvents();
        const MqttSubscriber::Buffered b = subscriber.buffered();
        check(b.in <= inBound, "more read and not handed on than a packet and a read");
        check(b.out <= MqttSubscriber::OutBytes + MqttSubscriber::ReadChunk,
              "more owed to the broker than the bound");
    };

    subscriber.start();
    int fd = -1;
    for (int i = 0; fd < 0; ++i) {
        check(i < 100000, "the subscriber never connected");
        run();
        fd = ::accept4(g_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    }
    Reader client(1 << 20);

    qsizetype at = 0;
    for (int i = 0; at < stream.size() && subscriber.state() != MqttSubscriber::State::Idle
         && failures.isEmpty();
         ++i) {
        check(i < 1000000, "the subscriber stopped taking in the stream");
        const qsizetype n = chunking == 0
            ? stream.size() - at
            : std::min<qsizetype>(stream.size() - at, 1 + (chunking + i * 13) % 64);
        const ssize_t written = ::send(fd, stream.constData() + at, std::size_t(n), MSG_NOSIGNAL);
        if (written > 0)
            at += written;
        check(written > 0 || errno == EAGAIN || errno == EPIPE || errno == ECONNRESET,
              "the harness could not write");
        if (written < 0 && errno != EAGAIN)
            break;
        for (int k = 0; k < 3; ++k)
            run();
        readClient(fd, client);
    }
    // The end of the stream ends the connection, whatever it held.
    ::shutdown(fd, SHUT_WR);
    for (int i = 0; subscriber.state() != MqttSubscriber::State::Idle && failures.isEmpty(); ++i) {
        check(i < 100000, "the subscriber hung on a stream that had ended");
        run();
        readClient(fd, client);
    }
    readClient(fd, client);
    ::close(fd);

    // What the stream holds, cut by the reader alone.
    Reader reference(maxPayload);
    reference.append(stream.constData(), stream.size());
    std::vector<Packet> messages;
    Packet packet;
    Reader::Status status;
    while ((status = reference.next(packet)) == Reader::Status::Packet) {
        if (packet.type == MqttPacket::Publish)
            messages.push_back(packet);
    }
    check(handed.size() <= messages.size(), "more messages handed on than the stream holds");
    std::vector<std::uint16_t> owed; // QoS 1 ids in the order they were taken
    for (std::size_t i = 0; i < handed.size(); ++i) {
        const Packet &m = messages[i];
        check(handed[i].topic == QString::fromUtf8(m.topic) && handed[i].oversized == m.oversized
                  && handed[i].size == m.payloadSize && handed[i].payload == m.payload,
              "a message handed on is not the stream's");
        const bool stoppedHere = stopped && int(i) + 1 == stopAt;
        if (m.qos() == 1 && !stoppedHere)
            owed.push_back(m.id);
    }
    std::size_t acknowledged = 0;
    while (client.next(packet) == Reader::Status::Packet) {
        if (packet.type != MqttPacket::Puback)
            continue;
        check(acknowledged < owed.size(), "a PUBACK for no message taken in");
        check(packet.id == owed[acknowledged], "PUBACKs out of the messages' order");
        ++acknowledged;
    }

    if (!stopped) {
        check(!failures.isEmpty(), "a stream that ended did not end the connection");
        for (const QString &text : std::as_const(failures)) {
            for (const QChar c : text)
                check(c.isPrint(), "a failure that is not printable words");
        }
        if (status == Reader::Status::Malformed)
            check(failures.first() != BrokerMessages::lost(options.address)
                      && failures.first() != BrokerMessages::closed(options.address),
                  "a malformed stream was taken for a lost connection");
    }
    return 0;
}
