// SPDX-License-Identifier: GPL-3.0-or-later
#include "reportthrottle.h"

// Lets the first event under a key through and holds later ones back as counts. add() answers at
// once, while due(), which the owner has to call regularly, turns what was held into one summary
// line per key; flush() does so without waiting for the interval.
ReportThrottle::ReportThrottle(Summary summary)
    : m_summary(std::move(summary))
{
}

QString ReportThrottle::add(const QString &key, const QString &text, std::int64_t now,
                            std::int64_t amount)
{
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        const QString k = m_entries.size() < MaxKeys ? key : otherKey();
        // Keys already known keep their own entry; only new ones past the limit share.
        found = m_entries.find(k);
        if (found == m_entries.end()) {
            found = m_entries.emplace(k, Entry()).first;
            // Backdated by a full interval so that the first event passes the test below.
            found->second.saidAt = now - IntervalMs;
        }
    }
    Entry &e = found->second;
    ++e.total;
    // Once something is held, later events are held too: said at 0, held at 10,000, an event at
    // 61,000 waits for due(), which reports both.
    if (now - e.saidAt >= IntervalMs && e.heldEvents == 0) {
        e.saidAt = now;
        return text;
    }
    ++e.heldEvents;
    e.heldAmount += amount;
    e.latest = text;
    return {};
}

QString ReportThrottle::summaryOf(const QString &key, Entry &entry)
{
    const QString line = m_summary(key, entry.heldEvents, entry.heldAmount, entry.latest);
    entry.heldEvents = 0;
    entry.heldAmount = 0;
    entry.latest.clear();
    return line;
}

QStringList ReportThrottle::due(std::int64_t now)
{
    QStringList lines;
    for (auto &[key, entry] : m_entries) {
        if (entry.heldEvents > 0 && now - entry.saidAt >= IntervalMs) {
            entry.saidAt = now;
            lines.append(summaryOf(key, entry));
        }
    }
    return lines;
}

QStringList ReportThrottle::flush()
{
    QStringList lines;
    for (auto &[key, entry] : m_entries) {
        if (entry.heldEvents > 0)
            lines.append(summaryOf(key, entry));
    }
    return lines;
}

std::int64_t ReportThrottle::total(const QString &key) const
{
    const auto found = m_entries.find(key);
    return found == m_entries.end() ? 0 : found->second.total;
}
