// SPDX-License-Identifier: GPL-3.0-or-later
// The MQTT reader against any byte stream from a broker, in any chunking:
// nothing crashes; the packets and the verdict are the same as when the
// stream comes in one piece; a message's payload is whole or, over the
// limit, dropped with its size kept; once the stream is malformed it stays
// so; and what waits in the buffer never exceeds one packet's worth.
//
// Input: the stream from the front; from the back, the limit on payloads
// and then the chunking (each read a length and how it is done).

#include "mqttpacket.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using MqttPacket::Packet;
using MqttPacket::Reader;

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "mqtt packet: %s\n", what);
        std::abort();
    }
}

struct Read
{
    std::size_t length;
    bool intoSpace; // space() and commit(), as from a socket; else append()
    bool drain; // packets taken out after it; else it waits for the next read
};

struct Outcome
{
    std::vector<Packet> packets;
    bool malformed = false;
    QString error;
    qsizetype left = 0; // buffered at the end, a packet still waiting for its rest
};

bool same(const Packet &a, const Packet &b)
{
    return a.type == b.type && a.flags == b.flags && a.id == b.id
        && a.sessionPresent == b.sessionPresent && a.code == b.code && a.topic == b.topic
        && a.payload == b.payload && a.oversized == b.oversized && a.payloadSize == b.payloadSize;
}

void checkPacket(const Packet &p, std::int64_t maxPayload)
{
    check(p.type >= MqttPacket::Connect && p.type <= MqttPacket::Disconnect,
          "a packet of a type MQTT does not have");
    if (p.type != MqttPacket::Publish) {
        check(p.topic.isEmpty() && p.payload.isEmpty() && !p.oversized && p.payloadSize == 0,
              "a message's fields on another packet");
        return;
    }
    check(p.qos() != 3, "a message at QoS 3");
    check(p.qos() > 0 || p.id == 0, "an id on a message at QoS 0");
    if (p.oversized) {
        check(p.payload.isEmpty(), "an oversized message keeps its payload");
        check(p.payloadSize > maxPayload, "a message within the limit called oversized");
    } else {
        check(p.payload.size() == p.payloadSize, "a payload that is not its size");
        check(p.payloadSize <= maxPayload, "a message over the limit handed out whole");
    }
}

// Takes out every packet there is; false once the stream is malformed.
bool drain(Reader &reader, Outcome &out, std::int64_t maxPayload)
{
    // A packet still waiting for its end is at most a message with the
    // longest topic and a payload at the limit, or a control packet at its
    // limit, each with a five-byte header.
    const qsizetype bound = 5 + std::max<qsizetype>(64 * 1024, 2 + 0xffff + 2 + maxPayload);
    Packet packet;
    for (;;) {
        switch (reader.next(packet, &out.error)) {
        case Reader::Status::NeedMore:
            check(reader.buffered() < bound, "more buffered than one packet needs");
            return true;
        case Reader::Status::Malformed:
            check(!out.error.isEmpty(), "malformed without a reason");
            out.malformed = true;
            return false;
        case Reader::Status::Packet:
            checkPacket(packet, maxPayload);
            out.packets.push_back(packet);
            break;
        }
    }
}

Outcome run(const std::vector<std::uint8_t> &stream, const std::vector<Read> &reads,
            std::int64_t maxPayload)
{
    Outcome out;
    Reader reader(maxPayload);
    std::size_t at = 0;
    qsizetype appended = 0;
    for (const Read &r : reads) {
        const std::size_t n = std::min(r.length, stream.size() - at);
        const auto *from = reinterpret_cast<const char *>(stream.data()) + at;
        if (r.intoSpace) {
            // Room for more than arrives, as a socket read asks for.
            char *room = reader.space(qsizetype(n) + 64);
            if (n > 0)
                std::memcpy(room, from, n);
            reader.commit(qsizetype(n));
        } else {
            reader.append(from, qsizetype(n));
        }
        at += n;
        appended += qsizetype(n);
        check(reader.buffered() <= appended, "more buffered than was read");
        if (r.drain && !drain(reader, out, maxPayload))
            break;
    }
    if (!out.malformed)
        drain(reader, out, maxPayload);
    out.left = reader.buffered();
    if (out.malformed) {
        // Broken for good, whatever comes after.
        Packet packet;
        QString again;
        check(reader.next(packet, &again) == Reader::Status::Malformed && !again.isEmpty(),
              "a malformed stream went on");
        reader.append("\xd0\x00", 2);
        again.clear();
        check(reader.next(packet, &again) == Reader::Status::Malformed && !again.isEmpty(),
              "a malformed stream went on after more bytes");
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    // Small, so that messages over it come often.
    const auto maxPayload = in.ConsumeIntegralInRange<std::int64_t>(0, 48);
    std::vector<Read> reads;
    std::size_t planned = 0;
    while (in.remaining_bytes() >= 2) {
        const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, 64);
        const auto how = in.ConsumeIntegral<std::uint8_t>();
        reads.push_back({length, (how & 1) != 0, (how & 6) != 6});
        planned += length;
        if (planned >= in.remaining_bytes())
            break;
    }
    const std::vector<std::uint8_t> stream = in.ConsumeRemainingBytes<std::uint8_t>();
    if (planned < stream.size())
        reads.push_back({stream.size() - planned, false, true});

    const Outcome chunked = run(stream, reads, maxPayload);
    const Outcome whole = run(stream, {{stream.size(), false, true}}, maxPayload);
    check(chunked.malformed == whole.malformed, "the chunking changed the verdict");
    check(!whole.malformed || chunked.error == whole.error, "the chunking changed the reason");
    check(chunked.packets.size() == whole.packets.size(), "the chunking changed the packets");
    check(whole.malformed || chunked.left == whole.left, "the chunking changed what waits");
    for (std::size_t i = 0; i < whole.packets.size(); ++i)
        check(same(chunked.packets[i], whole.packets[i]), "the chunking changed a packet");
    return 0;
}
