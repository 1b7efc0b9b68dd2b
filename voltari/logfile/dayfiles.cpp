// SPDX-License-Identifier: GPL-3.0-or-later
#include "dayfiles.h"

#include "daycount.h"

#include <QDir>

#include <limits>
#include <map>

namespace DayFiles {

QString fileName(QDate date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".MAS")
                          : QStringLiteral("undated.MAS");
}

std::vector<Day> split(std::span<const ReadingRecord> records)
{
    // Keyed by Julian day; an invalid date sorts last.
    std::map<qint64, Day> days;
    // A day's readings need not be adjacent: a log running 17, 18, 17 December gives two days, the
    // first holding both its readings in log order.
    for (const ReadingRecord &r : records) {
        const QDate date = DayCount::toDate(r.date);
        const qint64 key = date.isValid() ? date.toJulianDay() : std::numeric_limits<qint64>::max();
        // All undated readings share the one largest key, so they form a single Day and go to a
        // single file.
        Day &day = days[key];
        day.date = date;
        day.records.push_back(r);
    }
    std::vector<Day> ordered;
    ordered.reserve(days.size());
    // Walking the map by key is what puts the days in order.
    for (auto &[key, day] : days)
        ordered.push_back(std::move(day));
    return ordered;
}

QStringList paths(const QString &folder, const QString &meter,
                  std::span<const ReadingRecord> records)
{
    QStringList list;
    const QDir dir(QDir(folder).filePath(meter));
    // Built from the same split() and fileName() as write(), so the list names the files it would
    // touch; no records give an empty list.
    for (const Day &day : split(records))
        list << dir.filePath(fileName(day.date));
    return list;
}

LogFileStatus write(const QString &folder, const QString &meter,
                    std::span<const ReadingRecord> records)
{
    const QString meterFolder = QDir(folder).filePath(meter);
    if (!QDir().mkpath(meterFolder))
        return {false,
                QStringLiteral("cannot create the folder %1")
                    .arg(QDir::toNativeSeparators(meterFolder))};
    // There is no rollback: when the third day fails, the first two files stay replaced and later
    // days stay untouched.
    for (const Day &day : split(records)) {
        const QString path = QDir(meterFolder).filePath(fileName(day.date));
        if (LogFileStatus status = WriteLogFile(path, day.records); !status.ok)
            return status;
    }
    return {true, {}};
}

} // namespace DayFiles
