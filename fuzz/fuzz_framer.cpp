// SPDX-License-Identifier: GPL-3.0-or-later
// The framer against any byte stream, pushed in any chunking and reset at
// any moment (a reopened port): every frame it accepts is the eight bytes
// after a 0x55 that began a block in the stream, exactly the frames the
// realignment rule picks out, and every byte is a frame's, discarded,
// pending or dropped by a reset, once.
//
// Input: the stream from the front; the chunking from the back (each push
// a length and whether the framer is reset before it or by the first frame
// it delivers).

#include "framer.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "framer: %s\n", what);
        std::abort();
    }
}

struct Found
{
    std::size_t end; // stream offset just past the frame
    Framer::Payload payload;
};

// The rule, applied to stream[from, to) by a framer that starts there: a
// block of 9 is a frame when it begins with 0x55; otherwise it goes, and
// with it the bytes up to the first 0x55 among its positions 2 to 8, or 8
// bytes when there is none.
struct Reference
{
    std::vector<Found> frames;
    std::size_t discarded = 0;
    std::size_t pending = 0;
};

Reference reference(const std::vector<std::uint8_t> &stream, std::size_t from, std::size_t to)
{
    Reference r;
    std::size_t p = from;
    while (p < to) {
        if (to - p < 9) {
            r.pending = to - p;
            break;
        }
        const std::uint8_t *block = stream.data() + p;
        if (block[0] == 0x55) {
            Found f {p + 9, {}};
            std::memcpy(f.payload.data(), block + 1, 8);
            r.frames.push_back(f);
            p += 9;
            continue;
        }
        std::size_t skip = 8;
        for (std::size_t k = 2; k <= 8; ++k) {
            if (block[k - 1] == 0x55) {
                skip = k - 1;
                break;
            }
        }
        const std::size_t gone = std::min(9 + skip, to - p);
        r.discarded += gone;
        p += gone;
    }
    return r;
}

struct Push
{
    std::size_t begin, end;
    bool resetBefore;
    bool resetOnFrame;
};

// A single block of up to 9 bytes: accepted exactly when it starts with
// 0x55, short payloads padded with zeros; otherwise 1 to 8 bytes more go.
void checkBlock(const std::uint8_t *data, std::size_t size)
{
    const std::size_t n = std::min<std::size_t>(size, 9);
    const Framer::BlockResult r = Framer::handleBlock({data, n});
    check(r.accepted == (n > 0 && data[0] == 0x55), "a block accepted by another byte than 0x55");
    if (r.accepted) {
        for (std::size_t i = 0; i < 8; ++i)
            check(r.payload[i] == (i + 1 < n ? data[i + 1] : 0), "a short block's payload");
        check(r.discard == 0, "an accepted block discards");
    } else {
        check(r.discard >= 1 && r.discard <= 8, "a rejected block discards 1 to 8 bytes more");
        for (std::size_t k = 2; k < std::size_t(r.discard) + 1 && k <= n; ++k)
            check(data[k - 1] != 0x55, "discarding past a start byte");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    checkBlock(data, size);

    FuzzedDataProvider in(data, size);
    std::vector<Push> plan;
    std::size_t planned = 0;
    // Integers come from the back of the input, two bytes a push, until
    // the pushes cover what stays at the front: the stream.
    while (in.remaining_bytes() >= 2) {
        const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(0, 40);
        const std::uint8_t flags = in.ConsumeIntegral<std::uint8_t>();
        plan.push_back({planned, planned + length, (flags & 0x0F) == 0x0F, (flags & 0xF0) == 0xF0});
        planned += length;
        if (planned >= in.remaining_bytes())
            break;
    }
    const std::vector<std::uint8_t> stream = in.ConsumeRemainingBytes<std::uint8_t>();
    if (plan.empty() || planned < stream.size())
        plan.push_back({planned, stream.size(), false, false});
    for (Push &p : plan) {
        p.begin = std::min(p.begin, stream.size());
        p.end = std::min(p.end, stream.size());
    }

    Framer framer;
    std::vector<Found> got;
    std::vector<Found> expected;
    std::size_t expectedDiscarded = 0;
    std::size_t dropped = 0; // pending bytes a reset threw away
    std::size_t lifeStart = 0; // where the framer's current life began

    for (const Push &push : plan) {
        if (push.resetBefore) {
            const Reference r = reference(stream, lifeStart, push.begin);
            expected.insert(expected.end(), r.frames.begin(), r.frames.end());
            expectedDiscarded += r.discarded;
            check(framer.pendingBytes() == r.pending, "bytes pending before a reset");
            dropped += framer.pendingBytes();
            framer.reset();
            lifeStart = push.begin;
        }
        bool resetInside = false;
        framer.push({stream.data() + push.begin, push.end - push.begin},
                    [&](const Framer::Payload &payload) {
                        got.push_back({0, payload});
                        if (push.resetOnFrame && !resetInside) {
                            resetInside = true;
                            framer.reset();
                        }
                    });
        if (resetInside) {
            // The frame that reset the framer ends inside this push; the
            // rest of the push is dropped, and a new life starts after it.
            const Reference r = reference(stream, lifeStart, push.end);
            const std::size_t before = expected.size();
            for (const Found &f : r.frames) {
                expected.push_back(f);
                if (expected.size() == got.size())
                    break;
            }
            check(expected.size() == got.size(), "a frame the stream does not hold");
            check(expected.size() > before, "a reset by a frame of an earlier push");
            const std::size_t frameEnd = expected.back().end;
            check(frameEnd > push.begin, "a frame delivered before its bytes arrived");
            const Reference upTo = reference(stream, lifeStart, frameEnd);
            expectedDiscarded += upTo.discarded;
            dropped += push.end - frameEnd;
            check(framer.pendingBytes() == 0, "a reset kept bytes");
            lifeStart = push.end;
        }
    }
    const Reference r = reference(stream, lifeStart, stream.size());
    expected.insert(expected.end(), r.frames.begin(), r.frames.end());
    expectedDiscarded += r.discarded;

    check(got.size() == expected.size(), "not the frames the rule picks out");
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Found &e = expected[i];
        check(got[i].payload == e.payload, "a frame's payload differs");
        check(stream[e.end - 9] == 0x55, "a frame that does not start with 0x55");
        check(std::memcmp(stream.data() + e.end - 8, got[i].payload.data(), 8) == 0,
              "a payload that is not the eight bytes after its start byte");
        check(i == 0 || e.end >= expected[i - 1].end + 9, "frames that share bytes");
    }
    check(framer.framesAccepted() == got.size(), "frames counted");
    check(framer.bytesDiscarded() == expectedDiscarded, "bytes discarded");
    check(framer.pendingBytes() == r.pending, "bytes pending");
    check(framer.pendingBytes() < 9, "a whole block left pending");
    check(9 * framer.framesAccepted() + framer.bytesDiscarded() + framer.pendingBytes() + dropped
              == stream.size(),
          "bytes not accounted for exactly once");
    return 0;
}
