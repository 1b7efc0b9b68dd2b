// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// MQTT 3.1.1 packets, as far as a subscriber needs them: what it sends
// (CONNECT, SUBSCRIBE, PUBACK, PINGREQ, DISCONNECT) and a reader that cuts
// what the broker sends into packets. No sockets: the bytes come from
// whoever reads them.
namespace MqttPacket {

enum Type : std::uint8_t {
    Connect = 1,
    Connack = 2,
    Publish = 3,
    Puback = 4,
    Pubrec = 5,
    Pubrel = 6,
    Pubcomp = 7,
    Subscribe = 8,
    Suback = 9,
    Unsubscribe = 10,
    Unsuback = 11,
    Pingreq = 12,
    Pingresp = 13,
    Disconnect = 14,
};

struct ConnectFields
{
    QByteArray clientId;
    bool cleanSession = true;
    std::uint16_t keepAliveSeconds = 30;
    QByteArray user; // empty: no login
    QByteArray password; // only with a user; empty: none
};

QByteArray connect(const ConnectFields &fields);
QByteArray subscribe(std::uint16_t id, const QByteArray &filter, int qos);
void appendPuback(QByteArray &out, std::uint16_t id);
QByteArray pingreq();
QByteArray disconnect();

struct Packet
{
    Type type = Connack;
    std::uint8_t flags = 0; // the low four bits of the first byte
    std::uint16_t id = 0; // PUBLISH at QoS 1 or 2, PUBACK, SUBACK, ...
    // CONNACK: bit 0 of its flags byte; SUBACK: the first granted QoS
    // (0x80: refused).
    bool sessionPresent = false;
    int code = 0; // CONNACK return code, SUBACK's first granted QoS
    QByteArray topic; // PUBLISH
    QByteArray payload; // PUBLISH; empty when `oversized`
    bool oversized = false; // PUBLISH whose payload was too big and was dropped
    std::int64_t payloadSize = 0; // PUBLISH: the size the payload had

    int qos() const { return (flags >> 1) & 3; }
};

// Cuts a byte stream into packets. Bytes go straight into its buffer
// (space(), then commit()); next() hands out one whole packet at a time.
// A PUBLISH whose payload is over the limit is handed out with its topic
// and id but no payload, and the rest of it is dropped as it comes, so
// one huge message costs no memory and still gets its acknowledgement.
class Reader
{
public:
    enum class Status { Packet, NeedMore, Malformed };

    explicit Reader(std::int64_t maxPayload = 1 << 20)
        : m_maxPayload(maxPayload)
    {
    }

    // Room for at least `size` more bytes at the end of the buffer.
    char *space(qsizetype size);
    void commit(qsizetype size);
    void append(const char *data, qsizetype size);

    // A packet when one is whole; Malformed (and `error` says why) when
    // the stream breaks the protocol, after which it cannot go on.
    Status next(Packet &packet, QString *error = nullptr);

    // Forgets the stream; a big buffer is given back.
    void clear();
    qsizetype buffered() const { return m_end - m_begin; }
    // The memory the buffer holds, used or not.
    qsizetype capacity() const { return m_buffer.capacity(); }

private:
    Status malformed(QString *error, const QString &why);
    void compact();

    QByteArray m_buffer;
    qsizetype m_begin = 0;
    qsizetype m_end = 0;
    std::int64_t m_maxPayload;
    std::int64_t m_skip = 0; // bytes of an oversized payload still to drop
    bool m_broken = false;
};

} // namespace MqttPacket
