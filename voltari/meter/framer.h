// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// Splits the meter's byte stream into 9-byte frames. There is no checksum
// and no length byte: a frame is 0x55 followed by eight payload bytes, and
// the framer relies on staying aligned once it is aligned. A 9-byte block
// that does not begin with 0x55 is dropped, and then the rest of the frame
// that seems to start inside it is dropped too: if the first 0x55 among the
// block's positions 2 to 8 is at position k, k - 1 further bytes go;
// otherwise 8 go, which realigns a frame that began at position 9.
class Framer
{
public:
    static constexpr std::uint8_t StartByte = 0x55;
    static constexpr int FrameSize = 9;
    using Payload = std::array<std::uint8_t, 8>;

    // What one block of up to 9 bytes comes to: a frame (missing payload
    // bytes of a short block are 0), or the count of further bytes to drop.
    struct BlockResult
    {
        bool accepted = false;
        Payload payload {};
        int discard = 0;
    };
    static BlockResult handleBlock(std::span<const std::uint8_t> block);

    // Feeds received bytes; `onFrame(const Payload &)` runs for each frame
    // found, in order. Bytes of an incomplete block wait for the next call.
    // `onFrame` may reset the framer; the rest of the bytes are then dropped.
    template<typename OnFrame>
    void push(std::span<const std::uint8_t> bytes, OnFrame &&onFrame)
    {
        const std::uint64_t generation = m_generation;
        m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
        std::size_t at = 0;
        for (;;) {
            if (m_discard > 0) {
                const std::size_t n
                    = std::min<std::size_t>(std::size_t(m_discard), m_pending.size() - at);
                at += n;
                m_discard -= int(n);
                m_bytesDiscarded += n;
                if (m_discard > 0)
                    break;
            }
            if (m_pending.size() - at < std::size_t(FrameSize))
                break;
            const BlockResult r = handleBlock({m_pending.data() + at, std::size_t(FrameSize)});
            at += FrameSize;
            if (r.accepted) {
                ++m_framesAccepted;
                onFrame(r.payload);
                if (m_generation != generation)
                    return;
            } else {
                m_bytesDiscarded += FrameSize;
                m_discard = r.discard;
            }
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(at));
    }

    // Forgets a partial block and any pending discard, as after reopening
    // the port.
    void reset();

    std::size_t pendingBytes() const { return m_pending.size(); }
    // True while the bytes after a rejected block are being dropped.
    bool isDiscarding() const { return m_discard > 0; }
    // How many bytes the next step takes: the rest of a discard, or what
    // completes the next block.
    std::size_t bytesWanted() const
    {
        return m_discard > 0 ? std::size_t(m_discard) : FrameSize - m_pending.size();
    }
    std::uint64_t framesAccepted() const { return m_framesAccepted; }
    std::uint64_t bytesDiscarded() const { return m_bytesDiscarded; }

private:
    std::vector<std::uint8_t> m_pending;
    int m_discard = 0;
    std::uint64_t m_generation = 0; // counts resets
    std::uint64_t m_framesAccepted = 0;
    std::uint64_t m_bytesDiscarded = 0;
};
