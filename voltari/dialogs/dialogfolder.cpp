// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// Picks the folder a file dialog opens in, using only folders found to exist before falling back
// to the home folder or the caller's choice.
QString DialogFolder::documents()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString DialogFolder::forLog(const QString &logFileName, const QString &untitledFolder)
{
    const QFileInfo log(logFileName);
    // A bare name such as "Untitled" would otherwise resolve against the current directory.
    if (log.isAbsolute() && log.absoluteDir().exists())
        return log.absolutePath();
    return untitledFolder;
}
