// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>

// Says something that may happen again and again (a bad message, a gap)
// at most once a minute per meter: the first time as it happens, then one
// line for everything since when the minute is over. Whoever sends the
// messages cannot flood the log this way, and nothing goes uncounted.
class ReportThrottle
{
public:
    static constexpr std::int64_t IntervalMs = 60'000;
    // Meters counted one by one at most; more share one key.
    static constexpr std::size_t MaxKeys = 256;

    // The line for what was held back: the key, how many events, the sum
    // of their amounts and the latest event's text.
    using Summary = std::function<QString(const QString &key, std::int64_t events,
                                          std::int64_t amount, const QString &latest)>;

    explicit ReportThrottle(Summary summary);

    // An event under `key`; the line to say now, or an empty string when it
    // is held back. `amount` is what it counts (readings missing, say).
    QString add(const QString &key, const QString &text, std::int64_t now, std::int64_t amount = 1);
    // The lines for keys whose minute is over; call it now and then.
    QStringList due(std::int64_t now);
    // Everything still held back, as when the program ends.
    QStringList flush();

    // Events under `key` since the start, said or not.
    std::int64_t total(const QString &key) const;

    static QString otherKey() { return QStringLiteral("(other meters)"); }

private:
    struct Entry
    {
        std::int64_t saidAt = 0;
        std::int64_t heldEvents = 0;
        std::int64_t heldAmount = 0;
        QString latest;
        std::int64_t total = 0;
    };

    QString summaryOf(const QString &key, Entry &entry);

    Summary m_summary;
    std::map<QString, Entry> m_entries;
};
