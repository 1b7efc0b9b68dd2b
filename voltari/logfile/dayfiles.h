// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "logfileio.h"
#include "readingrecord.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <span>
#include <vector>

// Logs in the archive's layout: FOLDER/<meter>/<YYYY-MM-DD>.MAS, a file per
// day of the readings' own dates, as the collector keeps them, so what the
// window saves of several meters and what the collector archives can be
// read side by side.
namespace DayFiles {

struct Day
{
    QDate date; // invalid: readings without a valid date
    std::vector<ReadingRecord> records;
};

// "2026-12-17.MAS"; "undated.MAS" for readings without a valid date.
QString fileName(QDate date);
// The readings by day, days in order, each day's in the log's order.
std::vector<Day> split(std::span<const ReadingRecord> records);
// The files writing `records` of `meter` into `folder` makes or replaces.
QStringList paths(const QString &folder, const QString &meter,
                  std::span<const ReadingRecord> records);
// Writes them, each file whole or not at all (WriteLogFile); stops at the
// first that fails.
LogFileStatus write(const QString &folder, const QString &meter,
                    std::span<const ReadingRecord> records);

} // namespace DayFiles
