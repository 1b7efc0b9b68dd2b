// SPDX-License-Identifier: GPL-3.0-or-later
#include "influxtarget.h"

// Splits an InfluxDB address into server, database and user, and builds from them the URLs and
// texts for requests and messages. parse() fills in the target only after every check has passed,
// so a refused address leaves it unchanged, and it does not touch the password. The other methods
// read these fields without changing them.
bool InfluxTarget::parse(const QString &text, InfluxTarget &target, QString &error)
{
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || !trimmed.contains(u"://") || url.host().isEmpty()) {
        error = QStringLiteral("\"%1\" is not an InfluxDB address such as "
                               "http://HOST:8086/DATABASE")
                    .arg(text);
        return false;
    }
    if (scheme != u"http" && scheme != u"https") {
        error
            = QStringLiteral("the InfluxDB address must start with http:// or https://, not %1://")
                  .arg(url.scheme());
        return false;
    }
    if (url.userInfo().contains(u':')) {
        error = QStringLiteral("the InfluxDB address must not hold a password; give it in "
                               "VOLTARI_INFLUX_PASSWORD or a password file");
        return false;
    }
    if (url.hasQuery() || url.hasFragment()) {
        error = QStringLiteral("the InfluxDB address \"%1\" holds more than "
                               "USER@HOST:PORT/DATABASE")
                    .arg(text);
        return false;
    }
    QString path = url.path(QUrl::FullyDecoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    // For /proxy/influx/lab/ the slash at the end is gone by now, lab is the database and
    // /proxy/influx stays in base. A path of / alone has become empty, gives -1 here and so names
    // no database.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString database = slash >= 0 ? path.mid(slash + 1) : QString();
    if (database.isEmpty()) {
        error = QStringLiteral("the InfluxDB address \"%1\" names no database: "
                               "http://HOST:8086/DATABASE")
                    .arg(text);
        return false;
    }
    QUrl base;
    base.setScheme(scheme);
    base.setHost(url.host());
    // A port left out becomes 8086 for https as well, not 443.
    base.setPort(url.port(DefaultPort));
    base.setPath(path.left(slash));
    target.base = base;
    target.database = database;
    target.user = url.userName();
    return true;
}

// A database named a&b goes out as db=a%26b&precision=ns. The precision must match the nanoseconds
// that InfluxLine::fromMessage() writes.
QUrl InfluxTarget::writeUrl() const
{
    QUrl url = base;
    url.setPath(base.path() + QStringLiteral("/write"));
    // Encoded here: QUrlQuery would leave a '&' or '=' in the name as it is.
    url.setQuery(QStringLiteral("db=%1&precision=ns")
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(database))),
                 QUrl::StrictMode);
    return url;
}

QUrl InfluxTarget::queryUrl() const
{
    QUrl url = base;
    url.setPath(base.path() + QStringLiteral("/query"));
    return url;
}

QByteArray InfluxTarget::createStatement() const
{
    QString name = database;
    // Backslashes come first: a"b then becomes a\"b. The other way round, the backslash added for
    // the quote would be doubled and the quote would end the name.
    name.replace(u'\\', QStringLiteral("\\\\"));
    name.replace(u'"', QStringLiteral("\\\""));
    return "CREATE DATABASE \"" + name.toUtf8() + '"';
}

QString InfluxTarget::toString() const
{
    QUrl shown = base;
    shown.setUserName(user);
    shown.setPath(base.path() + u'/' + database);
    return shown.toString();
}
