// SPDX-License-Identifier: GPL-3.0-or-later
#include "outbox.h"

#include "fileio.h"
#include "networklog.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char Magic[] = "VOLTARI OUTBOX 1";
constexpr int MagicSize = 16;
constexpr int MarkOffset = 16;
constexpr int FrameHeaderSize = 8;
constexpr std::int64_t ReadChunk = 256 * 1024;

using FileIo::systemError;

// A message's check: zlib's CRC-32, as the outbox's frames have always
// carried it.
std::uint32_t checksum(const char *data, std::size_t size)
{
    return FileIo::crc32(data, size);
}

} // namespace

Outbox::~Outbox()
{
    close();
}

void Outbox::close()
{
    if (m_fd >= 0) {
        QString ignored;
        if (m_markIndex >= m_fileEndIndex && m_fileEnd > HeaderSize && m_sent.empty())
            compact(ignored);
        else
            sync(ignored);
        ::close(m_fd);
        m_fd = -1;
    }
}

bool Outbox::open(const QString &folder, const QString &name, QString &error, QString *note)
{
    close();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create the folder %1").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    m_path = QDir(folder).filePath(name + QLatin1String(Suffix));
    const QByteArray path = QFile::encodeName(m_path);
    // A link would have us append to, cut back or set aside a file that
    // is not ours: whoever could place it chose what we overwrite.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int e = errno;
        error = e == ELOOP
            ? QStringLiteral("the outbox %1 is a symbolic link; it must be a file of its own: "
                             "remove the link")
                  .arg(m_path)
            : QStringLiteral("cannot open the outbox %1: %2").arg(m_path, systemError(e));
        return false;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        const bool statFailed = st.st_mode == 0;
        const int e = errno;
        ::close(fd);
        error = statFailed
            ? QStringLiteral("cannot open the outbox %1: %2").arg(m_path, systemError(e))
            : !S_ISREG(st.st_mode)
            ? QStringLiteral("the outbox %1 is not a plain file; remove it").arg(m_path)
            : QStringLiteral("the outbox %1 has other names (a hard link); it must be a file of "
                             "its own: remove it")
                  .arg(m_path);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        error = e == EWOULDBLOCK
            ? QStringLiteral("the outbox %1 is in use: another Voltari publishes as meter \"%2\"")
                  .arg(m_path, name)
            : QStringLiteral("cannot lock the outbox %1: %2").arg(m_path, systemError(e));
        return false;
    }
    m_fd = fd;
    m_failed = false;
    m_dirty = false;
    m_markMoved = false;
    m_sent.clear();
    m_acked.clear();
    m_memory.clear();
    m_tail.clear();
    m_tailBytes = 0;
    m_dropped = 0;
    m_skipped = 0;
    m_skippedExact = true;
    m_damage.clear();
    m_readBufferOffset = -1;
    if (!scan(error, note)) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

