// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend.h"

#include "olecolor.h"
#include "plotarea.h"
#include "propertybag.h"
#include "trendframe.h"
#include "trendinterface.h"
#include "twips.h"
#include "variantconvert.h"

#include <QAtomicInt>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace ComponentModel;
namespace DispIds = TrendInterface::DispId;
namespace Event = TrendInterface::Event;
namespace Key = TrendInterface::Key;

namespace {

// Raised in the constructor and lowered in the destructor, so it counts the Trend objects alive.
// PlotwickFactory::canUnloadNow waits for it to reach 0.
QAtomicInt liveControls;

// Layout constants, in twips.
constexpr double plotLeft = 850;
// Room left under the plot area for the time labels: they start 50 below it and are 240 high, so
// they end at 290, within the 300.
constexpr double belowPlot = 300;
constexpr double timeLabelGap = 50;
constexpr double firstTimeLabelLeft = 500;
constexpr QSize scaleLabelSize {840, 240};
constexpr QSize firstTimeLabelSize {840, 240};
constexpr QSize secondTimeLabelSize {855, 240};

// Where each scale label's top goes, as fractions of the plot area's height H
// and of a label's height h: label 0 at the top, 1 to 3 centred on the
// quarter lines, 4 just above the bottom edge.
constexpr std::array<std::pair<double, double>, 5> scaleLabelTops {{
    {0.0, 0.0},
    {0.25, -0.5},
    {0.5, -0.5},
    {0.75, -0.5},
    {1.0, -0.8},
}};

// Defaults of the persisted settings, which a fresh control also starts with.
constexpr qint32 defaultTopY = 100;
constexpr qint32 defaultBottomY = -100;
constexpr qint32 defaultLeftX = 0;
constexpr qint32 defaultRightX = 100;
// Colours put blue in the high byte and red in the low one (0xBBGGRR), so 0xFF0000 is full blue
// and 0x00FFFF is green plus red.
constexpr quint32 defaultTrendBackColor = 0xFF0000; // blue
constexpr quint32 defaultFrameBackColor = 0x00FFFF; // yellow
constexpr qint32 defaultGridRows = 8;
constexpr qint32 defaultGridCols = 10;
// PenStyle::Dot.
constexpr qint32 defaultGridStyle = 2;
constexpr qint32 defaultGridColor = 0;
// This and the border style are stored as 16-bit values; the other settings are stored as 32-bit
// ones.
constexpr qint16 defaultLineWidth = 2;
constexpr qint16 defaultBorderStyle = 1;

// Position and size are converted separately, so the pixel size of a box does not change with the
// place it stands in.
QRect toPixels(double left, double top, double width, double height)
{
    return QRect(Twips::toPixels(left), Twips::toPixels(top), Twips::toPixels(width),
                 Twips::toPixels(height));
}

// Arial at the given size in points, counted at 96 dpi like every other length
// in the control so that the texts fit their labels on any screen.
QFont arial(double points, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    // A pixel size keeps the screen's own dpi out of it: 9 points give 12 pixels and 10.5 points
    // give 14.
    font.setPixelSize(qRound(points * 96.0 / 72.0));
    font.setBold(bold);
    return font;
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text,
                  Qt::Alignment alignment, const QFont &font)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    // Without this QLabel would guess from the text whether it is rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setFont(font);
    return label;
}

HResult expectArgs(const QVariantList &args, qsizetype count)
{
    return args.size() == count ? S_OK : DISP_E_BADPARAMCOUNT;
}

bool fitsLong(qint64 v)
{
    return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
}

} // namespace

