// SPDX-License-Identifier: GPL-3.0-or-later
#include "plotarea.h"

#include "keycodes.h"
#include "olecolor.h"
#include "trendinterface.h"
#include "twips.h"
#include "variantconvert.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

using namespace ComponentModel;
namespace Event = TrendInterface::Event;

namespace {

// Keeps the chart's picture in an image, draws lines and circles into it in chart coordinates, and
// copies it to the screen when Qt asks. A drawing call runs syncImage, maps its points with
// toWidget, draws through a QPainter left open between calls, and reports the changed rectangle.
// m_drawn holds what differs from the kept background, m_dirty what the screen still lacks. The
// open painter has to be ended before the image is filled, copied or replaced. Mouse and key input
// goes out as events to the host, whose handler may destroy the widget.
bool isFinite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// The part of a line inside `box` (Liang-Barsky), so that points far off the
// chart never reach the rasteriser with coordinates it cannot hold.
std::optional<QLineF> clipped(QLineF line, const QRectF &box)
{
    const double dx = line.dx();
    const double dy = line.dy();
    double t0 = 0.0;
    double t1 = 1.0;
    // A point at t is inside an edge where p * t <= q; with negative p the line enters there, with
    // positive p it leaves. From x = -10 to 30 in a box from 0 to 20, the left edge gives t0 = -10
    // / -40 = 0.25 and the right one t1 = 30 / 40 = 0.75, which leaves 0 to 20.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {line.x1() - box.left(), box.right() - line.x1(), line.y1() - box.top(),
                         box.bottom() - line.y1()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return std::nullopt;
    }
    return QLineF(line.pointAt(t0), line.pointAt(t1));
}

qint16 buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return TrendInterface::Button::Left;
    case Qt::RightButton:
        return TrendInterface::Button::Right;
    case Qt::MiddleButton:
        return TrendInterface::Button::Middle;
    default:
        return 0;
    }
}

qint16 buttonsCode(Qt::MouseButtons buttons)
{
    qint16 code = 0;
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        if (buttons & b)
            code |= buttonCode(b);
    }
    return code;
}

} // namespace

PlotArea::PlotArea(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("P02"));
    // Everything is in the retained image: no background to erase first, and
    // the frame behind need not repaint when the area does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

// Ends the painter while m_image still exists, whatever the order of the members.
PlotArea::~PlotArea()
{
    endPainting();
}

// Opens the painter on first need and keeps it for a run of drawing calls. A new QPainter starts
// with a default pen, so the remembered pen is marked invalid. The image must not be null here;
// lineTo and circle check that first.
QPainter &PlotArea::painter()
{
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_image);
        m_painterColor = 0;
        m_painterPenValid = false;
    }
    return *m_painter;
}

void PlotArea::endPainting()
{
    m_painter.reset();
}

void PlotArea::changed(const QRect &rect)
{
    m_drawn.add(rect);
    show(rect);
}

void PlotArea::changedAll()
{
    m_drawn.addAll();
    show(rect());
}

void PlotArea::show(const QRect &rect)
{
    m_dirty.add(rect);
    // Many calls share one posted update: the first sets the flag and posts, the rest only add to
    // m_dirty. With `this` as the context object, Qt drops the call if the widget is gone by then.
    if (std::exchange(m_updatePosted, true))
        return;
    // The drawing calls of one plot come one after another: what they
    // changed goes to the screen once they are done, as a few rectangles.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_updatePosted = false;
            m_dirty.forEachRect([this](const QRect &r) { update(r); });
            m_dirty.clear();
        },
        Qt::QueuedConnection);
}

bool PlotArea::setBackColor(quint32 oleColor)
{
    if (!OleColor::isValid(oleColor))
        return false;
    m_backColor = oleColor;
    syncImage();
    endPainting();
    if (!m_image.isNull())
        m_image.fill(OleColor::toColor(m_backColor, palette()));
    changedAll();
    return true;
}

bool PlotArea::setPenWidth(int width)
{
    if (width < 1 || width > 32767)
        return false;
    m_penWidth = width;
    return true;
}

