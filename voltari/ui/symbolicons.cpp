// SPDX-License-Identifier: GPL-3.0-or-later
#include "symbolicons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Paints a symbol into any rectangle, on a 24 x 24 design grid.
class SymbolEngine : public QIconEngine
{
public:
    explicit SymbolEngine(SymbolIcons::Symbol symbol)
        : m_symbol(symbol)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    // The copy needs nothing but the symbol, the engine's one piece of state; the caller owns it.
    QIconEngine *clone() const override { return new SymbolEngine(m_symbol); }

private:
    void draw(QPainter &p, bool disabled) const;

    SymbolIcons::Symbol m_symbol;
};

QPixmap SymbolEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap SymbolEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                                   qreal scale)
{
    // The pixmap holds size times scale real pixels, and the ratio set next makes the painter work
    // in unscaled units. At scale 2 a 24 x 24 icon gets 48 x 48 pixels, yet paint() is still given
    // a 24 x 24 rectangle.
    QPixmap pm(size * scale);
    pm.setDevicePixelRatio(scale);
    // A new pixmap's contents are undefined, and the symbols leave parts of the square unpainted,
    // so it is cleared first.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pm;
}

// Fits the grid into the largest centred square, so a symbol is never stretched. A 48 x 32
// rectangle gives a side of 32, an offset of 8 across and 0 down, and a scale of 32 / 24. The
// state is ignored: on and off look alike.
void SymbolEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State)
{
    // The transform, hint, pen and brush all change below and in draw(), which does not reset
    // them; the caller's painter gets its own back at restore().
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(rect.width(), rect.height());
    // This has to precede scale(), as the offset is in the rectangle's units, not grid units.
    painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
    painter->scale(side / 24.0, side / 24.0);
    draw(*painter, mode == QIcon::Disabled);
    painter->restore();
}

