// SPDX-License-Identifier: GPL-3.0-or-later
#include "collectsettings.h"

#include "metername.h"

#include <QCryptographicHash>

// Builds and checks the id a collector shows the broker. The default joins a readable host part
// with eight hex digits of a SHA-256 over folder and prefix, so equal inputs give the same id at
// each start. The check returns the first reason to refuse an id, or an empty string.
QString CollectSettings::defaultClientId(const QString &hostName, const QString &canonicalFolder,
                                         const QString &prefix)
{
    // The host part as a meter's default name makes it (a name the broker
    // and a person can read), without the COM number.
    const QString host = MeterName::defaultName(hostName, QString(), 0).chopped(5);
    // The null character keeps the two apart: folder /a with prefix bc hashes differently from /ab
    // with c.
    const QByteArray hash = QCryptographicHash::hash((canonicalFolder + QChar(0) + prefix).toUtf8(),
                                                     QCryptographicHash::Sha256);
    // At most 16 + 48 + 1 + 8 = 73 characters, 55 below MaxClientIdLength.
    return QStringLiteral("voltari-collect-%1-%2")
        .arg(host.left(48), QString::fromLatin1(hash.toHex().left(8)));
}

QString CollectSettings::checkClientId(QStringView id)
{
    if (id.isEmpty())
        return QStringLiteral("the client id is empty");
    if (id.size() > MaxClientIdLength)
        return QStringLiteral("the client id has %1 characters; at most %2 are allowed")
            .arg(id.size())
            .arg(MaxClientIdLength);
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
              || u == u'-' || u == u'_' || u == u'.'))
            return QStringLiteral("the client id may hold only letters A-Z and a-z, digits, "
                                  "'-', '_' and '.'");
    }
    return {};
}
