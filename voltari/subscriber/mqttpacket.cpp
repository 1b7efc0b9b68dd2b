// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqttpacket.h"

#include <algorithm>
#include <cstring>

namespace MqttPacket {

namespace {

// Packets other than PUBLISH are a few bytes; anything much longer is not
// from a broker.
constexpr std::int64_t MaxControlPacket = 64 * 1024;

// A buffer up to this size is kept for the next reads; a bigger one, left
// by a big message, is given back once it is mostly empty.
constexpr qsizetype KeptCapacity = 256 * 1024;

// Writes seven bits per byte, lowest first, with the top bit set while more follow: 321 is 2 * 128
// + 65 and becomes 0xC1 0x02. The loop runs at least once because a length of 0 still needs its
// one byte, as in PINGREQ.
void appendLength(QByteArray &out, std::int64_t length)
{
    do {
        auto byte = std::uint8_t(length % 128);
        length /= 128;
        if (length > 0)
            byte |= 0x80;
        out.append(char(byte));
    } while (length > 0);
}

void append16(QByteArray &out, std::uint16_t value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xff));
}

void appendString(QByteArray &out, const QByteArray &text)
{
    // The length and the text are cut at the same 65535 bytes; if they differed, the broker would
    // misread every field after this one.
    append16(out, std::uint16_t(std::min<qsizetype>(text.size(), 0xffff)));
    out.append(text.left(0xffff));
}

QByteArray packet(std::uint8_t first, const QByteArray &body)
{
    QByteArray out;
    // Five bytes cover the type byte and the longest length field, four bytes.
    out.reserve(body.size() + 5);
    out.append(char(first));
    appendLength(out, body.size());
    out.append(body);
    return out;
}

std::uint16_t read16(const char *p)
{
    // Each byte is made unsigned first: where `char` is signed, 0xFF would otherwise become -1 and
    // fill the high byte. Callers make sure that two bytes are there.
    return std::uint16_t((std::uint8_t(p[0]) << 8) | std::uint8_t(p[1]));
}

} // namespace

QByteArray connect(const ConnectFields &fields)
{
    QByteArray body;
    appendString(body, QByteArrayLiteral("MQTT"));
    body.append(char(4)); // protocol level: 3.1.1
    std::uint8_t flags = fields.cleanSession ? 0x02 : 0;
    const bool login = !fields.user.isEmpty();
    if (login)
        flags |= 0x80;
    // MQTT 3.1.1 allows no password without a user name, so a password alone is left out.
    if (login && !fields.password.isEmpty())
        flags |= 0x40;
    body.append(char(flags));
    append16(body, fields.keepAliveSeconds);
    // The protocol fixes this order, and the flags announce which fields follow. The conditions
    // here must match those that set the flags.
    appendString(body, fields.clientId);
    if (login)
        appendString(body, fields.user);
    if (login && !fields.password.isEmpty())
        appendString(body, fields.password);
    return packet(Connect << 4, body);
}

QByteArray subscribe(std::uint16_t id, const QByteArray &filter, int qos)
{
    QByteArray body;
    append16(body, id);
    appendString(body, filter);
    body.append(char(qos & 3));
    // The low bits 0x02 are required in a SUBSCRIBE; a broker closes the connection over any other
    // value.
    return packet((Subscribe << 4) | 0x02, body);
}

void appendPuback(QByteArray &out, std::uint16_t id)
{
    // Appends to the caller's buffer so that several acknowledgements can share one write. Id 10
    // gives 0x40 0x02 0x00 0x0A.
    out.append(char(Puback << 4));
    out.append(char(2));
    append16(out, id);
}

QByteArray pingreq()
{
    return packet(Pingreq << 4, {});
}

QByteArray disconnect()
{
    return packet(Disconnect << 4, {});
}

