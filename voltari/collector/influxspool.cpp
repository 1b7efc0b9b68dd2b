// SPDX-License-Identifier: GPL-3.0-or-later
#include "influxspool.h"

#include "archivefile.h"
#include "collectorlog.h"
#include "fileio.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Keeps lines in numbered files until the database has them. append() writes to one current
// segment, seal() moves that segment to the end of the sealed queue, and takeOldest() reads the
// front of the queue as a batch for the caller to send. The caller ends each batch with remove()
// or abandon(); until then m_sending shields it from dropOldest(). open() rebuilds the queue from
// the files on disk, and the line and byte totals change together with the queue, so waiting()
// needs no disk access.
constexpr int IdDigits = 16;
const QString Suffix = QStringLiteral(".lp");

} // namespace

InfluxSpool::~InfluxSpool()
{
    close();
}

// Zero-padding to 16 digits gives names of one length: id 42 becomes 0000000000000042.lp. open()
// accepts a name only at that length, so a change of width would leave older files unread.
QString InfluxSpool::pathOf(std::uint64_t id) const
{
    return m_folder + u'/' + QStringLiteral("%1").arg(id, IdDigits, 10, QLatin1Char('0')) + Suffix;
}

bool InfluxSpool::open(const QString &folder, QString &error)
{
    close();
    m_folder = folder;
    m_sealed.clear();
    m_current = {};
    m_sealedLines = m_sealedBytes = m_dropped = 0;
    m_sending = 0;
    m_failed = false;
    m_nextId = 1;
    // Never a link: the spool's files are cut and sent to the database.
    const int fd = ArchiveFile::openFolder(AT_FDCWD, folder, folder, error);
    if (fd < 0)
        return false;
    ::close(fd);
    const QStringList names
        = QDir(folder).entryList({QStringLiteral("*.lp")}, QDir::Files | QDir::NoSymLinks);
    std::vector<std::uint64_t> ids;
    for (const QString &name : names) {
        bool ok = false;
        const std::uint64_t id = name.chopped(Suffix.size()).toULongLong(&ok);
        if (ok && id > 0 && name.size() == IdDigits + Suffix.size())
            ids.push_back(id);
    }
    // entryList() promises no numeric order here, and the queue must run from oldest to newest.
    // The sort also puts the highest id last, where m_nextId is taken from.
    std::sort(ids.begin(), ids.end());
    for (const std::uint64_t id : ids) {
        Segment segment {id, 0, 0};
        if (!recover(pathOf(id), segment))
            continue;
        m_sealed.push_back(segment);
        m_sealedLines += segment.lines;
        m_sealedBytes += segment.bytes;
    }
    // Counts ids whose file recover() rejected as well: with 3, 5 and an unreadable 9 the next id
    // is 10. append() creates files with O_EXCL and would fail on a name still in the folder.
    if (!ids.empty())
        m_nextId = ids.back() + 1;
    return true;
}

bool InfluxSpool::recover(const QString &path, Segment &segment)
{
    QString error;
    const int fd = ArchiveFile::open(path, O_RDWR, 0, error);
    QFile file;
    // Once QFile has opened the descriptor it closes it itself; if that open fails, the descriptor
    // is still ours to close.
    if (fd < 0 || !file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        qCWarning(lcCollector) << "cannot read" << path << (fd < 0 ? error : file.errorString());
        return false;
    }
    const QByteArray body = file.readAll();
    // A line torn by a crash goes; every whole line before it stays.
    const qsizetype end = body.lastIndexOf('\n') + 1;
    if (end < body.size()) {
        qCWarning(lcCollector) << path << "ends in a torn line; cut off" << body.size() - end
                               << "bytes";
        file.resize(end);
    }
    // Without one whole line there is nothing to send, so the file is deleted and false keeps it
    // out of the queue.
    if (end == 0) {
        file.close();
        QFile::remove(path);
        return false;
    }
    segment.lines = body.left(end).count('\n');
    segment.bytes = end;
    return true;
}

void InfluxSpool::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // What was written is sent by the next open, as a batch of its own.
}

