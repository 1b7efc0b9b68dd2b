// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dayfilerouter.h"
#include "logappender.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// Where one meter's readings are written as they arrive: one log file, or a
// file per day in the meter's folder (DayFileRouter). A file is opened with the
// first reading that goes to it, so a run that never hears the meter leaves
// existing files alone.
class MeterLog : public QObject
{
    Q_OBJECT

public:
    using Mode = RecordFile::Mode;

    MeterLog(QString path, Mode mode, QObject *parent = nullptr);
    explicit MeterLog(DayFileRouter days, QObject *parent = nullptr);

    // Appends the record to its file; a failure (a full disk) leaves every
    // whole record written before it.
    LogFileStatus append(const ReadingRecord &record);
    // Makes everything durable and closes the open file.
    LogFileStatus close();

    // The file written last, or the one to be written first; what messages
    // name.
    QString path() const { return m_path; }
    // Every file written to, in order.
    QStringList paths() const;
    // Whole records in path(), those it held before included.
    qint64 recordCount() const { return m_recordCount; }

signals:
    // A periodic sync of path() failed; the caller decides whether to go on.
    void syncFailed(const QString &error);

private:
    LogFileStatus openFor(const QString &path);

    std::optional<DayFileRouter> m_days;
    Mode m_mode;
    QString m_path;
    qint64 m_recordCount = 0;
    bool m_written = false;
    LogAppender m_file;
};