char *Reader::space(qsizetype size)
{
    const qsizetype live = m_end - m_begin;
    // Shrinks only when a quarter of the buffer would do, which avoids switching back and forth
    // between sizes. With 1 MiB held, 10 KiB unread and 64 KiB asked for, the unread bytes move to
    // a new buffer of 256 KiB.
    if (m_buffer.capacity() > KeptCapacity && live + size <= m_buffer.capacity() / 4) {
        QByteArray smaller(std::max(KeptCapacity, live + size), Qt::Uninitialized);
        if (live > 0)
            std::memcpy(smaller.data(), m_buffer.constData() + m_begin, std::size_t(live));
        m_buffer.swap(smaller);
        m_begin = 0;
        m_end = live;
    }
    if (m_buffer.size() - m_end < size) {
        // Moving the unread bytes to the front may free enough room without growing. It also
        // changes `m_end`, so the room is measured again.
        compact();
        if (m_buffer.size() - m_end < size)
            m_buffer.resize(m_end + size);
    }
    return m_buffer.data() + m_end;
}

void Reader::commit(qsizetype size)
{
    // Limits the count to the room there is, so `m_end` neither moves back nor passes the end of
    // the buffer.
    m_end = std::min(m_end + std::max<qsizetype>(size, 0), m_buffer.size());
}

void Reader::append(const char *data, qsizetype size)
{
    // An empty read may come without a pointer, which memcpy must not see.
    if (size <= 0)
        return;
    std::memcpy(space(size), data, std::size_t(size));
    commit(size);
}

void Reader::clear()
{
    m_begin = m_end = 0;
    m_skip = 0;
    // Only this makes a reader usable again after a malformed packet; a new connection must not
    // inherit the old stream's state.
    m_broken = false;
    if (m_buffer.capacity() > KeptCapacity)
        m_buffer = QByteArray();
}

void Reader::compact()
{
    if (m_begin == 0)
        return;
    // The old and new places can overlap, which memcpy does not allow.
    std::memmove(m_buffer.data(), m_buffer.constData() + m_begin, std::size_t(m_end - m_begin));
    m_end -= m_begin;
    m_begin = 0;
}

Reader::Status Reader::malformed(QString *error, const QString &why)
{
    m_broken = true;
    if (error)
        *error = why;
    return Status::Malformed;
}

