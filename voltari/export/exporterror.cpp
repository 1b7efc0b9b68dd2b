// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporterror.h"

#include "fileio.h"

#include <QFileDevice>

#include <cerrno>

// Turns system error codes and failed Qt file operations into the numbered errors an export
// reports. Both builders take their number from numberForErrno, where an unlisted code becomes
// FileAccess: ENOSPC gives 61, EIO gives 75.
int ExportError::numberForErrno(int errnoValue)
{
    switch (errnoValue) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return PermissionDenied;
    case ENOENT:
    case ENOTDIR:
        return PathNotFound;
    default:
        return FileAccess;
    }
}

ExportError ExportError::fromErrno(int errnoValue, const QString &what)
{
    return {numberForErrno(errnoValue),
            QStringLiteral("%1: %2").arg(what, FileIo::systemError(errnoValue))};
}

ExportError ExportError::fromFile(const QFileDevice &file, int errnoValue, const QString &what)
{
    int number = errnoValue != 0 ? numberForErrno(errnoValue) : int(FileAccess);
    // Qt's own verdict wins over errno here: a ResourceError counts as a full disk even when errno
    // is zero or maps to another number.
    if (file.error() == QFileDevice::ResourceError)
        number = DiskFull;
    // Qt words some system errors as "Unknown error"; the system's own text
    // says more when errno tells it.
    const QString reason = errnoValue != 0 || file.errorString().isEmpty()
        ? FileIo::systemError(errnoValue)
        : file.errorString();
    return {number, QStringLiteral("%1: %2").arg(what, reason)};
}
