// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>

// How publishing stands, for an indicator or a status line.
struct PublisherStatus
{
    enum class Connection { Off, Connecting, Connected, Failing };

    Connection connection = Connection::Off;
    std::uint64_t waiting = 0; // readings the broker has not acknowledged
    QString lastError; // the latest failure, until a connection succeeds
    std::uint64_t skipped = 0; // damaged readings in the outbox, never to be published
    bool skippedAtLeast = false; // there may have been more than `skipped`

    // "Broker: connected", "Broker: 1,234 readings waiting", or the error;
    // readings lost to a damaged outbox are counted after it.
    QString text() const;

private:
    QString connectionText() const;

public:
    friend bool operator==(const PublisherStatus &, const PublisherStatus &) = default;
};
Q_DECLARE_METATYPE(PublisherStatus)
