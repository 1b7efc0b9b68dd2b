// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUuid>

#include <cstdint>
#include <functional>
#include <vector>

// Which of a meter's sessions writes each day's file, so that two
// publishers under one name (two machines) never have their readings
// interleaved in it. A publisher sends its sessions one after the other,
// never mixed, so a session that begins while the day file's owner is
// still live is a second publisher: it goes to a file of its own for that
// day, and stays there. A session that begins after the owner went quiet
// is the same publisher started again, and takes the day file over, which
// so stays the concatenation of its recordings.
//
// Live is measured in arrival time on the collector's monotonic clock: the
// records' own stamps come from the publishers' clocks, which cannot be
// compared. The window is a few times the longest pause between a live
// meter's readings, and shorter than a publisher takes to start again.
// In doubt a session goes apart: readings caught up in a burst (the
// collector back after a while) may bring a restarted publisher's new
// session within the window of its old one, and it then gets a file of its
// own too; a day file is never mixed.
//
// All in memory and bounded: a few sessions and days per meter, the
// latest ones. What is forgotten is asked of the disk (does the session
// have a file of its own for the day?), so a second session keeps its file
// also after the collector starts again.
class DayOwners
{
public:
    static constexpr std::int64_t LiveMs = 3000;
    // As many sessions as a meter's ledger keeps.
    static constexpr std::size_t MaxSessions = 8;
    static constexpr std::size_t MaxDays = 8;

    struct Route
    {
        bool side = false; // to the session's own file of the day
        // With `side`: the day file's owner, when it is live; null when
        // the session keeps a file of its own from before.
        QUuid owner;
    };

    // Where a reading of `session` for `day` (a Julian day) goes that
    // arrived at `now` (ms); `hasSideFile` tells whether the session has a
    // file of its own for the day already, asked only when memory does not.
    Route route(const QUuid &session, std::int64_t day, std::int64_t now,
                const std::function<bool()> &hasSideFile);

private:
    struct Session
    {
        QUuid id;
        std::int64_t seenAt = 0;
        std::vector<std::int64_t> sideDays; // days it has a file of its own for
    };
    struct Day
    {
        std::int64_t day = 0;
        QUuid owner;
        std::uint64_t lastUse = 0;
    };

    Session &sessionOf(const QUuid &id);
    Day &dayOf(std::int64_t day);
    QUuid liveOwner(const Day &day, const QUuid &session, std::int64_t now) const;
    static void addSideDay(Session &session, std::int64_t day);

    std::vector<Session> m_sessions; // the latest seen last
    std::vector<Day> m_days;
    std::uint64_t m_uses = 0;
};
