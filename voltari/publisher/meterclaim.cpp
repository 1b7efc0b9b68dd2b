// SPDX-License-Identifier: GPL-3.0-or-later
#include "meterclaim.h"

#include "fileio.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// A claim is an exclusive flock on NAME.claim in the given folder: claim() opens and locks the
// file, and m_fd keeps it open until release() or the destructor closes it. m_fd is set only once
// the lock is taken, so a failed claim holds nothing.
MeterClaim::~MeterClaim()
{
    release();
}

QString MeterClaim::inUseMessage(const QString &name)
{
    return QStringLiteral("meter \"%1\" is already publishing on this computer (another Voltari "
                          "window or voltari-cli record); give this meter a name of its own "
                          "(SetPort > Options... in the window, --name for voltari-cli record)")
        .arg(name);
}

MeterClaim::Outcome MeterClaim::claim(const QString &folder, const QString &name, QString &error)
{
    // An earlier claim is dropped even if this one then fails. Without this, claiming the same
    // name again would meet our own lock, since flock treats each open of a file separately.
    release();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create the folder %1").arg(QDir::toNativeSeparators(folder));
        return Outcome::Failed;
    }
    const QString path = QDir(folder).filePath(name + QStringLiteral(".claim"));
    // Only a lock is taken on it, never a byte written; a link is refused
    // all the same, so nobody's file is made or held through it.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int e = errno;
        error = e == ELOOP ? QStringLiteral("%1 is a symbolic link; remove it").arg(path)
                           : QStringLiteral("cannot open %1: %2").arg(path, FileIo::systemError(e));
        return Outcome::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, as close() may change errno.
        const int e = errno;
        ::close(fd);
        // With LOCK_NB a lock held elsewhere gives this error at once instead of waiting.
        if (e == EWOULDBLOCK) {
            error = inUseMessage(name);
            return Outcome::InUse;
        }
        error = QStringLiteral("cannot lock %1: %2").arg(path, FileIo::systemError(e));
        return Outcome::Failed;
    }
    m_fd = fd;
    return Outcome::Claimed;
}

void MeterClaim::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second release() harmless; the file itself stays in the folder, unlocked.
    m_fd = -1;
}
