// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "logfileio.h"
#include "readingrecord.h"

#include <QString>

#include <cstdint>
#include <span>

// A file that grows by whole reading records: a log file written as the
// readings arrive, or the records part of a journal. A write that fails
// half way is cut back to the last whole record, so whatever is on disk
// always ends on a record boundary.
class RecordFile
{
public:
    enum class Mode {
        CreateNew, // fails when the file exists
        Append, // an existing log is continued, a missing one created
        Overwrite, // an existing file is emptied
    };

    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;

    LogFileStatus open(const QString &path, Mode mode);
    // Takes over an open descriptor whose records start at `dataStart`;
    // anything after the last whole record is cut off.
    LogFileStatus adopt(int fd, std::int64_t dataStart);

    // Writes the records at the end. On failure the file keeps every whole
    // record it held before plus those of this call that made it to disk.
    LogFileStatus append(std::span<const ReadingRecord> records);
    // Makes what was written durable (fdatasync).
    LogFileStatus sync();
    void close();

    bool isOpen() const { return m_fd >= 0; }
    // Whole records in the file, those there before it was opened included.
    std::int64_t recordCount() const { return m_records; }

private:
    LogFileStatus failure(int error) const;

    QString m_path;
    int m_fd = -1;
    std::int64_t m_dataStart = 0;
    std::int64_t m_records = 0;
    bool m_dirty = false; // records written since the last sync
};
