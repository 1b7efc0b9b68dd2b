// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QRegion>

#include <functional>

class QPainter;
class QWidget;

// A widget's look kept as a picture while nothing it is drawn from changes,
// so that a repaint copies pixels instead of drawing styled shapes again.
class KeptPicture
{
public:
    void clear() { m_picture = QPixmap(); }
    // Whether there is a picture in the widget's present size and density.
    bool fits(const QWidget *widget) const;
    // Draws a new picture of the widget with `paint`. An opaque picture
    // starts from the window's colour, so that a style leaving pixels out
    // shows what the window would.
    void redraw(const QWidget *widget, bool opaque, const std::function<void(QPainter &)> &paint);
    // Copies the picture's part under `region` onto the widget, one
    // rectangle at a time: under a clip of one rectangle the copy is a plain
    // block copy, under a clip of many it is filled span by span (and a
    // tall one on the painting thread pool).
    void show(QWidget *widget, const QRegion &region) const;

private:
    QPixmap m_picture;
};
