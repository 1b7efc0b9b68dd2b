// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqttpacket.h"

#include <QTest>

#include <cstring>
#include <functional>

using MqttPacket::Packet;
using MqttPacket::Reader;

// Checks the MQTT packet encoder and the stream Reader with Qt's data-driven tests. Encoded
// packets are compared as hex text, parsed packets as one-line descriptions. For parsing, small
// helpers build the expected packets, feedings() lists ways to cut a stream, feed() runs a Reader
// over one such cutting, and the result must be the same for each. The two tests about memory
// write straight into the Reader through space() and commit() instead of append(). No Reader
// outlives the function that made it, so tests share no parsing state. Declaring Packet as a
// metatype lets lists of it be table columns.
Q_DECLARE_METATYPE(MqttPacket::Packet)

// The subscriber's own MQTT 3.1.1 packets: what it sends, byte for byte,
// and how the broker's byte stream is cut into packets however it arrives.
class TestMqttPacket : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: encodes_data() fills the table, then encodes() runs once per
    // row. Rename both together, or the rows are no longer found.
    void encodes_data();
    void encodes();
    void appendsPuback();
    void reads_data();
    void reads();
    void hugeMessageCostsNoMemory();
    void bigBufferIsGivenBack();
    void appendingNothingIsNothing();
    void refuses_data();
    void refuses();
};

namespace {

// fromHex drops characters that are not hex digits, so digits can be grouped by field: "10 0e
// 0004" gives four bytes. Zero bytes must come through here, as a plain literal joined with + ends
// at its first zero.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text); // spaces are skipped
}

// One line per packet, so that a mismatch shows what differs.
QString describe(const Packet &p)
{
    // The reading tests compare these texts and not the packets themselves, so a field takes part
    // in a check only if its packet type prints it here.
    switch (p.type) {
    case MqttPacket::Connack:
        return QStringLiteral("CONNACK session=%1 code=%2").arg(p.sessionPresent).arg(p.code);
    case MqttPacket::Suback:
        return QStringLiteral("SUBACK id=%1 code=%2").arg(p.id).arg(p.code);
    case MqttPacket::Publish: {
        QString text = QStringLiteral("PUBLISH flags=%1 id=%2 topic=%3 size=%4")
                           .arg(p.flags)
                           .arg(p.id)
                           .arg(QString::fromLatin1(p.topic))
                           .arg(p.payloadSize);
        // The number of bytes held is printed beside the announced size, so a reader that kept
        // part of a dropped payload would not match oversized(), which holds 0 bytes.
        if (p.oversized)
            return text + QStringLiteral(" oversized, holding %1 bytes").arg(p.payload.size());
        if (p.payload.size() <= 24)
            return text + QStringLiteral(" payload=") + QString::fromLatin1(p.payload);
        // A payload over 24 bytes is cut down to its length and a 16-bit checksum, which keeps a
        // failure readable even for 2 MiB while changed content still shows.
        return text
            + QStringLiteral(" payload of %1 bytes, checksum %2")
                  .arg(p.payload.size())
                  .arg(qChecksum(p.payload));
    }
    default:
        return QStringLiteral("type=%1 flags=%2 id=%3").arg(p.type).arg(p.flags).arg(p.id);
    }
}

// As string lists, QCOMPARE can name the first index that differs, and a missing or extra packet
// shows as a different length.
QStringList describeAll(const QList<Packet> &packets)
{
    QStringList lines;
    for (const Packet &p : packets)
        lines << describe(p);
    return lines;
}

Packet connack(bool sessionPresent, int code)
{
    Packet p;
    p.type = MqttPacket::Connack;
    p.sessionPresent = sessionPresent;
    p.code = code;
    return p;
}

Packet suback(std::uint16_t id, int code)
{
    Packet p;
    p.type = MqttPacket::Suback;
    p.id = id;
    p.code = code;
    return p;
}

