// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>

// Lines on their way to InfluxDB, in files, so that a database that is away
// or a restart of the collector loses none of them. Lines go to the segment
// being written; sealing it (when it is full, or at the writer's flush)
// makes it a batch to send. Batches go out oldest first, one request
// each, and their file is deleted once InfluxDB has it. InfluxDB keeps one
// point per series and time, so a batch sent again after a crash changes
// nothing.
//
// Segments are files NNNNNNNNNNNNNNNN.lp of whole lines; a line torn by a
// crash is cut off at the next open. The owner makes them durable (the
// collector syncs its filesystem twice a second). Should the segments grow past
// their limit (the database away for long), the oldest batches are dropped and
// counted: the archive's files keep those readings. Not thread-safe.
class InfluxSpool
{
public:
    static constexpr std::int64_t SegmentLines = 5000;
    static constexpr std::int64_t DefaultMaxBytes = std::int64_t(1) << 30;

    explicit InfluxSpool(std::int64_t maxBytes = DefaultMaxBytes)
        : m_maxBytes(maxBytes)
    {
    }
    ~InfluxSpool();
    InfluxSpool(const InfluxSpool &) = delete;
    InfluxSpool &operator=(const InfluxSpool &) = delete;

    // Opens `folder` (created as needed); what an earlier run left is
    // sent first.
    bool open(const QString &folder, QString &error);
    void close();
    QString folder() const { return m_folder; }

    // Adds a line ('\n' at its end). False with the reason when the disk
    // refused it; the line is dropped and counted then, and so are those
    // after it until the next seal().
    bool append(const QByteArray &line, QString &error);
    bool isSegmentFull() const { return m_current.lines >= SegmentLines; }
    // The segment being written becomes a batch.
    void seal();

    struct Batch
    {
        std::uint64_t id = 0;
        QByteArray body;
        std::int64_t lines = 0;
    };
    bool hasBatch() const { return !m_sealed.empty(); }
    // The oldest batch, read from its file. It is not dropped while it is
    // being sent; remove() or abandon() ends that.
    bool takeOldest(Batch &batch, QString &error);
    // InfluxDB has the batch (or refused it for good): its file goes.
    void remove(std::uint64_t id);
    // Sending failed; the batch stays first in line.
    void abandon() { m_sending = 0; }

    // Lines waiting, sealed or not.
    std::int64_t waiting() const;
    // Lines dropped: the disk refused them, or the spool was full.
    std::int64_t dropped() const { return m_dropped; }

private:
    struct Segment
    {
        std::uint64_t id = 0;
        std::int64_t lines = 0;
        std::int64_t bytes = 0;
    };

    QString pathOf(std::uint64_t id) const;
    bool recover(const QString &path, Segment &segment);
    void dropOldest();

    std::int64_t m_maxBytes;
    QString m_folder;
    std::deque<Segment> m_sealed;
    Segment m_current;
    int m_fd = -1; // the segment being written, once it has a line
    bool m_failed = false;
    std::uint64_t m_nextId = 1;
    std::uint64_t m_sending = 0;
    std::int64_t m_sealedLines = 0;
    std::int64_t m_sealedBytes = 0;
    std::int64_t m_dropped = 0;
};
