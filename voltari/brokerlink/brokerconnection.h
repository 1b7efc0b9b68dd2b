// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brokeraddress.h"

#include <QByteArray>
#include <QString>

// How to reach a broker and log in, and how to go on while it is away:
// what each MQTT client here is given.
struct BrokerConnection
{
    BrokerAddress address;
    QByteArray password; // only with a user; never logged
    // Where a password would have come from: said with a refused login
    // when there is a user and no password.
    QString noPasswordHint;
    QString caFile; // mqtts: the CA that signed the broker's certificate; empty: the system's
    QString clientId; // empty: the broker makes one up
    bool cleanSession = true; // false: the broker keeps subscriptions and missed messages
    int keepAliveSeconds = 30;
    int connectTimeoutMs = 10000;
    int firstRetryMs = 250; // pauses double up to maxRetryMs
    int maxRetryMs = 10000;
    // Pauses go back to the first only after a connection this long: a
    // broker that accepts and then breaks the protocol is tried less and
    // less often.
    int healthyMs = 30000;

    // Checks what can be checked before connecting (the CA file: a PEM
    // file with a certificate); false with the reason when connecting
    // cannot work at all.
    bool check(QString &error) const;

    // Why the broker refused the connection (a CONNACK's return code);
    // a refused login with a user and no password says where one comes
    // from.
    QString refusal(int code, const QString &codeText = {}) const;
};
