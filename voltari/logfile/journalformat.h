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

// A journal file: a header naming its base, then whole reading records.
//
//   0  16  "VOLTARI JOURNAL\n"
//  16   4  format version (1), little-endian
//  20   4  header length = offset of the first record
//  24   8  base file size, -1 when none
//  32   8  base file modification time, ms since the epoch
//  40   4  length of the base path in bytes
//  44   n  base path, UTF-8 (empty for an untitled log)
//
// The records follow back to back, as in a log file.
namespace JournalFormat {

constexpr char Magic[] = "VOLTARI JOURNAL\n";
constexpr int MagicSize = 16;
constexpr std::uint32_t Version = 1;
constexpr int FixedHeaderSize = 44;
constexpr int MaxHeaderSize = 64 * 1024;

QByteArray header(const JournalBase &base);

struct Contents
{
    bool isJournal = false;
    JournalBase base;
    std::int64_t dataStart = 0;
    std::vector<ReadingRecord> records;
    std::int64_t strayBytes = 0; // after the last whole record
    QString error; // a read that failed; the records before it are kept
};

// Reads a journal from an open descriptor: the header and every whole
// record. Anything else yields isJournal false and no records.
Contents read(int fd);

} // namespace JournalFormat