// While a packet is incomplete, `m_begin` stays at its first byte, and the next call parses it
// again from there. `packet` may be reset before NeedMore or Malformed is returned, so its
// contents count only with Status::Packet.
Reader::Status Reader::next(Packet &packet, QString *error)
{
    if (m_broken)
        return malformed(error, QStringLiteral("the stream broke off earlier"));
    // Drops the rest of an oversized payload first. With 1000 bytes to skip and 300 buffered, 700
    // remain and the buffer is emptied; once none remain, the bytes left start the next packet.
    if (m_skip > 0) {
        const std::int64_t dropped = std::min<std::int64_t>(m_skip, m_end - m_begin);
        m_begin += dropped;
        m_skip -= dropped;
        if (m_skip > 0) {
            m_begin = m_end = 0;
            return Status::NeedMore;
        }
    }
    const char *p = m_buffer.constData() + m_begin;
    const qsizetype available = m_end - m_begin;
    if (available == 0) {
        m_begin = m_end = 0;
        return Status::NeedMore;
    }

    // The fixed header: type and flags, then the remaining length in
    // one to four bytes of seven bits each.
    std::int64_t length = 0;
    qsizetype header = 0;
    for (qsizetype i = 1;; ++i) {
        if (i >= available)
            return Status::NeedMore;
        const auto byte = std::uint8_t(p[i]);
        // For 0xC1 0x02 this adds 65 and 2 << 7, giving 321, and `header` becomes 3 with the type
        // byte.
        length |= std::int64_t(byte & 0x7f) << (7 * (i - 1));
        if (!(byte & 0x80)) {
            header = i + 1;
            break;
        }
        if (i == 4)
            return malformed(error, QStringLiteral("a packet length of more than four bytes"));
    }
    const auto type = Type(std::uint8_t(p[0]) >> 4);
    const auto flags = std::uint8_t(p[0] & 0x0f);
    if (type == 0 || type == 15)
        return malformed(error, QStringLiteral("a packet of type %1, not MQTT 3.1.1").arg(type));

    packet = Packet {};
    packet.type = type;
    packet.flags = flags;
    const char *body = p + header;
    const std::int64_t whole = header + length;

    if (type == Publish) {
        const int qos = (flags >> 1) & 3;
        if (qos == 3)
            return malformed(error, QStringLiteral("a message with QoS 3"));
        if (length < 2)
            return malformed(error, QStringLiteral("a message without a topic"));
        if (available < header + 2)
            return Status::NeedMore;
        const std::int64_t topicSize = read16(body);
        // The topic's length field, the topic and, above QoS 0, the id. A packet of length 50 with
        // a 20-byte topic at QoS 1 gives 24, leaving a payload of 26. The check that follows keeps
        // the payload size from going negative.
        const std::int64_t variable = 2 + topicSize + (qos > 0 ? 2 : 0);
        if (variable > length)
            return malformed(error, QStringLiteral("a message whose topic runs past its end"));
        packet.payloadSize = length - variable;
        packet.oversized = packet.payloadSize > m_maxPayload;
        // An oversized message needs only its topic and id to be here; waiting for all of it would
        // fill the memory the limit protects.
        if (available < (packet.oversized ? header + variable : whole))
            return Status::NeedMore;
        packet.topic = QByteArray(body + 2, topicSize);
        if (qos > 0)
            packet.id = read16(body + 2 + topicSize);
        if (packet.oversized) {
            // The part of the payload already buffered is passed over now, the rest by later
            // calls: of 100000 bytes with 4000 here, `m_skip` becomes 96000.
            const std::int64_t taken = std::min<std::int64_t>(available, whole);
            m_skip = whole - taken;
            m_begin += taken;
            return Status::Packet;
        }
        packet.payload = QByteArray(body + variable, packet.payloadSize);
        m_begin += whole;
        return Status::Packet;
    }

    // Checked before waiting for the body, so an absurd length is refused without first buffering
    // that much.
    if (length > MaxControlPacket)
        return malformed(error,
                         QStringLiteral("a packet of type %1 and %2 bytes").arg(type).arg(length));
    if (available < whole)
        return Status::NeedMore;
    switch (type) {
    case Connack:
        if (length != 2)
            return malformed(error, QStringLiteral("a CONNACK of %1 bytes").arg(length));
        // Bits 7 to 1 of the acknowledge flags are reserved: a broker that
        // sets them means something this client does not know.
        if (std::uint8_t(body[0]) & 0xfe)
            return malformed(error,
                             QStringLiteral("a CONNACK with reserved flags set (0x%1)")
                                 .arg(std::uint8_t(body[0]), 2, 16, QLatin1Char('0')));
        packet.sessionPresent = (body[0] & 1) != 0;
        packet.code = std::uint8_t(body[1]);
        break;
    case Suback:
        // An id and at least one return code. Only the first code is read, which is enough because
        // subscribe() sends one filter per packet.
        if (length < 3)
            return malformed(error, QStringLiteral("a SUBACK of %1 bytes").arg(length));
        packet.id = read16(body);
        packet.code = std::uint8_t(body[2]);
        break;
    case Puback:
    case Pubrec:
    case Pubrel:
    case Pubcomp:
    case Unsuback:
        if (length != 2)
            return malformed(error, QStringLiteral("an acknowledgement of %1 bytes").arg(length));
        packet.id = read16(body);
        break;
    // Other types, such as PINGRESP, are handed out with just their type and flags.
    default:
        break;
    }
    m_begin += whole;
    return Status::Packet;
}

} // namespace MqttPacket
