// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exportit.h"

class LogGridModel;
class ReadingLog;

// The export in any of its formats, for the window and the command line
// alike: .xls and CSV through ExportIt, .xlsx through XlsxExport, the
// analysis CSV through AnalysisCsv. Reads the
// grid and the log only, creates no objects with parents and shows nothing,
// so it may run on a worker thread while nobody changes them; `progress`
// is then called on that thread. The .xls and CSV exports read the grid's
// Time and Date texts, and the grid keeps the last of those it made: a
// view must not read the grid while they run elsewhere.
ExportStatus exportLog(const LogGridModel &grid, const ReadingLog &log, const QString &fileName,
                       ExportFormat format, const ExportProgress &progress = {});