bool Outbox::scan(QString &error, QString *note)
{
    struct stat st
    {
    };
    if (::fstat(m_fd, &st) != 0) {
        error = QStringLiteral("cannot read the outbox %1: %2").arg(m_path, systemError(errno));
        return false;
    }
    const std::int64_t size = st.st_size;
    char header[HeaderSize] {};
    const bool isOutbox = size >= HeaderSize && readAt(0, header, HeaderSize)
        && std::memcmp(header, Magic, MagicSize) == 0;
    if (size > 0 && !isOutbox) {
        // Kept aside for a person to look at, never sent as it is.
        const QString aside = m_path + QStringLiteral(".unreadable");
        QFile::remove(aside);
        QFile::copy(m_path, aside);
        if (note)
            *note
                = QStringLiteral("%1 was not an outbox; it was set aside as %2").arg(m_path, aside);
    }
    std::int64_t mark
        = isOutbox ? std::int64_t(qFromLittleEndian<quint64>(header + MarkOffset)) : 0;
    // A compaction cuts the file to its header before it writes the mark:
    // a crash in between leaves a mark past the end and nothing after the
    // header, which means nothing waits.
    if (!isOutbox || (mark > size && size <= HeaderSize)) {
        // New, not an outbox, or cut back by a compaction that did not get
        // to write its mark: nothing in it waits.
        char fresh[HeaderSize] {};
        std::memcpy(fresh, Magic, MagicSize);
        qToLittleEndian<quint64>(HeaderSize, fresh + MarkOffset);
        if (::ftruncate(m_fd, 0) != 0 || !FileIo::writeAllAt(m_fd, fresh, HeaderSize, 0)
            || ::fdatasync(m_fd) != 0) {
            error
                = QStringLiteral("cannot write the outbox %1: %2").arg(m_path, systemError(errno));
            return false;
        }
        m_markIndex = m_fileEndIndex = m_endIndex = m_sendIndex = m_memoryFirstIndex = 0;
        m_tailFirstIndex = 0;
        m_markOffset = m_fileEnd = m_sendOffset = HeaderSize;
        return true;
    }

    // Messages after a mark past the end: the mark is damaged, not the
    // messages. Sending them all again loses none.
    const bool markDamaged = mark > size;
    // Count what waits from the mark on; a mark that does not start a
    // whole message (it never should) sends everything again rather than
    // lose anything.
    QByteArray payload;
    std::int64_t next = 0;
    if (markDamaged || mark < HeaderSize || (mark < size && !readMessage(mark, payload, next)))
        mark = HeaderSize;
    std::uint64_t count = 0;
    std::int64_t offset = mark;
    while (offset < size) {
        if (readMessage(offset, payload, next)) {
            offset = next;
            ++count;
            continue;
        }
        // Intact messages after a damaged one are still sent; with none
        // after it, this is the end a crash tore while appending.
        std::int64_t found = 0;
        if (!findIntact(offset, size, found))
            break;
        qCWarning(lcNetwork) << "outbox" << m_path << "has" << found - offset << "damaged bytes at"
                             << offset << "; skipped";
        m_damage.emplace(offset, found);
        bool exact = true;
        m_skipped += messagesIn(offset, found, exact);
        m_skippedExact = m_skippedExact && exact;
        offset = found;
    }
    if (offset < size) {
        qCWarning(lcNetwork) << "outbox" << m_path << "ends in a torn message; cut off"
                             << size - offset << "bytes";
        if (::ftruncate(m_fd, offset) != 0) {
            error
                = QStringLiteral("cannot write the outbox %1: %2").arg(m_path, systemError(errno));
            return false;
        }
    }
    if (note && (m_skipped > 0 || markDamaged)) {
        QStringList said;
        if (note->size() > 0)
            said.append(*note);
        if (m_skipped > 0)
            said.append(
                QStringLiteral("the outbox %1 is damaged: %2%3 that could not be read %4 skipped; "
                               "the rest are published")
                    .arg(m_path, m_skippedExact ? QString() : QStringLiteral("at least "),
                         m_skipped == 1 ? QStringLiteral("1 reading")
                                        : QStringLiteral("%1 readings").arg(m_skipped),
                         m_skipped == 1 ? QStringLiteral("was") : QStringLiteral("were")));
        if (markDamaged)
            said.append(
                QStringLiteral("the outbox %1 had a damaged mark: all %2 readings in it are "
                               "published again (a collector keeps each once)")
                    .arg(m_path)
                    .arg(count));
        *note = said.join(QStringLiteral("; "));
    }
    m_markIndex = m_sendIndex = m_memoryFirstIndex = 0;
    // What an earlier run left is read from the file; memory holds only
    // what this run appends.
    m_fileEndIndex = m_endIndex = m_tailFirstIndex = count;
    m_markOffset = m_sendOffset = mark;
    m_fileEnd = offset;
    if (count == 0 && m_fileEnd > HeaderSize)
        return compact(error);
    return true;
}

bool Outbox::findIntact(std::int64_t offset, std::int64_t end, std::int64_t &found)
{
    QByteArray payload;
    std::int64_t next = 0;
    char frame[FrameHeaderSize];
    // Any later byte may start the next message (a damaged length does not
    // say where): the first frame whose length is in range and whose CRC
    // matches (by chance 1 in 2^32) is. The checksums computed are
    // bounded, so a file made to be slow is not.
    std::int64_t budget = std::max<std::int64_t>(4 * (end - offset), 64 << 20);
    for (std::int64_t at = offset + 1; at + FrameHeaderSize < end && budget > 0; ++at) {
        if (!readAt(at, frame, FrameHeaderSize))
            return false;
        const quint32 length = qFromLittleEndian<quint32>(frame);
        if (length == 0 || length > MaxMessageSize || at + FrameHeaderSize + length > end)
            continue;
        budget -= length;
        if (readMessage(at, payload, next)) {
            found = at;
            return true;
        }
    }
    return false;
}

