// SPDX-License-Identifier: GPL-3.0-or-later
#include "filesystemsync.h"

#include "fileio.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Runs syncfs() on a background thread that sleeps until request() or the destructor wakes it. The
// flags m_requested and m_quit are shared under m_mutex, which is released during the sync so that
// request() does not wait for the disk. open() has to succeed before a request has any effect.
QString syncError(const QString &folder, int error)
{
    return QStringLiteral("cannot make %1 durable: %2").arg(folder, FileIo::systemError(error));
}

} // namespace

FilesystemSync::FilesystemSync(QObject *parent)
    : QObject(parent)
{
}

FilesystemSync::~FilesystemSync()
{
    // A request still pending when m_quit is seen is dropped. The join comes before the close
    // because the thread uses m_fd.
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FilesystemSync::open(const QString &folder, QString &error)
{
    m_folder = folder;
    m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) {
        error = QStringLiteral("cannot open %1: %2").arg(folder, FileIo::systemError(errno));
        return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

void FilesystemSync::request()
{
    {
        std::lock_guard lock(m_mutex);
        m_requested = true;
    }
    m_wake.notify_one();
}

void FilesystemSync::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_requested || m_quit; });
        if (m_quit)
            return;
        // Cleared before the sync starts: a request made during it sets the flag again and gets
        // another round, while several made before it share one.
        m_requested = false;
        lock.unlock();
        const int rc = ::syncfs(m_fd);
        // Saved at once, since later calls may overwrite errno.
        const int error = errno;
        lock.lock();
        // Queued, so failed() is emitted on this object's thread and not on the sync thread.
        if (rc != 0)
            QMetaObject::invokeMethod(
                this, [this, e = syncError(m_folder, error)] { emit failed(e); },
                Qt::QueuedConnection);
    }
}

bool FilesystemSync::syncNow(QString &error)
{
    if (m_fd < 0)
        return true;
    if (::syncfs(m_fd) != 0) {
        error = syncError(m_folder, errno);
        return false;
    }
    return true;
}
