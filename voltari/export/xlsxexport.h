// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exportit.h"

class LogGridModel;
class ReadingLog;

// Writes the log to an Office Open XML workbook: sheet "Readings" (further
// sheets when the readings outgrow one), "Statistics" and the chart sheet
// "Chart". Cells come from the grid as it shows them, dates and times from
// the readings' stamps. Rows are streamed to disk, so memory stays flat
// however long the log; the workbook is assembled beside the target and
// renamed over it at the end, so a failure leaves no half-written file.
// Reads the grid and the log only: it may run on any thread while nobody
// changes them, also while a view shows the grid (the stamp texts it needs
// come from its own formatter, not the grid's, which keeps the last texts
// it made).
class XlsxExport
{
public:
    // A worksheet holds 1,048,576 rows; the header takes one.
    static constexpr int MaxRowsPerSheet = 1'048'575;

    XlsxExport(const LogGridModel &grid, const ReadingLog &log);

    // Readings a sheet takes below its header; smaller only to test the
    // continuation without a million rows.
    void setRowsPerSheet(int rows);

    ExportStatus write(const QString &fileName, const ExportProgress &progress = {}) const;

    // The name of the n-th sheet (from 1) of readings: "Readings",
    // "Readings (2)", ...
    static QString readingsSheetName(int n);

private:
    const LogGridModel &m_grid;
    const ReadingLog &m_log;
    int m_rowsPerSheet = MaxRowsPerSheet;
};
