// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokermessages.h"

namespace BrokerMessages {

// Only the host is named, without the port, since a name that does not resolve fails before the
// port matters.
QString unresolved(const BrokerAddress &address)
{
    return QStringLiteral("cannot find the broker's host \"%1\": the name does not resolve")
        .arg(address.host);
}

QString cannotConnect(const BrokerAddress &address, const QString &reason)
{
    // Both places are filled in one pass, so a "%1" that happens to stand in the reason is printed
    // as it is.
    return QStringLiteral("cannot connect to the broker at %1: %2")
        .arg(address.hostAndPort(), reason);
}

QString noAnswer(const BrokerAddress &address, int seconds)
{
    // Each chained arg() fills the lowest-numbered place left: the address goes to %1 first, then
    // the seconds to %2. Swapping the calls would swap them in the text.
    return QStringLiteral("no answer from the broker at %1 within %2 seconds")
        .arg(address.hostAndPort())
        .arg(seconds);
}

QString lost(const BrokerAddress &address)
{
    return QStringLiteral("the connection to the broker at %1 was lost").arg(address.hostAndPort());
}

QString closed(const BrokerAddress &address)
{
    return QStringLiteral("the broker at %1 closed the connection").arg(address.hostAndPort());
}

QString broken(const BrokerAddress &address, const QString &reason)
{
    // The reason is joined on rather than passed through arg(), so percent signs in it are left
    // alone.
    return lost(address) + QStringLiteral(": ") + reason;
}

QString tooMuchData(const BrokerAddress &address)
{
    return QStringLiteral("the broker at %1 broke the MQTT protocol: it sent more data than any "
                          "message a publisher takes; the connection was closed")
        .arg(address.hostAndPort());
}

// Expects a code other than 0: there is no case for 0, which would read as a refusal too.
// BrokerConnection::refusal() may add a hint about a missing password after the text for codes 4
// and 5.
QString refused(const BrokerAddress &address, int code, const QString &codeText)
{
    const QString broker = address.hostAndPort();
    switch (code) {
    case 1:
        return QStringLiteral(
                   "the broker at %1 refused the connection: it does not speak MQTT 3.1.1")
            .arg(broker);
    case 2:
        return QStringLiteral("the broker at %1 refused the client id").arg(broker);
    case 3:
        return QStringLiteral("the broker at %1 is unavailable").arg(broker);
    case 4:
        return QStringLiteral("the broker at %1 refused the login: bad user name or password")
            .arg(broker);
    case 5:
        // Without a user, %2 becomes the hint on how to give one; with a user it becomes nothing
        // and the sentence ends at "not authorised".
        return QStringLiteral("the broker at %1 refused the login: not authorised%2")
            .arg(broker,
                 address.user.isEmpty() ? QStringLiteral(" (it may want a user: mqtt://USER@HOST)")
                                        : QString());
    default:
        // The client's own words win over the number: code 128 without a text ends in "(128)".
        return QStringLiteral("the broker at %1 refused the connection (%2)")
            .arg(broker, codeText.isEmpty() ? QString::number(code) : codeText);
    }
}

QString tlsSetUp(const QString &caFile, const QString &reason)
{
    // An empty path completes the sentence as "with the CA certificates", a given one as "with the
    // CA /etc/ca.pem".
    return QStringLiteral("cannot set up TLS with the CA %1: %2")
        .arg(caFile.isEmpty() ? QStringLiteral("certificates") : caFile, reason);
}

QString tlsNotSigned(const BrokerAddress &address, const QString &caFile)
{
    // The inner arg() builds the whole phrase for %2 first, so an empty path never leaves "the CA
    // in" without a file.
    return QStringLiteral("TLS with %1 failed: the broker's certificate is not signed by %2 "
                          "(certificate verify failed)")
        .arg(address.hostAndPort(),
             caFile.isEmpty() ? QStringLiteral("a CA this system trusts")
                              : QStringLiteral("the CA in %1").arg(caFile));
}

QString tlsWrongHost(const BrokerAddress &address)
{
    return QStringLiteral("TLS with %1 failed: the broker's certificate is not for host %2")
        .arg(address.hostAndPort(), address.host);
}

QString tlsExpired(const BrokerAddress &address)
{
    return QStringLiteral("TLS with %1 failed: the broker's certificate has expired (or this "
                          "computer's clock is wrong)")
        .arg(address.hostAndPort());
}

QString tlsNotYetValid(const BrokerAddress &address)
{
    return QStringLiteral("TLS with %1 failed: the broker's certificate is not valid yet (or "
                          "this computer's clock is wrong)")
        .arg(address.hostAndPort());
}

QString tlsNotSpoken(const BrokerAddress &address)
{
    return QStringLiteral("TLS with %1 failed: the broker does not speak TLS on port %2 (a plain "
                          "mqtt:// port?)")
        .arg(address.hostAndPort())
        .arg(address.port);
}

QString tlsFailed(const BrokerAddress &address, const QString &reason)
{
    // The colon comes with the reason, so an empty reason ends the text at "failed".
    return QStringLiteral("TLS with %1 failed%2")
        .arg(address.hostAndPort(), reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
}

} // namespace BrokerMessages
