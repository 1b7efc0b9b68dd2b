// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokeraddress.h"

#include <QUrl>

namespace {

// The address as messages may show it: whatever stands before an '@' may be
// a password typed by mistake.
QString shown(const QString &text)
{
    // Cuts at the last '@', so a password that itself holds one is hidden whole: a:b@c@host
    // becomes ...@host.
    return text.contains(u'@') ? QStringLiteral("...@") + text.section(u'@', -1) : text;
}

} // namespace

QString BrokerAddress::withScheme(const QString &text)
{
    const QString trimmed = text.trimmed();
    // A bare HOST[:PORT] is how brokers are usually written down: plain MQTT.
    if (trimmed.isEmpty() || trimmed.contains(u"://"))
        return trimmed;
    return QStringLiteral("mqtt://") + trimmed;
}

bool BrokerAddress::parse(const QString &text, BrokerAddress &address, QString &error)
{
    const QString trimmed = withScheme(text);
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Empty text arrives here without a scheme, since withScheme() adds none to it.
    if (!url.isValid() || scheme.isEmpty() || !trimmed.contains(u"://")) {
        error = QStringLiteral("\"%1\" is not a broker address such as mqtt://HOST or "
                               "mqtts://USER@HOST:8883")
                    .arg(shown(text));
        return false;
    }
    if (scheme != u"mqtt" && scheme != u"mqtts") {
        error = QStringLiteral("the broker address must start with mqtt:// or mqtts://, not %1://")
                    .arg(url.scheme());
        return false;
    }
    if (url.userInfo().contains(u':')) {
        error = QStringLiteral("the broker address must not hold a password; give it in "
                               "VOLTARI_MQTT_PASSWORD or a password file");
        return false;
    }
    if (url.host().isEmpty()) {
        error = QStringLiteral("the broker address \"%1\" names no host").arg(shown(text));
        return false;
    }
    // A lone slash after the host is accepted and dropped.
    if (!(url.path().isEmpty() || url.path() == u"/") || url.hasQuery() || url.hasFragment()) {
        error = QStringLiteral("the broker address \"%1\" holds more than USER@HOST:PORT")
                    .arg(shown(text));
        return false;
    }
    if (url.userInfo().isEmpty()
        && trimmed.section(QStringLiteral("://"), 1).section(u'/', 0, 0).contains(u'@')) {
        error = QStringLiteral("the broker address \"%1\" has an empty user name").arg(shown(text));
        return false;
    }
    const bool tls = scheme == u"mqtts";
    const int port = url.port(tls ? DefaultTlsPort : DefaultPort);
    // QUrl accepts port 0, hence the lower bound. An address without a port has already been given
    // its scheme's default.
    if (port < 1 || port > 65535) {
        error = QStringLiteral("the broker's port must be from 1 to 65535");
        return false;
    }
    // Written after the last check, so a refused text leaves the caller's address as it was.
    address.tls = tls;
    address.user = url.userName();
    address.host = url.host();
    address.port = std::uint16_t(port);
    return true;
}

QString BrokerAddress::hostAndPort() const
{
    // QUrl::host() gives an IPv6 address without brackets; unbracketed, its colons would run into
    // the port's.
    const QString h = host.contains(u':') ? u'[' + host + u']' : host;
    return QStringLiteral("%1:%2").arg(h).arg(port);
}

QString BrokerAddress::toString() const
{
    QString text = tls ? QStringLiteral("mqtts://") : QStringLiteral("mqtt://");
    // Percent-encoded so that parse() reads the same user back: a@b is written a%40b.
    if (!user.isEmpty())
        text += QString::fromUtf8(QUrl::toPercentEncoding(user)) + u'@';
    return text + hostAndPort();
}
