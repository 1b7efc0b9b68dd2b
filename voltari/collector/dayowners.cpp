// SPDX-License-Identifier: GPL-3.0-or-later
#include "dayowners.h"

#include <algorithm>

// Decides for each reading whether it goes to the day's shared file or to the session's own.
// route() finds the day, judges whether its owner is live, marks the session as seen and then
// picks the file. Sessions are kept in the order they were last seen, so the front one is dropped
// when room is needed; days carry a use count for the same purpose.
DayOwners::Session &DayOwners::sessionOf(const QUuid &id)
{
    auto found = std::find_if(m_sessions.begin(), m_sessions.end(),
                              [&](const Session &s) { return s.id == id; });
    Session session;
    if (found != m_sessions.end()) {
        session = std::move(*found);
        m_sessions.erase(found);
    } else {
        if (m_sessions.size() >= MaxSessions)
            m_sessions.erase(m_sessions.begin());
        session.id = id;
    }
    m_sessions.push_back(std::move(session));
    return m_sessions.back();
}

DayOwners::Day &DayOwners::dayOf(std::int64_t day)
{
    ++m_uses;
    auto found
        = std::find_if(m_days.begin(), m_days.end(), [&](const Day &d) { return d.day == day; });
    if (found == m_days.end()) {
        if (m_days.size() >= MaxDays)
            m_days.erase(
                std::min_element(m_days.begin(), m_days.end(),
                                 [](const Day &a, const Day &b) { return a.lastUse < b.lastUse; }));
        m_days.push_back({day, {}, 0});
        found = m_days.end() - 1;
    }
    found->lastUse = m_uses;
    return *found;
}

// Null when the day has no owner, when this session owns it, or when the owner is quiet or
// forgotten. An owner seen at 1000 is live at 3999 but not at 4000.
QUuid DayOwners::liveOwner(const Day &day, const QUuid &session, std::int64_t now) const
{
    if (day.owner.isNull() || day.owner == session)
        return {};
    const auto owner = std::find_if(m_sessions.begin(), m_sessions.end(),
                                    [&](const Session &s) { return s.id == day.owner; });
    return owner != m_sessions.end() && now - owner->seenAt < LiveMs ? day.owner : QUuid();
}

void DayOwners::addSideDay(Session &session, std::int64_t day)
{
    if (session.sideDays.size() >= MaxDays)
        session.sideDays.erase(session.sideDays.begin());
    session.sideDays.push_back(day);
}

DayOwners::Route DayOwners::route(const QUuid &session, std::int64_t day, std::int64_t now,
                                  const std::function<bool()> &hasSideFile)
{
    Day &d = dayOf(day);
    // The owner's liveness is judged before this reading counts as seen.
    const QUuid owner = liveOwner(d, session, now);
    // A ninth session evicts the one seen longest ago, possibly this day's owner, so the owner is
    // looked up first. d stays valid, as only m_sessions changes here.
    Session &s = sessionOf(session);
    s.seenAt = now;
    // Tested first, so a session once sent aside stays there after the owner goes quiet.
    if (std::find(s.sideDays.begin(), s.sideDays.end(), day) != s.sideDays.end())
        return {true, owner};
    if (d.owner == session)
        return {};
    // With a live owner the disk is not asked.
    if (!owner.isNull() || hasSideFile()) {
        addSideDay(s, day);
        return {true, owner};
    }
    d.owner = session;
    return {};
}
