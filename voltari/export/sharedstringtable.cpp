// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharedstringtable.h"

namespace {

// Gives each distinct text a stable index through a hash table with linear probing. add() hashes
// the text and walks the slots until it meets the same text or a free slot, where it appends the
// new one. grow() rebuilds the slots from the stored hashes, leaving strings and indexes as they
// are.
std::uint32_t hashOf(QStringView text)
{
    // FNV-1a over the UTF-16 code units, then a final mix so that the low
    // bits, which pick the slot, depend on every character.
    std::uint32_t h = 2166136261u;
    for (QChar c : text) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h;
}

} // namespace

std::uint32_t SharedStringTable::add(QStringView text)
{
    ++m_references;
    // Keeps the table at most half full, so the probing below meets a free slot. With 512 strings
    // in 1024 slots, the next call doubles it.
    if (m_strings.size() * 2 >= m_slots.size())
        grow();
    const std::uint32_t hash = hashOf(text);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = m_slots[slot];
        if (entry == 0) {
            const auto index = std::uint32_t(m_strings.size());
            m_slots[slot] = index + 1;
            m_strings.push_back(text.toString());
            m_hashes.push_back(hash);
            return index;
        }
        if (m_hashes[entry - 1] == hash && m_strings[entry - 1] == text)
            return entry - 1;
    }
}

void SharedStringTable::grow()
{
    std::vector<std::uint32_t> table(m_slots.empty() ? 1024 : m_slots.size() * 2, 0);
    // Works as a mask only because sizes are powers of two.
    const std::size_t mask = table.size() - 1;
    for (std::size_t i = 0; i < m_strings.size(); ++i) {
        std::size_t slot = m_hashes[i] & mask;
        while (table[slot] != 0)
            slot = (slot + 1) & mask;
        table[slot] = std::uint32_t(i + 1);
    }
    m_slots.swap(table);
}