bool InfluxSpool::append(const QByteArray &line, QString &error)
{
    // After a failure further lines are counted as dropped but answered with true, so the caller
    // hears of the error once and not for each line.
    if (m_failed) {
        ++m_dropped;
        return true;
    }
    if (m_fd < 0) {
        m_current = {m_nextId++, 0, 0};
        m_fd = ArchiveFile::open(pathOf(m_current.id), O_WRONLY | O_CREAT | O_EXCL, 0644, error);
        if (m_fd < 0) {
            m_failed = true;
            ++m_dropped;
            return false;
        }
    }
    std::size_t done = 0;
    const auto size = std::size_t(line.size());
    // Writes at an explicit offset until the whole line is out, as pwrite() may take only part.
    // With 200 bytes in the segment and 30 of a 50-byte line written before an error, the file is
    // cut back to 200 and m_current still matches it.
    while (done < size) {
        const ssize_t n
            = ::pwrite(m_fd, line.constData() + done, size - done, off_t(m_current.bytes + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int e = n == 0 ? ENOSPC : errno;
            // Only whole lines stay.
            if (done > 0 && ::ftruncate(m_fd, m_current.bytes) != 0)
                qCWarning(lcCollector) << "cannot cut back" << pathOf(m_current.id);
            error = QStringLiteral("cannot write %1: %2")
                        .arg(pathOf(m_current.id), FileIo::systemError(e));
            m_failed = true;
            ++m_dropped;
            return false;
        }
        done += std::size_t(n);
    }
    m_current.bytes += std::int64_t(size);
    ++m_current.lines;
    // The current segment is never dropped, nor is the one being sent, so the total can stay above
    // the limit when only those two are left. The second test also guarantees dropOldest() a
    // victim after it skips the batch in flight.
    while (m_sealedBytes + m_current.bytes > m_maxBytes && !m_sealed.empty()
           && !(m_sealed.size() == 1 && m_sealed.front().id == m_sending))
        dropOldest();
    return true;
}

void InfluxSpool::dropOldest()
{
    // The oldest batch not being sent.
    auto victim = m_sealed.begin();
    if (victim->id == m_sending)
        ++victim;
    QFile::remove(pathOf(victim->id));
    m_dropped += victim->lines;
    m_sealedLines -= victim->lines;
    m_sealedBytes -= victim->bytes;
    m_sealed.erase(victim);
}

void InfluxSpool::seal()
{
    // A disk that refused a line may have room again.
    m_failed = false;
    // No file means no line since the last seal, so no empty batch is queued. The failure flag is
    // cleared before this return because a segment whose file could not be created also ends up
    // here.
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    m_sealed.push_back(m_current);
    m_sealedLines += m_current.lines;
    m_sealedBytes += m_current.bytes;
    // The lines now count as sealed; leaving them here too would make waiting() count them twice.
    m_current = {};
}

bool InfluxSpool::takeOldest(Batch &batch, QString &error)
{
    while (!m_sealed.empty()) {
        const Segment &s = m_sealed.front();
        QString refusal;
        const int fd = ArchiveFile::open(pathOf(s.id), O_RDONLY, 0, refusal);
        QFile file(pathOf(s.id));
        if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            batch.id = s.id;
            batch.body = file.readAll();
            batch.lines = s.lines;
            // The segment stays in the queue and its file on disk, so a failed request loses
            // nothing; only remove() deletes them.
            m_sending = s.id;
            return true;
        }
        // Gone from under us: nothing of it can be sent.
        if (fd >= 0 && !file.isOpen())
            ::close(fd);
        error = fd < 0
            ? refusal
            : QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
        // An unreadable segment leaves the queue and its lines count as dropped. False here does
        // not mean the queue is empty: the caller asks hasBatch() and may try the next one.
        m_dropped += s.lines;
        m_sealedLines -= s.lines;
        m_sealedBytes -= s.bytes;
        m_sealed.pop_front();
        return false;
    }
    return false;
}

void InfluxSpool::remove(std::uint64_t id)
{
    if (m_sending == id)
        m_sending = 0;
    // Looks the id up instead of assuming the front, and an id no longer queued is ignored,
    // leaving the totals alone.
    const auto found = std::find_if(m_sealed.begin(), m_sealed.end(),
                                    [id](const Segment &s) { return s.id == id; });
    if (found == m_sealed.end())
        return;
    QFile::remove(pathOf(id));
    m_sealedLines -= found->lines;
    m_sealedBytes -= found->bytes;
    m_sealed.erase(found);
}

std::int64_t InfluxSpool::waiting() const
{
    return m_sealedLines + m_current.lines;
}
