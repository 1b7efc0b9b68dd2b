// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "readingrecord.h"

#include <QByteArray>

#include <cstdint>
#include <initializer_list>
#include <vector>

// Small builders for reading records in tests.
namespace TestRecords {

// A record from function, main range, secondary range, main count,
// secondary count and status; the counts are split into low and high bytes
// the way the meter sends them (two's complement of 16 bits).
ReadingRecord make(std::uint8_t function, std::uint8_t mainRange, std::uint8_t secondaryRange,
                   int mainCount, int secondaryCount = 0, std::uint8_t status = 0,
                   double date = 45293.0, double time = 0.5);

// A record from its eight raw payload bytes.
ReadingRecord raw(std::initializer_list<std::uint8_t> payload, double date = 45293.0,
                  double time = 0.5);

QByteArray bytesOf(const std::vector<ReadingRecord> &records);

} // namespace TestRecords
