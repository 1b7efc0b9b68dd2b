// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture.h"

#include <QPainter>

#include <algorithm>

// Scales a picture uniformly into any area: fitScale takes the tighter ratio of the two sides, and
// paintFitted centres the result. A 200 x 100 picture in 400 x 400 gets 2, not 4.
double Picture::fitScale(const QSize &size, const QSizeF &area)
{
    if (size.isEmpty())
        return 0.0;
    return std::min(area.width() / size.width(), area.height() / size.height());
}

void Picture::paintFitted(QPainter &p, const QRectF &area) const
{
    const double scale = fitScale(size, area.size());
    // Written as a negation so that a NaN scale also stops here.
    if (!(scale > 0.0) || !paint)
        return;
    const QSizeF drawn = QSizeF(size) * scale;
    p.save();
    p.translate(area.left() + (area.width() - drawn.width()) / 2,
                area.top() + (area.height() - drawn.height()) / 2);
    p.scale(scale, scale);
    p.setClipRect(QRect(QPoint(0, 0), size));
    paint(p, size);
    p.restore();
}
