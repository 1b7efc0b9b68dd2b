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

// Turns what a journal's readings extend, and the meter they came from, into header bytes and
// back. ofFile() notes the base's size and time, header() lays them out, and read() checks the
// lengths it finds before it allocates by them, then loads the records behind. A missing base
// keeps size -1, which tells it from an empty file. header() and read() use the same fixed
// offsets, so they can only change together.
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

// Records are read straight into the struct's memory, so its size and layout are part of the file
// format.
constexpr std::int64_t recordSize = sizeof(ReadingRecord);

} // namespace

QByteArray header(const JournalBase &base, const JournalMeter &meter)
{
    const QByteArray path = base.path.toUtf8();
    // A journal is a thing of the moment: whatever is longer than a
    // header holds is cut rather than refused.
    const QByteArray name = meter.name.toUtf8().left(1024);
    const QByteArray device = meter.device.toUtf8().left(4096);
    QByteArray bytes(FixedHeaderSize, '\0');
    std::memcpy(bytes.data(), Magic, MagicSize);
    // Valid only until bytes grows: appending may move the buffer, so the fixed fields are all
    // filled in before the path is added.
    char *p = bytes.data();
    // The 12 stands for three 4-byte numbers: port, name length and device length. A path of 10
    // bytes, a name of 4 and a device of 12 give 44 + 10 + 12 + 4 + 12 = 82.
    const auto total
        = std::uint32_t(FixedHeaderSize + path.size() + 12 + name.size() + device.size());
    qToLittleEndian<std::uint32_t>(Version, p + 16);
    qToLittleEndian<std::uint32_t>(total, p + 20);
    qToLittleEndian<std::int64_t>(base.size, p + 24);
    qToLittleEndian<std::int64_t>(base.modifiedMs, p + 32);
    qToLittleEndian<std::uint32_t>(std::uint32_t(path.size()), p + 40);
    bytes += path;
    auto appendNumber = [&bytes](std::uint32_t n) {
        char le[4];
        qToLittleEndian<std::uint32_t>(n, le);
        bytes.append(le, 4);
    };
    appendNumber(std::uint32_t(std::max(meter.port, 0)));
    appendNumber(std::uint32_t(name.size()));
    bytes += name;
    appendNumber(std::uint32_t(device.size()));
    bytes += device;
    return bytes;
}

namespace {

// Reads version 2's meter from the header's bytes after the base path;
// false when they do not add up to the header's length exactly.
bool readMeter(const QByteArray &rest, JournalMeter &meter)
{
    qsizetype at = 0;
    auto number = [&](std::uint32_t &n) {
        if (rest.size() - at < 4)
            return false;
        n = qFromLittleEndian<std::uint32_t>(rest.constData() + at);
        at += 4;
        return true;
    };
    auto text = [&](QString &out) {
        std::uint32_t size = 0;
        // Compared in 64 bits against what is left, so a huge length is refused before anything is
        // read and `at` never passes the end.
        if (!number(size) || std::uint64_t(rest.size() - at) < size)
            return false;
        out = QString::fromUtf8(rest.constData() + at, qsizetype(size));
        at += qsizetype(size);
        return true;
    };
    std::uint32_t port = 0;
    // Evaluated left to right, which is the order of the fields in the file. A failure halfway can
    // leave the name already set in `meter`.
    if (!number(port) || !text(meter.name) || !text(meter.device) || at != rest.size())
        return false;
    // A number too large for a port counts as not known and does not reject the journal.
    meter.port = port <= 0xFFFF ? int(port) : 0;
    return true;
}

} // namespace

Contents read(int fd)
{
    Contents contents;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        contents.error = FileIo::systemError(errno);
        return contents;
    }
    char fixed[FixedHeaderSize];
    // A file shorter than 44 bytes ends here too, with no error text.
    if (FileIo::readAt(fd, fixed, FixedHeaderSize, 0) != FixedHeaderSize
        || std::memcmp(fixed, Magic, MagicSize) != 0)
        return contents;
    const std::uint32_t version = qFromLittleEndian<std::uint32_t>(fixed + 16);
    if (version != 1 && version != Version)
        return contents;
    // Widened to 64 bits, so the sums below cannot wrap.
    const auto dataStart = std::int64_t(qFromLittleEndian<std::uint32_t>(fixed + 20));
    const auto pathSize = std::int64_t(qFromLittleEndian<std::uint32_t>(fixed + 40));
    // With a path of 10 bytes, version 1 must start its records at exactly 54, version 2 at 66 or
    // later. The upper limit also bounds the buffer allocated next.
    if (dataStart > MaxHeaderSize || dataStart > st.st_size || pathSize > dataStart
        || (version == 1 ? dataStart != FixedHeaderSize + pathSize
                         : dataStart < FixedHeaderSize + pathSize + 12))
        return contents;
    QByteArray rest(qsizetype(dataStart - FixedHeaderSize), '\0');
    if (FileIo::readAt(fd, rest.data(), rest.size(), FixedHeaderSize) != rest.size())
        return contents;
    const QByteArray path = rest.left(qsizetype(pathSize));
    if (version != 1 && !readMeter(rest.mid(qsizetype(pathSize)), contents.meter))
        return contents;

    // Set only after the whole header has passed; until then the other fields mean nothing to a
    // caller.
    contents.isJournal = true;
    contents.dataStart = dataStart;
    contents.base.path = QString::fromUtf8(path);
    contents.base.size = qFromLittleEndian<std::int64_t>(fixed + 24);
    contents.base.modifiedMs = qFromLittleEndian<std::int64_t>(fixed + 32);

    // Data worth three and a half records gives a count of 3 and half a record of stray bytes.
    const std::int64_t data = st.st_size - dataStart;
    const std::int64_t count = data / recordSize;
    contents.strayBytes = data % recordSize;
    try {
        contents.records.resize(std::size_t(count));
    } catch (const std::bad_alloc &) {
        // isJournal stays true, so the base and the meter can still be named.
        contents.error = QStringLiteral("not enough memory for %1 readings").arg(count);
        contents.records.clear();
        return contents;
    }
    const std::int64_t got = FileIo::readAt(fd, reinterpret_cast<char *>(contents.records.data()),
                                            count * recordSize, dataStart);
    if (got < count * recordSize) {
        if (got < 0)
            contents.error = FileIo::systemError(errno);
        // A short read keeps the whole records that arrived; an error, -1, becomes 0 and keeps
        // none.
        contents.records.resize(std::size_t(std::max<std::int64_t>(got, 0) / recordSize));
    }
    return contents;
}

} // namespace JournalFormat
