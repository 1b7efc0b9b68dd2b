// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "readingrecord.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// What a journal's readings extend: the log file that was opened or last
// saved, as it was on disk then, or an untitled log.
struct JournalBase
{
    QString path; // empty: untitled
    std::int64_t size = -1; // -1: the file did not exist
    std::int64_t modifiedMs = 0; // modification time, ms since the epoch (UTC)

    bool isUntitled() const { return path.isEmpty(); }
    // The file at `path` as it is on disk now.
    static JournalBase ofFile(const QString &path);
    friend bool operator==(const JournalBase &, const JournalBase &) = default;
};

// The meter a journal's readings came from, so that recovery can say
// whose readings it offers.
struct JournalMeter
{
    QString name; // its name on the broker, as the window shows it
    QString device; // the device it was found on
    int port = 0; // its COM number; 0: not known

    bool isKnown() const { return !name.isEmpty() || port > 0; }
    friend bool operator==(const JournalMeter &, const JournalMeter &) = default;
};

// A journal file: a header naming its base and its meter, then whole
// reading records.
//
//   0  16  "VOLTARI JOURNAL\n"
//  16   4  format version (2; 1 has no meter), little-endian
//  20   4  header length = offset of the first record
//  24   8  base file size, -1 when none
//  32   8  base file modification time, ms since the epoch
//  40   4  length of the base path in bytes
//  44   n  base path, UTF-8 (empty for an untitled log)
// version 2 goes on with the meter:
//       4  its COM number, 0 when not known
//       4  length of its name in bytes, then the name, UTF-8
//       4  length of its device in bytes, then the device, UTF-8
//
// The records follow back to back, as in a log file.
namespace JournalFormat {

constexpr char Magic[] = "VOLTARI JOURNAL\n";
constexpr int MagicSize = 16;
constexpr std::uint32_t Version = 2;
constexpr int FixedHeaderSize = 44;
constexpr int MaxHeaderSize = 64 * 1024;

QByteArray header(const JournalBase &base, const JournalMeter &meter = {});

struct Contents
{
    bool isJournal = false;
    JournalBase base;
    JournalMeter meter;
    std::int64_t dataStart = 0;
    std::vector<ReadingRecord> records;
    std::int64_t strayBytes = 0; // after the last whole record
    QString error; // a read that failed; the records before it are kept
};

// Reads a journal from an open descriptor: the header and every whole
// record. Anything else yields isJournal false and no records.
Contents read(int fd);

} // namespace JournalFormat
