// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "publishsettings.h"

#include <QByteArray>
#include <QString>

class QSettings;

// What the window remembers about publishing between runs: whether it is
// on, the broker, the login's user, the CA file, the topics' prefix, Home
// Assistant discovery, the meter last in use and each meter's name. Never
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
    QString meterName; // the meter's own; empty: defaultMeterName()
    QString caFile; // mqtts: empty for the system's CAs
    QString prefix; // empty: voltari/<meter name>
    bool homeAssistant = false;
    // The meter in use or chosen last: its COM number, its device and
    // what identifies its adapter (PortInfo::adapterId(); empty: none).
    // Its name is kept under its identity, so each meter keeps its own.
    int port = 1;
    QString device;
    QString adapterId;

    static PublishPreferences load(QSettings &settings);
    // `asMeterInUse`: also as the meter last in use, which the next start
    // begins with; a window's further meters keep only their own names.
    void save(QSettings &settings, bool asMeterInUse = true) const;
    // The name saved for the meter behind `adapterId` or, without one,
    // `device`; empty when none was.
    static QString savedMeterName(QSettings &settings, const QString &adapterId,
                                  const QString &device);
    // The settings' group of the meter behind `adapterId` or, without one,
    // `device`, with its trailing '/': its name and limits live there.
    static QString meterGroup(const QString &adapterId, const QString &device);

    // The name the meter publishes under.
    QString effectiveMeterName() const;
    // Its name by default: this computer's and the adapter's, or the port's.
    QString defaultMeterName() const;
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
