// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal.h"

#include "fileio.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Names sort by age; the process id and a counter keep two journals of one
// millisecond apart.
QString newJournalName()
{
    static std::atomic<int> counter {0};
    return QStringLiteral("%1-%2-%3%4")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")))
        .arg(::getpid())
        .arg(counter++)
        .arg(QLatin1String(Journal::Suffix));
}

} // namespace

Journal::Journal(const QString &folder, const JournalBase &base, const JournalMeter &meter,
                 QObject *parent)
    : QObject(parent)
    , m_path(QDir(folder).filePath(newJournalName()))
{
    // The thread gets its own copies of the folder and the header. No file exists until run() has
    // a first batch to write, so a journal without readings leaves nothing behind.
    m_writer = std::thread(&Journal::run, this, folder, JournalFormat::header(base, meter));
}

Journal::Journal(JournalFile file, std::int64_t dataStart, QObject *parent)
    : QObject(parent)
    , m_path(file.path())
{
    // The descriptor keeps one owner: `file` lets go only after the adoption succeeded, and
    // otherwise closes it itself. Folder and header can be empty because run() needs them only to
    // create a file.
    const LogFileStatus status = m_file.adopt(file.descriptor(), dataStart);
    if (status.ok) {
        file.release();
        m_writer = std::thread(&Journal::run, this, QString(), QByteArray());
    } else {
        m_failed = true;
        // Queued, because nobody can be connected to failed() while the constructor still runs.
        QMetaObject::invokeMethod(
            this, [this, error = status.error] { emit failed(error); }, Qt::QueuedConnection);
    }
}

Journal::~Journal()
{
    stopWriter(false);
}

void Journal::stopWriter(bool discard)
{
    {
        // Set under the mutex, so the writer cannot miss the change between testing its condition
        // and falling asleep. The thread is not joinable after a failed adoption or on a second
        // call, as when the destructor follows retire().
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_discard = discard;
    }
    m_wake.notify_one();
    if (m_writer.joinable())
        m_writer.join();
}

void Journal::retire()
{
    // Joining first leaves m_file to this thread and keeps create() from making the file after it
    // was deleted.
    stopWriter(true);
    const QByteArray name = QFile::encodeName(m_path);
    ::unlink(name.constData());
    ::unlink((name + ".new").constData());
    // Closed after the unlink, so the journal stays locked for as long as its name can be found.
    m_file.close();
}

void Journal::fail(const QString &error)
{
    if (m_failed.exchange(true))
        return;
    {
        // Takes the mutex, so callers must not hold it. The swap also frees the queue's memory,
        // which clear() would keep.
        std::lock_guard lock(m_mutex);
        std::vector<ReadingRecord>().swap(m_pending);
    }
    QMetaObject::invokeMethod(
        this, [this, error] { emit failed(error); }, Qt::QueuedConnection);
}

bool Journal::create(const QString &folder, const QByteArray &header)
{
    if (!QDir().mkpath(folder)) {
        fail(tr("cannot create the folder %1").arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    // Written under a temporary name and renamed once it is locked and has
    // its header, so a journal is never seen half made or unlocked.
    const QByteArray name = QFile::encodeName(m_path);
    const QByteArray temporary = name + ".new";
    // O_EXCL refuses a leftover of the same name, and O_CLOEXEC keeps child processes from
    // inheriting the descriptor and with it the lock.
    const int fd = ::open(temporary.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail(FileIo::systemError(errno));
        return false;
    }
    int error = 0;
    // The chain stops at the first step that fails, so errno is that step's; it is saved before
    // close() and unlink() can change it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0
        || !FileIo::writeAllAt(fd, header.constData(), header.size(), 0)
        || ::rename(temporary.constData(), name.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        ::unlink(temporary.constData());
        fail(FileIo::systemError(error));
        return false;
    }
    // The folder's entry must survive a power cut too.
    const QByteArray folderName = QFile::encodeName(folder);
    if (const int dir = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    const LogFileStatus adopted = m_file.adopt(fd, header.size());
    if (!adopted.ok) {
        ::close(fd);
        fail(adopted.error);
        return false;
    }
    return true;
}

void Journal::run(const QString &folder, const QByteArray &header)
{
    std::vector<ReadingRecord> batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Sleep until a reading comes, then gather for a moment, so one
        // write and one sync carry many readings.
        m_wake.wait(lock, [this] { return m_stop || !m_pending.empty(); });
        // Only a stop ends this wait early: a reading at 0 ms is written at about 250 ms with
        // those queued meanwhile.
        if (!m_stop)
            m_wake.wait_for(lock, std::chrono::milliseconds(SyncIntervalMs),
                            [this] { return m_stop; });
        if (m_discard)
            return;
        batch.swap(m_pending);
        // Copied under the lock together with the queue. A stop that arrives during the write is
        // seen in the next round, which still writes what was queued by then.
        const bool stopping = m_stop;
        lock.unlock();

        if (!batch.empty() && !m_failed) {
            if (!m_file.isOpen() && !create(folder, header))
                return;
            LogFileStatus status = m_file.append(batch);
            if (status.ok)
                status = m_file.sync();
            if (!status.ok) {
                fail(status.error);
                return;
            }
            QMetaObject::invokeMethod(
                this, [this, n = m_file.recordCount()] { emit synced(n); }, Qt::QueuedConnection);
        }
        // Must be emptied before the next swap, or the written readings would return to the queue
        // and be written twice.
        batch.clear();
        if (stopping)
            return;
        lock.lock();
    }
}