bool PlotArea::setPenStyle(int style)
{
    if (style < 0 || style > int(PenStyle::InsideSolid))
        return false;
    m_penStyle = PenStyle(style);
    return true;
}

// The first scale property to be set freezes the other three at their current default values. The
// getters go by m_userScale, so the flag is set last; from then on the scale no longer follows the
// widget's size.
void PlotArea::setUserScale()
{
    if (m_userScale)
        return;
    m_scaleLeft = scaleLeft();
    m_scaleTop = scaleTop();
    m_scaleWidth = scaleWidth();
    m_scaleHeight = scaleHeight();
    m_userScale = true;
}

double PlotArea::scaleLeft() const
{
    return m_userScale ? m_scaleLeft : 0.0;
}

double PlotArea::scaleTop() const
{
    return m_userScale ? m_scaleTop : 0.0;
}

double PlotArea::scaleWidth() const
{
    return m_userScale ? m_scaleWidth : Twips::fromPixels(width());
}

double PlotArea::scaleHeight() const
{
    return m_userScale ? m_scaleHeight : Twips::fromPixels(height());
}

void PlotArea::setScaleLeft(double left)
{
    setUserScale();
    m_scaleLeft = left;
}

void PlotArea::setScaleTop(double top)
{
    setUserScale();
    m_scaleTop = top;
}

bool PlotArea::setScaleWidth(double width)
{
    // toWidget divides by this value, so zero is refused; a negative one is accepted and mirrors
    // the axis.
    if (width == 0.0 || !std::isfinite(width))
        return false;
    setUserScale();
    m_scaleWidth = width;
    return true;
}

bool PlotArea::setScaleHeight(double height)
{
    if (height == 0.0 || !std::isfinite(height))
        return false;
    setUserScale();
    m_scaleHeight = height;
    return true;
}

// Scales linearly from the chart's left and top. With top 10, height -10 and a widget 200 high, y
// = 10 lands on 0 and y = 0 on (0 - 10) * 200 / -10 = 200, so values grow upwards.
QPointF PlotArea::toWidget(QPointF chart) const
{
    const double w = scaleWidth();
    const double h = scaleHeight();
    if (w == 0.0 || h == 0.0)
        return {};
    return {(chart.x() - scaleLeft()) * width() / w, (chart.y() - scaleTop()) * height() / h};
}

QPointF PlotArea::toChart(QPointF widgetPoint) const
{
    const double w = width() > 0 ? scaleWidth() / width() : 0.0;
    const double h = height() > 0 ? scaleHeight() / height() : 0.0;
    return {scaleLeft() + widgetPoint.x() * w, scaleTop() + widgetPoint.y() * h};
}

// Onto the device pixel grid, as the platform's drawing always was: lines then
// fall on whole pixels and stay crisp at any density.
QPointF PlotArea::snapped(QPointF p) const
{
    // At density 2, x = 10.3 becomes floor(20.6 + 0.5) / 2 = 10.5. Halves go up for negative
    // values too.
    const double dpr = m_image.isNull() ? 1.0 : m_image.devicePixelRatio();
    return {std::floor(p.x() * dpr + 0.5) / dpr, std::floor(p.y() * dpr + 0.5) / dpr};
}