// Members are initialised in the order of their declaration, so m_frame has to be declared before
// m_plot, which takes the frame's client as its parent.
Trend::Trend(QWidget *parent)
    : QWidget(parent)
    , m_frame(new TrendFrame(this))
    , m_plot(new PlotArea(m_frame->client()))
{
    liveControls.ref();
    setObjectName(QStringLiteral("Trend"));

    const QFont scaleFont = arial(9, false);
    for (int i = 0; i < int(m_scaleLabels.size()); ++i) {
        // The text is a placeholder that stands until UpdateScale writes the numbers of the scale.
        m_scaleLabels[i] = makeLabel(m_frame->client(), QStringLiteral("L01_%1").arg(i),
                                     QStringLiteral("+100000"), Qt::AlignRight, scaleFont);
    }
    const QFont timeFont = arial(10.5, true);
    m_timeLabels[0] = makeLabel(m_frame->client(), QStringLiteral("L02_0"),
                                QStringLiteral("00:00:00"), Qt::AlignHCenter, timeFont);
    m_timeLabels[1] = makeLabel(m_frame->client(), QStringLiteral("L02_1"),
                                QStringLiteral("00:00:00"), Qt::AlignHCenter, timeFont);

    m_plot->setBackColor(defaultTrendBackColor);
    m_plot->setPenWidth(defaultLineWidth);
    m_frame->setBackColor(defaultFrameBackColor);
    // The border has to be set before ensureLayout below, because the layout measures the client
    // area and that depends on the border.
    m_frame->setBorderStyle(defaultBorderStyle);

    // Mouse and key events of the plot area go on to the host through raise; the arguments travel
    // by reference, so what a handler changes in them gets back to the plot area.
    m_plot->setEventHandler(
        [this](DispId event, QVariantList &args) { return raise(event, args); });
    m_plot->setResolutionChangedHandler([this] { scheduleRepaint(); });
    setFocusProxy(m_plot);

    ensureLayout();
}

Trend::~Trend()
{
    liveControls.deref();
}

int Trend::liveCount()
{
    return liveControls.loadRelaxed();
}

// --- Dispatch -------------------------------------------------------------

HResult Trend::invoke(DispId member, InvokeKind kind, QVariantList &args, QVariant *result)
{
    // Qt holds back the resize event of a hidden widget until it is shown, so a host may call in
    // with a new size not yet laid out. PaintGrid and the drawing methods need the plot area's
    // real size.
    ensureLayout();
    switch (member) {
    case DispIds::TopY:
        return scaleProperty(&Trend::m_topY, kind, args, result);
    case DispIds::BottomY:
        return scaleProperty(&Trend::m_bottomY, kind, args, result);
    case DispIds::LeftX:
        return scaleProperty(&Trend::m_leftX, kind, args, result);
    case DispIds::Rightx:
        return scaleProperty(&Trend::m_rightx, kind, args, result);
    case DispIds::TrendBackColor:
        // The last function pointer is what has to be redone after a put: the grid for the plot's
        // background, the scale for the frame's.
        return colorProperty(&Trend::trendBackColor, &Trend::setTrendBackColor, &Trend::PaintGrid,
                             kind, args, result);
    case DispIds::FrameBackColor:
        return colorProperty(&Trend::frameBackColor, &Trend::setFrameBackColor, &Trend::UpdateScale,
                             kind, args, result);
    case DispIds::GridRows:
        return gridProperty(&Trend::m_gridRows, false, kind, args, result);
    case DispIds::GridCols:
        return gridProperty(&Trend::m_gridCols, false, kind, args, result);
    case DispIds::GridStyle:
        return gridProperty(&Trend::m_gridStyle, false, kind, args, result);
    case DispIds::GridColor:
        return gridProperty(&Trend::m_gridColor, true, kind, args, result);
    case DispIds::LineWidth:
    case DispIds::BorderStyle: {
        const bool lineWidth = member == DispIds::LineWidth;
        if (kind == InvokeKind::PropertyGet) {
            if (const HResult hr = expectArgs(args, 0); hr != S_OK)
                return hr;
            if (result)
                *result = lineWidth ? m_plot->penWidth() : m_frame->borderStyle();
            return S_OK;
        }
        if (kind != InvokeKind::PropertyPut)
            return DISP_E_MEMBERNOTFOUND;
        if (const HResult hr = expectArgs(args, 1); hr != S_OK)
            return hr;
        qint32 value = 0;
        if (const HResult hr = toLong(args[0], &value); !succeeded(hr))
            return hr;
        // The inner part refuses what it cannot take and keeps its old value.
        if (lineWidth) {
            // Nothing is redrawn for a new width: PaintGrid draws with its own width of 1, so the
            // value matters to the lines the host draws from now on.
            m_plot->setPenWidth(value);
        } else {
            m_frame->setBorderStyle(value);
            UpdateScale();
        }
        // A number that the inner part refuses, such as a line width of 0, still reports S_OK; a
        // wrong argument count or a value that does not convert is an error.
        return S_OK;
    }
    default:
        if (kind != InvokeKind::Method)
            return DISP_E_MEMBERNOTFOUND;
        return invokeMethod(member, args, result);
    }
}

