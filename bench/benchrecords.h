// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "readingrecord.h"

#include <cstdint>
#include <random>
#include <vector>

// A log that walks through every function and range a meter sends, one
// reading a tenth of a second apart, so the benchmarks see realistic texts.
inline std::vector<ReadingRecord> benchLog(std::size_t n)
{
    std::vector<ReadingRecord> log(n);
    std::mt19937 random(42);
    std::uniform_int_distribution<int> count(-6500, 6500);
    for (std::size_t i = 0; i < n; ++i) {
        const auto main = std::uint16_t(count(random));
        const auto sub = std::uint16_t(count(random));
        ReadingRecord &r = log[i];
        r.payload = {std::uint8_t(i / 5000 % 12), std::uint8_t(i / 1000 % 6),
                     std::uint8_t(i / 700 % 4),   std::uint8_t(main & 0xFF),
                     std::uint8_t(main >> 8),     std::uint8_t(sub & 0xFF),
                     std::uint8_t(sub >> 8),      2};
        const double seconds = 36000.0 + double(i) / 10.0;
        r.date = 45293.0 + double(int(seconds / 86400));
        r.time = (seconds - 86400.0 * double(int(seconds / 86400))) / 86400.0;
    }
    return log;
}