QPen PlotArea::pen(quint32 oleColor) const
{
    QPen pen(OleColor::toColor(oleColor, palette()));
    pen.setWidth(m_penWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    // Wide lines are round-ended and always solid; dashes and dots are for
    // one-pixel lines only.
    if (m_penWidth > 1) {
        // The style is not looked at for wide lines, which is why lineTo and circle test for
        // Invisible themselves.
        pen.setCapStyle(Qt::RoundCap);
        return pen;
    }
    // Pattern lengths count in pen widths, here 1, and flat caps keep the dashes from growing into
    // the gaps.
    pen.setCapStyle(Qt::FlatCap);
    switch (m_penStyle) {
    case PenStyle::Dash:
        pen.setDashPattern({18, 6});
        break;
    case PenStyle::Dot:
        pen.setDashPattern({3, 3});
        break;
    case PenStyle::DashDot:
        pen.setDashPattern({9, 6, 3, 6});
        break;
    case PenStyle::DashDotDot:
        pen.setDashPattern({9, 3, 3, 3, 3, 3});
        break;
    case PenStyle::Invisible:
        pen.setStyle(Qt::NoPen);
        break;
    case PenStyle::Solid:
    case PenStyle::InsideSolid:
        break;
    }
    return pen;
}

// Makes the image fit the widget's size and density. It returns true only for a change of density,
// not for a plain resize, and paintEvent uses that to call m_resolutionChanged. When nothing
// changed it returns before touching the painter, so a run of lines keeps it open.
bool PlotArea::syncImage()
{
    const qreal dpr = devicePixelRatioF();
    const QSize device(qRound(width() * dpr), qRound(height() * dpr));
    const bool densityChanged = !m_image.isNull() && m_image.devicePixelRatio() != dpr;
    if (m_image.size() == device && !densityChanged)
        return false;
    endPainting();
    m_drawn.reset(size());
    m_drawn.addAll();
    m_dirty.reset(size());
    if (device.isEmpty()) {
        m_image = QImage();
        return false;
    }
    QImage next(device, QImage::Format_RGB32);
    next.setDevicePixelRatio(dpr);
    next.fill(OleColor::toColor(m_backColor, palette()));
    if (!m_image.isNull()) {
        // What was drawn stays where it was; a new density rescales it until
        // the next whole repaint redraws it sharp.
        QPainter p(&next);
        p.drawImage(QPointF(0, 0), m_image);
    }
    m_image = next;
    return densityChanged;
}

void PlotArea::clear()
{
    syncImage();
    endPainting();
    if (!m_image.isNull())
        m_image.fill(OleColor::toColor(m_backColor, palette()));
    m_current = QPointF(0, 0);
    changedAll();
}

// The deep copy gives the background its own pixels; if they were shared, the next drawing call
// would have to detach and allocate a whole image. With m_drawn cleared, it now gathers what
// differs from this copy.
void PlotArea::keepBackground(const QByteArray &key)
{
    syncImage();
    endPainting();
    m_keptBackground = m_image.copy();
    m_keptKey = key;
    m_drawn.clear();
}

// False means that nothing was copied back: there is no image, the key is another one, or size,
// density or format no longer match the kept picture. The row copy below needs both images to have
// the same layout.
bool PlotArea::restoreBackground(const QByteArray &key)
{
    syncImage();
    if (m_image.isNull() || key != m_keptKey || m_keptBackground.size() != m_image.size()
        || m_keptBackground.devicePixelRatio() != m_image.devicePixelRatio()
        || m_keptBackground.format() != m_image.format())
        return false;
    endPainting();
    // Only where something was drawn since the picture was kept, into the
    // pixels the area already has: no new image, no fresh pages.
    const qreal ratio = m_image.devicePixelRatio();
    const QRect bounds = m_image.rect();
    const qsizetype stride = m_image.bytesPerLine();
    uchar *to = m_image.bits();
    const uchar *from = m_keptBackground.constBits();
    m_drawn.forEachRect([&](const QRect &r) {
        // Rounded outwards to whole device pixels: at ratio 1.5, x = 3 with width 1 covers 4.5 to
        // 6 and becomes pixels 4 and 5. The cut to `bounds` keeps memcpy inside the image.
        const QRect device
            = QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio)
                  .toAlignedRect()
            & bounds;
        const qsizetype offset = qsizetype(device.x()) * 4;
        const std::size_t bytes = std::size_t(device.width()) * 4;
        for (int y = device.top(); y <= device.bottom(); ++y)
            std::memcpy(to + y * stride + offset, from + y * stride + offset, bytes);
        // Calls show and not changed: these pixels match the kept copy again, and changed would
        // add to m_drawn while it is being walked.
        show(r);
    });
    m_drawn.clear();
    return true;
}

