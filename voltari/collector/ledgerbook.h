// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sequenceledger.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

// Every meter's SequenceLedger in one file, a few meters to a page. Each
// reading is announced in its meter's ledger with a store into the mapped
// file, and each time the filesystem is synced every page written since
// is write-protected again, so the next store faults: with a file per
// meter that was a fault per meter per sync, most of what the collector
// spent on a reading besides the write itself.
//
//   0  16  "VOLTARI LEDGERS2" ("VOLTARI LEDGERS1": slots in the layout
//          before, still read; see SequenceLedger)
//  16  48  reserved (0)
//  64      regions of RegionSize bytes, one per meter:
//           0  64  the meter's name (ASCII, zero-padded)
//          64   4  its length, little-endian
//          68   4  CRC-32 of bytes 0 to 67; one that does not hold is a
//                  region whose making was cut short: free
//          72  56  reserved (0)
//         128      SlotsPerMeter slots, laid out as in a ledger's file
//
// A region is written whole (zeros, then its name) before it is used, so
// a store never needs room on the disk; the file only grows, up to the
// book's capacity: a meter past it is refused, the others go on.
class LedgerBook
{
public:
    static constexpr int SlotsPerMeter = 8;
    static constexpr std::int64_t HeaderSize = 64;
    static constexpr std::int64_t NameSize = 128;
    static constexpr std::int64_t RegionSize
        = NameSize + SlotsPerMeter * 2 * SequenceLedger::CopySize;
    // Address space kept for the mapping, which the file grows into: 75 MB
    // for 65,536 meters, little enough for a 32-bit system too.
    static constexpr std::int64_t MaxRegions = 1 << 16;

    explicit LedgerBook(std::int64_t capacity = MaxRegions);
    ~LedgerBook();
    LedgerBook(const LedgerBook &) = delete;
    LedgerBook &operator=(const LedgerBook &) = delete;

    // Opens or creates the book at `path`. A file that is no book is set
    // aside (`note` says so) and a new one started.
    bool open(const QString &path, QString &error, QString *note = nullptr);
    void close();
    bool isOpen() const { return m_map != nullptr; }

    // Attaches `ledger` to `meter`'s region, made if there was none
    // (`created` says so). `full`: no room for another meter.
    bool attach(const QString &meter, SequenceLedger &ledger, QString &error,
                bool *created = nullptr, bool *full = nullptr);
    // Whether attach() finds room for `meter`: it has a region, or one can
    // be made.
    bool hasRoomFor(const QString &meter) const;
    // Why a meter without a region is refused when there is no room.
    QString fullText() const;
    // Makes everything stored so far durable.
    bool sync(QString &error);

    std::int64_t regions() const { return m_regions; }
    std::int64_t capacity() const { return m_capacity; }

private:
    bool start(QString &error);
    bool makeRegion(std::int64_t index, const QString &meter, QString &error);
    char *region(std::int64_t index) const { return m_map + HeaderSize + index * RegionSize; }
    std::size_t mapSize() const { return std::size_t(HeaderSize + m_capacity * RegionSize); }

    std::int64_t m_capacity = MaxRegions;
    QString m_path;
    int m_fd = -1;
    char *m_map = nullptr;
    std::int64_t m_regions = 0;
    QHash<QString, std::int64_t> m_index;
    std::vector<std::int64_t> m_free;
};
