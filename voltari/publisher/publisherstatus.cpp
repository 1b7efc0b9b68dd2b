// SPDX-License-Identifier: GPL-3.0-or-later
#include "publisherstatus.h"

#include <QLocale>

// Builds the one-line broker text: connectionText() picks the main part by precedence, and text()
// appends the damaged count only when it is not zero, so skippedAtLeast on its own changes
// nothing.
QString PublisherStatus::text() const
{
    const QString text = connectionText();
    if (skipped == 0)
        return text;
    return text
        + QStringLiteral(" (%1%2 damaged %3 skipped)")
              .arg(skippedAtLeast ? QStringLiteral("at least ") : QString(),
                   QLocale().toString(qulonglong(skipped)),
                   skipped == 1 ? QStringLiteral("reading") : QStringLiteral("readings"));
}

QString PublisherStatus::connectionText() const
{
    // The error shows only while nothing waits. Otherwise the count below wins whatever the
    // connection state, so a failed connection with 3 readings left says "Broker: 3 readings
    // waiting".
    if (connection == Connection::Failing && !lastError.isEmpty() && waiting == 0)
        return QStringLiteral("Broker: %1").arg(lastError);
    if (waiting > 0) {
        const QString count = QLocale().toString(qulonglong(waiting));
        return waiting == 1 ? QStringLiteral("Broker: 1 reading waiting")
                            : QStringLiteral("Broker: %1 readings waiting").arg(count);
    }
    switch (connection) {
    case Connection::Off:
        return QStringLiteral("Broker: off");
    case Connection::Connecting:
        return QStringLiteral("Broker: connecting");
    case Connection::Connected:
        return QStringLiteral("Broker: connected");
    case Connection::Failing:
        return QStringLiteral("Broker: not connected");
    }
    return {};
}
