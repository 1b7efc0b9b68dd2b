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
    // False when only an outbox is sent, without the meter: the status
    // topic is left as the meter's last run left it, not said "online".
    bool meterPresent = true;
    QString outboxFolder; // empty: defaultOutboxFolder()

    // The state folder's outbox folder, beside the window's journals:
    // ~/.local/share/Voltari/outbox. The window and voltari-cli share it,
    // so whichever publishes as a meter next sends what the other left.
    static QString defaultOutboxFolder();

    QString effectivePrefix() const;
    // The publisher's client id on the broker: the name and a part of its
    // own, from this computer and the outbox folder (each user's, or each
    // state folder's), so two publishers under one name never close each
    // other's connections.
    QString clientId() const;
    static QString clientId(const QString &meterName, const QByteArray &machineKey);
    QString effectiveOutboxFolder() const;
    // Empty when the settings can be used; otherwise what is wrong.
    QString check() const;
};
