// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exporterror.h"

#include <QString>

#include <xlsxwriter.h>

// Where an .xlsx workbook is written before it takes its name, and what a
// failure of the library says, for every workbook the export writes.
namespace XlsxTarget {

// A path beside the target that nobody else uses, for the workbook to be
// written under before it takes the target's name; empty with `error` set
// when none can be made there.
QString reserveTemporary(const QString &fileName, ExportError *error);

// The library's failure to write `fileName`, with the system's error when
// there is one.
ExportError libraryError(lxw_error error, int errnoValue, const QString &fileName);

} // namespace XlsxTarget