// Coordinates and pen widths are in grid units, so outlines grow with the icon: 1.4 becomes 2.8 at
// a side of 48. Later shapes cover earlier ones, so the order within a case matters.
void SymbolEngine::draw(QPainter &p, bool disabled) const
{
    using S = SymbolIcons::Symbol;
    const QColor ink = disabled ? QColor(160, 160, 160) : QColor(45, 52, 64);
    // Replaces any fill, white included, with one light grey when disabled; the darker grey ink
    // then keeps the shapes apart.
    auto tint = [&](QColor c) { return disabled ? QColor(215, 215, 215) : c; };
    QPen pen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);

    switch (m_symbol) {
    case S::New: {
        QPainterPath page;
        page.moveTo(5, 2.5);
        page.lineTo(14.5, 2.5);
        page.lineTo(19.5, 7.5);
        page.lineTo(19.5, 21.5);
        page.lineTo(5, 21.5);
        page.closeSubpath();
        p.setBrush(tint(Qt::white));
        p.drawPath(page);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(14.5, 2.5), QPointF(14.5, 7.5), QPointF(19.5, 7.5)}));
        p.setPen(QPen(tint(QColor(220, 160, 20)), 1.6, Qt::SolidLine, Qt::RoundCap));
        // The plus is centred on the page, whose sides at 5 and 19.5 put the middle at 12.25.
        p.drawLine(QPointF(9, 14), QPointF(15.5, 14));
        p.drawLine(QPointF(12.25, 10.75), QPointF(12.25, 17.25));
        break;
    }
    case S::Open: {
        p.setBrush(tint(QColor(240, 196, 90)));
        QPainterPath back;
        back.moveTo(2.5, 19.5);
        back.lineTo(2.5, 5);
        back.lineTo(8.5, 5);
        back.lineTo(10.5, 7);
        back.lineTo(19, 7);
        back.lineTo(19, 10);
        // The path is left open: filling closes it implicitly, but no outline is drawn along the
        // slanting gap, which the front flap then covers.
        p.drawPath(back);
        QPainterPath front;
        front.moveTo(2.5, 19.5);
        front.lineTo(6, 10);
        front.lineTo(22, 10);
        front.lineTo(18.5, 19.5);
        front.closeSubpath();
        p.setBrush(tint(QColor(250, 214, 120)));
        p.drawPath(front);
        break;
    }
    case S::Save: {
        QPainterPath disk;
        disk.moveTo(3.5, 3.5);
        disk.lineTo(17.5, 3.5);
        disk.lineTo(20.5, 6.5);
        disk.lineTo(20.5, 20.5);
        disk.lineTo(3.5, 20.5);
        disk.closeSubpath();
        p.setBrush(tint(QColor(70, 110, 180)));
        p.drawPath(disk);
        p.setBrush(tint(Qt::white));
        p.drawRect(QRectF(7, 3.5, 9, 6));
        p.setBrush(tint(QColor(230, 234, 240)));
        p.drawRect(QRectF(6, 13, 12, 7.5));
        p.setPen(QPen(ink, 1));
        p.drawLine(QPointF(8, 15.5), QPointF(16, 15.5));
        p.drawLine(QPointF(8, 18), QPointF(16, 18));
        break;
    }
    case S::Print: {
        p.setBrush(tint(Qt::white));
        p.drawRect(QRectF(7, 2.5, 10, 7));
        p.setBrush(tint(QColor(120, 128, 140)));
        // Starts at 9, over the upper sheet's end at 9.5, so that sheet seems to go into the body.
        // The lower sheet is drawn afterwards and lies on top.
        p.drawRoundedRect(QRectF(2.5, 9, 19, 8.5), 1.5, 1.5);
        p.setBrush(tint(Qt::white));
        p.drawRect(QRectF(7, 14, 10, 7.5));
        p.setPen(QPen(ink, 1));
        p.drawLine(QPointF(9, 17), QPointF(15, 17));
        p.drawLine(QPointF(9, 19.2), QPointF(15, 19.2));
        p.setPen(Qt::NoPen);
        p.setBrush(tint(QColor(90, 200, 90)));
        p.drawEllipse(QPointF(18.5, 11.5), 1, 1);
        break;
    }
    case S::Stop:
        p.setBrush(tint(QColor(205, 50, 45)));
        p.drawRoundedRect(QRectF(5, 5, 14, 14), 2, 2);
        break;
    case S::Start: {
        QPainterPath play;
        play.moveTo(7, 4.5);
        play.lineTo(19.5, 12);
        play.lineTo(7, 19.5);
        play.closeSubpath();
        p.setBrush(tint(QColor(40, 160, 70)));
        p.drawPath(play);
        break;
    }
    case S::About: {
        p.setBrush(tint(QColor(60, 120, 200)));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
        // Not tinted, since the disabled disc would have the same grey and the mark would vanish.
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(12, 7.5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(10.6, 10.5, 2.8, 8), 1, 1);
        break;
    }
    case S::Application: {
        // A meter: a body, a display with a trace, a dial.
        p.setBrush(tint(QColor(235, 170, 30)));
        p.drawRoundedRect(QRectF(4, 1.5, 16, 21), 3, 3);
        p.setBrush(tint(QColor(200, 214, 190)));
        p.drawRect(QRectF(6.5, 4, 11, 6.5));
        p.setPen(QPen(QColor(180, 30, 30), 1.2));
        p.drawPolyline(QPolygonF({QPointF(7.5, 9), QPointF(10, 6.5), QPointF(12, 8.5),
                                  QPointF(14, 5.5), QPointF(16.5, 7.5)}));
        // Brings back the outline pen, which the trace's thinner one replaced, to edge the dial.
        p.setPen(pen);
        p.setBrush(tint(QColor(60, 60, 60)));
        p.drawEllipse(QPointF(12, 16), 3.6, 3.6);
        p.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap));
        // The needle is about 3 units long, so it ends inside the dial's radius of 3.6.
        p.drawLine(QPointF(12, 16), QPointF(14, 13.8));
        break;
    }
    }
}

} // namespace

namespace SymbolIcons {

QIcon icon(Symbol symbol)
{
    // QIcon takes ownership of the engine. Nothing is painted until the icon is asked for an
    // image.
    return QIcon(new SymbolEngine(symbol));
}

} // namespace SymbolIcons