// Skips building a pen when colour, width and style are those already set. painter() has to be
// called before, since m_painter is dereferenced here.
void PlotArea::setPainterPen(quint32 oleColor)
{
    if (m_painterPenValid && m_painterColor == oleColor && m_painterWidth == m_penWidth
        && m_painterStyle == m_penStyle)
        return;
    m_painter->setPen(pen(oleColor));
    m_painterColor = oleColor;
    m_painterWidth = m_penWidth;
    m_painterStyle = m_penStyle;
    m_painterPenValid = true;
}

// Draws from the current point and then moves it to `to`, also when the pen is invisible or the
// line is off the area; an invalid colour returns without moving it. The point is kept in chart
// units, so a changed scale shifts where the next line starts.
void PlotArea::lineTo(QPointF to, quint32 oleColor)
{
    if (!OleColor::isValid(oleColor))
        return;
    syncImage();
    if (!m_image.isNull() && m_penStyle != PenStyle::Invisible) {
        const QPointF a = toWidget(m_current);
        const QPointF b = toWidget(to);
        if (isFinite(a) && isFinite(b)) {
            // Leaves room for half the pen width, round ends and snapping: a pen of 3 gives 5.
            // Ends cut at this box lie outside the widget and do not show.
            const double margin = m_penWidth + 2.0;
            const QRectF box = QRectF(rect()).adjusted(-margin, -margin, margin, margin);
            if (const auto visible = clipped(QLineF(a, b), box)) {
                const QPointF p1 = snapped(visible->p1());
                const QPointF p2 = snapped(visible->p2());
                QPainter &p = painter();
                setPainterPen(oleColor);
                // With flat caps a line without length would cover nothing, so it is drawn as a
                // point.
                if (p1 == p2)
                    p.drawPoint(p1);
                else
                    p.drawLine(p1, p2);
                changed(QRectF(p1, p2)
                            .normalized()
                            .adjusted(-margin, -margin, margin, margin)
                            .toAlignedRect());
            }
        }
    }
    m_current = to;
}

void PlotArea::circle(QPointF centre, double radius, quint32 oleColor)
{
    if (!OleColor::isValid(oleColor))
        return;
    syncImage();
    const double w = scaleWidth();
    if (!m_image.isNull() && m_penStyle != PenStyle::Invisible && w != 0.0) {
        const QPointF c = toWidget(centre);
        // The radius is scaled by the width alone, so the shape stays round whatever the height
        // scale: 5 units of 100 in a widget 400 wide give 20 pixels. fabs is there for a negative
        // scale width.
        const double r = std::fabs(radius * width() / w);
        // A circle larger than this crosses the area as a straight line at most.
        constexpr double largest = 1e6;
        if (isFinite(c) && std::isfinite(r) && r < largest && std::fabs(c.x()) < largest
            && std::fabs(c.y()) < largest) {
            QPainter &p = painter();
            setPainterPen(oleColor);
            const QPointF at = snapped(c);
            p.drawEllipse(at, r, r);
            const double outer = r + m_penWidth + 2.0;
            changed(QRectF(at.x() - outer, at.y() - outer, 2 * outer, 2 * outer).toAlignedRect());
        }
    }
    m_current = centre;
}

QImage PlotArea::picture()
{
    syncImage();
    endPainting();
    return m_image;
}

void PlotArea::paintEvent(QPaintEvent *event)
{
    const bool densityChanged = syncImage();
    endPainting();
    QPainter painter(this);
    if (m_image.isNull()) {
        painter.fillRect(rect(), OleColor::toColor(m_backColor, palette()));
    } else {
        // One rectangle at a time: a copy under a clip of one rectangle is
        // a block copy, under a clip of many a fill span by span.
        const qreal ratio = m_image.devicePixelRatio();
        for (const QRect &r : event->region()) {
            painter.setClipRect(r);
            painter.drawImage(
                QRectF(r), m_image,
                QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
        }
    }
    // The callback is free to draw into the area again, so the painter on the widget is ended
    // first.
    painter.end();
    if (densityChanged && m_resolutionChanged)
        m_resolutionChanged();
}

void PlotArea::resizeEvent(QResizeEvent *event)
{
    syncImage();
    QWidget::resizeEvent(event);
}

// Handlers get `args` by reference; the key handlers read the first value back to see what the
// host made of it.
HResult PlotArea::raise(DispId event, QVariantList &args)
{
    return m_events ? m_events(event, args) : S_OK;
}

void PlotArea::raiseMouse(DispId event, qint16 button, QMouseEvent *mouse)
{
    const QPointF chart = toChart(mouse->position());
    QVariantList args {
        QVariant::fromValue(button), QVariant::fromValue(KeyCodes::shiftState(mouse->modifiers())),
        QVariant::fromValue(float(chart.x())), QVariant::fromValue(float(chart.y()))};
    raise(event, args);
}

void PlotArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressedLeft = true;
    raiseMouse(Event::MouseDown, buttonCode(event->button()), event);
}

