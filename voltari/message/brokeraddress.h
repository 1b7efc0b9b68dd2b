// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

// Where the broker is: mqtt://[USER@]HOST[:PORT] or mqtts://... (TLS); a
// bare [USER@]HOST[:PORT] is taken as mqtt://. A password never belongs in
// the address: it comes from a file, the environment or the keyring.
struct BrokerAddress
{
    static constexpr std::uint16_t DefaultPort = 1883;
    static constexpr std::uint16_t DefaultTlsPort = 8883;

    bool tls = false;
    QString user; // empty: no login
    QString host;
    std::uint16_t port = DefaultPort;

    // `text` trimmed, with mqtt:// in front when it names no scheme.
    static QString withScheme(const QString &text);
    // Parses `text`; on failure returns false and says why in `error`.
    static bool parse(const QString &text, BrokerAddress &address, QString &error);

    // "host:port" ("[::1]:1883" for an IPv6 address), for messages.
    QString hostAndPort() const;
    // The address as the user writes it, without a password.
    QString toString() const;

    friend bool operator==(const BrokerAddress &, const BrokerAddress &) = default;
};
