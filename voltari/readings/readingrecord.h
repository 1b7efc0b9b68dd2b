// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

class QDateTime;

// One accepted meter frame as it is kept in memory and in log files: the
// eight payload bytes exactly as received plus the arrival stamp.
struct ReadingRecord
{
    // A frame's bytes after its start byte, as the meter sent them.
    using Payload = std::array<std::uint8_t, 8>;

    Payload payload {};
    double date = 0.0; // day count, whole number: midnight of the day of arrival
    double time = 0.0; // day count, whole part 0: the time of day of arrival

    std::uint8_t functionCode() const { return payload[0]; }
    std::uint8_t mainRange() const { return payload[1]; }
    std::uint8_t secondaryRange() const { return payload[2]; }
    bool autoRanging() const { return (payload[7] & 0x02) != 0; }

    int mainCount() const { return meterCount(payload[3], payload[4]); }
    int secondaryCount() const { return meterCount(payload[5], payload[6]); }

    // The meter's counts are high * 256 + low where only a high byte above
    // 0x80 is negative: 0x80 itself counts as +128.
    static constexpr int meterCount(std::uint8_t low, std::uint8_t high)
    {
        const int h = high > 128 ? int(high) - 256 : int(high);
        return h * 256 + int(low);
    }

    // Builds a record from a frame's payload, stamped with one reading of the
    // clock so the date and the time always belong together.
    static ReadingRecord fromPayload(const std::uint8_t *payload8, const QDateTime &arrival);

    friend bool operator==(const ReadingRecord &, const ReadingRecord &) = default;
};

// The record is also the log file's record: its layout is fixed to the byte.
static_assert(std::endian::native == std::endian::little,
              "log files hold little-endian records copied straight from memory");
static_assert(sizeof(double) == 8);
static_assert(sizeof(ReadingRecord) == 24, "a reading record is 24 bytes, no padding");
static_assert(offsetof(ReadingRecord, payload) == 0);
static_assert(offsetof(ReadingRecord, date) == 8);
static_assert(offsetof(ReadingRecord, time) == 16);
