// SPDX-License-Identifier: GPL-3.0-or-later
#include "xlsxtarget.h"

#include <QTemporaryFile>

#include <cerrno>

namespace XlsxTarget {

QString reserveTemporary(const QString &fileName, ExportError *error)
{
    QTemporaryFile reserve(fileName + QStringLiteral(".XXXXXX"));
    reserve.setAutoRemove(false);
    errno = 0;
    if (!reserve.open()) {
        const int e = errno;
        *error = ExportError::fromFile(reserve, e, QStringLiteral("Cannot write %1").arg(fileName));
        return {};
    }
    const QString path = reserve.fileName();
    // The library creates the file anew, with the permissions any new file
    // gets rather than a temporary's owner-only ones.
    reserve.remove();
    return path;
}

ExportError libraryError(lxw_error error, int errnoValue, const QString &fileName)
{
    const QString what = QStringLiteral("Cannot write %1").arg(fileName);
    if (errnoValue != 0)
        return ExportError::fromErrno(errnoValue, what);
    return {ExportError::FileAccess,
            QStringLiteral("%1: %2").arg(what, QString::fromUtf8(lxw_strerror(error)))};
}

} // namespace XlsxTarget
