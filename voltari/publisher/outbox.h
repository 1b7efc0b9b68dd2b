// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <map>

// The messages of one meter that the broker has not acknowledged yet, in a
// file in the state folder, so that a broker that is away, a kill or a
// power cut loses none of them. The file is appended to and flock'ed as
// the journal is; a mark in its header says where the first message not
// yet acknowledged starts, and moves on as acknowledgements come in order.
// Once everything is acknowledged the file is cut back to its header.
//
//   0  16  "VOLTARI OUTBOX 1"
//  16   8  mark: offset of the first message not acknowledged, little-endian
//  24   8  reserved (0)
//  32      messages back to back: length (4 bytes), CRC-32 of the payload
//          (4 bytes), payload (the message's JSON)
//
// A message torn by a crash fails its check and is cut off at the next
// start. A damaged message before intact ones (a bad sector, a flipped
// bit) is skipped on its own: the scan goes on at the next frame whose
// length is in range and whose CRC matches, and the readings skipped are
// counted: the frames whose lengths lead through the damaged span, or, when
// a damaged length hides them, at least as many as can be told. A mark past
// the end with messages after the header is damage too: they are all sent
// again rather than lost (a collector keeps a repeated reading once). If the disk refuses a write,
// that is reported once and further messages wait in memory (up to MemoryLimit) while the program
// runs.
//
// The file is the durable copy only: what this run appended and the broker
// has not acknowledged is also kept in memory (up to tailBytes of
// payload), and handed out from there. The file is read for what an
// earlier run left and, past that cap, for the oldest of this run's
// messages, which memory lets go of first.
//
// Messages are handed out in order from a send position (next()) and
// acknowledged by index in any order; rewind() goes back to the first one
// not acknowledged, as a new connection must. Not thread-safe: one thread
// owns it.
class Outbox
{
public:
    static constexpr const char *Suffix = ".outbox";
    static constexpr int HeaderSize = 32;
    static constexpr std::int64_t CompactBytes = 1 << 20;
    static constexpr std::size_t MemoryLimit = 200'000;
    static constexpr std::uint32_t MaxMessageSize = 1 << 20;
    // Some 12,000 readings, a quarter of an hour at the meter's line rate:
    // those in flight and those that wait out a short absence of the
    // broker are sent without reading the file.
    static constexpr std::size_t TailBytes = 4 << 20;

    explicit Outbox(std::size_t tailBytes = TailBytes)
        : m_tailLimit(tailBytes)
    {
    }
    ~Outbox();
    Outbox(const Outbox &) = delete;
    Outbox &operator=(const Outbox &) = delete;

    // The outbox of `name` in `folder` (created as needed), locked; what a
    // previous run left is kept. False with the reason when it cannot be
    // used (a link or anything but a plain file is refused: it would
    // write through to a file not ours); `note` tells of anything mended
    // (a file that was no outbox set aside, damaged messages skipped, a
    // damaged mark).
    bool open(const QString &folder, const QString &name, QString &error, QString *note = nullptr);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }

    // Adds a message at the end. Returns false only at the first failure
    // to write (a full disk), with the reason; the message is kept in
    // memory then, as are those after it.
    bool append(const QByteArray &payload, QString &error);

    struct Message
    {
        std::uint64_t index;
        QByteArray payload;
    };
    // The next message to send, moving the send position on; false when
    // every message has been handed out.
    bool next(Message &message);
    // Messages handed out and not acknowledged.
    std::size_t inFlight() const { return m_sent.size(); }
    // The broker has this message; the mark moves past every message
    // acknowledged in a row.
    void acknowledge(std::uint64_t index);
    // Everything not acknowledged is to be sent again from the first.
    void rewind();

    // Messages not acknowledged, sent or not.
    std::uint64_t waiting() const { return m_endIndex - m_markIndex; }
    // Messages held in memory because the disk refused them.
    std::size_t inMemory() const { return m_memory.size(); }
    // Messages in the file also kept in memory, and their payload bytes.
    std::size_t inTail() const { return m_tail.size(); }
    std::size_t tailBytes() const { return m_tailBytes; }
    // Messages dropped because memory was full too.
    std::uint64_t dropped() const { return m_dropped; }
    // Damaged messages skipped when the file was opened; at least that
    // many, unless skippedIsExact().
    std::uint64_t skipped() const { return m_skipped; }
    bool skippedIsExact() const { return m_skippedExact; }

    // Makes the appended messages and the mark durable (fdatasync), and
    // cuts the file back once everything in it is acknowledged.
    bool sync(QString &error);
    bool isDirty() const { return m_dirty; }

private:
    bool scan(QString &error, QString *note);
    // Where the next intact message after `offset` starts, within `end`;
    // false when none does.
    bool findIntact(std::int64_t offset, std::int64_t end, std::int64_t &found);
    // How many messages the damaged span from `offset` to `end` held;
    // `exact` false when that is only the least it held.
    std::uint64_t messagesIn(std::int64_t offset, std::int64_t end, bool &exact);
    // Past a damaged span that starts at `offset`, if one does.
    std::int64_t skipDamage(std::int64_t offset) const;
    bool readAt(std::int64_t offset, char *out, std::size_t size);
    bool readMessage(std::int64_t offset, QByteArray &payload, std::int64_t &nextOffset);
    bool writeMark();
    bool compact(QString &error);
    void appendToMemory(const QByteArray &payload);
    void dropTailFront();

    QString m_path;
    int m_fd = -1;
    bool m_failed = false; // the disk refused a write: new messages go to memory
    bool m_dirty = false;
    bool m_markMoved = false;

    // Indices count messages from the first one not acknowledged at open.
    std::uint64_t m_markIndex = 0;
    std::int64_t m_markOffset = HeaderSize;
    std::uint64_t m_fileEndIndex = 0; // messages in the file end here
    std::int64_t m_fileEnd = HeaderSize;
    std::uint64_t m_endIndex = 0; // file and memory
    std::uint64_t m_sendIndex = 0;
    std::int64_t m_sendOffset = HeaderSize;

    // Sent and not acknowledged: index -> offset of the message after it.
    std::map<std::uint64_t, std::int64_t> m_sent;
    std::map<std::uint64_t, std::int64_t> m_acked; // beyond the mark, out of order

    // This run's messages in the file, from m_tailFirstIndex up to
    // m_fileEndIndex, as appended: each payload with the offset of the
    // message after it.
    struct Kept
    {
        QByteArray payload;
        std::int64_t end;
    };
    std::deque<Kept> m_tail;
    std::uint64_t m_tailFirstIndex = 0;
    std::size_t m_tailBytes = 0;
    std::size_t m_tailLimit;

    std::deque<QByteArray> m_memory; // messages m_fileEndIndex + m_memoryDropped... on
    std::uint64_t m_memoryFirstIndex = 0;
    std::uint64_t m_dropped = 0;
    std::uint64_t m_skipped = 0;
    bool m_skippedExact = true;
    // Damaged spans found by the scan: start -> the intact message after it.
    std::map<std::int64_t, std::int64_t> m_damage;

    // Reads come through a buffer: draining a long outbox reads it in order.
    QByteArray m_readBuffer;
    std::int64_t m_readBufferOffset = -1;
};
