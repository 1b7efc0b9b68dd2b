// SPDX-License-Identifier: GPL-3.0-or-later
#include "sequenceledger.h"

#include "archivefile.h"

#include <QFile>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Keeps a table of sessions, m_slots, in step with a memory-mapped file or with memory lent by the
// caller. open() or attach() comes first: each leads to load(), which takes the newer valid copy
// of every slot and sets m_base. From then on check(), lastSeq() and latest() read m_slots alone,
// while announce(), forgetLatest() and adopt() change slots and hand them to store(), which writes
// them to that memory. m_serial is shared by all slots and grows with each new write, so the
// highest serial marks the latest write and the lowest the slot to reuse.
constexpr char Magic[] = "VOLTARI LEDGER 2";
// The text is exactly 16 characters; the array's terminating zero is neither written nor compared.
constexpr int MagicSize = 16;
constexpr int CheckedBytes = 60;

std::uint32_t checksum(const char *data, std::size_t size)
{
    return std::uint32_t(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(data), uInt(size)));
}

} // namespace

SequenceLedger::~SequenceLedger()
{
    close();
}

// m_map is set by open() alone, so memory given to attach() is let go but not unmapped.
void SequenceLedger::close()
{
    if (m_map) {
        ::munmap(m_map, std::size_t(FileSize));
        m_map = nullptr;
    }
    m_base = nullptr;
}

bool SequenceLedger::create(int fd, QString &error)
{
    // Every byte written, not a hole: a later store never needs room.
    QByteArray file(FileSize, '\0');
    std::memcpy(file.data(), Magic, MagicSize);
    QFile out;
    // DontCloseHandle leaves fd usable for open(), which still has to map it. QFile buffers, so
    // flush() is tested too: a full disk may show only there.
    if (::ftruncate(fd, 0) != 0 || !out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)
        || out.write(file) != FileSize || !out.flush()) {
        error
            = QStringLiteral("cannot write %1: %2")
                  .arg(m_path, out.isOpen() ? out.errorString() : ArchiveFile::systemError(errno));
        return false;
    }
    return true;
}

bool SequenceLedger::open(const QString &path, QString &error, QString *note)
{
    close();
    m_path = path;
    m_slots = {};
    m_serial = 0;
    std::int64_t size = 0;
    const int fd = ArchiveFile::open(path, O_RDWR | O_CREAT, 0644, error, &size);
    if (fd < 0)
        return false;
    bool ok = true;
    char magic[MagicSize] {};
    // The size counts as much as the magic: load() reads up to the last slot, and touching mapped
    // pages past a file's end raises SIGBUS. FileSize is 64 + 32 * 2 * 64 = 4160.
    const bool isLedger = size == FileSize && ::pread(fd, magic, MagicSize, 0) == MagicSize
        && std::memcmp(magic, Magic, MagicSize) == 0;
    if (!isLedger) {
        // Kept for a person to look at; the ledger starts again, so readings
        // delivered again may be written twice.
        if (size > 0) {
            const QString said = ArchiveFile::setAside(path, QStringLiteral("a ledger"));
            if (note)
                *note = said;
        }
        ok = create(fd, error);
    }
    if (ok) {
        // A mapping outlives its descriptor, so fd can be closed below either way. MAP_SHARED is
        // what carries later stores to the file.
        void *map
            = ::mmap(nullptr, std::size_t(FileSize), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            error = QStringLiteral("cannot map %1: %2").arg(path, ArchiveFile::systemError(errno));
            ok = false;
        } else {
            m_map = static_cast<char *>(map);
        }
    }
    ::close(fd);
    if (!ok)
        return false;
    load(m_map + HeaderSize, Slots);
    return true;
}

// The count is held to what m_slots has room for: 0 becomes 1, 40 becomes 32. The memory stays the
// caller's and must outlive its use here.
void SequenceLedger::attach(char *first, int count)
{
    close();
    m_path.clear();
    load(first, std::clamp(count, 1, int(Slots)));
}

void SequenceLedger::load(char *first, int count)
{
    m_base = first;
    m_count = count;
    m_slots = {};
    m_serial = 0;
    for (int i = 0; i < m_count; ++i) {
        // The copy whose check holds and that was written last.
        for (int copy = 0; copy < 2; ++copy) {
            const char *s = m_base + (i * 2 + copy) * CopySize;
            if (checksum(s, CheckedBytes) != qFromLittleEndian<quint32>(s + CheckedBytes))
                continue;
            const quint64 serial = qFromLittleEndian<quint64>(s + 24);
            Slot &slot = m_slots[std::size_t(i)];
            // With valid serials 8 and 9, 9 wins whichever copy holds it; a torn 9 fails its check
            // above and 8 stands.
            if (serial == 0 || serial <= slot.serial)
                continue;
            slot.session = QUuid::fromRfc4122(QByteArrayView(s, 16));
            slot.seq = qFromLittleEndian<qint64>(s + 16);
            slot.serial = serial;
            slot.day = qFromLittleEndian<qint64>(s + 32);
            slot.records = qFromLittleEndian<qint64>(s + 40);
            slot.previous = qFromLittleEndian<qint64>(s + 48);
            slot.copy = copy;
            m_serial = std::max(m_serial, slot.serial);
        }
    }
}

