// SPDX-License-Identifier: GPL-3.0-or-later
#include "exportlog.h"

#include "analysiscsv.h"
#include "xlsxexport.h"

// Picks the writer for a format: Xlsx and AnalysisCsv have writers that also take the log, while
// the rest goes to ExportIt with the grid alone.
ExportStatus exportLog(const LogGridModel &grid, const ReadingLog &log, const QString &fileName,
                       ExportFormat format, const ExportProgress &progress)
{
    if (format == ExportFormat::Xlsx)
        return XlsxExport(grid, log).write(fileName, progress);
    if (format == ExportFormat::AnalysisCsv)
        return AnalysisCsv().write(grid, log, fileName, progress);
    return ExportIt(grid, fileName, format, progress);
}
