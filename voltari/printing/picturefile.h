// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

// A drawing that can be made at any resolution: laid out in pixels as the
// screen shows them over `size`, painted from (0, 0). What is saved as an
// image or a document, and what is printed.
struct Picture
{
    QSize size;
    std::function<void(QPainter &p, const QSize &size)> paint;
    QString title; // the document's title, where a format keeps one
};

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

// Paints the picture as large as it fits into `area` of the painter's
// device, centred, its proportions kept.
void paintFitted(QPainter &p, const Picture &picture, const QRectF &area);
// How much the picture is enlarged to fit `area`.
double fitScale(const QSize &size, const QSizeF &area);

} // namespace PictureFile
