// SPDX-License-Identifier: GPL-3.0-or-later
#include "keptpicture.h"

#include <QPainter>
#include <QWidget>

// Keeps a widget's look in a pixmap and copies parts of it back. show() checks nothing, so fits()
// must hold, or redraw() must have run, before it.
bool KeptPicture::fits(const QWidget *widget) const
{
    return !m_picture.isNull() && m_picture.devicePixelRatio() == widget->devicePixelRatioF()
        && m_picture.deviceIndependentSize() == QSizeF(widget->size());
}

void KeptPicture::redraw(const QWidget *widget, bool opaque,
                         const std::function<void(QPainter &)> &paint)
{
    const qreal ratio = widget->devicePixelRatioF();
    m_picture = QPixmap(widget->size() * ratio);
    m_picture.setDevicePixelRatio(ratio);
    if (opaque)
        m_picture.fill(widget->palette().color(QPalette::Window));
    else
        m_picture.fill(Qt::transparent);
    QPainter painter(&m_picture);
    paint(painter);
}

void KeptPicture::show(QWidget *widget, const QRegion &region) const
{
    QPainter painter(widget);
    const qreal ratio = m_picture.devicePixelRatio();
    for (const QRect &r : region) {
        painter.setClipRect(r);
        // The target is in the widget's coordinates, the source in the pixmap's own pixels: at
        // ratio 2 a rectangle at 10,20 of 30x40 is read from 20,40 with 60x80.
        painter.drawPixmap(
            QRectF(r), m_picture,
            QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    }
}
