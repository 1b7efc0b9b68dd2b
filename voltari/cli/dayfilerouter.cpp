// SPDX-License-Identifier: GPL-3.0-or-later
#include "dayfilerouter.h"

#include "daycount.h"
#include "meterarchive.h"

// Maps a reading's date stamp to its day file and remembers which paths were opened, so only the
// first opening uses the run's mode.
DayFileRouter::DayFileRouter(QString folder, Mode mode)
    : m_folder(std::move(folder))
    , m_mode(mode)
{
}

QString DayFileRouter::pathFor(QDate date) const
{
    return m_folder + u'/' + MeterArchive::dayFileName(date);
}

QString DayFileRouter::pathFor(const ReadingRecord &record) const
{
    return pathFor(DayCount::toDate(record.date));
}

DayFileRouter::Mode DayFileRouter::openMode(const QString &path)
{
    // Returning m_mode again under Overwrite would empty readings already written.
    if (m_opened.contains(path))
        return Mode::Append;
    m_opened.append(path);
    return m_mode;
}
