// SPDX-License-Identifier: GPL-3.0-or-later
#include "archivefile.h"

#include "fileio.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ArchiveFile {

// Opens first and checks afterwards on the descriptor, so what was checked is what the caller
// gets, whatever happens to the name meanwhile. O_TRUNC among the flags would take effect before
// those checks. The caller owns the returned descriptor; size is set only on success and error
// only on failure.
int openAt(int folder, const QString &name, const QString &path, int flags, mode_t mode,
           QString &error, std::int64_t *size, bool *refused)
{
    if (refused)
        *refused = false;
    const QByteArray encoded = QFile::encodeName(name);
    // O_NOFOLLOW covers the last part of the name only, which is why the folder above is passed as
    // a descriptor.
    const int fd = ::openat(folder, encoded.constData(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        // Kept at once, because the calls that build the message may change errno.
        const int reason = errno;
        if (reason == ELOOP) {
            if (refused)
                *refused = true;
            error = QStringLiteral("cannot use %1: it is a link").arg(path);
        } else {
            error = QStringLiteral("cannot open %1: %2").arg(path, FileIo::systemError(reason));
        }
        return -1;
    }
    struct stat st
    {
    };
    QString wrong;
    // A file reachable as both a and b has a link count of 2 and is refused, under whichever name
    // it is opened.
    if (::fstat(fd, &st) != 0)
        wrong = FileIo::systemError(errno);
    else if (!S_ISREG(st.st_mode))
        wrong = QStringLiteral("not a regular file");
    else if (st.st_nlink > 1)
        wrong = QStringLiteral("it has another name (a hard link)");
    if (!wrong.isEmpty()) {
        ::close(fd);
        if (refused)
            *refused = true;
        error = QStringLiteral("cannot use %1: %2").arg(path, wrong);
        return -1;
    }
    if (size)
        *size = st.st_size;
    return fd;
}

// A relative path starts from the working directory. Links in the folders leading to the file are
// followed; only the file itself may not be one.
int open(const QString &path, int flags, mode_t mode, QString &error, std::int64_t *size,
         bool *refused)
{
    return openAt(AT_FDCWD, path, path, flags, mode, error, size, refused);
}

// EEXIST says only that something has the name, not that it is a folder, so the open below
// decides. The umask may narrow the mode of a new folder.
int openFolder(int parent, const QString &name, const QString &path, QString &error, bool *refused)
{
    if (refused)
        *refused = false;
    const QByteArray encoded = QFile::encodeName(name);
    if (::mkdirat(parent, encoded.constData(), 0755) != 0 && errno != EEXIST) {
        error = QStringLiteral("cannot create the folder %1: %2")
                    .arg(path, FileIo::systemError(errno));
        return -1;
    }
    const int fd
        = ::openat(parent, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int reason = errno;
        // With O_DIRECTORY and O_NOFOLLOW together a link may be reported as ENOTDIR, just like a
        // plain file. Both are refused alike, and the fstatat below only chooses the words.
        if (reason == ELOOP || reason == ENOTDIR) {
            if (refused)
                *refused = true;
            struct stat st
            {
            };
            const bool link = ::fstatat(parent, encoded.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISLNK(st.st_mode);
            error = link ? QStringLiteral("cannot use %1: it is a link").arg(path)
                         : QStringLiteral("cannot use %1: not a folder").arg(path);
        } else {
            error = QStringLiteral("cannot open the folder %1: %2")
                        .arg(path, FileIo::systemError(reason));
        }
        return -1;
    }
    return fd;
}

} // namespace ArchiveFile
