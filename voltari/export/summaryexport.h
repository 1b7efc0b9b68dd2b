// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exportit.h"
#include "intervalsummary.h"

#include <QString>
#include <QStringList>

// A log's summary per interval as the command line and File > Export
// Summary write it: CSV with a point as the decimal separator and ISO 8601
// times, or an .xlsx workbook with real dates and numbers and a chart of
// the minimum, mean and maximum per interval.
namespace SummaryExport {

// The column titles, each its own.
QStringList header();
// A row's cells as CSV and `voltari-cli stats --every` write them: values
// with as many decimals as the interval's readings showed, charges only
// for a direct current.
QStringList cells(const IntervalSummary &summary, const IntervalSummary::Row &row);

// Writes the summary's rows to `fileName`: .xlsx for ExportFormat::Xlsx,
// else CSV. NoData when the summary has no row. The file is replaced only
// once it is whole.
ExportStatus write(const IntervalSummary &summary, const QString &fileName, ExportFormat format);

} // namespace SummaryExport
