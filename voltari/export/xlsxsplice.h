// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "deflatespool.h"
#include "exporterror.h"

#include <QString>

#include <string>
#include <vector>

// Puts rows written apart into the worksheets of a package libxlsxwriter
// wrote. The library writes everything about such a sheet (header row,
// panes, filter, columns) but its rows; this copies the package to a new
// file entry by entry, the compressed bytes as they are, and gives each
// such sheet its rows before </sheetData> and a dimension that covers them.
// Done as a copy rather than inside the library's zip writing so that it
// relies only on the package's public form, not on how the library calls
// its zip functions.
namespace XlsxSplice {

struct SheetRows
{
    std::string entry; // e.g. "xl/worksheets/sheet1.xml"
    DeflateSpool::Piece rows;
    // The dimension the library gave the sheet ("A1:B1" for a header row
    // alone) and the one it has with its rows ("A1:B4").
    std::string statedDimension;
    std::string dimension;
};

// Writes `target` from `source` with the sheets' rows from `spool`. `what`
// begins the error texts.
bool copyWithRows(const QString &source, const QString &target,
                  const std::vector<SheetRows> &sheets, DeflateSpool &spool, const QString &what,
                  ExportError *error);

// A sheet's XML split where its rows go, its dimension set. False unless the
// sheet states the dimension `sheet` expects and has one </sheetData>.
bool splitSheet(std::string_view xml, const SheetRows &sheet, std::string *head, std::string *tail);

} // namespace XlsxSplice
