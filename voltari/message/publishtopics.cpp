// SPDX-License-Identifier: GPL-3.0-or-later
#include "publishtopics.h"

QString PublishTopics::defaultPrefix(const QString &meterName)
{
    return QStringLiteral("voltari/") + meterName;
}

QString PublishTopics::checkPrefix(QStringView prefix)
{
    if (prefix.isEmpty())
        return QStringLiteral("the topic prefix is empty");
    if (prefix.contains(u'+') || prefix.contains(u'#') || prefix.contains(QChar(0)))
        return QStringLiteral("the topic prefix \"%1\" holds a wildcard ('+' or '#')")
            .arg(prefix.toString());
    if (prefix.startsWith(u'/') || prefix.endsWith(u'/'))
        return QStringLiteral("the topic prefix \"%1\" starts or ends with '/'")
            .arg(prefix.toString());
    if (prefix.toUtf8().size() > 60000)
        return QStringLiteral("the topic prefix is too long");
    return {};
}
