// SPDX-License-Identifier: GPL-3.0-or-later
#include "sequenceledger.h"

#include <QFile>
#include <QtEndian>

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char Magic[] = "VOLTARI LEDGER 1";
constexpr int MagicSize = 16;
constexpr int CheckedBytes = 60;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

std::uint32_t checksum(const char *data, std::size_t size)
{
    return std::uint32_t(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(data), uInt(size)));
}

bool writeAllAt(int fd, const char *data, std::size_t size, std::int64_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

bool readAllAt(int fd, char *data, std::size_t size, std::int64_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace

SequenceLedger::~SequenceLedger()
{
    close();
}

void SequenceLedger::close()
{
    if (m_fd < 0)
        return;
    QString ignored;
    sync(ignored);
    ::close(m_fd);
    m_fd = -1;
}

bool SequenceLedger::open(const QString &path, QString &error, QString *note)
{
    close();
    m_path = path;
    m_slots = {};
    m_serial = 0;
    m_dirty = false;
    const QByteArray name = QFile::encodeName(path);
    m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (m_fd < 0) {
        error = QStringLiteral("cannot open %1: %2").arg(path, systemError(errno));
        return false;
    }
    struct stat st
    {
    };
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = QStringLiteral("cannot use %1: not a regular file").arg(path);
        close();
        return false;
    }
    char file[FileSize];
    const bool whole = st.st_size == FileSize && readAllAt(m_fd, file, FileSize, 0)
        && std::memcmp(file, Magic, MagicSize) == 0;
    if (!whole) {
        if (st.st_size > 0) {
            // Kept for a person to look at; the ledger starts again, so
            // readings delivered again may be written twice.
            const QString aside = path + QStringLiteral(".unreadable");
            QFile::remove(aside);
            QFile::copy(path, aside);
            if (note)
                *note = QStringLiteral("%1 was not a ledger; it was set aside as %2")
                            .arg(path, aside);
        }
        if (!create(error)) {
            close();
            return false;
        }
        return true;
    }
    for (int i = 0; i < Slots; ++i) {
        const char *s = file + HeaderSize + i * SlotSize;
        if (checksum(s, CheckedBytes) != qFromLittleEndian<quint32>(s + CheckedBytes))
            continue;
        Slot &slot = m_slots[std::size_t(i)];
        slot.session = QUuid::fromRfc4122(QByteArrayView(s, 16));
        slot.seq = qFromLittleEndian<qint64>(s + 16);
        slot.serial = qFromLittleEndian<quint64>(s + 24);
        slot.day = qFromLittleEndian<qint64>(s + 32);
        slot.records = qFromLittleEndian<qint64>(s + 40);
        slot.previous = qFromLittleEndian<qint64>(s + 48);
        m_serial = std::max(m_serial, slot.serial);
    }
    return true;
}

bool SequenceLedger::create(QString &error)
{
    char file[FileSize] {};
    std::memcpy(file, Magic, MagicSize);
    if (::ftruncate(m_fd, 0) != 0 || !writeAllAt(m_fd, file, FileSize, 0)
        || ::fdatasync(m_fd) != 0) {
        error = QStringLiteral("cannot write %1: %2").arg(m_path, systemError(errno));
        return false;
    }
    return true;
}

int SequenceLedger::find(const QUuid &session) const
{
    for (int i = 0; i < Slots; ++i) {
        if (m_slots[std::size_t(i)].session == session)
            return i;
    }
    return -1;
}

int SequenceLedger::latestSlot() const
{
    int latest = -1;
    for (int i = 0; i < Slots; ++i) {
        const Slot &s = m_slots[std::size_t(i)];
        if (!s.session.isNull() && (latest < 0 || s.serial > m_slots[std::size_t(latest)].serial))
            latest = i;
    }
    return latest;
}

SequenceLedger::Verdict SequenceLedger::check(const QUuid &session, std::int64_t seq) const
{
    const int i = find(session);
    if (i < 0)
        return {false, true, seq - 1};
    const std::int64_t last = m_slots[std::size_t(i)].seq;
    if (seq <= last)
        return {true, false, 0};
    return {false, false, seq - last - 1};
}

std::int64_t SequenceLedger::lastSeq(const QUuid &session) const
{
    const int i = find(session);
    return i < 0 ? 0 : m_slots[std::size_t(i)].seq;
}

bool SequenceLedger::announce(const QUuid &session, std::int64_t seq, std::int64_t day,
                              std::int64_t records, QString &error)
{
    int i = find(session);
    const std::int64_t previous = i < 0 ? 0 : m_slots[std::size_t(i)].seq;
    if (i < 0) {
        // A free slot, or the one written longest ago.
        i = 0;
        for (int j = 0; j < Slots; ++j) {
            const Slot &s = m_slots[std::size_t(j)];
            if (s.session.isNull()) {
                i = j;
                break;
            }
            if (s.serial < m_slots[std::size_t(i)].serial)
                i = j;
        }
    }
    m_slots[std::size_t(i)] = {session, seq, ++m_serial, day, records, previous};
    return writeSlot(i, error);
}

SequenceLedger::Write SequenceLedger::latest() const
{
    const int i = latestSlot();
    if (i < 0)
        return {};
    const Slot &s = m_slots[std::size_t(i)];
    return {s.session, s.seq, s.day, s.records};
}

bool SequenceLedger::forgetLatest(QString &error)
{
    const int i = latestSlot();
    if (i < 0)
        return true;
    Slot &s = m_slots[std::size_t(i)];
    s.seq = s.previous;
    --s.records;
    return writeSlot(i, error);
}

bool SequenceLedger::writeSlot(int index, QString &error)
{
    const Slot &slot = m_slots[std::size_t(index)];
    char s[SlotSize] {};
    const QByteArray id = slot.session.toRfc4122();
    std::memcpy(s, id.constData(), 16);
    qToLittleEndian<qint64>(slot.seq, s + 16);
    qToLittleEndian<quint64>(slot.serial, s + 24);
    qToLittleEndian<qint64>(slot.day, s + 32);
    qToLittleEndian<qint64>(slot.records, s + 40);
    qToLittleEndian<qint64>(slot.previous, s + 48);
    qToLittleEndian<quint32>(checksum(s, CheckedBytes), s + CheckedBytes);
    if (!writeAllAt(m_fd, s, SlotSize, HeaderSize + std::int64_t(index) * SlotSize)) {
        error = QStringLiteral("cannot write %1: %2").arg(m_path, systemError(errno));
        return false;
    }
    m_dirty = true;
    return true;
}

bool SequenceLedger::sync(QString &error)
{
    if (m_fd < 0 || !m_dirty)
        return true;
    if (::fdatasync(m_fd) != 0) {
        error = QStringLiteral("cannot write %1: %2").arg(m_path, systemError(errno));
        return false;
    }
    m_dirty = false;
    return true;
}
