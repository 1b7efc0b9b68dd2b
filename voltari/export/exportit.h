// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exporterror.h"

#include <QString>
#include <QStringList>

#include <functional>

class LogGridModel;

// How an export went. A failure carries the routine it failed in and the
// error, which together make the "Warning" message.
struct ExportStatus
{
    enum Code { Ok, NoData, Failed };

    Code code = Ok;
    QString routine; // "ExportIt" or "GenFileFromRes" when it failed
    ExportError error;

    bool ok() const { return code == Ok; }
    // "<number>:Error in <routine>.  Error Message: <description>"
    QString warningText() const;
};

// Workbook is the Excel 97-2003 .xls the export has always written;
// AnalysisCsv is CSV for analysis tools (AnalysisCsv).
enum class ExportFormat { Workbook, Xlsx, Csv, AnalysisCsv };

// The export dialog's filter, its pairs in the order of ExportFormat: the
// .xls workbook first, then the Office Open XML workbook, then CSV, then
// the analysis CSV.
inline constexpr char ExportFilter[]
    = "Excel Workbook (*.xls)|*.xls|Excel Workbook 2007+ (*.xlsx)|*.xlsx|Comma-separated values "
      "(*.csv)|*.csv|Analysis CSV (*.csv)|*.csv";

// The one rule for the window and the command line: a name ending in
// ".xls", ".xlsx" or ".csv" (any case) is written as that, since the user
// typed it, a ".csv" name as analysis CSV when that filter was chosen;
// otherwise the filter the user chose (its number from 1 in ExportFilter)
// decides, and without one (-1, or a number outside the filter) it is an
// .xls workbook.
ExportFormat exportFormatFor(const QString &path, int filterIndex = -1);

// The header row of an export.
QStringList exportHeader();

// The name of the n-th sheet (from 1) of an exported workbook: the first
// is "  ", the ones rows continue on are "  (2)", "  (3)" and so on.
QString exportSheetName(int n);

// Data rows a sheet takes below its header row.
constexpr int ExportRowsPerSheet = 65535;

// Called after each data row with the rows done so far and the total, so
// that a progress bar can follow; it must not re-enter the export.
using ExportProgress = std::function<void(int done, int total)>;

// Writes the grid's data rows (grid rows 1 to readingRowCount) to `fileName`
// below a header row, each cell as the grid shows it: a workbook written
// from the embedded template (sheet "  ", further sheets when the rows do
// not fit one) or CSV, chosen by the extension. An empty grid is NoData and
// writes nothing. A failed workbook export removes the template copy it
// wrote, so no half-written export is left behind.
ExportStatus ExportIt(const LogGridModel &grid, const QString &fileName,
                      const ExportProgress &progress = {});
// The same with the format given: Csv writes CSV, any other format the .xls
// workbook, whatever the extension.
ExportStatus ExportIt(const LogGridModel &grid, const QString &fileName, ExportFormat format,
                      const ExportProgress &progress = {});
