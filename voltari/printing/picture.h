// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

// A drawing that can be made at any resolution: laid out in pixels as the
// screen shows them over `size`, painted from (0, 0). What is saved as an
// image or a document, and what is printed.
struct Picture
{
    QSize size;
    std::function<void(QPainter &p, const QSize &size)> paint;
    QString title; // the document's title, where a format keeps one

    // Paints the picture as large as it fits into `area` of the painter's
    // device, centred, its proportions kept.
    void paintFitted(QPainter &p, const QRectF &area) const;
    // How much a picture of `size` is enlarged to fit `area`.
    static double fitScale(const QSize &size, const QSizeF &area);
};
