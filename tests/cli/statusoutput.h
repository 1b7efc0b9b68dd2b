// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>

// Everything written so far to `file`, a temporary file standing in for
// the terminal a status line goes to; the file stays positioned at its end.
inline QString writtenTo(std::FILE *file)
{
    std::fflush(file);
    const long size = std::ftell(file);
    QByteArray bytes(size, '\0');
    std::rewind(file);
    const std::size_t n = std::fread(bytes.data(), 1, std::size_t(size), file);
    std::fseek(file, 0, SEEK_END);
    return QString::fromUtf8(bytes.left(qsizetype(n)));
}
