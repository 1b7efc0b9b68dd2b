// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "picture.h"

#include <QString>

#include <optional>

// A picture written to a file as PNG, SVG or PDF. The file is written
// whole or not at all: a failure leaves what was there before.
namespace PictureFile {

enum class Format { Png, Svg, Pdf };

// The format a file name's extension names, if any.
std::optional<Format> formatOf(const QString &fileName);
// The extension of a format, without the dot.
QString suffixOf(Format format);

// Writes the picture; returns empty on success, else what went wrong,
// naming the file.
QString write(const Picture &picture, const QString &fileName, Format format);

} // namespace PictureFile
