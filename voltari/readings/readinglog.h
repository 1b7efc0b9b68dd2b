// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "readingrecord.h"

#include <cstdint>
#include <span>
#include <vector>

// The in-memory log of accepted readings, oldest first. Records are never
// changed once appended; the log is cleared by New and replaced by Open.
class ReadingLog
{
public:
    // Appends one record and returns its index.
    int append(const ReadingRecord &record)
    {
        // Grow by a quarter rather than doubling, so a long acquisition
        // holds little unused room.
        if (m_records.size() == m_records.capacity())
            m_records.reserve(m_records.capacity() + m_records.capacity() / 4 + 1024);
        m_records.push_back(record);
        return int(m_records.size()) - 1;
    }

    // Releases the storage, not just the records.
    void clear() { std::vector<ReadingRecord>().swap(m_records); }

    void replace(std::vector<ReadingRecord> records) { m_records = std::move(records); }

    int count() const { return int(m_records.size()); }
    bool isEmpty() const { return m_records.empty(); }
    const ReadingRecord &at(int index) const { return m_records[std::size_t(index)]; }
    bool contains(int index) const { return index >= 0 && index < count(); }

    // The records as they lie in memory, for the one-shot file transfer.
    std::span<const ReadingRecord> records() const { return m_records; }

private:
    std::vector<ReadingRecord> m_records;
};
