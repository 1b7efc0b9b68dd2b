// SPDX-License-Identifier: GPL-3.0-or-later
#include "meterlog.h"

#include <QDir>

// Writes one meter's readings to a fixed file or to a file per day. append() works out the
// record's path, and when that is not the open file, openFor() closes the old one and opens the
// next. Path and record count are kept here.
MeterLog::MeterLog(QString path, Mode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
    , m_path(std::move(path))
{
    connect(&m_file, &LogAppender::syncFailed, this, &MeterLog::syncFailed);
}

// The router chooses each file's mode here; today's path only serves path() until a record brings
// its own date.
MeterLog::MeterLog(DayFileRouter days, QObject *parent)
    : QObject(parent)
    , m_days(std::move(days))
    , m_mode(RecordFile::Mode::Append)
    , m_path(m_days->pathFor(QDate::currentDate()))
{
    connect(&m_file, &LogAppender::syncFailed, this, &MeterLog::syncFailed);
}

LogFileStatus MeterLog::openFor(const QString &path)
{
    if (m_file.isOpen()) {
        // The day is over: what went to its file is made durable first.
        if (const LogFileStatus closed = m_file.close(); !closed.ok)
            return closed;
    }
    // Set before opening, so path() names the file a failure is about.
    m_path = path;
    if (!m_days)
        return m_file.open(path, m_mode);
    if (!QDir().mkpath(m_days->folder()))
        return {false, QStringLiteral("cannot make the folder %1").arg(m_days->folder())};
    return m_file.open(path, m_days->openMode(path));
}

LogFileStatus MeterLog::append(const ReadingRecord &record)
{
    const QString path = m_days ? m_days->pathFor(record) : m_path;
    if (!m_file.isOpen() || path != m_path) {
        if (const LogFileStatus opened = openFor(path); !opened.ok)
            return opened;
    }
    // Set before the write, so paths() lists the file even when that write fails.
    m_written = true;
    const LogFileStatus written = m_file.append(record);
    m_recordCount = m_file.recordCount();
    return written;
}

LogFileStatus MeterLog::close()
{
    return m_file.close();
}

QStringList MeterLog::paths() const
{
    if (m_days)
        return m_days->opened();
    return m_written ? QStringList {m_path} : QStringList {};
}