Packet publish(std::uint8_t flags, std::uint16_t id, const QByteArray &topic,
               const QByteArray &payload)
{
    Packet p;
    p.type = MqttPacket::Publish;
    p.flags = flags;
    p.id = id;
    p.topic = topic;
    p.payload = payload;
    p.payloadSize = payload.size();
    return p;
}

// An oversized message keeps its flags, id and topic, but its payload is empty and payloadSize
// carries the size announced on the wire, so the two sizes differ here, unlike in publish().
Packet oversized(std::uint8_t flags, std::uint16_t id, const QByteArray &topic, std::int64_t size)
{
    Packet p = publish(flags, id, topic, {});
    p.oversized = true;
    p.payloadSize = size;
    return p;
}

Packet plain(MqttPacket::Type type, std::uint16_t id = 0)
{
    Packet p;
    p.type = type;
    p.id = id;
    return p;
}

// Packets read before the stream broke stay in the list beside the malformed flag, so a test can
// check both what came out and why reading stopped.
struct Outcome
{
    QList<Packet> packets;
    bool malformed = false;
    QString error;
};

// Feeds `stream` in pieces that `cut` chooses and takes every packet out
// after each piece, as the subscriber does after each read.
Outcome feed(const QByteArray &stream, std::int64_t maxPayload,
             const std::function<qsizetype(qsizetype offset)> &cut)
{
    Outcome out;
    Reader reader(maxPayload);
    for (qsizetype at = 0; at < stream.size() && !out.malformed;) {
        // `cut` may ask for more than is left, as the second half of a split does, so the piece is
        // clamped to the rest. It must return at least 1, or `at` would never advance.
        const qsizetype piece = std::min(cut(at), stream.size() - at);
        reader.append(stream.constData() + at, piece);
        at += piece;
        Packet packet;
        // One piece can complete several packets or none, so next() is called until it wants more
        // bytes. `packet` is reused between calls: a PINGRESP read after a PUBLISH with id 2 must
        // say id=0, so a leftover field would show.
        for (;;) {
            const Reader::Status status = reader.next(packet, &out.error);
            if (status == Reader::Status::NeedMore)
                break;
            if (status == Reader::Status::Malformed) {
                out.malformed = true;
                break;
            }
            out.packets << packet;
        }
    }
    return out;
}

// Whole, one byte at a time, in odd pieces, and split in two at every
// position (for long streams, at 64).
QList<std::pair<QString, std::function<qsizetype(qsizetype)>>> feedings(qsizetype size)
{
    QList<std::pair<QString, std::function<qsizetype(qsizetype)>>> ways = {
        {QStringLiteral("whole"), [size](qsizetype) { return size; }},
        {QStringLiteral("byte by byte"), [](qsizetype) { return 1; }},
        {QStringLiteral("in pieces of 7"), [](qsizetype) { return 7; }},
    };
    // Up to 4096 bytes each inner position is tried: a 10-byte stream gets splits 1 to 9, which
    // with the three fixed ways makes 12 feedings. Longer streams step by a 64th of their size, as
    // a run over megabytes for each position would take far too long.
    const qsizetype step = size <= 4096 ? 1 : size / 64;
    for (qsizetype split = 1; split < size; split += step) {
        // The first call, at offset 0, returns the split position; the next returns the full size,
        // which feed() clamps to the remainder.
        ways.append({QStringLiteral("split at %1").arg(split),
                     [split, size](qsizetype at) { return at < split ? split : size; }});
    }
    return ways;
}

} // namespace

