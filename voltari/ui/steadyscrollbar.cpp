#include "steadyscrollbar.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include <utility>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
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
        QScrollBar::paintEvent(event);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    if (m_picture.isNull() || m_pictureLook != m_painted || m_picture.devicePixelRatio() != ratio
        || m_picture.deviceIndependentSize() != QSizeF(size())) {
        m_picture = QPixmap(size() * ratio);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter painter(&m_picture);
        paintIdle(painter);
        m_pictureLook = m_painted;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

void SteadyScrollBar::changeEvent(QEvent *event)
{
    // A new palette, style, font or enabled state draws the bar anew.
    m_picture = QPixmap();
    QScrollBar::changeEvent(event);
}
