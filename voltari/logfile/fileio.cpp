// SPDX-License-Identifier: GPL-3.0-or-later
#include "fileio.h"

#include <QFile>

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace FileIo {

std::int64_t writeAt(int fd, const char *data, std::int64_t size, std::int64_t offset, int &error)
{
    std::int64_t done = 0;
    error = 0;
    while (done < size) {
        // A short transfer moves pointer, count and offset together: 60 of 100 bytes written leave
        // 40, from data + 60 to offset + 60.
        const ssize_t n = ::pwrite(fd, data + done, std::size_t(size - done), offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        // Without this a write of nothing would repeat for ever, as done would not grow.
        if (n == 0) {
            error = ENOSPC;
            break;
        }
        done += n;
    }
    return done;
}

bool writeAllAt(int fd, const char *data, std::int64_t size, std::int64_t offset)
{
    int error = 0;
    writeAt(fd, data, size, offset, error);
    // A write that returned 0 set no errno, so ENOSPC reaches the caller only through this line.
    if (error != 0)
        errno = error;
    return error == 0;
}

std::int64_t readAt(int fd, char *to, std::int64_t size, std::int64_t offset)
{
    std::int64_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, to + done, std::size_t(size - done), offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes that arrived before the error are not reported.
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

std::uint32_t crc32(const char *data, std::size_t size, std::uint32_t crc)
{
    // crc32_z takes a size_t length, where zlib's plain crc32 takes a 32-bit one.
    return std::uint32_t(::crc32_z(crc, reinterpret_cast<const Bytef *>(data), size));
}

QString setAside(const QString &path, const QString &what)
{
    const QString aside = path + QStringLiteral(".unreadable");
    // QFile::copy does not overwrite, so an earlier copy has to go first.
    QFile::remove(aside);
    QFile::copy(path, aside);
    return QStringLiteral("%1 was not %2; it was set aside as %3").arg(path, what, aside);
}

} // namespace FileIo
