// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QFileDevice;

// A failure of the export as its "Warning" message shows it: an error
// number in the manner of the classic file runtime, and a description.
struct ExportError
{
    enum Number {
        None = 0,
        DiskFull = 61,
        PermissionDenied = 70,
        FileAccess = 75,
        PathNotFound = 76,
        NoWorkbook = 91, // the workbook object was never opened
        BadFileFormat = 321,
        InvalidArgument = 5,
    };

    int number = None;
    QString description;

    bool isSet() const { return number != None; }

    // The number that stands for a system error code (errno).
    static int numberForErrno(int errnoValue);
    // "<what>: <system's text>", numbered after the system error code.
    static ExportError fromErrno(int errnoValue, const QString &what);
    // A failed Qt file operation. errno, cleared before the operation and
    // read right after it, gives the number and the text when it is set.
    static ExportError fromFile(const QFileDevice &file, int errnoValue, const QString &what);
};
