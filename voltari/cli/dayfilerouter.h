// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recordfile.h"

#include <QDate>
#include <QString>
#include <QStringList>

// Which file of a meter's folder takes a reading, as the collector lays out
// its archive: FOLDER/<YYYY-MM-DD>.MAS by the reading's own date. A file is
// opened with the run's mode the first time; one the run comes back to (the
// clock set back across midnight) is continued, so a run never empties or
// refuses a file it wrote itself.
class DayFileRouter
{
public:
    using Mode = RecordFile::Mode;

    DayFileRouter(QString folder, Mode mode);

    QString folder() const { return m_folder; }
    QString pathFor(QDate date) const;
    // The file for a record, by its date stamp.
    QString pathFor(const ReadingRecord &record) const;

    // How to open `path` now; the run has opened it from then on.
    Mode openMode(const QString &path);
    // The files opened so far, in the order first opened.
    QStringList opened() const { return m_opened; }

private:
    QString m_folder;
    Mode m_mode;
    QStringList m_opened;
};