void PlotArea::mouseReleaseEvent(QMouseEvent *event)
{
    QPointer<PlotArea> alive(this);
    // Worked out before MouseUp is raised, because afterwards the widget may no longer exist.
    const bool click = event->button() == Qt::LeftButton && m_pressedLeft
        && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_pressedLeft = false;
    raiseMouse(Event::MouseUp, buttonCode(event->button()), event);
    if (click && alive) {
        QVariantList none;
        raise(Event::Click, none);
    }
}

void PlotArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click is the double click itself.
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    // With the flag cleared, the release that follows raises MouseUp without another Click.
    m_pressedLeft = false;
    QVariantList none;
    raise(Event::DblClick, none);
}

void PlotArea::mouseMoveEvent(QMouseEvent *event)
{
    raiseMouse(Event::MouseMove, buttonsCode(event->buttons()), event);
}

void PlotArea::keyPressEvent(QKeyEvent *event)
{
    QPointer<PlotArea> alive(this);
    const qint16 code = KeyCodes::virtualKey(*event);
    bool keyCancelled = false;
    if (code != 0) {
        QVariantList args {QVariant::fromValue(code),
                           QVariant::fromValue(KeyCodes::shiftState(event->modifiers()))};
        raise(Event::KeyDown, args);
        if (!alive)
            return;
        qint16 newCode = code;
        // The host cancels the key by setting the code to 0; a value that does not convert cancels
        // nothing.
        keyCancelled = succeeded(toShort(args.value(0), &newCode)) && newCode == 0;
    }

    const QString text = event->text();
    if (text.isEmpty()) {
        event->setAccepted(keyCancelled);
        return;
    }
    // Each character is offered to the host, which may keep, change or
    // swallow it (KeyAscii 0); what is left goes on to the widgets behind.
    QString passed;
    for (const QChar c : text) {
        QVariantList args {QVariant::fromValue(qint16(c.unicode()))};
        raise(Event::KeyPress, args);
        if (!alive)
            return;
        qint16 ascii = qint16(c.unicode());
        if (!succeeded(toShort(args.value(0), &ascii)))
            ascii = qint16(c.unicode());
        if (ascii != 0)
            passed += QChar(char16_t(ascii));
    }
    // For unchanged text, ignoring the event lets Qt pass it on to the parent. Otherwise it is
    // accepted here and a new event carries what is left, such as "A" where the host changed 97 to
    // 65, so the parent does not get both.
    if (passed == text) {
        event->ignore();
        return;
    }
    event->accept();
    if (!passed.isEmpty() && parentWidget()) {
        QKeyEvent changed(event->type(), event->key(), event->modifiers(), passed,
                          event->isAutoRepeat());
        QApplication::sendEvent(parentWidget(), &changed);
    }
}

void PlotArea::keyReleaseEvent(QKeyEvent *event)
{
    // Auto-repeat can send releases while the key is still held; KeyUp is raised for the real one.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    const qint16 code = KeyCodes::virtualKey(*event);
    if (code == 0) {
        event->ignore();
        return;
    }
    QPointer<PlotArea> alive(this);
    QVariantList args {QVariant::fromValue(code),
                       QVariant::fromValue(KeyCodes::shiftState(event->modifiers()))};
    raise(Event::KeyUp, args);
    if (!alive)
        return;
    qint16 newCode = code;
    event->setAccepted(succeeded(toShort(args.value(0), &newCode)) && newCode == 0);
}