std::uint64_t Outbox::messagesIn(std::int64_t offset, std::int64_t end, bool &exact)
{
    // Frames whose lengths lead from one to the next and end where the
    // intact message starts are the messages the span held (their
    // payloads, or checksums, are what is damaged). Where a length does
    // not lead on, it is damaged itself: the rest held one message at
    // least, and no more than its size allows.
    std::uint64_t frames = 0;
    std::int64_t at = offset;
    char frame[FrameHeaderSize];
    while (at + FrameHeaderSize < end && readAt(at, frame, FrameHeaderSize)) {
        const quint32 length = qFromLittleEndian<quint32>(frame);
        if (length == 0 || length > MaxMessageSize || at + FrameHeaderSize + length > end)
            break;
        at += FrameHeaderSize + length;
        ++frames;
    }
    if (at == end) {
        exact = true;
        return frames;
    }
    const std::int64_t most = (end - at) / (FrameHeaderSize + 1);
    exact = most <= 1;
    return frames + 1;
}

std::int64_t Outbox::skipDamage(std::int64_t offset) const
{
    const auto span = m_damage.find(offset);
    return span == m_damage.end() ? offset : span->second;
}

bool Outbox::readAt(std::int64_t offset, char *out, std::size_t size)
{
    // Served from the buffer where it holds the bytes; refilled otherwise.
    if (m_readBufferOffset < 0 || offset < m_readBufferOffset
        || offset + std::int64_t(size) > m_readBufferOffset + m_readBuffer.size()) {
        const std::int64_t want = std::max<std::int64_t>(ReadChunk, std::int64_t(size));
        m_readBuffer.resize(want);
        const qsizetype got = qsizetype(
            std::max<std::int64_t>(FileIo::readAt(m_fd, m_readBuffer.data(), want, offset), 0));
        m_readBuffer.resize(got);
        m_readBufferOffset = offset;
        if (got < qsizetype(size))
            return false;
    }
    std::memcpy(out, m_readBuffer.constData() + (offset - m_readBufferOffset), size);
    return true;
}

bool Outbox::readMessage(std::int64_t offset, QByteArray &payload, std::int64_t &nextOffset)
{
    char frame[FrameHeaderSize];
    if (!readAt(offset, frame, FrameHeaderSize))
        return false;
    const quint32 length = qFromLittleEndian<quint32>(frame);
    const quint32 crc = qFromLittleEndian<quint32>(frame + 4);
    if (length == 0 || length > MaxMessageSize)
        return false;
    payload.resize(length);
    if (!readAt(offset + FrameHeaderSize, payload.data(), length)
        || checksum(payload.constData(), length) != crc)
        return false;
    nextOffset = offset + FrameHeaderSize + length;
    return true;
}

bool Outbox::append(const QByteArray &payload, QString &error)
{
    if (m_failed || m_fd < 0) {
        appendToMemory(payload);
        return true;
    }
    QByteArray frame(FrameHeaderSize, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(payload.size()), frame.data());
    qToLittleEndian<quint32>(checksum(payload.constData(), std::size_t(payload.size())),
                             frame.data() + 4);
    frame += payload;
    // What the read buffer holds past the end is stale from now on.
    if (m_readBufferOffset >= 0 && m_readBufferOffset + m_readBuffer.size() > m_fileEnd)
        m_readBufferOffset = -1;
    if (!FileIo::writeAllAt(m_fd, frame.constData(), std::size_t(frame.size()), m_fileEnd)) {
        const int e = errno;
        // Whatever part made it to disk goes: the file ends on a whole message.
        if (::ftruncate(m_fd, m_fileEnd) != 0)
            qCWarning(lcNetwork) << "cannot cut back the outbox" << m_path << systemError(errno);
        m_failed = true;
        error = QStringLiteral("cannot write the outbox %1: %2; readings wait in memory until "
                               "the broker has them")
                    .arg(m_path, systemError(e));
        appendToMemory(payload);
        return false;
    }
    m_fileEnd += frame.size();
    m_tail.push_back({payload, m_fileEnd});
    m_tailBytes += std::size_t(payload.size());
    ++m_fileEndIndex;
    ++m_endIndex;
    m_memoryFirstIndex = m_fileEndIndex;
    m_dirty = true;
    // Past the cap the oldest go first: the file has them, in the order
    // they are sent, and the newest stay for the send position to reach.
    while (m_tailBytes > m_tailLimit && !m_tail.empty())
        dropTailFront();
    return true;
}

void Outbox::dropTailFront()
{
    m_tailBytes -= std::size_t(m_tail.front().payload.size());
    m_tail.pop_front();
    ++m_tailFirstIndex;
}

void Outbox::appendToMemory(const QByteArray &payload)
{
    if (m_memory.size() >= MemoryLimit) {
        ++m_dropped;
        return;
    }
    if (m_memory.empty())
        m_memoryFirstIndex = m_endIndex;
    m_memory.push_back(payload);
    ++m_endIndex;
}

