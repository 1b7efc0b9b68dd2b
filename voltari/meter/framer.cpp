// SPDX-License-Identifier: GPL-3.0-or-later
#include "framer.h"

#include <algorithm>

// Sorts one block into a frame or a count of bytes to drop, without touching the framer's state;
// reset() clears the state that push() keeps between calls.
Framer::BlockResult Framer::handleBlock(std::span<const std::uint8_t> block)
{
    BlockResult r;
    if (!block.empty() && block[0] == StartByte) {
        r.accepted = true;
        const std::size_t n = std::min<std::size_t>(block.size() - 1, r.payload.size());
        std::copy_n(block.begin() + 1, n, r.payload.begin());
        return r;
    }
    // Positions are counted from 1, as the meter's frame is.
    r.discard = 8;
    for (std::size_t k = 2; k <= 8 && k <= block.size(); ++k) {
        if (block[k - 1] == StartByte) {
            r.discard = int(k) - 1;
            break;
        }
    }
    return r;
}

void Framer::reset()
{
    m_pending.clear();
    m_discard = 0;
    // A push() still running sees the changed generation and returns without touching m_pending
    // again.
    ++m_generation;
}