// The arguments of a call are checked and converted from left to right before anything is done, so
// a DrawLine with a bad colour neither draws nor moves the current position. The conditions stop
// at the first failure, and hr then holds its code.
HResult Trend::invokeMethod(DispId member, QVariantList &args, QVariant *result)
{
    HResult hr = S_OK;
    float f[3] = {};
    quint32 color = 0;
    double times[2] = {};
    switch (member) {
    case DispIds::Refresh:
        if ((hr = expectArgs(args, 0)) != S_OK)
            return hr;
        // Hands back what the host's Paint handler answered, not just a plain success.
        return Refresh();
    case DispIds::MoveTo:
        if ((hr = expectArgs(args, 2)) != S_OK || !succeeded(hr = toSingle(args[0], &f[0]))
            || !succeeded(hr = toSingle(args[1], &f[1])))
            return hr;
        MoveTo(f[0], f[1]);
        return S_OK;
    case DispIds::DrawLine:
        if ((hr = expectArgs(args, 3)) != S_OK || !succeeded(hr = toSingle(args[0], &f[0]))
            || !succeeded(hr = toSingle(args[1], &f[1]))
            || !succeeded(hr = toColor(args[2], &color)))
            return hr;
        DrawLine(f[0], f[1], color);
        return S_OK;
    case DispIds::DrawCircle:
        if ((hr = expectArgs(args, 4)) != S_OK || !succeeded(hr = toSingle(args[0], &f[0]))
            || !succeeded(hr = toSingle(args[1], &f[1]))
            || !succeeded(hr = toSingle(args[2], &f[2]))
            || !succeeded(hr = toColor(args[3], &color)))
            return hr;
        DrawCircle(f[0], f[1], f[2], color);
        return S_OK;
    case DispIds::GetCurrentX:
    case DispIds::GetCurrentY:
        if ((hr = expectArgs(args, 0)) != S_OK)
            return hr;
        if (result) {
            *result = QVariant::fromValue(member == DispIds::GetCurrentX ? GetCurrentX()
                                                                         : GetCurrentY());
        }
        return S_OK;
    case DispIds::Cls:
        if ((hr = expectArgs(args, 0)) != S_OK)
            return hr;
        Cls();
        return S_OK;
    case DispIds::DisplayTime:
        if ((hr = expectArgs(args, 2)) != S_OK || !succeeded(hr = toDate(args[0], &times[0]))
            || !succeeded(hr = toDate(args[1], &times[1])))
            return hr;
        DisplayTime(times[0], times[1]);
        return S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

HResult Trend::scaleProperty(Member member, InvokeKind kind, QVariantList &args, QVariant *result)
{
    if (kind == InvokeKind::PropertyGet) {
        if (const HResult hr = expectArgs(args, 0); hr != S_OK)
            return hr;
        // The host sees a Single although the member is a 32-bit integer. Whole numbers beyond
        // 16777216 may lose their last digits on the way out: 16777217 reads back as 16777216.
        if (result)
            *result = QVariant::fromValue(float(this->*member));
        return S_OK;
    }
    if (kind != InvokeKind::PropertyPut)
        return DISP_E_MEMBERNOTFOUND;
    if (const HResult hr = expectArgs(args, 1); hr != S_OK)
        return hr;
    float value = 0;
    if (const HResult hr = toSingle(args[0], &value); !succeeded(hr))
        return hr;
    // Held as integers: a value that does not fit leaves the member as it was.
    if (const auto rounded = roundToLong(value))
        this->*member = *rounded;
    // Brings the coordinate system and the labels up to date; the grid is not repainted here,
    // unlike after a change of a grid property.
    UpdateScale();
    return S_OK;
}

HResult Trend::gridProperty(Member member, bool isColor, InvokeKind kind, QVariantList &args,
                            QVariant *result)
{
    if (kind == InvokeKind::PropertyGet) {
        if (const HResult hr = expectArgs(args, 0); hr != S_OK)
            return hr;
        // A colour is kept as the same 32 bits in a signed member, so the cast back restores it:
        // 0x80000005 is held as -2147483643.
        if (result) {
            *result = isColor ? QVariant::fromValue(quint32(this->*member))
                              : QVariant::fromValue(this->*member);
        }
        return S_OK;
    }
    if (kind != InvokeKind::PropertyPut)
        return DISP_E_MEMBERNOTFOUND;
    if (const HResult hr = expectArgs(args, 1); hr != S_OK)
        return hr;
    if (isColor) {
        quint32 color = 0;
        if (const HResult hr = toColor(args[0], &color); !succeeded(hr))
            return hr;
        this->*member = qint32(color);
    } else {
        qint32 value = 0;
        if (const HResult hr = toLong(args[0], &value); !succeeded(hr))
            return hr;
        // Zero, negative and huge numbers are taken as they are; PaintGrid copes with them when it
        // counts its lines and sets its pen style.
        this->*member = value;
    }
    // This starts the picture afresh, so the trace drawn so far is gone and the host has to draw
    // it again.
    PaintGrid();
    return S_OK;
}

HResult Trend::colorProperty(quint32 (Trend::*get)() const, bool (Trend::*put)(quint32),
                             void (Trend::*repaint)(), InvokeKind kind, QVariantList &args,
                             QVariant *result)
{
    if (kind == InvokeKind::PropertyGet) {
        if (const HResult hr = expectArgs(args, 0); hr != S_OK)
            return hr;
        if (result)
            *result = QVariant::fromValue((this->*get)());
        return S_OK;
    }
    if (kind != InvokeKind::PropertyPut)
        return DISP_E_MEMBERNOTFOUND;
    if (const HResult hr = expectArgs(args, 1); hr != S_OK)
        return hr;
    // toColor decides whether the argument is a colour at all. Whether the setter then takes it is
    // not reported, and the repaint follows either way.
    quint32 color = 0;
    if (const HResult hr = toColor(args[0], &color); !succeeded(hr))
        return hr;
    (this->*put)(color);
    (this->*repaint)();
    return S_OK;
}

quint32 Trend::trendBackColor() const
{
    return m_plot->backColor();
}

bool Trend::setTrendBackColor(quint32 color)
{
    return m_plot->setBackColor(color);
}

quint32 Trend::frameBackColor() const
{
    return m_frame->backColor();
}

bool Trend::setFrameBackColor(quint32 color)
{
    return m_frame->setBackColor(color);
}

// --- Persistence ------------------------------------------------------------

void Trend::loadProperties(const PropertyBag &bag)
{
    // Each value is converted to its destination; one that does not convert,
    // or that the inner part refuses, leaves the current value.
    const auto loadLong = [&bag](QLatin1StringView key, qint32 fallback, qint32 &target) {
        // Converting into a local keeps the target untouched when the conversion fails.
        qint32 v = 0;
        if (succeeded(toLong(bag.read(key, fallback), &v)))
            target = v;
    };
    const auto loadColor = [&bag](QLatin1StringView key, quint32 fallback) {
        quint32 v = 0;
        return succeeded(toColor(bag.read(key, qint32(fallback)), &v)) ? std::optional(v)
                                                                       : std::nullopt;
    };
    // These values go through setters with checks of their own, so the result is handed back as an
    // optional instead of being written to a member.
    const auto loadShort = [&bag](QLatin1StringView key, qint16 fallback) {
        qint16 v = 0;
        return succeeded(toShort(bag.read(key, fallback), &v)) ? std::optional(v) : std::nullopt;
    };

    // Neither UpdateScale nor PaintGrid runs during loading; the labels and the grid follow with
    // the next repaintWhole. The defaults passed here must match those in saveProperties.
    loadLong(Key::TopY, defaultTopY, m_topY);
    loadLong(Key::BottomY, defaultBottomY, m_bottomY);
    loadLong(Key::LeftX, defaultLeftX, m_leftX);
    loadLong(Key::RightX, defaultRightX, m_rightx);
    if (const auto c = loadColor(Key::TrendBackColor, defaultTrendBackColor))
        m_plot->setBackColor(*c);
    if (const auto c = loadColor(Key::FrameBackColor, defaultFrameBackColor))
        m_frame->setBackColor(*c);
    loadLong(Key::GridRows, defaultGridRows, m_gridRows);
    loadLong(Key::GridCols, defaultGridCols, m_gridCols);
    loadLong(Key::GridStyle, defaultGridStyle, m_gridStyle);
    if (const auto c = loadColor(Key::GridColor, quint32(defaultGridColor)))
        m_gridColor = qint32(*c);
    if (const auto w = loadShort(Key::LineWidth, defaultLineWidth))
        m_plot->setPenWidth(*w);
    if (const auto b = loadShort(Key::BorderStyle, defaultBorderStyle)) {
        m_frame->setBorderStyle(*b);
        // The client area changed; the parts keep their places in it.
        placeParts();
    }
}

void Trend::saveProperties(PropertyBag &bag) const
{
    bag.write(Key::TopY, m_topY, defaultTopY);
    bag.write(Key::BottomY, m_bottomY, defaultBottomY);
    bag.write(Key::LeftX, m_leftX, defaultLeftX);
    bag.write(Key::RightX, m_rightx, defaultRightX);
    bag.write(Key::TrendBackColor, qint32(m_plot->backColor()), qint32(defaultTrendBackColor));
    bag.write(Key::FrameBackColor, qint32(m_frame->backColor()), qint32(defaultFrameBackColor));
    bag.write(Key::GridRows, m_gridRows, defaultGridRows);
    bag.write(Key::GridCols, m_gridCols, defaultGridCols);
    bag.write(Key::GridStyle, m_gridStyle, defaultGridStyle);
    bag.write(Key::GridColor, m_gridColor, defaultGridColor);
    // The cast loses nothing, since the plot area takes widths up to 32767, the largest qint16.
    bag.write(Key::LineWidth, QVariant::fromValue(qint16(m_plot->penWidth())),
              QVariant::fromValue(defaultLineWidth));
    bag.write(Key::BorderStyle, QVariant::fromValue(qint16(m_frame->borderStyle())),
              QVariant::fromValue(defaultBorderStyle));
}

// --- Methods ----------------------------------------------------------------

HResult Trend::Refresh()
{
    ensureLayout();
    // This repaint does the work of one that may be queued; runScheduledRepaint finds the flag
    // cleared and returns, so the host does not get a second Paint.
    m_repaintScheduled = false;
    return repaintWhole();
}

void Trend::MoveTo(float x, float y)
{
    m_plot->setCurrentPosition(QPointF(x, y));
}

void Trend::DrawLine(float x, float y, quint32 lineColor)
{
    m_plot->lineTo(QPointF(x, y), lineColor);
}

void Trend::DrawCircle(float x, float y, float r, quint32 color)
{
    m_plot->circle(QPointF(x, y), r, color);
}

float Trend::GetCurrentX() const
{
    return float(m_plot->currentPosition().x());
}

float Trend::GetCurrentY() const
{
    return float(m_plot->currentPosition().y());
}

void Trend::Cls()
{
    // PaintGrid moves the current position while it draws its lines. Saving it here lets the host
    // go on with its trace from the same point after a Cls.
    const QPointF position = m_plot->currentPosition();
    // PaintGrid clears the area first thing, so that clear is this one.
    PaintGrid();
    m_plot->setCurrentPosition(position);
}

void Trend::DisplayTime(double firstTime, double secondTime)
{
    // The default locale can change while the program runs, so it is compared on each call; the
    // formatter is kept as long as the locale is the same.
    const QLocale locale;
    if (!m_dateFormatter || m_formatterLocale != locale) {
        m_dateFormatter.emplace(locale);
        m_formatterLocale = locale;
    }
    // A stamp that is no date leaves its label as it was; the other is
    // still written.
    const double times[] = {firstTime, secondTime};
    for (int i = 0; i < 2; ++i) {
        if (const QString text = m_dateFormatter->text(times[i]); !text.isEmpty())
            setLabelText(m_timeLabels[i], text);
    }
}

// --- Inner routines ---------------------------------------------------------

QString Trend::numberText(double value) const
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Fifteen digits are ample: 32-bit limits and the quarter steps between them need at most
    // twelve, so no exponent appears. Trailing zeros are dropped, giving 50 and 12.5.
    return locale.toString(value, 'g', 15);
}

void Trend::UpdateScale()
{
    // Has to come first, as the area counts in twips until it is user-defined. With TopY 100 and
    // BottomY -100 the top becomes 100 and the height -200, so y falls from 100 at the top edge to
    // -100 at the bottom.
    m_plot->setUserScale();
    m_plot->setScaleTop(m_topY);
    m_plot->setScaleLeft(m_leftX);

    // The differences are 32-bit: one that overflows skips what depends on it.
    const qint64 dy = qint64(m_topY) - m_bottomY;
    const qint64 dx = qint64(m_leftX) - m_rightx;
    const bool dyFits = fitsLong(dy);
    // Both signs are tested because -2147483648 fits in 32 bits and its negation does not. With
    // equal limits the difference is 0, which the plot area refuses, so the earlier height stays.
    if (dyFits && fitsLong(-dy))
        m_plot->setScaleHeight(-double(std::llabs(dy)));
    if (fitsLong(dx) && fitsLong(-dx))
        m_plot->setScaleWidth(double(std::llabs(dx)));

    setLabelText(m_scaleLabels[0], numberText(m_topY));
    // For 100 and -100, dy is 200 and labels 1 to 3 read 50, 0 and -50. With limits of 2000000000
    // and -2000000000 dy does not fit, and these three keep their old texts.
    if (dyFits) {
        for (int i = 1; i <= 3; ++i)
            setLabelText(m_scaleLabels[i], numberText(m_topY - double(dy) * (0.25 * i)));
    }
    setLabelText(m_scaleLabels[4], numberText(m_bottomY));
}

void Trend::PaintGrid()
{
    // The pen belongs to the host's drawing and is borrowed for the grid. It is put back at the
    // end, so a return in between would leave the host with the grid's pen.
    const PlotArea::PenStyle style = m_plot->penStyle();
    const int width = m_plot->penWidth();
    m_plot->setPenWidth(1);
    // A style the pen does not know is refused and the old one stays.
    m_plot->setPenStyle(m_gridStyle);

    const double left = m_plot->scaleLeft();
    const double top = m_plot->scaleTop();
    const double scaleWidth = m_plot->scaleWidth();
    const double scaleHeight = m_plot->scaleHeight();
    const quint32 color = quint32(m_gridColor);

    // Hosts clear the chart for every plot, and the grid comes out the same
    // each time: it is drawn once and copied back while nothing it depends
    // on has changed. The lines still set the current position as drawing
    // them would.
    const QColor back = OleColor::toColor(m_plot->backColor(), palette());
    const QColor grid = OleColor::isValid(color) ? OleColor::toColor(color, palette()) : QColor();
    // Whatever the look of the grid depends on has to be in this list, or a stale picture would
    // come back. With every entry a double there are no padding bytes, and 32-bit numbers are held
    // exactly. The validity of the grid colour has its own entry, because a transparent black also
    // has the value 0. The pen style is the one in force after a refusal.
    const std::array<double, 14> drawnFrom {
        double(m_plot->width()),
        double(m_plot->height()),
        m_plot->devicePixelRatioF(),
        double(back.rgba()),
        double(grid.isValid() ? grid.rgba() : 0),
        double(grid.isValid()),
        double(m_plot->penStyle()),
        double(m_gridRows),
        double(m_gridCols),
        left,
        top,
        scaleWidth,
        scaleHeight,
        double(m_plot->penWidth()),
    };
    const QByteArray key(reinterpret_cast<const char *>(drawnFrom.data()),
                         qsizetype(sizeof(drawnFrom)));
    const bool kept = m_plot->restoreBackground(key);
    // restoreBackground leaves the position alone while clear sets it to (0, 0); this makes both
    // ways start alike.
    if (kept)
        m_plot->setCurrentPosition(QPointF(0, 0));
    else
        m_plot->clear();
    // With a kept picture this just moves the current position, so GetCurrentX and GetCurrentY do
    // not reveal which way was taken.
    const auto line = [&](QPointF from, QPointF to) {
        m_plot->setCurrentPosition(from);
        if (!kept)
            m_plot->lineTo(to, color);
        else if (OleColor::isValid(color))
            m_plot->setCurrentPosition(to);
    };

    // More lines than the area has pixels would only draw every pixel row
    // (or column) again, for as long as the count is large.
    const auto drawLines = [](qint64 count, qint64 pixels, const auto &line) {
        // A count of 1 has no inner line, and 0 or a negative count is treated the same, which
        // also keeps the divisions below away from 0.
        if (count <= 1)
            return;
        // At most two steps per pixel: a million rows on an area 200 pixels high become 400 steps,
        // while 8 rows stay 8. An area without height or width counts as one pixel.
        const qint64 steps = std::min<qint64>(count, std::max<qint64>(pixels, 1) * 2);
        for (qint64 i = 1; i < steps; ++i)
            line(double(steps), double(i));
    };
    drawLines(m_gridRows, m_plot->height(), [&](double rows, double i) {
        // With top 100, height -200 and 8 rows, the lines lie at 75, 50 and so on to -75. The
        // outer edges at 100 and -100 get no line.
        const double y = top + scaleHeight / rows * i;
        line(QPointF(left, y), QPointF(left + scaleWidth, y));
    });
    // The columns come last and so decide where the position ends: with the default scale and 10
    // columns it is x = 90, y = -100.
    drawLines(m_gridCols, m_plot->width(), [&](double cols, double j) {
        const double x = left + scaleWidth / cols * j;
        line(QPointF(x, top), QPointF(x, top + scaleHeight));
    });
    // Has to happen before the host draws its trace, which would otherwise become part of the kept
    // background.
    if (!kept)
        m_plot->keepBackground(key);

    m_plot->setPenWidth(width);
    m_plot->setPenStyle(int(style));
}

// --- Layout -----------------------------------------------------------------

void Trend::ensureLayout()
{
    // Costs just a comparison while the size is unchanged, so the entry points can call it freely.
    if (size() != m_laidOutSize)
        layoutParts();
}

void Trend::layoutParts()
{
    m_laidOutSize = size();
    m_frame->setGeometry(rect());
    // The client has to be placed before its size is read below.
    m_frame->placeClient();

    const QSize inner = m_frame->client()->size();
    // A negative size is refused and the plot area keeps the one it had.
    const double width = Twips::fromPixels(inner.width()) - plotLeft;
    const double height = Twips::fromPixels(inner.height()) - belowPlot;
    // At 15 twips to the pixel, a client of 400 by 300 pixels is 6000 by 4500 twips and leaves a
    // plot area of 5150 by 4200. One 50 pixels wide has 750 twips, less than the 850 left of the
    // plot, so the old width stays.
    if (width >= 0)
        m_plotWidthTwips = int(width);
    if (height >= 0)
        m_plotHeightTwips = int(height);
    placeParts();
}

// Works from the stored plot size and does not compute it anew, so a new border moves the parts
// without resizing the plot area. layoutParts sets that size first.
void Trend::placeParts()
{
    const double innerWidth = Twips::fromPixels(m_frame->client()->width());
    const double frameLeft = Twips::fromPixels(m_frame->x());
    const double frameTop = Twips::fromPixels(m_frame->y());
    const double plotHeight = m_plotHeightTwips;

    m_plot->setGeometry(toPixels(plotLeft, 0, m_plotWidthTwips, m_plotHeightTwips));

    // Label 1's height stands for all five.
    const double h = scaleLabelSize.height();
    for (std::size_t i = 0; i < m_scaleLabels.size(); ++i) {
        const auto [ofPlot, ofLabel] = scaleLabelTops[i];
        // For a plot 4200 twips high and labels of 240, the tops come to 0, 930, 1980, 3030 and
        // 4008 below the frame's top.
        m_scaleLabelBoxes[i] = toPixels(frameLeft, frameTop + plotHeight * ofPlot + h * ofLabel,
                                        scaleLabelSize.width(), scaleLabelSize.height());
        fitLabel(m_scaleLabels[i]);
    }
    const double timeTop = frameTop + plotHeight + timeLabelGap;
    m_timeLabelBoxes[0] = toPixels(frameLeft + firstTimeLabelLeft, timeTop,
                                   firstTimeLabelSize.width(), firstTimeLabelSize.height());
    // Tied to the right edge of the client, so it moves with the control's width, whereas the
    // first time label stays at a fixed distance from the left.
    m_timeLabelBoxes[1] = toPixels(innerWidth - secondTimeLabelSize.width(), timeTop,
                                   secondTimeLabelSize.width(), secondTimeLabelSize.height());
    fitLabel(m_timeLabels[0]);
    fitLabel(m_timeLabels[1]);
}

void Trend::setLabelText(QLabel *label, const QString &text)
{
    if (label->text() == text)
        return;
    label->setText(text);
    // The width is measured from the label's text, so the fit has to follow setText.
    fitLabel(label);
}

void Trend::fitLabel(QLabel *label)
{
    // A label not found among the scale labels is taken for a time label. The box set by
    // placeParts is the starting point, so a label widened for a long text returns to its normal
    // place when a short one follows.
    const auto scale = std::find(m_scaleLabels.begin(), m_scaleLabels.end(), label);
    const bool isScale = scale != m_scaleLabels.end();
    const QRect box = isScale ? m_scaleLabelBoxes[scale - m_scaleLabels.begin()]
                              : m_timeLabelBoxes[label == m_timeLabels[1] ? 1 : 0];
    const int textWidth = label->fontMetrics().horizontalAdvance(label->text()) + 2;
    if (textWidth <= box.width()) {
        label->setGeometry(box);
        return;
    }
    QRect wide(box.topLeft(), QSize(textWidth, box.height()));
    // A long number grows to the left, so its right end stays beside the plot area.
    if (isScale) {
        wide.moveRight(box.right());
    } else {
        wide.moveLeft(box.center().x() - textWidth / 2);
        const int room = m_frame->client()->width();
        // QRect::right() is the last pixel inside, hence room - 1. The left edge is checked
        // afterwards, so a text wider than the client shows its beginning.
        if (wide.right() >= room)
            wide.moveRight(room - 1);
        if (wide.left() < 0)
            wide.moveLeft(0);
    }
    label->setGeometry(wide);
}

void Trend::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ensureLayout();
    // A hidden control needs no repaint here, as showEvent schedules one.
    if (isVisible())
        scheduleRepaint();
}

