// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>

// How far each of a meter's recent sessions has been archived, in a small
// file beside the archive (or the meter's region of a LedgerBook, laid out
// the same from its first slot on), so that a reading the broker or a publisher's
// outbox delivers again is written once, also after a restart, and a
// skipped sequence number is noticed.
//
// Each write is announced before the record goes to the day file: the
// session's slot gets the new sequence number (keeping the one before), the
// day and the record count the file will have. A collector killed between
// the two leaves a latest slot one record ahead of its file; the owner
// compares at open and takes it back (forgetLatest()), as it does when the
// write itself fails, so that reading is written when it comes again.
//
//   0  16  "VOLTARI LEDGER 2"
//  16  48  reserved (0)
//  64      Slots slots of two copies of 64 bytes, little-endian:
//           0  16  session id (RFC 4122 bytes; all zero: free)
//          16   8  last sequence number written
//          24   8  write serial: which slot, and which of its copies, was
//                  written last
//          32   8  Julian day of the file the last record went to
//          40   8  that file's record count after it
//          48   8  the sequence number written before the last
//          56   4  reserved (0)
//          60   4  CRC-32 of bytes 0 to 59
//
// The file is mapped into memory: an announcement is a store, not a system
// call, once per reading. A write goes to the copy not holding the slot's
// latest state, so a collector killed in the middle of one (or a power cut
// tearing it) leaves the other copy, whose check still holds. The file has
// its full size from the start, so a write never needs room on the disk.
// A kill loses nothing written; the owner makes it durable with the rest
// (the collector syncs its filesystem twice a second). When every slot is
// used, a new session takes the slot written longest ago.
class SequenceLedger
{
public:
    static constexpr int Slots = 32;
    static constexpr int CopySize = 64;
    static constexpr int HeaderSize = 64;
    static constexpr std::int64_t FileSize = HeaderSize + Slots * 2 * CopySize;

    // What a reading's sequence number means for its session.
    struct Verdict
    {
        bool repeat = false; // written before: skip it
        bool newSession = false; // the first reading of a session seen here
        std::int64_t missing = 0; // numbers skipped before this one
    };

    // The latest write, as the file announces it.
    struct Write
    {
        QUuid session;
        std::int64_t seq = 0;
        std::int64_t day = 0;
        std::int64_t records = 0;
    };

    SequenceLedger() = default;
    ~SequenceLedger();
    SequenceLedger(const SequenceLedger &) = delete;
    SequenceLedger &operator=(const SequenceLedger &) = delete;

    // Opens or creates the ledger at `path`. A file that is no ledger is
    // set aside (`note` says so) and a new one started.
    bool open(const QString &path, QString &error, QString *note = nullptr);
    // Works in `count` slots laid out as in the file, from `first` on: the
    // meter's part of a LedgerBook.
    void attach(char *first, int count);
    void close();
    bool isOpen() const { return m_base != nullptr; }

    // Takes the latest sessions of an older ledger, as many as there are
    // slots here; for a ledger just made.
    void adopt(const SequenceLedger &older);

    Verdict check(const QUuid &session, std::int64_t seq) const;
    // Announces that `seq` of `session` goes to the file of `day`, which
    // then holds `records` records.
    void announce(const QUuid &session, std::int64_t seq, std::int64_t day, std::int64_t records);

    // The latest announcement; a null session when there was none.
    Write latest() const;
    // Takes the latest announcement back: its record never reached the
    // file. Once only: the slot keeps one number before the last.
    void forgetLatest();

    // The last sequence number written of `session`, 0 when unknown.
    std::int64_t lastSeq(const QUuid &session) const;

private:
    struct Slot
    {
        QUuid session;
        std::int64_t seq = 0;
        std::uint64_t serial = 0;
        std::int64_t day = 0;
        std::int64_t records = 0;
        std::int64_t previous = 0;
        int copy = 1; // the copy holding this state; the next write goes to the other
    };

    void load(char *first, int count);
    int find(const QUuid &session) const;
    int latestSlot() const;
    void store(int index);
    bool create(int fd, QString &error);

    QString m_path;
    char *m_map = nullptr; // the file's own, when opened from a path
    char *m_base = nullptr; // the first slot's first copy
    int m_count = Slots;
    std::uint64_t m_serial = 0;
    std::array<Slot, Slots> m_slots {};
};
