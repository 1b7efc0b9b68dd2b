// SPDX-License-Identifier: GPL-3.0-or-later
#include "logappender.h"

// Hands each reading straight to a RecordFile and makes the data durable from a timer that a
// successful open() starts and close() stops.
LogAppender::LogAppender(QObject *parent)
    : QObject(parent)
{
    m_syncTimer.setInterval(SyncIntervalMs);
    connect(&m_syncTimer, &QTimer::timeout, this, [this] {
        const LogFileStatus status = m_file.sync();
        if (!status.ok)
            emit syncFailed(status.error);
    });
}

LogAppender::~LogAppender()
{
    close();
}

LogFileStatus LogAppender::open(const QString &path, Mode mode)
{
    const LogFileStatus status = m_file.open(path, mode);
    if (status.ok)
        m_syncTimer.start();
    return status;
}

LogFileStatus LogAppender::append(const ReadingRecord &record)
{
    // The braces form a span over the caller's single record, without a copy.
    return m_file.append({&record, 1});
}

LogFileStatus LogAppender::close()
{
    m_syncTimer.stop();
    if (!m_file.isOpen())
        return {true, {}};
    // This result is what the caller gets, as closing the RecordFile reports nothing.
    const LogFileStatus status = m_file.sync();
    m_file.close();
    return status;
}