void TestMqttPacket::encodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");

    // The same `fields` object is changed from row to row, so the order of the rows matters. The
    // first row sets only the client id, so its 02 and 001e also pin the defaults: clean session
    // and a keep-alive of 30 seconds.
    MqttPacket::ConnectFields fields;
    fields.clientId = "c1";
    QTest::newRow("CONNECT, clean session")
        << MqttPacket::connect(fields)
        << hex("10 0e 0004") + "MQTT" + hex("04 02 001e 0002") + "c1";

    // Remaining length 0x1b is 27: 10 bytes up to the keep-alive, 2 for the id's length and 15 for
    // the id. The flags byte drops to 00 without a clean session, and 600 seconds is 0x0258.
    fields.clientId = "voltari-collect";
    fields.cleanSession = false;
    fields.keepAliveSeconds = 600;
    QTest::newRow("CONNECT, kept session")
        << MqttPacket::connect(fields)
        << hex("10 1b 0004") + "MQTT" + hex("04 00 0258 000f") + "voltari-collect";

    fields.clientId = {};
    fields.cleanSession = true;
    fields.keepAliveSeconds = 0;
    QTest::newRow("CONNECT, no client id, no keep-alive")
        << MqttPacket::connect(fields) << hex("10 0c 0004") + "MQTT" + hex("04 02 0000 0000");

    fields.clientId = "c1";
    fields.keepAliveSeconds = 30;
    // The user name sets 0x80 in the connect flags, next to 0x02 for the clean session, giving 82.
    // A password adds 0x40, giving c2 in the row after.
    fields.user = "anna";
    QTest::newRow("CONNECT, user without password")
        << MqttPacket::connect(fields)
        << hex("10 14 0004") + "MQTT" + hex("04 82 001e 0002") + "c1" + hex("0004") + "anna";

    fields.password = "s3cret";
    QTest::newRow("CONNECT, user and password") << MqttPacket::connect(fields)
                                                << hex("10 1c 0004") + "MQTT"
            + hex("04 c2 001e 0002") + "c1" + hex("0004") + "anna" + hex("0006") + "s3cret";

    // A password alone is no login: neither flag is set, nothing is sent.
    fields.user = {};
    QTest::newRow("CONNECT, password without user")
        << MqttPacket::connect(fields)
        << hex("10 0e 0004") + "MQTT" + hex("04 02 001e 0002") + "c1";

    fields.password = {};
    // The remaining length is 10 + 2 + 200 = 212. It is sent seven bits at a time, lowest first,
    // with the top bit meaning that more follows: 212 is 1 * 128 + 84, so 0x54 with the top bit
    // set gives d4, then 01.
    fields.clientId = QByteArray(200, 'c');
    QTest::newRow("CONNECT, remaining length in two bytes")
        << MqttPacket::connect(fields)
        << hex("10 d4 01 0004") + "MQTT" + hex("04 02 001e 00c8") + QByteArray(200, 'c');

    // 0x16 is 22: 2 for the packet id, 2 for the filter's length, 17 for the filter and 1 for the
    // QoS. The low bits of 82 are the fixed 0010 that the standard demands for SUBSCRIBE.
    QTest::newRow("SUBSCRIBE") << MqttPacket::subscribe(1, "voltari/+/reading", 1)
                               << hex("82 16 0001 0011") + "voltari/+/reading" + hex("01");
    QTest::newRow("SUBSCRIBE, QoS 0, high id")
        << MqttPacket::subscribe(0xabcd, "#", 0) << hex("82 06 abcd 0001") + "#" + hex("00");
    QTest::newRow("SUBSCRIBE, remaining length in two bytes")
        << MqttPacket::subscribe(2, QByteArray(300, 'f'), 1)
        << hex("82 b1 02 0002 012c") + QByteArray(300, 'f') + hex("01");
    // 20005 bytes remain: 37 + 28 * 128 + 1 * 16384, hence a5 9c 01.
    QTest::newRow("SUBSCRIBE, remaining length in three bytes")
        << MqttPacket::subscribe(3, QByteArray(20000, 'f'), 2)
        << hex("82 a5 9c 01 0003 4e20") + QByteArray(20000, 'f') + hex("02");

    QTest::newRow("PINGREQ") << MqttPacket::pingreq() << hex("c0 00");
    QTest::newRow("DISCONNECT") << MqttPacket::disconnect() << hex("e0 00");
}

