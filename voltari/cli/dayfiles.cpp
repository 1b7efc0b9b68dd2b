// SPDX-License-Identifier: GPL-3.0-or-later
#include "dayfiles.h"

#include "daycount.h"
#include "meterarchive.h"

// Builds a day's file path from a folder and a date, and says how to open it: the given mode
// first, Append on each later call for that path.
DayFiles::DayFiles(QString folder, Mode mode)
    : m_folder(std::move(folder))
    , m_mode(mode)
{
}

QString DayFiles::pathFor(QDate date) const
{
    return m_folder + u'/' + MeterArchive::dayFileName(date);
}

QString DayFiles::pathFor(const ReadingRecord &record) const
{
    return pathFor(DayCount::toDate(record.date));
}

DayFiles::Mode DayFiles::openMode(const QString &path)
{
    if (m_opened.contains(path))
        return Mode::Append;
    m_opened.append(path);
    return m_mode;
}
