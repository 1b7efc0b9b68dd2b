// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brokeraddress.h"

#include <QByteArray>
#include <QString>

// What publishing needs to know: where, as whom, under which name.
struct PublishSettings
{
    BrokerAddress address;
    QByteArray password; // held in memory only; never logged, shown or stored
    // Where a password would have come from, said with a refused login
    // when there is a user and none was given.
    QString noPasswordHint;
    QString caFile; // mqtts: empty for the system's CAs
    QString meterName;
    QString prefix; // empty: voltari/<meter name>
    bool homeAssistant = false;
    QString outboxFolder; // empty: defaultOutboxFolder()

    // The state folder's outbox folder, beside the window's journals:
    // ~/.local/share/Voltari/outbox. The window and voltari-cli share it,
    // so whichever publishes as a meter next sends what the other left.
    static QString defaultOutboxFolder();

    QString effectivePrefix() const;
    QString effectiveOutboxFolder() const;
    // Empty when the settings can be used; otherwise what is wrong.
    QString check() const;
};