void TestMqttPacket::encodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
}

void TestMqttPacket::appendsPuback()
{
    // Acknowledgements queue up behind what is already waiting to go out.
    QByteArray out = MqttPacket::pingreq();
    // Each acknowledgement adds four bytes at the end: 40, 02 and the id with its high byte first.
    // 0xfe01 has two different bytes, so a swapped order would show.
    MqttPacket::appendPuback(out, 7);
    MqttPacket::appendPuback(out, 0xfe01);
    QCOMPARE(out.toHex(' '), hex("c0 00 40 02 0007 40 02 fe01").toHex(' '));
}

void TestMqttPacket::reads_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<qint64>("maxPayload");
    QTest::addColumn<QList<Packet>>("expected");

    const qint64 mib = 1 << 20;
    QTest::newRow("CONNACK accepted")
        << hex("20 02 00 00") << mib << QList<Packet> {connack(false, 0)};
    QTest::newRow("CONNACK, session present")
        << hex("20 02 01 00") << mib << QList<Packet> {connack(true, 0)};
    QTest::newRow("CONNACK refused: not authorised")
        << hex("20 02 00 05") << mib << QList<Packet> {connack(false, 5)};
    QTest::newRow("SUBACK granted QoS 1")
        << hex("90 03 0007 01") << mib << QList<Packet> {suback(7, 1)};
    QTest::newRow("SUBACK refused")
        << hex("90 03 1234 80") << mib << QList<Packet> {suback(0x1234, 0x80)};
    QTest::newRow("PUBLISH QoS 0")
        << hex("30 07 0003") + "a/b" + "hi" << mib << QList<Packet> {publish(0, 0, "a/b", "hi")};
    QTest::newRow("PUBLISH QoS 1") << hex("32 0e 0003") + "a/b" + hex("beef") + "{\"n\":1}" << mib
                                   << QList<Packet> {publish(2, 0xbeef, "a/b", "{\"n\":1}")};
    // The low half of 3b is 0x0b: 8 for a repeated delivery, 2 for QoS 1 and 1 for retained. The
    // flags are expected as they came, not split up.
    QTest::newRow("PUBLISH QoS 1, again, retained") << hex("3b 08 0001") + "t" + hex("0005")
            + "abc" << mib << QList<Packet> {publish(0x0b, 5, "t", "abc")};
    QTest::newRow("PUBLISH, empty payload")
        << hex("30 03 0001") + "t" << mib << QList<Packet> {publish(0, 0, "t", {})};
    QTest::newRow("PINGRESP") << hex("d0 00") << mib << QList<Packet> {plain(MqttPacket::Pingresp)};
    QTest::newRow("PUBACK") << hex("40 02 0009") << mib
                            << QList<Packet> {plain(MqttPacket::Puback, 9)};

    QTest::newRow("a session's packets in one chunk")
        << hex("20 02 00 00  90 03 0001 01") + hex("32 08 0001") + "t" + hex("0002") + "x=1"
            + hex("d0 00") + hex("30 04 0001") + "ty" + hex("40 02 0003")
        << mib << QList<Packet> {connack(false, 0),         suback(1, 1),
                                 publish(2, 2, "t", "x=1"), plain(MqttPacket::Pingresp),
                                 publish(0, 0, "t", "y"),   plain(MqttPacket::Puback, 3)};

    // cb 01 is 75 + 128 = 203: 2 + 3 for the topic, 2 for the id and 196 of payload. The PINGRESP
    // behind it would be misread if the length were off by even one byte.
    QTest::newRow("remaining length in two bytes")
        << hex("32 cb 01 0003") + "a/b" + hex("0001") + QByteArray(196, 'p') + hex("d0 00") << mib
        << QList<Packet> {publish(2, 1, "a/b", QByteArray(196, 'p')), plain(MqttPacket::Pingresp)};
    QTest::newRow("remaining length in three bytes")
        << hex("30 a5 9c 01 0003") + "a/b" + QByteArray(20000, 'p') + hex("d0 00") << mib
        << QList<Packet> {publish(0, 0, "a/b", QByteArray(20000, 'p')),
                          plain(MqttPacket::Pingresp)};
    // 2,097,157 bytes: 0x200005.
    QTest::newRow("remaining length in four bytes, kept")
        << hex("30 85 80 80 01 0003") + "a/b" + QByteArray(0x200000, 'p') + hex("d0 00") << 3 * mib
        << QList<Packet> {publish(0, 0, "a/b", QByteArray(0x200000, 'p')),
                          plain(MqttPacket::Pingresp)};

    // The limit is inclusive and counts the payload alone: the remaining length is 9, yet the 4
    // payload bytes fit a limit of 4.
    QTest::newRow("payload at the limit is kept") << hex("32 09 0001") + "t" + hex("0004")
            + "1234" << qint64(4) << QList<Packet> {publish(2, 4, "t", "1234")};
    QTest::newRow("oversized QoS 1, then the next packet")
        << hex("32 0d 0001") + "t" + hex("0005") + "12345678" + hex("40 02 0006") << qint64(4)
        << QList<Packet> {oversized(2, 5, "t", 8), plain(MqttPacket::Puback, 6)};
    // The message after the dropped one must come out as an ordinary one, so neither skipped bytes
    // nor the oversized mark may carry over into it.
    QTest::newRow("oversized QoS 0 between messages")
        << hex("30 04 0001") + "ta" + hex("30 0b 0003") + "a/b" + "123456" + hex("30 05 0001")
            + "tbc"
        << qint64(4)
        << QList<Packet> {publish(0, 0, "t", "a"), oversized(0, 0, "a/b", 6),
                          publish(0, 0, "t", "bc")};
    QTest::newRow("oversized, remaining length in four bytes")
        << hex("32 87 80 80 01 0003") + "a/b" + hex("0102") + QByteArray(0x200000, 'p')
            + hex("d0 00")
        << mib
        << QList<Packet> {oversized(2, 0x0102, "a/b", 0x200000), plain(MqttPacket::Pingresp)};
    // Even at limit 0 an empty payload is not oversized, since 0 does not exceed 0; one byte does.
    QTest::newRow("everything oversized: limit 0") << hex("30 04 0001") + "ta" + hex("30 03 0001")
            + "t" << qint64(0) << QList<Packet> {oversized(0, 0, "t", 1), publish(0, 0, "t", {})};
}

