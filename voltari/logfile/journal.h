// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "journalfile.h"
#include "journalformat.h"
#include "readingrecord.h"
#include "recordfile.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// The readings of a running acquisition, appended to a file in the state
// folder as they arrive and made durable at least once a second, so that a
// crash, a kill or a power cut loses at most the last second. A writer
// thread does all the file work: append() only queues the record and never
// waits on the disk. The file is locked for as long as this object lives.
class Journal : public QObject
{
    Q_OBJECT

public:
    // How long the writer gathers readings before it writes and syncs them.
    static constexpr int SyncIntervalMs = 250;
    static constexpr const char *Suffix = ".journal";

    // A new journal in `folder` for readings from `meter` that extend
    // `base`. The file is created by the writer thread.
    Journal(const QString &folder, const JournalBase &base, const JournalMeter &meter = {},
            QObject *parent = nullptr);
    // Continues a journal found at start-up: its locked file and the
    // offset of its first record.
    Journal(JournalFile file, std::int64_t dataStart, QObject *parent = nullptr);
    // Writes what is queued and keeps the file: only retire() deletes it.
    ~Journal() override;

    void append(const ReadingRecord &record)
    {
        if (m_failed.load(std::memory_order_relaxed))
            return;
        std::lock_guard lock(m_mutex);
        m_pending.push_back(record);
        if (m_pending.size() == 1)
            m_wake.notify_one();
    }

    // The readings are safe elsewhere: stops the writer and deletes the file.
    void retire();

    QString path() const { return m_path; }
    bool hasFailed() const { return m_failed.load(); }

signals:
    // The journal cannot be written; reported once, after which readings
    // are no longer queued.
    void failed(const QString &error);
    // `records` whole readings are now durable in the file.
    void synced(qint64 records);

private:
    void run(const QString &folder, const QByteArray &header);
    bool create(const QString &folder, const QByteArray &header);
    void fail(const QString &error);
    void stopWriter(bool discard);

    QString m_path;
    RecordFile m_file; // the writer thread's alone while it runs
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<ReadingRecord> m_pending; // guarded by m_mutex
    bool m_stop = false; // guarded by m_mutex
    bool m_discard = false; // guarded by m_mutex
    std::atomic<bool> m_failed {false};
    std::thread m_writer;
};
