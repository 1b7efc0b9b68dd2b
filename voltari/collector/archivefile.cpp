// SPDX-License-Identifier: GPL-3.0-or-later
#include "archivefile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ArchiveFile {

// Opens archive files and sets unreadable ones aside, reporting trouble as text for the user.
// open() hands the descriptor to its caller, who must close it.
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int open(const QString &path, int flags, mode_t mode, QString &error, std::int64_t *size)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        error = QStringLiteral("cannot open %1: %2").arg(path, systemError(errno));
        return -1;
    }
    // Asks about the open descriptor, not the path, so the file checked is the file used even if
    // the path changes meanwhile.
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = QStringLiteral("cannot use %1: not a regular file").arg(path);
        return -1;
    }
    if (size)
        *size = st.st_size;
    return fd;
}

QString setAside(const QString &path, const QString &what)
{
    const QString aside = path + QStringLiteral(".unreadable");
    // QFile::copy() does not overwrite, so an earlier copy has to go first.
    QFile::remove(aside);
    QFile::copy(path, aside);
    return QStringLiteral("%1 was not %2; it was set aside as %3").arg(path, what, aside);
}

} // namespace ArchiveFile