void TestMqttPacket::reads()
{
    QFETCH(QByteArray, stream);
    QFETCH(qint64, maxPayload);
    QFETCH(QList<Packet>, expected);

    const QStringList wanted = describeAll(expected);
    for (const auto &[how, cut] : feedings(stream.size())) {
        const Outcome out = feed(stream, maxPayload, cut);
        QVERIFY2(!out.malformed, qPrintable(how + QStringLiteral(": ") + out.error));
        const QStringList got = describeAll(out.packets);
        // QCOMPARE returns from the function when it fails, so the way of feeding has to be
        // printed before it.
        if (got != wanted) {
            qWarning() << "fed" << how;
            QCOMPARE(got, wanted);
        }
    }
}

void TestMqttPacket::hugeMessageCostsNoMemory()
{
    // The largest message MQTT can carry, read as a socket delivers it:
    // nothing of its payload stays, and the packet after it is whole.
    constexpr qsizetype chunk = 64 * 1024;
    Reader reader(1 << 20);
    // ff ff ff 7f is four groups of seven set bits, 268,435,455, the highest remaining length
    // there is. Topic length, topic and id take 2 + 3 + 2 = 7 of it, and the rest is payload.
    const QByteArray head = hex("32 ff ff ff 7f 0003") + "a/b" + hex("0042");
    const std::int64_t remaining = 0x0fffffff - 7; // after the topic and the id
    std::int64_t left = remaining;
    reader.append(head.constData(), head.size());
    QList<Packet> packets;
    Packet packet;
    QString error;
    while (left > 0) {
        const qsizetype n = qsizetype(std::min<std::int64_t>(left, chunk));
        // space(n) lends room inside the Reader and commit(n) counts the bytes written there as
        // received, the way a socket read would fill it without a copy. Only committed bytes may
        // be parsed.
        std::memset(reader.space(n), 'p', std::size_t(n));
        reader.commit(n);
        left -= n;
        Reader::Status status;
        while ((status = reader.next(packet, &error)) == Reader::Status::Packet)
            packets << packet;
        QVERIFY2(status == Reader::Status::NeedMore, qPrintable(error));
        // Checked after each of the 4096 chunks, so payload that piled up would be caught in the
        // second round and not after 256 MiB.
        QVERIFY(reader.buffered() <= chunk);
    }
    // The length is passed because the second byte is zero and would end a C string.
    reader.append("\xd0\x00", 2);
    while (reader.next(packet, &error) == Reader::Status::Packet)
        packets << packet;
    QCOMPARE(describeAll(packets),
             describeAll({oversized(2, 0x42, "a/b", remaining), plain(MqttPacket::Pingresp)}));
    QCOMPARE(reader.buffered(), qsizetype(0));
}

