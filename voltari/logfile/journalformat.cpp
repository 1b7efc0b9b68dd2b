// SPDX-License-Identifier: GPL-3.0-or-later
#include "journalformat.h"

#include "fileio.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

// Converts between the description of a journal's base and its little-endian header, and loads
// journals back. The base file is captured as size and modification time, so a later capture can
// be compared with the stored one. Reading checks the header before it looks at records, and a
// failed record read keeps the whole records that came before it.
JournalBase JournalBase::ofFile(const QString &path)
{
    JournalBase base;
    base.path = path;
    const QFileInfo info(path);
    if (info.exists()) {
        base.size = info.size();
        base.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    }
    return base;
}

namespace JournalFormat {

namespace {

constexpr std::int64_t recordSize = sizeof(ReadingRecord);

} // namespace

QByteArray header(const JournalBase &base)
{
    const QByteArray path = base.path.toUtf8();
    QByteArray bytes(FixedHeaderSize, '\0');
    std::memcpy(bytes.data(), Magic, MagicSize);
    char *p = bytes.data();
    qToLittleEndian<std::uint32_t>(Version, p + 16);
    // The length counts UTF-8 bytes, not characters: a path of 20 bytes puts the first record at
    // offset 64.
    qToLittleEndian<std::uint32_t>(std::uint32_t(FixedHeaderSize + path.size()), p + 20);
    qToLittleEndian<std::int64_t>(base.size, p + 24);
    qToLittleEndian<std::int64_t>(base.modifiedMs, p + 32);
    qToLittleEndian<std::uint32_t>(std::uint32_t(path.size()), p + 40);
    return bytes + path;
}

Contents read(int fd)
{
    Contents contents;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        contents.error = QString::fromLocal8Bit(std::strerror(errno));
        return contents;
    }
    char fixed[FixedHeaderSize];
    if (FileIo::readAt(fd, fixed, FixedHeaderSize, 0) != FixedHeaderSize
        || std::memcmp(fixed, Magic, MagicSize) != 0
        || qFromLittleEndian<std::uint32_t>(fixed + 16) != Version)
        return contents;
    const auto dataStart = std::int64_t(qFromLittleEndian<std::uint32_t>(fixed + 20));
    const auto pathSize = std::int64_t(qFromLittleEndian<std::uint32_t>(fixed + 40));
    // Both lengths come from the file, so they must agree before either is used. The limit also
    // bounds the allocation below: the path can take at most 65536 - 44 = 65492 bytes.
    if (dataStart != FixedHeaderSize + pathSize || dataStart > MaxHeaderSize
        || dataStart > st.st_size)
        return contents;
    QByteArray path(qsizetype(pathSize), '\0');
    if (FileIo::readAt(fd, path.data(), pathSize, FixedHeaderSize) != pathSize)
        return contents;

    contents.isJournal = true;
    contents.dataStart = dataStart;
    contents.base.path = QString::fromUtf8(path);
    contents.base.size = qFromLittleEndian<std::int64_t>(fixed + 24);
    contents.base.modifiedMs = qFromLittleEndian<std::int64_t>(fixed + 32);

    // With 24-byte records, 100 bytes of data give 4 records and 4 stray bytes.
    const std::int64_t data = st.st_size - dataStart;
    const std::int64_t count = data / recordSize;
    contents.strayBytes = data % recordSize;
    try {
        contents.records.resize(std::size_t(count));
    } catch (const std::bad_alloc &) {
        // isJournal stays true here, which tells a journal too large for memory from a file that
        // is no journal.
        contents.error = QStringLiteral("not enough memory for %1 readings").arg(count);
        contents.records.clear();
        return contents;
    }
    const std::int64_t got = FileIo::readAt(fd, reinterpret_cast<char *>(contents.records.data()),
                                            count * recordSize, dataStart);
    // The file can yield less than its size promised. Division drops a partly read record, and a
    // negative result counts as zero bytes.
    if (got < count * recordSize) {
        if (got < 0)
            contents.error = QString::fromLocal8Bit(std::strerror(errno));
        contents.records.resize(std::size_t(std::max<std::int64_t>(got, 0) / recordSize));
    }
    return contents;
}

} // namespace JournalFormat
