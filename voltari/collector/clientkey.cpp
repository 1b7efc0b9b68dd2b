// SPDX-License-Identifier: GPL-3.0-or-later
#include "clientkey.h"

#include "archivefile.h"
#include "fileio.h"

#include <QFile>
#include <QRandomGenerator>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ClientKey {

namespace {

constexpr int KeyDigits = 32;

// Takes exactly what make() writes, without the newline: "none" or 32 lower-case digits, the form
// toHex() gives. 31 digits or an upper-case A are refused.
bool valid(const QByteArray &key)
{
    if (key == None)
        return true;
    if (key.size() != KeyDigits)
        return false;
    for (const char c : key) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

QByteArray randomKey()
{
    // 32 digits are 16 bytes, so 32 / 8 = 4 words of 32 bits. They come from the system's
    // generator, since the key must not be predictable.
    std::array<quint32, KeyDigits / 8> words {};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.data()), KeyDigits / 2).toHex();
}

// Written under another name and renamed, so a kill leaves either no key
// or a whole one.
bool make(int folder, const QString &path, const QByteArray &key, QString &error)
{
    // The name is fixed, so what a killed run left behind is removed first; O_EXCL would fail on
    // it. Collector::start() holds the archive's lock by now, so no other collector is using the
    // name.
    const QString temporary = QString::fromLatin1(FileName) + QStringLiteral(".new");
    const QByteArray temporaryName = QFile::encodeName(temporary);
    ::unlinkat(folder, temporaryName.constData(), 0);
    const int fd = ArchiveFile::openAt(folder, temporary, path + QStringLiteral(".new"),
                                       O_WRONLY | O_CREAT | O_EXCL, 0600, error);
    if (fd < 0)
        return false;
    const QByteArray line = key + '\n';
    // The contents reach the disk before the rename and the folder entry after it. Without this
    // order a power cut could leave the final name on an empty file.
    const bool written = ::write(fd, line.constData(), std::size_t(line.size())) == line.size()
        && ::fsync(fd) == 0;
    // close() may change errno, so the reason for a failed write is kept before it.
    const int reason = errno;
    ::close(fd);
    if (!written
        || ::renameat(folder, temporaryName.constData(), folder, QFile::encodeName(FileName)) != 0
        || ::fsync(folder) != 0) {
        error = QStringLiteral("cannot write %1: %2")
                    .arg(path, FileIo::systemError(written ? errno : reason));
        ::unlinkat(folder, temporaryName.constData(), 0);
        return false;
    }
    return true;
}

} // namespace

// An existing file decides the key whatever `earlier` says; that matters only when the file is
// missing. `key` is set only on success.
bool load(int stateFolder, const QString &stateFolderPath, bool earlier, QString &key,
          QString &error, bool *made)
{
    if (made)
        *made = false;
    const QString path = stateFolderPath + u'/' + QLatin1String(FileName);
    struct stat st
    {
    };
    // The name itself is looked at, not what it points to, so a dangling link counts as present
    // and is refused by openAt() below.
    if (::fstatat(stateFolder, FileName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            error = QStringLiteral("cannot open %1: %2").arg(path, FileIo::systemError(errno));
            return false;
        }
        const QByteArray fresh = earlier ? QByteArray(None) : randomKey();
        if (!make(stateFolder, path, fresh, error))
            return false;
        key = QString::fromLatin1(fresh);
        if (made)
            *made = true;
        return true;
    }
    std::int64_t size = 0;
    const int fd = ArchiveFile::openAt(stateFolder, QLatin1String(FileName), path, O_RDONLY, 0,
                                       error, &size);
    if (fd < 0)
        return false;
    // 34 bytes, one more than 32 digits and a newline, so a file that grew after its size was
    // taken still shows as too long.
    QByteArray text(KeyDigits + 2, '\0');
    // A file larger than 33 bytes is not read at all; -1 leads to the same message as a wrong key.
    const ssize_t got
        = size <= KeyDigits + 1 ? ::read(fd, text.data(), std::size_t(text.size())) : -1;
    ::close(fd);
    text.truncate(got < 0 ? 0 : qsizetype(got));
    if (text.endsWith('\n'))
        text.chop(1);
    if (got < 0 || !valid(text)) {
        error = QStringLiteral("%1 holds no client key: 32 hexadecimal digits or \"none\" "
                               "(remove it for a new random key)")
                    .arg(path);
        return false;
    }
    key = QString::fromLatin1(text);
    return true;
}

QString clientId(const QString &base, const QString &key)
{
    return key == QLatin1String(None) ? base : base + u'-' + key;
}

} // namespace ClientKey
