// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// Whole reads and writes at an offset of a file descriptor: retried after a
// signal and after a short transfer, so callers see only all, the end of
// the file, or an error. With them the few things every file format of the
// program needs alike: the system's words for an error, a CRC-32, and a
// damaged file kept for a person to look at.
namespace FileIo {

// Writes `size` bytes at `offset`; returns how many were written. `error`
// is 0 when all were, otherwise the errno (ENOSPC for a write of nothing).
std::int64_t writeAt(int fd, const char *data, std::int64_t size, std::int64_t offset, int &error);
// The same, all or nothing for the caller: true when every byte was written
// (errno tells why not).
bool writeAllAt(int fd, const char *data, std::int64_t size, std::int64_t offset);

// Reads up to `size` bytes at `offset`; returns how many arrived (fewer at
// the end of the file), or -1 on an error.
std::int64_t readAt(int fd, char *to, std::int64_t size, std::int64_t offset);

// The system's words for an errno value.
QString systemError(int error);

// The CRC-32 of zip and zlib over `size` bytes, going on from `crc`, the
// CRC of the bytes before them (0 for none).
std::uint32_t crc32(const char *data, std::size_t size, std::uint32_t crc = 0);

// Copies a state file that cannot be read to PATH.unreadable, for a person
// to look at, before it is started again; what to tell them, saying it was
// not `what` ("a book of ledgers").
QString setAside(const QString &path, const QString &what);

} // namespace FileIo
