// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sequencetracker.h"

#include <QUuid>

#include <array>
#include <cstdint>

// How far each of a meter's recent sessions has been archived, in the
// meter's region of a LedgerBook, so that a reading the broker or a
// publisher's outbox delivers again is written once, also after a restart,
// and a skipped sequence number is noticed.
//
// Sequence numbers come from the network, so they are advice: anyone who
// may publish can send any number under a session they saw. A session's
// mark moves on by at most Window at a time, and the numbers it skips stay
// in the window below it until they come; a number further ahead is
// written as "far out of sequence" but leaves the mark alone, and only a
// second reading right after it moves the mark. Even then the numbers below
// stay open to the run that was there (the floor): readings that go on
// from the old run are written and bring the mark back down. A new
// session's floor is 0, so nothing below its first number is taken as
// written either. The floor rises only over numbers written in a row above
// it, never over one the window let go of unwritten; it passes a gap only
// once a whole window was written in a row. So no message sent ahead, nor
// a few of them each within the window of the one before, hides the
// readings below, and a run of numbers delivered again (at or below the
// mark) is still written once.
//
// Each write is announced before the record goes to the day file: the
// session's slot gets its new state, the day and the record count the
// file will have. A collector killed between the two leaves a latest slot
// one record ahead of its file; the owner compares at open and takes it
// back (forgetLatest()), as it does when the write itself fails, so that
// reading is written when it comes again.
//
// The region holds up to Slots slots of two copies of 64 bytes,
// little-endian:
//   0  16  session id (RFC 4122 bytes; all zero: free)
//  16   8  the mark: the highest number of the session's run
//  24   8  write serial: which slot, and which of its copies, was
//          written last
//  32   4  Julian day of the file the last record went to
//          (2^30 more: its session's own file of that day)
//  36   4  that file's record count after it
//  40   4  the window: bit i set when mark - 1 - i was written
//  44   8  the floor: every number up to it counts as written
//  52   8  the latest number written far out of sequence (0: none)
//  60   4  CRC-32 of bytes 0 to 59, begun with "LEDGER3"
//
// In the layout before, bytes 32 to 59 held the day, the record count and
// the number before the mark as 8 bytes each, and the CRC began with
// nothing; such a copy is read as "everything up to the mark was written".
//
// The book's file is mapped into memory: an announcement is a store, not a
// system call, once per reading. A write goes to the copy not holding the
// slot's latest state, so a collector killed in the middle of one (or a
// power cut tearing it) leaves the other copy, whose check still holds;
// that copy is also the state forgetLatest() goes back to. A kill loses
// nothing written; the owner makes it durable with the rest (the collector
// syncs its filesystem twice a second). When every slot is used, a new
// session takes the slot written longest ago.
class SequenceLedger
{
public:
    static constexpr int Slots = 32;
    static constexpr int CopySize = 64;
    // How far a session's mark moves on at most with one reading, and
    // the longest gap counted as readings missing: SequenceTracker's rules.
    static constexpr std::int64_t Window = SequenceTracker::Window;
    static constexpr std::int64_t MaxCountedGap = SequenceTracker::MaxCountedGap;

    // What a reading's sequence number means for its session.
    using Verdict = SequenceTracker::Verdict;

    // The latest write, as the file announces it.
    struct Write
    {
        QUuid session;
        std::int64_t seq = 0; // the session's mark
        std::int64_t day = 0;
        std::int64_t records = 0;
    };

    SequenceLedger() = default;
    SequenceLedger(const SequenceLedger &) = delete;
    SequenceLedger &operator=(const SequenceLedger &) = delete;

    // Works in `count` slots laid out as above, from `first` on: the
    // meter's part of a LedgerBook.
    void attach(char *first, int count);
    void close() { m_base = nullptr; }
    bool isOpen() const { return m_base != nullptr; }

    Verdict check(const QUuid &session, std::int64_t seq) const;
    // Announces that `seq` of `session` goes to the file of `day`, which
    // then holds `records` records.
    void announce(const QUuid &session, std::int64_t seq, std::int64_t day, std::int64_t records);

    // The latest announcement; a null session when there was none.
    Write latest() const;
    // Takes the latest announcement back: its record never reached the
    // file. Once only: the slot keeps one state before the last.
    void forgetLatest();

    // The mark of `session`, 0 when unknown.
    std::int64_t lastSeq(const QUuid &session) const;

private:
    struct State
    {
        QUuid session;
        std::int64_t mark = 0;
        std::uint32_t window = 0;
        std::int64_t floor = 0;
        std::int64_t far = 0;
        std::int64_t day = 0;
        std::int64_t records = 0;
    };
    struct Slot
    {
        State now;
        State before; // the state the other copy holds, for forgetLatest()
        std::uint64_t serial = 0;
        int copy = 1; // the copy holding this state; the next write goes to the other
    };

    static Verdict judge(const State *state, std::int64_t seq, State *next);
    static bool parse(const char *copy, State &state, std::uint64_t &serial);
    void load(char *first, int count);
    int find(const QUuid &session) const;
    int latestSlot() const;
    void store(int index);

    char *m_base = nullptr; // the first slot's first copy
    int m_count = Slots;
    std::uint64_t m_serial = 0;
    std::array<Slot, Slots> m_slots {};
};
