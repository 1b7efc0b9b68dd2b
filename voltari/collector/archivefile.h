// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <sys/types.h>

// Opening a file of the archive: never through a link, so nothing is
// written outside the archive's folder whatever a link planted in it
// points at; a regular file only; not handed to other programs.
namespace ArchiveFile {

// The descriptor, or -1 with "cannot open PATH: reason" in `error`; `size`
// gets the file's size.
int open(const QString &path, int flags, mode_t mode, QString &error, std::int64_t *size = nullptr);

// Copies a state file that cannot be read to PATH.unreadable, for a person
// to look at, before it is started again; what to tell them, saying it was
// not `what` ("a ledger").
QString setAside(const QString &path, const QString &what);

// The system's words for an errno value.
QString systemError(int error);

} // namespace ArchiveFile
