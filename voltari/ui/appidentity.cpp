// SPDX-License-Identifier: GPL-3.0-or-later
#include "appidentity.h"

#include "statefolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString name = QStringLiteral("Voltari");
// What Qt names the organisation of a program that names none.
const QString unnamedOrganisation = QStringLiteral("Unknown Organization");

} // namespace

namespace AppIdentity {

void apply()
{
    QCoreApplication::setOrganizationName(name);
    QCoreApplication::setApplicationName(name);
}

QString stateFolder()
{
    return StateFolder::path();
}

bool carryOverSettings()
{
    QSettings current;
    if (!current.allKeys().isEmpty())
        return false;
    QString oldFile;
    {
        const QSettings old(unnamedOrganisation, QCoreApplication::applicationName());
        oldFile = old.fileName();
        if (!QFileInfo::exists(oldFile) || old.allKeys().isEmpty())
            return false;
        for (const QString &key : old.allKeys())
            current.setValue(key, old.value(key));
    }
    current.sync();
    if (current.status() != QSettings::NoError)
        return false; // the old file stays for the next start to try again
    QFile::remove(oldFile);
    // The folder is shared with other programs that name no organisation.
    QDir().rmdir(QFileInfo(oldFile).absolutePath());
    return true;
}

} // namespace AppIdentity
