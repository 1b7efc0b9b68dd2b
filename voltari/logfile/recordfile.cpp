// SPDX-License-Identifier: GPL-3.0-or-later
#include "recordfile.h"

#include "fileio.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps a file of fixed-size records open for writing and counts the whole ones. open() starts
// from a path, adopt() from a descriptor whose records may follow a header; both close what was
// open before and set the start and count from the file's size. append() computes its offset from
// those two fields, so they must match the file. It marks the object dirty, which sync() clears;
// close() does not sync, so call sync() first where the data must be durable.
constexpr std::int64_t recordSize = sizeof(ReadingRecord);

QString tr(const char *text)
{
    return QCoreApplication::translate("RecordFile", text);
}

} // namespace

RecordFile::~RecordFile()
{
    close();
}

LogFileStatus RecordFile::failure(int error) const
{
    return {false, FileIo::systemError(error)};
}

LogFileStatus RecordFile::open(const QString &path, Mode mode)
{
    close();
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (mode == Mode::CreateNew)
        flags |= O_EXCL;
    else if (mode == Mode::Overwrite)
        flags |= O_TRUNC;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), flags, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return {false, tr("the file exists")};
        return failure(errno);
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return {false, tr("not a regular file")};
    }
    // Continuing a log whose last record is incomplete would shift every
    // record after it; such a file is left as it is.
    if (st.st_size % recordSize != 0) {
        ::close(fd);
        return {false, tr("the file does not end on a whole reading (%1 bytes)").arg(st.st_size)};
    }
    m_path = path;
    m_fd = fd;
    m_dataStart = 0;
    m_records = st.st_size / recordSize;
    m_dirty = false;
    return {true, {}};
}

LogFileStatus RecordFile::adopt(int fd, std::int64_t dataStart)
{
    close();
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return failure(errno);
    // With 24-byte records, size 175 and dataStart 100 give 75 / 24 = 3 records, so whole is 172
    // and 3 bytes go. A file shorter than dataStart counts 0 records and is extended to dataStart.
    const std::int64_t records = std::max<std::int64_t>(0, st.st_size - dataStart) / recordSize;
    const std::int64_t whole = dataStart + records * recordSize;
    if (st.st_size != whole && ::ftruncate(fd, whole) != 0)
        return failure(errno);
    // Stored once nothing more can fail: after an error the object does not hold fd, and it stays
    // the caller's to close.
    m_fd = fd;
    m_dataStart = dataStart;
    m_records = records;
    m_dirty = st.st_size != whole;
    return {true, {}};
}

LogFileStatus RecordFile::append(std::span<const ReadingRecord> records)
{
    if (m_fd < 0)
        return {false, tr("the file is not open")};
    const auto *data = reinterpret_cast<const char *>(records.data());
    const auto bytes = std::int64_t(records.size_bytes());
    const std::int64_t start = m_dataStart + m_records * recordSize;
    int error = 0;
    const std::int64_t done = FileIo::writeAt(m_fd, data, bytes, start, error);
    const std::int64_t whole = done / recordSize;
    // Whole records count even when the write failed: 60 bytes done are 2 records, and the 12
    // bytes left over are cut below.
    m_records += whole;
    if (done > 0)
        m_dirty = true;
    if (error == 0)
        return {true, {}};
    // Cut a record that was only partly written, so the file stays a log.
    if (done % recordSize != 0 && ::ftruncate(m_fd, start + whole * recordSize) != 0) {
        // The write's own error is the one to report.
    }
    return failure(error);
}

LogFileStatus RecordFile::sync()
{
    if (m_fd < 0)
        return {false, tr("the file is not open")};
    if (!m_dirty)
        return {true, {}};
    if (::fdatasync(m_fd) != 0)
        return failure(errno);
    m_dirty = false;
    return {true, {}};
}

void RecordFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_records = 0;
    m_dirty = false;
}
