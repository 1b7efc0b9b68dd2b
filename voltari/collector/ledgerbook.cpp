// SPDX-License-Identifier: GPL-3.0-or-later
#include "ledgerbook.h"

#include "archivefile.h"
#include "fileio.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Stores the ledgers of many meters in one memory-mapped file, a fixed-size region for each.
// open() checks the header, maps the file and sorts its regions into m_index, by meter name, and
// m_free, for reuse. attach() then finds a meter's region or has makeRegion() write one, and hands
// the ledger an address inside the mapping. New regions are written through the descriptor and
// seen through the shared mapping, so a region must be in the file before its address is used.
constexpr char Magic[] = "VOLTARI LEDGERS2";
constexpr char OldMagic[] = "VOLTARI LEDGERS1";
// The 16 characters without the terminating zero of the string; both magics must keep this length.
constexpr int MagicSize = 16;
constexpr int NameBytes = 64;
// The 64-byte name and its 4-byte length; the CRC over them follows directly at offset 68.
constexpr int CheckedBytes = 68;

} // namespace

LedgerBook::LedgerBook(std::int64_t capacity)
    : m_capacity(std::clamp<std::int64_t>(capacity, 1, MaxRegions))
{
}

LedgerBook::~LedgerBook()
{
    close();
}

// Addresses given to ledgers by attach() are invalid from here on. Clears partial state too, so
// open() can call it from its error paths.
void LedgerBook::close()
{
    if (m_map) {
        ::munmap(m_map, mapSize());
        m_map = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_regions = 0;
    m_index.clear();
    m_free.clear();
}

bool LedgerBook::start(QString &error)
{
    QByteArray header(HeaderSize, '\0');
    std::memcpy(header.data(), Magic, MagicSize);
    if (::ftruncate(m_fd, 0) != 0
        || ::pwrite(m_fd, header.constData(), HeaderSize, 0) != HeaderSize) {
        error = QStringLiteral("cannot write %1: %2").arg(m_path, FileIo::systemError(errno));
        return false;
    }
    return true;
}

bool LedgerBook::open(const QString &path, QString &error, QString *note)
{
    close();
    m_path = path;
    std::int64_t size = 0;
    m_fd = ArchiveFile::open(path, O_RDWR | O_CREAT, 0644, error, &size);
    if (m_fd < 0)
        return false;
    char magic[MagicSize] {};
    // A file shorter than the header counts as no book, whatever its first bytes say.
    const bool read = size >= HeaderSize && ::pread(m_fd, magic, MagicSize, 0) == MagicSize;
    const bool isBook = read && std::memcmp(magic, Magic, MagicSize) == 0;
    if (read && std::memcmp(magic, OldMagic, MagicSize) == 0) {
        // Its slots are still read; the new magic keeps an older collector
        // from misreading the slots written from now on.
        if (::pwrite(m_fd, Magic, MagicSize, 0) != MagicSize) {
            error = QStringLiteral("cannot write %1: %2").arg(path, FileIo::systemError(errno));
            close();
            return false;
        }
    } else if (!isBook) {
        // Kept for a person to look at; the ledgers start again, so readings
        // delivered again may be written twice.
        if (size > 0) {
            const QString said = FileIo::setAside(path, QStringLiteral("a book of ledgers"));
            if (note)
                *note = said;
        }
        if (!start(error)) {
            close();
            return false;
        }
        size = HeaderSize;
    }
    const std::int64_t whole = (size - HeaderSize) / RegionSize;
    // Regions past the capacity stay in the file, unused.
    m_regions = std::min(whole, m_capacity);
    // A region whose making was cut short at the end is made again.
    if (HeaderSize + whole * RegionSize != size
        && ::ftruncate(m_fd, HeaderSize + whole * RegionSize) != 0) {
        error = QStringLiteral("cannot write %1: %2").arg(path, FileIo::systemError(errno));
        close();
        return false;
    }
    // Maps the full capacity although the file may be shorter, so regions added later need no new
    // mapping and addresses already handed out stay put. Touching a page wholly past the end of
    // the file raises SIGBUS, so only regions below m_regions may be accessed.
    void *map = ::mmap(nullptr, mapSize(), PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (map == MAP_FAILED) {
        error = QStringLiteral("cannot map %1: %2").arg(path, FileIo::systemError(errno));
        close();
        return false;
    }
    m_map = static_cast<char *>(map);
    for (std::int64_t r = 0; r < m_regions; ++r) {
        const char *p = region(r);
        const quint32 length = qFromLittleEndian<quint32>(p + NameBytes);
        // The length is checked before it is used, as a damaged one could reach beyond the name
        // field.
        const QString name
            = length <= NameBytes ? QString::fromLatin1(p, qsizetype(length)) : QString();
        // An all-zero region has length 0 and so an empty name, which makes it free. Of two
        // regions with the same name the first is kept and the second becomes free.
        if (name.isEmpty() || FileIo::crc32(p, CheckedBytes) != qFromLittleEndian<quint32>(p + 68)
            || m_index.contains(name))
            m_free.push_back(r);
        else
            m_index.insert(name, r);
    }
    return true;
}

// Two writes in this order: a crash between them leaves a region without a name, which the next
// open() finds free. For a reused region the zeros also clear the old slots before the new name
// appears.
bool LedgerBook::makeRegion(std::int64_t index, const QString &meter, QString &error)
{
    // Zeros first, every byte of them, then the name that makes it used.
    QByteArray bytes(RegionSize, '\0');
    const QByteArray name = meter.toLatin1().left(NameBytes);
    const off_t at = off_t(HeaderSize + index * RegionSize);
    bool ok = ::pwrite(m_fd, bytes.constData(), std::size_t(RegionSize), at) == RegionSize;
    if (ok) {
        std::memcpy(bytes.data(), name.constData(), std::size_t(name.size()));
        qToLittleEndian<quint32>(quint32(name.size()), bytes.data() + NameBytes);
        qToLittleEndian<quint32>(FileIo::crc32(bytes.constData(), CheckedBytes),
                                 bytes.data() + CheckedBytes);
        // Only the 128-byte name block is written again; the slots are already zero in the file.
        ok = ::pwrite(m_fd, bytes.constData(), NameSize, at) == NameSize;
    }
    if (!ok)
        error = QStringLiteral("cannot write %1: %2").arg(m_path, FileIo::systemError(errno));
    return ok;
}

bool LedgerBook::attach(const QString &meter, SequenceLedger &ledger, QString &error, bool *created,
                        bool *full)
{
    if (created)
        *created = false;
    if (full)
        *full = false;
    if (!m_map) {
        error = QStringLiteral("the book of ledgers is not open");
        return false;
    }
    auto found = m_index.constFind(meter);
    std::int64_t index = 0;
    if (found != m_index.cend()) {
        index = *found;
    } else {
        const bool reuse = !m_free.empty();
        // Free regions go first, so a book at its capacity can still take a new meter while one is
        // left.
        if (!reuse && m_regions >= m_capacity) {
            error = fullText();
            if (full)
                *full = true;
            return false;
        }
        index = reuse ? m_free.back() : m_regions;
        // m_free, m_regions and m_index change only after this succeeds, so a failure leaves the
        // book as it was and the next attempt uses the same region.
        if (!makeRegion(index, meter, error)) {
            // A short write at the end is cut off on the next open.
            return false;
        }
        if (reuse)
            m_free.pop_back();
        else
            ++m_regions;
        m_index.insert(meter, index);
        if (created)
            *created = true;
    }
    ledger.attach(region(index) + NameSize, SlotsPerMeter);
    return true;
}

// The same conditions as in attach(), without making a region; keep the two in step. It does not
// tell whether the book is open.
bool LedgerBook::hasRoomFor(const QString &meter) const
{
    return m_index.contains(meter) || !m_free.empty() || m_regions < m_capacity;
}

QString LedgerBook::fullText() const
{
    return QStringLiteral("%1 holds as many meters as it can (%2)").arg(m_path).arg(m_capacity);
}

bool LedgerBook::sync(QString &error)
{
    // On Linux this also writes out pages changed through the shared mapping, so stores by the
    // ledgers are covered. With no file open it succeeds without doing anything.
    if (m_fd >= 0 && ::fdatasync(m_fd) != 0) {
        error = QStringLiteral("cannot write %1: %2").arg(m_path, FileIo::systemError(errno));
        return false;
    }
    return true;
}
