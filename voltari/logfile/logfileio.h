// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "readingrecord.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

// Log files: the reading records back to back, byte for byte, nothing else.

struct LogFileStatus
{
    bool ok = false;
    QString error; // why it failed, for the user; empty on success
};

// Writes the records to `path` in one transfer. The file is replaced only
// once the new content is complete on disk, so a failed save leaves the
// previous file as it was. An empty log has no file form and is refused.
[[nodiscard]] LogFileStatus WriteLogFile(const QString &path,
                                         std::span<const ReadingRecord> records);

// Reads a log file into `records` in one transfer. The record count follows
// from the length (see logRecordCount). A file that cannot be opened leaves
// `records` untouched and says why; a file shorter than 12 bytes is an empty
// log. The file is opened for reading only, so read-only files open too.
LogFileStatus ReadLogFile(const QString &path, std::vector<ReadingRecord> &records);

// The number of records a file of `length` bytes holds: length / 24 rounded
// to the nearest whole number, exact halves (12 trailing bytes) to the
// count whose last index is even. A partial last record is zero-filled.
std::int64_t logRecordCount(std::int64_t length);
