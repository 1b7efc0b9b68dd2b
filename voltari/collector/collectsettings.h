// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brokeraddress.h"
#include "influxtarget.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// What the collector needs to know: the broker and how to log in, which
// meters (the topic prefix), where the archive goes, and optionally the
// InfluxDB that gets every reading too.
struct CollectSettings
{
    static constexpr const char *DefaultPrefix = "voltari";
    // Inside the archive folder: the lock, each meter's ledger and the
    // spool for InfluxDB. Hidden, and no meter can have its name.
    static constexpr const char *StateFolderName = ".voltari-collect";
    static constexpr int MaxClientIdLength = 128;
    // Meters one run archives at most: names past it are refused, so
    // whoever may publish cannot make the collector hold a status per
    // name without end.
    static constexpr int DefaultMaxMeters = 10'000;

    BrokerAddress address;
    QByteArray password; // only with a user; never logged
    QString noPasswordHint; // where a password would have come from
    QString caFile; // mqtts: empty for the system's CAs
    QString prefix = QString::fromLatin1(DefaultPrefix);
    QString clientId; // empty: defaultClientId()
    QString folder;
    std::optional<InfluxTarget> influx;
    int maxMeters = DefaultMaxMeters;
    qint64 ledgerCapacity = 0; // meters the book of ledgers takes; 0: its own

    // The client id the broker keeps the session under: stable for one
    // archive, different for two, so two collectors on one host never take
    // each other's connection: "voltari-collect-HOST-" and a short hash of
    // the archive's folder and the prefix. The collector adds the archive's
    // random key (ClientKey), which nobody else can work out.
    static QString defaultClientId(const QString &hostName, const QString &canonicalFolder,
                                   const QString &prefix);
    // Empty when `id` may be used: letters, digits, '-', '_' and '.', at
    // most MaxClientIdLength.
    static QString checkClientId(QStringView id);

    // PREFIX/+/reading
    QString subscription() const { return prefix + QStringLiteral("/+/reading"); }
};
