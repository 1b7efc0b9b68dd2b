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

    // "Broker: connected", "Broker: 1,234 readings waiting", or the error.
    QString text() const;

    friend bool operator==(const PublisherStatus &, const PublisherStatus &) = default;
};
Q_DECLARE_METATYPE(PublisherStatus)
