// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishsettings.h"

#include "metername.h"
#include "publishtopics.h"

#include <QDir>
#include <QStandardPaths>

// Gives defaults for an empty prefix and outbox folder, and checks the settings, returning the
// first problem found.
QString PublishSettings::defaultOutboxFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Voltari/outbox"));
}

QString PublishSettings::effectivePrefix() const
{
    return prefix.isEmpty() ? PublishTopics::defaultPrefix(meterName) : prefix;
}

QString PublishSettings::effectiveOutboxFolder() const
{
    return outboxFolder.isEmpty() ? defaultOutboxFolder() : outboxFolder;
}

QString PublishSettings::check() const
{
    if (const QString error = MeterName::check(meterName); !error.isEmpty())
        return error;
    // An empty prefix is no error: effectivePrefix() then builds one from the meter name checked
    // above.
    if (!prefix.isEmpty()) {
        if (const QString error = PublishTopics::checkPrefix(prefix); !error.isEmpty())
            return error;
    }
    // MQTT 3.1.1 does not allow a password without a user name.
    if (!password.isEmpty() && address.user.isEmpty())
        return QStringLiteral("a password needs a user name in the broker address "
                              "(mqtt://USER@HOST)");
    return {};
}
