// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "brokeraddress.h"

#include <QString>

// What went wrong with a broker, said so that a person can act on it: the
// same words whichever client met the failure.
namespace BrokerMessages {

QString unresolved(const BrokerAddress &address);
QString cannotConnect(const BrokerAddress &address, const QString &reason);
QString noAnswer(const BrokerAddress &address, int seconds);
QString lost(const BrokerAddress &address);
QString closed(const BrokerAddress &address);
QString broken(const BrokerAddress &address, const QString &reason);
// The broker sent far more than any packet the client takes can hold.
QString tooMuchData(const BrokerAddress &address);
// A CONNACK's return code other than 0 (MQTT 3.1.1).
QString refused(const BrokerAddress &address, int code, const QString &codeText = {});
QString tlsSetUp(const QString &caFile, const QString &reason);
QString tlsNotSigned(const BrokerAddress &address, const QString &caFile);
QString tlsWrongHost(const BrokerAddress &address);
QString tlsExpired(const BrokerAddress &address);
QString tlsNotYetValid(const BrokerAddress &address);
// What answered on the port is no TLS (a plain mqtt:// port).
QString tlsNotSpoken(const BrokerAddress &address);
QString tlsFailed(const BrokerAddress &address, const QString &reason);

} // namespace BrokerMessages
