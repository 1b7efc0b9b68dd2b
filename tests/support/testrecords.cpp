// SPDX-License-Identifier: GPL-3.0-or-later
#include "testrecords.h"

#include <algorithm>

namespace TestRecords {

// Builds records byte by byte and turns them back into raw bytes. make() lays out the eight
// payload bytes and leaves the filling of the record to raw().
ReadingRecord make(std::uint8_t function, std::uint8_t mainRange, std::uint8_t secondaryRange,
                   int mainCount, int secondaryCount, std::uint8_t status, double date, double time)
{
    // -650 becomes 0xFD76, sent as 0x76, 0xFD.
    const auto m = std::uint16_t(mainCount);
    const auto s = std::uint16_t(secondaryCount);
    return raw({function, mainRange, secondaryRange, std::uint8_t(m & 0xFF), std::uint8_t(m >> 8),
                std::uint8_t(s & 0xFF), std::uint8_t(s >> 8), status},
               date, time);
}

ReadingRecord raw(std::initializer_list<std::uint8_t> payload, double date, double time)
{
    ReadingRecord r;
    // Bytes after the eighth are dropped, and a shorter list sets only the first ones.
    std::copy_n(payload.begin(), std::min<std::size_t>(payload.size(), 8), r.payload.begin());
    r.date = date;
    r.time = time;
    return r;
}

QByteArray bytesOf(const std::vector<ReadingRecord> &records)
{
    // Copies the records as they lie in memory.
    return QByteArray(reinterpret_cast<const char *>(records.data()),
                      qsizetype(records.size() * sizeof(ReadingRecord)));
}

} // namespace TestRecords
