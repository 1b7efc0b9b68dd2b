// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QUuid>

#include <array>
#include <cstdint>

// Which readings of one meter were taken, by session and sequence number,
// in memory: a reading the broker delivers again (a redelivery after a lost
// connection, a publisher's outbox sending again) is taken once, and a
// skipped number is counted as missing. Its memory is fixed: the Sessions
// used last are kept, a new one takes the place of the one used longest ago.
//
// Sequence numbers come from the network, so they are advice: anyone who
// may publish can send any number under a session they saw. A run's mark
// moves on by at most Window at a time, and the numbers it skips stay in
// the window below it until they come; a number further ahead is taken as
// "far out of sequence" but leaves the mark alone, and only a second
// reading right after it moves the mark. Even then the numbers below stay
// open to the run that was there (the floor): readings that go on from the
// old run are taken and bring the mark back down. A new session's floor is
// 0, so nothing below its first number counts as taken either. The floor
// rises only over numbers taken in a row above it, never over one the
// window let go of untaken; it passes a gap only once a whole window was
// taken in a row. So no message sent ahead, nor a few of them each within
// the window of the one before, hides the readings below, and a run of
// numbers delivered again (at or below the mark) is still taken once.
class SequenceTracker
{
public:
    static constexpr int Sessions = 16;
    // How far a session's mark moves on at most with one reading.
    static constexpr std::int64_t Window = 32;
    // A gap counted as readings missing at most; a longer one is a jump,
    // said but not counted.
    static constexpr std::int64_t MaxCountedGap = 100'000;
    // The largest sequence number a message can carry (2^53); numbers are
    // kept within it, so no sum overflows.
    static constexpr std::int64_t MaxSeq = std::int64_t(1) << 53;

    // What a reading's sequence number means for its session.
    struct Verdict
    {
        bool repeat = false; // taken before: skip it
        bool newSession = false; // the first reading of a session seen here
        std::int64_t missing = 0; // numbers skipped before this one
        bool late = false; // a number skipped earlier, come after all
        bool far = false; // far out of sequence: a jump, not counted as missing
        std::int64_t mark = 0; // the number the session had reached before
    };

    // How far one session's readings were taken.
    struct Run
    {
        std::int64_t mark = 0; // the highest number of the run
        std::uint32_t window = 0; // bit i set: mark - 1 - i was taken
        std::int64_t floor = 0; // every number up to it counts as taken
        std::int64_t far = 0; // the latest number taken far out of sequence (0: none)

        // What `seq` means after `run` (null: a session not seen), and in
        // `next` (when given) the run once it is taken. The ledger of the
        // collector's archive judges by this too.
        static Verdict judge(const Run *run, std::int64_t seq, Run *next);
        // The highest number up to which every one counts as taken.
        std::int64_t takenUpTo() const;

        friend bool operator==(const Run &, const Run &) = default;
    };

    // What `seq` of `session` means, without taking it.
    Verdict check(const QUuid &session, std::int64_t seq) const;
    // The same, and takes it unless it is a repeat.
    Verdict take(const QUuid &session, std::int64_t seq);

    // The mark of `session`, 0 when unknown.
    std::int64_t lastSeq(const QUuid &session) const;
    // Sessions known now, at most Sessions.
    int sessionCount() const;

    // What it knows, to be kept beside a log a later run continues: a
    // follower started again must not write again what the broker delivers
    // twice across the two runs. restore() takes only what state() wrote
    // (the exact size, numbers in range) and is otherwise left as it was.
    QByteArray state() const;
    bool restore(const QByteArray &bytes);

private:
    struct Slot
    {
        QUuid session; // null: free
        Run run;
        std::uint64_t used = 0;
    };

    int find(const QUuid &session) const;

    std::array<Slot, Sessions> m_slots {};
    std::uint64_t m_uses = 0;
};
