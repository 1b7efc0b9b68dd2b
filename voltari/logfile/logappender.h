// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "logfileio.h"
#include "recordfile.h"

#include <QObject>
#include <QTimer>

// Writes a log file as the readings arrive: each reading is appended as a
// whole record at once, and what was written is made durable at least
// every SyncIntervalMs, so the file is a valid log at every moment and a
// killed recorder loses at most the last moment.
class LogAppender : public QObject
{
    Q_OBJECT

public:
    static constexpr int SyncIntervalMs = 500;
    using Mode = RecordFile::Mode;

    explicit LogAppender(QObject *parent = nullptr);
    ~LogAppender() override;

    LogFileStatus open(const QString &path, Mode mode);
    // Appends one reading; a failure (a full disk) is returned at once and
    // the file keeps every whole record written before it.
    LogFileStatus append(const ReadingRecord &record);
    // Makes everything written durable and closes the file.
    LogFileStatus close();

    bool isOpen() const { return m_file.isOpen(); }
    // Whole records in the file, those it held before included.
    qint64 recordCount() const { return m_file.recordCount(); }

signals:
    // A periodic sync failed; the caller decides whether to go on.
    void syncFailed(const QString &error);

private:
    RecordFile m_file;
    QTimer m_syncTimer;
};