bool Outbox::next(Message &message)
{
    if (m_sendIndex >= m_endIndex)
        return false;
    std::int64_t nextOffset = m_sendOffset;
    if (m_sendIndex >= m_tailFirstIndex && m_sendIndex < m_fileEndIndex) {
        // Appended by this run after the scan: no damage lies among them.
        const Kept &kept = m_tail[std::size_t(m_sendIndex - m_tailFirstIndex)];
        message.payload = kept.payload;
        nextOffset = kept.end;
    } else if (m_sendIndex < m_fileEndIndex) {
        m_sendOffset = skipDamage(m_sendOffset);
        if (!readMessage(m_sendOffset, message.payload, nextOffset)) {
            // The file changed under us; what it held is no longer ours to send.
            qCWarning(lcNetwork) << "outbox" << m_path << "cannot be read at" << m_sendOffset;
            return false;
        }
        // The mark moves past damage as past the message before it.
        nextOffset = skipDamage(nextOffset);
    } else {
        message.payload = m_memory[std::size_t(m_sendIndex - m_memoryFirstIndex)];
    }
    message.index = m_sendIndex;
    m_sent.emplace(m_sendIndex, nextOffset);
    ++m_sendIndex;
    m_sendOffset = nextOffset;
    return true;
}

void Outbox::acknowledge(std::uint64_t index)
{
    const auto sent = m_sent.find(index);
    if (sent == m_sent.end())
        return;
    m_acked.insert(*sent);
    m_sent.erase(sent);
    for (auto first = m_acked.begin(); first != m_acked.end() && first->first == m_markIndex;
         first = m_acked.begin()) {
        if (m_markIndex >= m_fileEndIndex && !m_memory.empty()) {
            m_memory.pop_front();
            ++m_memoryFirstIndex;
        } else if (m_markIndex == m_tailFirstIndex && !m_tail.empty()) {
            dropTailFront();
        }
        ++m_markIndex;
        m_markOffset = first->second;
        m_acked.erase(first);
        m_markMoved = true;
        m_dirty = true;
    }
}

void Outbox::rewind()
{
    m_sent.clear();
    m_acked.clear();
    m_sendIndex = m_markIndex;
    m_sendOffset = m_markOffset;
}

bool Outbox::writeMark()
{
    char mark[8];
    qToLittleEndian<quint64>(quint64(m_markOffset), mark);
    return FileIo::writeAllAt(m_fd, mark, sizeof mark, MarkOffset);
}

bool Outbox::compact(QString &error)
{
    // Cut first and make it durable, then the mark: a crash in between
    // leaves a mark past the end, which reads as "nothing waits", and no
    // message is appended before the new mark is on disk.
    if (::ftruncate(m_fd, HeaderSize) != 0 || ::fdatasync(m_fd) != 0) {
        error = QStringLiteral("cannot write the outbox %1: %2").arg(m_path, systemError(errno));
        return false;
    }
    const std::int64_t shift = m_fileEnd - HeaderSize;
    m_damage.clear();
    m_fileEnd = HeaderSize;
    m_markOffset = HeaderSize;
    m_sendOffset = m_sendIndex >= m_fileEndIndex ? HeaderSize : m_sendOffset - shift;
    m_readBufferOffset = -1;
    if (!writeMark() || ::fdatasync(m_fd) != 0) {
        error = QStringLiteral("cannot write the outbox %1: %2").arg(m_path, systemError(errno));
        return false;
    }
    m_markMoved = false;
    return true;
}

bool Outbox::sync(QString &error)
{
    if (m_fd < 0 || !m_dirty)
        return true;
    m_dirty = false;
    // The file is everything acknowledged: start it again.
    if (m_markIndex >= m_fileEndIndex && m_fileEnd - HeaderSize >= CompactBytes && m_sent.empty())
        return compact(error);
    if (m_markMoved && !writeMark()) {
        error = QStringLiteral("cannot write the outbox %1: %2").arg(m_path, systemError(errno));
        return false;
    }
    m_markMoved = false;
    // What the broker has acknowledged is safe there: nothing needs the
    // disk's word (at worst a crash sends some of it again). At the line
    // rate with the broker there, this spares a sync per interval.
    if (m_markIndex >= m_fileEndIndex)
        return true;
    if (::fdatasync(m_fd) != 0) {
        error = QStringLiteral("cannot write the outbox %1: %2").arg(m_path, systemError(errno));
        return false;
    }
    return true;
}
