// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <sys/types.h>

// Opening a file of the archive: never through a link, so nothing is
// written outside the archive's folder whatever a link planted in it
// points at: not a symbolic link, nor a file with a second name (a hard
// link to a file elsewhere would be cut and written as if it were ours);
// a regular file only; not handed to other programs. Folders are opened
// the same way, each relative to the one above it, so a folder swapped
// for a link between a check and a use is refused too.
namespace ArchiveFile {

// The descriptor, or -1 with "cannot open PATH: reason" in `error`; `size`
// gets the file's size. `refused` tells a link or a file that is not a
// regular one (something planted) from a failure of the system.
int open(const QString &path, int flags, mode_t mode, QString &error, std::int64_t *size = nullptr,
         bool *refused = nullptr);
// The same for `name` in the folder open as `folder`; `path` is what the
// words call it.
int openAt(int folder, const QString &name, const QString &path, int flags, mode_t mode,
           QString &error, std::int64_t *size = nullptr, bool *refused = nullptr);

// The folder `name` in the folder open as `parent` (AT_FDCWD: a path),
// made when missing; never a link. The descriptor, or -1 with the reason.
int openFolder(int parent, const QString &name, const QString &path, QString &error,
               bool *refused = nullptr);

} // namespace ArchiveFile
