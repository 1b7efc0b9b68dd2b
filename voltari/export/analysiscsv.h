// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exportit.h"

#include <QStringList>
#include <QTimeZone>

class LogGridModel;
class ReadingLog;

// CSV for analysis tools rather than for reading: one distinct snake_case
// header per column, ISO 8601 stamps with the UTC offset of their moment,
// values in SI units as C-locale numbers with exactly the reading's digits,
// the unit and the overload in columns of their own, for the main and the
// secondary display alike. Python's csv, pandas, Grafana and spreadsheets
// take it as it is; it is the same file in every locale. Written row by
// row as the CSV export is.
class AnalysisCsv
{
public:
    explicit AnalysisCsv(QTimeZone zone = QTimeZone::systemTimeZone());

    static QStringList header();

    // The grid's rows with the log's stamps; an empty grid is NoData and
    // writes nothing. A reading whose stamp is not a local day and time of
    // day (as a foreign file may hold) has an empty timestamp.
    ExportStatus write(const LogGridModel &grid, const ReadingLog &log, const QString &fileName,
                       const ExportProgress &progress = {}) const;

private:
    QTimeZone m_zone;
};