void SequenceLedger::adopt(const SequenceLedger &older)
{
    // Its latest sessions, oldest first, each with the serial it had, so
    // the order of writes stays what it was.
    std::vector<Slot> kept;
    for (int i = 0; i < older.m_count; ++i) {
        if (!older.m_slots[std::size_t(i)].session.isNull())
            kept.push_back(older.m_slots[std::size_t(i)]);
    }
    // Highest serial first, so the resize below cuts off the oldest sessions.
    std::sort(kept.begin(), kept.end(),
              [](const Slot &a, const Slot &b) { return a.serial > b.serial; });
    kept.resize(std::min<std::size_t>(kept.size(), std::size_t(m_count)));
    for (std::size_t i = 0; i < kept.size(); ++i) {
        Slot &slot = m_slots[i];
        // The copy index describes this ledger's memory, not the older one's, so it survives the
        // assignment.
        const int copy = slot.copy;
        slot = kept[i];
        slot.copy = copy;
        m_serial = std::max(m_serial, slot.serial);
        store(int(i));
    }
}

// Free slots hold a null id, so a null session finds the first of them.
int SequenceLedger::find(const QUuid &session) const
{
    for (int i = 0; i < m_count; ++i) {
        if (m_slots[std::size_t(i)].session == session)
            return i;
    }
    return -1;
}

int SequenceLedger::latestSlot() const
{
    int latest = -1;
    for (int i = 0; i < m_count; ++i) {
        const Slot &s = m_slots[std::size_t(i)];
        if (!s.session.isNull() && (latest < 0 || s.serial > m_slots[std::size_t(latest)].serial))
            latest = i;
    }
    return latest;
}

// With 9 as the last number, 9 or less is a repeat and 12 leaves 12 - 9 - 1 = 2 missing. An
// unknown session is taken to start at 1, so a first number of 5 means 4 missing. Nothing is
// recorded until announce().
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

void SequenceLedger::announce(const QUuid &session, std::int64_t seq, std::int64_t day,
                              std::int64_t records)
{
    int i = find(session);
    const std::int64_t previous = i < 0 ? 0 : m_slots[std::size_t(i)].seq;
    if (i < 0) {
        // A free slot, or the one written longest ago.
        i = 0;
        for (int j = 0; j < m_count; ++j) {
            const Slot &s = m_slots[std::size_t(j)];
            if (s.session.isNull()) {
                i = j;
                break;
            }
            // With no slot free, serials 40, 12 and 57 give up the slot with 12.
            if (s.serial < m_slots[std::size_t(i)].serial)
                i = j;
        }
    }
    Slot &slot = m_slots[std::size_t(i)];
    // Keeping the copy index makes store() write beside the replaced state, which can still be
    // loaded until the new copy is whole.
    slot = {session, seq, ++m_serial, day, records, previous, slot.copy};
    store(i);
}

SequenceLedger::Write SequenceLedger::latest() const
{
    const int i = latestSlot();
    if (i < 0)
        return {};
    const Slot &s = m_slots[std::size_t(i)];
    return {s.session, s.seq, s.day, s.records};
}

// After numbers 5 and 7 with 20 records announced, this leaves 5 and 19, so check() lets 7 through
// again. The state gets a new serial because load() must prefer it to the withdrawn copy, which
// stays in memory.
void SequenceLedger::forgetLatest()
{
    const int i = latestSlot();
    if (i < 0)
        return;
    Slot &s = m_slots[std::size_t(i)];
    s.seq = s.previous;
    --s.records;
    s.serial = ++m_serial;
    store(i);
}

void SequenceLedger::store(int index)
{
    Slot &slot = m_slots[std::size_t(index)];
    char s[CopySize] {};
    const QByteArray id = slot.session.toRfc4122();
    std::memcpy(s, id.constData(), 16);
    qToLittleEndian<qint64>(slot.seq, s + 16);
    qToLittleEndian<quint64>(slot.serial, s + 24);
    qToLittleEndian<qint64>(slot.day, s + 32);
    qToLittleEndian<qint64>(slot.records, s + 40);
    qToLittleEndian<qint64>(slot.previous, s + 48);
    qToLittleEndian<quint32>(checksum(s, CheckedBytes), s + CheckedBytes);
    // The slot's latest state stays in the other copy while this one is
    // written.
    slot.copy = 1 - slot.copy;
    // Slot 3, copy 1 lies (3 * 2 + 1) * 64 = 448 bytes after m_base.
    std::memcpy(m_base + (index * 2 + slot.copy) * CopySize, s, CopySize);
}
