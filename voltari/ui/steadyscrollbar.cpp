// SPDX-License-Identifier: GPL-3.0-or-later
#include "steadyscrollbar.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include <utility>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
    // It paints every pixel (over the window's colour where a style leaves
    // some out), so what lies behind it is not painted with it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

SteadyScrollBar::Look SteadyScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look l;
    l.handle
        = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    l.state = option.state;
    l.active = option.activeSubControls;
    l.atMinimum = option.sliderValue == option.minimum;
    l.atMaximum = option.sliderValue == option.maximum;
    l.empty = option.minimum == option.maximum;
    return l;
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    // While the user drags or holds the bar, it behaves as any other.
    if (!m_hasPainted || isSliderDown() || repeatAction() != SliderNoAction) {
        QScrollBar::sliderChange(change);
        return;
    }
    // A new range and then a new value come one after the other; the look
    // in between does not count, so it is compared once both are set.
    if (std::exchange(m_checkPending, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_checkPending = false;
            if (look() != m_painted)
                update();
        },
        Qt::QueuedConnection);
}

bool SteadyScrollBar::canUsePicture() const
{
    return !underMouse() && !isSliderDown() && repeatAction() == SliderNoAction;
}

void SteadyScrollBar::paintIdle(QPainter &painter) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}

void SteadyScrollBar::paintEvent(QPaintEvent *event)
{
    // Only a paint of all the bar that shows gives it one look everywhere.
    m_painted = look();
    m_hasPainted = (visibleRegion() - event->region()).isEmpty();
    if (!canUsePicture()) {
        {
            QPainter painter(this);
            painter.fillRect(event->rect(), palette().window());
        }
        QScrollBar::paintEvent(event);
        return;
    }
    if (!m_picture.fits(this) || m_pictureLook != m_painted) {
        m_picture.redraw(this, true, [this](QPainter &painter) { paintIdle(painter); });
        m_pictureLook = m_painted;
    }
    m_picture.show(this, event->region());
}

void SteadyScrollBar::changeEvent(QEvent *event)
{
    // A new palette, style, font or enabled state draws the bar anew.
    m_picture.clear();
    QScrollBar::changeEvent(event);
}
