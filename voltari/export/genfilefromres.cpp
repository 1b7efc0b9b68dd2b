// SPDX-License-Identifier: GPL-3.0-or-later
#include "genfilefromres.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>

// Copies an embedded resource to disk through a QSaveFile, so the target changes only at commit.
// It first fills in an empty folder and base name for the caller, even when fileName makes them
// irrelevant. Then it reads the whole resource and writes it in one go; each failure leaves
// through the `failed` lambda, which returns an empty path.
QString GenFileFromRes(std::int32_t resourceId, const QString &resourceType,
                       const QString &extension, QString &folder, QString &baseName,
                       const QString &fileName, ExportError *error)
{
    const auto failed = [error](ExportError e) {
        if (error)
            *error = std::move(e);
        return QString();
    };

    if (folder.isEmpty()) {
        // applicationDirPath() needs an application object; without one the current folder stands
        // in.
        folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                              : QDir::currentPath();
    }
    if (baseName.isEmpty())
        baseName = QStringLiteral("temp");

    // Resources live at :/TYPE/ID, as the build embeds them.
    QFile resource(QStringLiteral(":/%1/%2").arg(resourceType).arg(resourceId));
    if (!resource.open(QIODevice::ReadOnly)) {
        return failed({ExportError::FileAccess,
                       QStringLiteral("The program has no resource %1 of type \"%2\"")
                           .arg(resourceId)
                           .arg(resourceType)});
    }
    const QByteArray bytes = resource.readAll();

    const QString target
        = !fileName.isEmpty() ? fileName : QDir(folder).filePath(baseName + u'.' + extension);
    const QString what = QStringLiteral("Cannot write \"%1\"").arg(target);
    QSaveFile out(target);
    errno = 0;
    // Unbuffered so that a failed write is reported, not lost at commit.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const int savedErrno = errno;
        return failed(ExportError::fromFile(out, savedErrno, what));
    }
    // A short write skips the commit, so an incomplete copy does not replace the target.
    if (out.write(bytes) != bytes.size() || !out.commit()) {
        // Saved first, as cancelWriting() may change errno.
        const int savedErrno = errno;
        out.cancelWriting();
        return failed(ExportError::fromFile(out, savedErrno, what));
    }
    // Clears what an earlier call may have left in the caller's object.
    if (error)
        *error = {};
    return target;
}
