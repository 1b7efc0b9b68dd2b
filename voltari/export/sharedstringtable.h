// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

// The workbook's shared strings: each distinct cell text once, in the order
// first used, and how many cells refer to them.
class SharedStringTable
{
public:
    // The index of `text`, added if new; counts one more reference.
    std::uint32_t add(QStringView text);
    // Counts one more reference to the string at `index`.
    void addReference() { ++m_references; }

    std::uint32_t referenceCount() const { return m_references; }
    std::span<const QString> strings() const { return m_strings; }

private:
    void grow();

    std::vector<QString> m_strings;
    std::vector<std::uint32_t> m_hashes; // of each string, to compare and rehash cheaply
    // Open addressing: string index + 1 per slot, 0 for a free slot. QHash's
    // string hash is built for untrusted keys and costs more than the rest
    // of an export; cell texts are short and our own.
    std::vector<std::uint32_t> m_slots;
    std::uint32_t m_references = 0;
};
