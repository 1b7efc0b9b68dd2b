// SPDX-License-Identifier: GPL-3.0-or-later
#include "trendframe.h"

#include "olecolor.h"

#include <QPainter>

// Paints the background and border and keeps the client widget inside them. Construction, resizing
// and a new border style all go through placeClient(), while a new colour needs only a repaint.
// The widget is marked opaque, so Qt erases nothing beforehand and paintEvent() must fill the
// whole rectangle.
TrendFrame::TrendFrame(QWidget *parent)
    : QWidget(parent)
    , m_client(new QWidget(this))
{
    setObjectName(QStringLiteral("P01"));
    m_client->setObjectName(QStringLiteral("P01Client"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    placeClient();
}

bool TrendFrame::setBackColor(quint32 oleColor)
{
    if (!OleColor::isValid(oleColor))
        return false;
    m_backColor = oleColor;
    update();
    return true;
}

bool TrendFrame::setBorderStyle(int style)
{
    if (style != 0 && style != 1)
        return false;
    m_borderStyle = style;
    placeClient();
    update();
    return true;
}

void TrendFrame::placeClient()
{
    const int b = borderWidth();
    m_client->setGeometry(rect().adjusted(b, b, -b, -b));
}

void TrendFrame::resizeEvent(QResizeEvent *event)
{
    placeClient();
    QWidget::resizeEvent(event);
}

void TrendFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), OleColor::toColor(m_backColor, palette()));
    if (m_borderStyle == 1) {
        painter.setPen(QPen(palette().color(QPalette::Shadow), 0));
        // A one-pixel outline reaches one pixel past the given size, hence the -1: a frame 100
        // wide is outlined on columns 0 and 99.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
