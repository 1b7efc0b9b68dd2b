// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishsettings.h"

#include "metername.h"
#include "publishtopics.h"
#include "statefolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSysInfo>

QString PublishSettings::defaultOutboxFolder()
{
    return StateFolder::path() + QStringLiteral("/outbox");
}

QString PublishSettings::effectivePrefix() const
{
    return prefix.isEmpty() ? PublishTopics::defaultPrefix(meterName) : prefix;
}

QString PublishSettings::clientId(const QString &meterName, const QByteArray &machineKey)
{
    // Eight hex digits of a hash: short enough for any broker's limit with
    // a 64-character name, and the key itself is not shown to the broker.
    const QByteArray tag
        = QCryptographicHash::hash(QByteArrayLiteral("voltari client:") + machineKey,
                                   QCryptographicHash::Sha256)
              .toHex()
              .left(8);
    return QStringLiteral("voltari-%1-%2").arg(meterName, QString::fromLatin1(tag));
}

QString PublishSettings::clientId() const
{
    QByteArray machine = QSysInfo::machineUniqueId();
    if (machine.isEmpty())
        machine = QSysInfo::machineHostName().toUtf8();
    // Two users of one computer have outboxes of their own, so they are
    // two publishers too.
    return clientId(
        meterName, machine + ':' + QFile::encodeName(QDir(effectiveOutboxFolder()).absolutePath()));
}

QString PublishSettings::effectiveOutboxFolder() const
{
    return outboxFolder.isEmpty() ? defaultOutboxFolder() : outboxFolder;
}

QString PublishSettings::check() const
{
    if (const QString error = MeterName::check(meterName); !error.isEmpty())
        return error;
    if (!prefix.isEmpty()) {
        if (const QString error = PublishTopics::checkPrefix(prefix); !error.isEmpty())
            return error;
    }
    if (!password.isEmpty() && address.user.isEmpty())
        return QStringLiteral("a password needs a user name in the broker address "
                              "(mqtt://USER@HOST)");
    return {};
}
