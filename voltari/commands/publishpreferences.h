// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "publishsettings.h"

#include <QByteArray>
#include <QString>

class QSettings;

// What the window remembers about publishing between runs: whether it is
// on, the broker, the login's user, the meter's name, the CA file, the
// topics' prefix, Home Assistant discovery and the port last in use. Never
// the password: that lives in the system keyring, or in memory only.
struct PublishPreferences
{
    // The field a problem is about, so the settings dialog can point at it.
    enum class Field { None, Address, User, Password, MeterName, CaFile, Prefix };

    struct Problem
    {
        Field field = Field::None;
        QString message;

        bool isEmpty() const { return message.isEmpty(); }
    };

    bool enabled = false;
    QString address; // mqtt://HOST[:PORT] or mqtts://..., as typed; empty: no broker yet
    QString user; // empty: the address's own user, if it names one
    QString meterName; // empty: this computer's name and the port ("bench3-COM1")
    QString caFile; // mqtts: empty for the system's CAs
    QString prefix; // empty: voltari/<meter name>
    bool homeAssistant = false;
    int port = 1; // the COM number in use or chosen last: the default name's

    static PublishPreferences load(QSettings &settings);
    void save(QSettings &settings) const;

    // The name the meter publishes under.
    QString effectiveMeterName() const;
    // The first problem, in the order of the settings page's fields, or
    // none. `hasPassword`: a password comes with them. `needsAddress`:
    // publishing is to start, so a broker must be named.
    Problem check(bool hasPassword, bool needsAddress) const;
    // The publisher's settings; only for preferences check() passed.
    PublishSettings settings(const QByteArray &password, const QString &outboxFolder) const;
    // Whose password the broker wants, "mqtts://anna@broker:8883", which
    // also names it in the keyring; empty when the broker wants none.
    QString account() const;

    friend bool operator==(const PublishPreferences &, const PublishPreferences &) = default;

private:
    // The address with the effective user; false when it does not parse.
    bool brokerAddress(BrokerAddress &address, QString *error = nullptr) const;
};