void TestMqttPacket::bigBufferIsGivenBack()
{
    // A message at the limit grows the buffer; the reads after it, a few
    // small packets each, do not keep that memory.
    constexpr qsizetype chunk = 64 * 1024;
    Reader reader(4 << 20);
    // 83 80 80 02 is 3 + 2 * 2,097,152 = 4,194,307: three bytes of topic field and a payload of
    // exactly 4 MiB, which the limit still keeps.
    const QByteArray big = hex("30 83 80 80 02 0001") + "t" + QByteArray(4 << 20, 'p');
    reader.append(big.constData(), big.size());
    Packet packet;
    QCOMPARE(reader.next(packet), Reader::Status::Packet);
    QCOMPARE(packet.payloadSize, 4 << 20);
    QVERIFY(reader.capacity() >= 4 << 20);
    const QByteArray small = hex("d0 00");
    for (int i = 0; i < 3; ++i) {
        // Room for a whole chunk is asked for, but only two bytes are committed, as when a socket
        // delivers less than the buffer could take. The capacity has to drop on the first such
        // read already.
        std::memcpy(reader.space(chunk), small.constData(), std::size_t(small.size()));
        reader.commit(small.size());
        QCOMPARE(reader.next(packet), Reader::Status::Packet);
        QCOMPARE(packet.type, MqttPacket::Pingresp);
        QVERIFY2(reader.capacity() <= 4 * chunk, qPrintable(QString::number(reader.capacity())));
    }

    // And a connection's end gives it back too.
    reader.append(big.constData(), big.size());
    // Nothing is taken out with next() this time, so clear() has to drop a complete unread message
    // along with its memory.
    QVERIFY(reader.capacity() >= 4 << 20);
    reader.clear();
    QVERIFY2(reader.capacity() <= 4 * chunk, qPrintable(QString::number(reader.capacity())));
}

void TestMqttPacket::appendingNothingIsNothing()
{
    // An empty read may come as no pointer at all, as from an empty vector.
    Reader reader;
    reader.append(nullptr, 0);
    // The two bytes of one PINGRESP arrive apart with an empty append between them, so a null
    // append must leave a half-received packet as it was.
    reader.append("\xd0", 1);
    reader.append(nullptr, 0);
    reader.append("\x00", 1);
    Packet packet;
    QCOMPARE(reader.next(packet), Reader::Status::Packet);
    QCOMPARE(packet.type, MqttPacket::Pingresp);
    QCOMPARE(reader.next(packet), Reader::Status::NeedMore);
}