void Trend::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ensureLayout();
    scheduleRepaint();
}

// --- Painting ---------------------------------------------------------------

HResult Trend::repaintWhole()
{
    // The order matters: the grid is computed from the scale, and the host's Paint handler draws
    // its trace on top of the grid.
    UpdateScale();
    PaintGrid();
    // A host that refreshes from its Paint handler gets the repaint, not a
    // second Paint inside the first.
    if (m_raisingPaint)
        return S_OK;
    m_raisingPaint = true;
    // The host may delete the control inside its Paint handler. The guarded pointer then turns
    // null and the member is not touched; hr is a local and can still be returned.
    QPointer<Trend> alive(this);
    QVariantList none;
    const HResult hr = raise(Event::Paint, none);
    if (alive)
        m_raisingPaint = false;
    return hr;
}

void Trend::scheduleRepaint()
{
    if (m_repaintScheduled)
        return;
    m_repaintScheduled = true;
    // Runs from the event loop after the calls under way, so several size changes in a row lead to
    // a single repaint. Qt drops the queued call if the control is destroyed first.
    QMetaObject::invokeMethod(this, &Trend::runScheduledRepaint, Qt::QueuedConnection);
}

void Trend::runScheduledRepaint()
{
    if (!m_repaintScheduled)
        return;
    // Cleared before painting, so that a change during the Paint event can queue another repaint.
    m_repaintScheduled = false;
    // A control that is not on screen is not repainted; it is when it shows.
    if (!isVisible())
        return;
    ensureLayout();
    repaintWhole();
}

HResult Trend::raise(DispId event, QVariantList &args)
{
    // Without a sink the event counts as handled, so a repaint before the host connects does not
    // look like a failure.
    return m_sink ? m_sink->invokeEvent(event, args) : S_OK;
}