void TestMqttPacket::refuses_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("why");

    // Each after a PINGRESP, which still comes out.
    QTest::newRow("remaining length of five bytes") << hex("30 ff ff ff ff 01") << "four bytes";
    QTest::newRow("type 0") << hex("00 00") << "type 0";
    QTest::newRow("type 15") << hex("f0 00") << "type 15";
    // The low half of 36 is 6, both QoS bits set, which makes 3; MQTT defines only 0 to 2.
    QTest::newRow("QoS 3") << hex("36 05 0001") + "t" + "xy"
                           << "QoS 3";
    // One remaining byte cannot even hold the two-byte topic length.
    QTest::newRow("PUBLISH without a topic") << hex("30 01 00") << "without a topic";
    QTest::newRow("topic longer than the packet") << hex("30 06 0005") + "abcd"
                                                  << "past its end";
    // The topic uses up the 5 bytes, and the next packet follows at once. Its d0 00 must not be
    // taken for the missing id, so the check has to go by the packet's end and not by the bytes in
    // the buffer.
    QTest::newRow("topic leaves no room for the id")
        << hex("32 05 0003") + "a/b" + hex("d0 00") << "past its end";
    QTest::newRow("CONNACK of 3 bytes") << hex("20 03 00 00 00") << "CONNACK of 3 bytes";
    QTest::newRow("CONNACK of 1 byte") << hex("20 01 00") << "CONNACK of 1 bytes";
    QTest::newRow("CONNACK with reserved flags")
        << hex("20 02 03 00") << "CONNACK with reserved flags set (0x03)";
    QTest::newRow("SUBACK without a code") << hex("90 02 0001") << "SUBACK of 2 bytes";
    QTest::newRow("PUBACK of 3 bytes") << hex("40 03 0001 00") << "acknowledgement of 3 bytes";
    // Refused at its header, before its body is waited for.
    QTest::newRow("control packet over the limit")
        << hex("90 81 80 04") << "type 9 and 65537 bytes";
}

void TestMqttPacket::refuses()
{
    QFETCH(QByteArray, stream);
    QFETCH(QString, why);

    const QByteArray whole = hex("d0 00") + stream;
    for (const auto &[how, cut] : feedings(whole.size())) {
        const Outcome out = feed(whole, 1 << 20, cut);
        // For the SUBACK over the limit only the header is in the stream: 81 80 04 is 1 + 4 *
        // 16384 = 65537. A reader that waited for the body would end with NeedMore and fail here.
        QVERIFY2(out.malformed, qPrintable(how));
        QVERIFY2(out.error.contains(why), qPrintable(how + QStringLiteral(": ") + out.error));
        // The good packet in front must come out exactly once, even when it arrives in the same
        // piece as the broken bytes.
        QCOMPARE(describeAll(out.packets), describeAll({plain(MqttPacket::Pingresp)}));
    }

    // Once broken, good bytes do not mend the stream; clear() starts afresh.
    Reader reader;
    reader.append(stream.constData(), stream.size());
    Packet packet;
    QString error;
    QCOMPARE(reader.next(packet, &error), Reader::Status::Malformed);
    reader.append("\xd0\x00", 2);
    // Asked twice, with the text cleared each time, to show that the refusal lasts and that next()
    // gives its reason again on each call.
    for (int i = 0; i < 2; ++i) {
        error.clear();
        QCOMPARE(reader.next(packet, &error), Reader::Status::Malformed);
        QVERIFY(!error.isEmpty());
    }
    // After clear() the same two bytes that were refused above are read as a packet, so neither
    // the broken state nor old bytes remain.
    reader.clear();
    reader.append("\xd0\x00", 2);
    QCOMPARE(reader.next(packet, &error), Reader::Status::Packet);
    QCOMPARE(packet.type, MqttPacket::Pingresp);
}

// Runs the tests under a QCoreApplication, without a display. The moc output is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMqttPacket)
#include "tst_mqttpacket.moc"
