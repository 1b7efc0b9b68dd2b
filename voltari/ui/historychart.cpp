// SPDX-License-Identifier: GPL-3.0-or-later
#include "historychart.h"

#include "daycount.h"
#include "readinghistory.h"
#include "siprefix.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <array>
#include <cmath>

namespace {

// Draws meter readings against time and lets the user zoom, pan and pick a reading. The series
// point at histories held elsewhere; one view, a range of times and values, maps them to pixels
// for painting and back again for the mouse. Wheel, drag and arrow keys go through setView(),
// which marks the view as the user's own; fit() computes it from the data and clears that mark,
// and readingsAdded() chooses between refitting and scrolling by it. Painting is split so that
// paintView() can fill an area of another size, while paintEvent() adds the hover ring, the
// readout and the zoom frame.
const std::array<QColor, 8> seriesColours = {
    QColor(0, 0, 192),   QColor(0, 140, 60),  QColor(214, 110, 0), QColor(140, 40, 170),
    QColor(0, 150, 160), QColor(150, 90, 40), QColor(200, 0, 130), QColor(90, 90, 90),
};
// Must stay below seriesColours: objects in one source file are initialised from top to bottom,
// and this one copies an element of the array.
const QColor traceColour = seriesColours[0];
const QColor outsideColour(220, 0, 0);
const QColor gridColour(225, 225, 225);

constexpr int leftMargin = 72;
constexpr int rightMargin = 12;
constexpr int topMargin = 14; // room for the overload marks
constexpr int bottomMargin = 26;
constexpr int legendPad = 6;
constexpr int legendSample = 20; // the length of a line in the legend

// A step of 1, 2 or 5 times a power of ten near span / ticks.
double niceStep(double span, int ticks)
{
    // The span must be above zero, or the logarithm below has no finite result. setView() and
    // fit() see to that for the value axis.
    const double raw = span / std::max(ticks, 1);
    // The largest power of ten not above raw. A span of 7 over 4 ticks gives raw 1.75 and power 1,
    // so the loop passes over 1 and returns 2.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (raw <= m * power)
            return m * power;
    }
    // Reached when raw lies above 5 times the power: 7 becomes 10.
    return 10.0 * power;
}

// Steps for time labels, in seconds, each a whole unit people count in.
double timeStep(double span, int ticks)
{
    // Must stay in ascending order, as the loop takes the first step that is large enough.
    static constexpr std::array<double, 22> steps = {
        0.001, 0.01, 0.1, 0.5, 1,    2,    5,    10,    15,    30,    60,
        120,   300,  600, 900, 1800, 3600, 7200, 21600, 43200, 86400, 604800,
    };
    const double raw = span / std::max(ticks, 1);
    for (double s : steps) {
        if (raw <= s)
            return s;
    }
    // Beyond a week the step is rounded up to whole days: 10.2 days become 11.
    return 86400.0 * std::ceil(raw / 86400.0);
}

// The span picks the format, not the time itself, so the labels of one axis all look alike. The
// bounds are exclusive: a span of exactly 5 seconds still shows milliseconds.
QString timeLabel(double seconds, double span, const QLocale &locale)
{
    // Whole days give the date and the remaining fraction the time of day; floor() keeps that
    // fraction from 0 up to 1 even for a negative count.
    const double days = seconds / 86400.0;
    const QDate date = DayCount::toDate(std::floor(days));
    const QTime time = DayCount::toTime(days - std::floor(days));
    if (span > 3 * 86400.0)
        return locale.toString(date, QLocale::ShortFormat);
    if (span > 600.0)
        return locale.toString(time, QStringLiteral("HH:mm"));
    if (span > 5.0)
        return locale.toString(time, QStringLiteral("HH:mm:ss"));
    return locale.toString(time, QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace

HistoryChart::HistoryChart(QWidget *parent)
    : QWidget(parent)
{
    // Without tracking, Qt reports moves only while a button is held, and the hover ring would not
    // follow a free pointer.
    setMouseTracking(true);
    // Takes the focus by click as well as by Tab, so the keys in keyPressEvent() work after a
    // click on the chart.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 200);
    // paintView() fills the whole area white itself, so a background drawn beforehand would be
    // wasted.
    setAutoFillBackground(false);
}

QColor HistoryChart::seriesColour(int n)
{
    // The colours repeat after the eighth: n = 8 gets the first one again.
    return seriesColours[std::size_t(n) % seriesColours.size()];
}

void HistoryChart::setHistory(const ReadingHistory *history)
{
    // Kind -1 fails valid(), so nothing is traced until setKind() names a kind. The view is left
    // alone here, because setKind() fits it.
    m_series = {Series {history, -1, traceColour, {}, 0}};
    m_hover = {};
    update();
}

void HistoryChart::setKind(int kind)
{
    // Choosing the current kind again keeps the user's zoom. Only the first series is looked at
    // and changed; a longer list is the business of setSeries().
    if (m_series.empty() || kind == m_series.front().kind)
        return;
    m_series.front().kind = kind;
    // The hover holds a position within the old kind's readings, which would mean another reading
    // in the new kind.
    m_hover = {};
    fit();
}

void HistoryChart::setSeries(std::vector<Series> series)
{
    const auto same = [](const Series &a, const Series &b) {
        return a.history == b.history && a.kind == b.kind;
    };
    // Compares history and kind pair by pair, and lists of different length count as different.
    // New names, colours or tags alone are thus taken over without touching the view or the hover.
    const bool unchanged
        = std::equal(series.begin(), series.end(), m_series.begin(), m_series.end(), same);
    // The kind name shown before and after: a meter hidden or shown beside
    // the others leaves a zoomed view where it is.
    const auto kindName = [](const std::vector<Series> &list) {
        for (const Series &s : list) {
            if (valid(s))
                return s.history->kind(s.kind).name();
        }
        return QString();
    };
    // Has to be worked out before the move below replaces m_series. An empty name means that no
    // series is valid, and two such lists must not pass for the same kind.
    const bool sameKind = !kindName(series).isEmpty() && kindName(series) == kindName(m_series);
    m_series = std::move(series);
    if (unchanged) {
        update();
        return;
    }
    // The hover refers to a series by its index, which may belong to another series in the new
    // list.
    m_hover = {};
    if (sameKind && m_userView) {
        update();
        emit viewChanged();
    } else {
        fit();
    }
}

void HistoryChart::setLimits(const Limits &limits)
{
    m_limits = limits;
    update();
}

void HistoryChart::setView(const View &view)
{
    // Written as negated comparisons so that NaN is refused along with empty and reversed ranges.
    // xIn() and yIn() divide by these spans.
    if (!(view.x1 > view.x0) || !(view.y1 > view.y0))
        return;
    m_view = view;
    // From here on readingsAdded() scrolls at most; fit() hands the view back to automatic
    // fitting.
    m_userView = true;
    update();
    emit viewChanged();
}

void HistoryChart::fit()
{
    // The view is stored directly at the end and not through setView(), which would mark it as the
    // user's own.
    m_userView = false;
    View v;
    // The times and values of every series, each from its own envelope.
    double first = INFINITY;
    // Starting from opposite infinities makes "nothing found" easy to see: first stays above last,
    // and lo above hi, until a reading lowers the one and raises the other.
    double last = -INFINITY;
    double lo = INFINITY;
    double hi = -INFINITY;
    for (const Series &series : m_series) {
        if (!valid(series))
            continue;
        const KindSeries &s = series.history->series(series.kind);
        if (s.size() == 0)
            continue;
        // The end readings are enough for the time range, because a series is kept in order of
        // arrival.
        first = std::min(first, series.history->arrivalAt(series.kind, 0));
        last = std::max(last, series.history->arrivalAt(series.kind, s.size() - 1));
        const KindSeries::Summary all = s.summarize(0, s.size());
        // A series of nothing but overloads still counts for the time range but has no values to
        // give. If no series has values, the value range keeps its defaults.
        if (all.values > 0) {
            lo = std::min(lo, all.min);
            hi = std::max(hi, all.max);
        }
    }
    if (first <= last) {
        v.x0 = first;
        v.x1 = last;
        // A single reading, or several at one instant, would give an empty range; it is shown as
        // one second.
        if (!(v.x1 > v.x0))
            v.x1 = v.x0 + 1.0;
        if (lo <= hi) {
            // Limits widen the range but do not narrow it, so their lines are in view after a fit.
            if (m_limits.low)
                lo = std::min(lo, *m_limits.low);
            if (m_limits.high)
                hi = std::max(hi, *m_limits.high);
            // 5 % of room above and below: values from 2 to 4 are shown from 1.9 to 4.1. A flat
            // line has no height to take a share of, so 5 is shown from 4.5 to 5.5, and the tiny
            // minimum keeps a constant zero from giving an empty range.
            const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(std::fabs(hi) * 0.1, 1e-12);
            v.y0 = lo - pad;
            v.y1 = hi + pad;
        }
    }
    m_view = v;
    update();
    emit viewChanged();
}

void HistoryChart::readingsAdded()
{
    if (!hasKind())
        return;
    if (!m_userView) {
        fit();
        return;
    }
    // Follow the newest reading while the previous one was in view at the end.
    double shift = 0.0;
    for (const Series &series : m_series) {
        if (!valid(series))
            continue;
        const std::int64_t n = series.history->series(series.kind).size();
        if (n < 2)
            continue;
        const double newest = series.history->arrivalAt(series.kind, n - 1);
        const double before = series.history->arrivalAt(series.kind, n - 2);
        // With a view from 0 to 60, a previous reading at 59 and a new one at 61, the shift is 1
        // and the view becomes 1 to 61. A user who has scrolled back to older readings is left
        // there. The largest shift of the series wins, since they share one time axis.
        if (before <= m_view.x1 && before >= m_view.x0 && newest > m_view.x1)
            shift = std::max(shift, newest - m_view.x1);
    }
    if (shift > 0.0) {
        m_view.x0 += shift;
        m_view.x1 += shift;
        emit viewChanged();
    }
    update();
}

QRect HistoryChart::plotRect() const
{
    return plotRectIn(size());
}

QRect HistoryChart::plotRectIn(const QSize &area)
{
    // A widget of 320 by 200 leaves a plot of 236 by 160 with its corner at (72, 14). A smaller
    // area can give a plot of no or negative size, which the paint methods check for.
    return QRect(QPoint(0, 0), area).adjusted(leftMargin, topMargin, -rightMargin, -bottomMargin);
}

double HistoryChart::timeAt(double x) const
{
    // The inverse of xOf(), used to turn pointer positions into times. The divisor is held at 1 or
    // more for a plot without width.
    const QRect r = plotRect();
    return m_view.x0 + (x - r.left()) * (m_view.x1 - m_view.x0) / std::max(r.width(), 1);
}

double HistoryChart::valueAt(double y) const
{
    const QRect r = plotRect();
    // Pixels count downwards and values upwards, so the distance is taken from the lower edge.
    // QRect::bottom() is the last row inside the rectangle, hence the + 1.
    return m_view.y0 + (r.bottom() + 1 - y) * (m_view.y1 - m_view.y0) / std::max(r.height(), 1);
}

double HistoryChart::xOf(double seconds) const
{
    return xIn(plotRect(), seconds);
}

double HistoryChart::yOf(double value) const
{
    return yIn(plotRect(), value);
}

double HistoryChart::xIn(const QRect &plot, double seconds) const
{
    // Takes the plot as an argument so that a picture of another size uses the same mapping as the
    // screen.
    return plot.left() + (seconds - m_view.x0) * plot.width() / (m_view.x1 - m_view.x0);
}

double HistoryChart::yIn(const QRect &plot, double value) const
{
    // For a plot from row 14 with 160 rows, y0 lands on 174 and y1 on 14. Keep this in step with
    // valueAt(), or zooming would drift away from the pointer.
    return plot.bottom() + 1 - (value - m_view.y0) * plot.height() / (m_view.y1 - m_view.y0);
}

// Wants a series that passes valid(); gives -1 when it has no readings. A time before the first or
// after the last reading gives that end reading.
std::int64_t HistoryChart::nearestPosition(const Series &series, double seconds) const
{
    const ReadingHistory &h = *series.history;
    const std::int64_t n = h.series(series.kind).size();
    if (n == 0)
        return -1;
    const std::int64_t after = h.lowerBound(series.kind, seconds);
    if (after >= n)
        return n - 1;
    if (after == 0)
        return 0;
    const double dAfter = h.arrivalAt(series.kind, after) - seconds;
    const double dBefore = seconds - h.arrivalAt(series.kind, after - 1);
    // Halfway between two readings the earlier one is taken.
    return dBefore <= dAfter ? after - 1 : after;
}

// Each valid series offers one candidate, its reading nearest in time, and the pixel distance then
// decides between the series. There is no greatest distance, so a pointer far from a trace still
// finds a reading.
HistoryChart::Hit HistoryChart::nearestAt(QPointF at) const
{
    const double seconds = timeAt(at.x());
    Hit best;
    double bestDistance = INFINITY;
    for (int i = 0; i < int(m_series.size()); ++i) {
        const Series &series = m_series[std::size_t(i)];
        if (!valid(series))
            continue;
        const std::int64_t position = nearestPosition(series, seconds);
        if (position < 0)
            continue;
        // Overloads and readings without a value sit with the marks on top.
        const double v = series.history->series(series.kind).value(position);
        const double dx = xOf(series.history->arrivalAt(series.kind, position)) - at.x();
        const double dy = (std::isfinite(v) ? yOf(v) : plotRect().top() - 6) - at.y();
        const double distance = dx * dx + dy * dy;
        // Comparing squared distances spares the root and gives the same winner; on a tie the
        // earlier series keeps it.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = {i, position};
        }
    }
    return best;
}

bool HistoryChart::valid(const Series &s)
{
    // The test to pass before a series' history is read. The order matters: the pointer is checked
    // before it is followed.
    return s.history && s.kind >= 0 && s.kind < s.history->kindCount();
}

bool HistoryChart::hasKind() const
{
    return std::any_of(m_series.begin(), m_series.end(), valid);
}

int HistoryChart::axisExponent() const
{
    // The end further from zero sets the prefix for the whole axis, so all its labels share one.
    return SiPrefix::exponentFor(std::max(std::fabs(m_view.y0), std::fabs(m_view.y1)));
}

QString HistoryChart::kindUnit() const
{
    for (const Series &s : m_series) {
        // The first valid series speaks for the chart: the axis labels and each readout use its
        // unit.
        if (valid(s))
            return s.history->kind(s.kind).unit;
    }
    return {};
}

QRect HistoryChart::overloadLegendRect() const
{
    // Asks the whole log and not the visible part, so the legend does not come and go while
    // zooming. Without overloads the rectangle is empty, which also turns off its tooltip.
    const bool overloads = std::any_of(m_series.begin(), m_series.end(), [](const Series &s) {
        return valid(s) && s.history->wholeLog(s.kind).overloads() > 0;
    });
    if (!overloads)
        return {};
    // Above the value axis's labels, beside where the marks begin.
    return QRect(0, 0, leftMargin - 4, topMargin);
}

QString HistoryChart::toolTipAt(QPoint pos) const
{
    const QString meaning = tr("beyond the meter's range");
    if (overloadLegendRect().contains(pos))
        return tr("Red marks along the top: overloads, readings %1").arg(meaning);
    const QRect plot = plotRect();
    // Apart from the legend, only the strip above the plot has tooltips, as the overload marks are
    // drawn there.
    if (!hasKind() || pos.y() >= plot.top() || pos.x() < plot.left() || pos.x() > plot.right())
        return {};
    // The marks of the columns within a few pixels of the pointer.
    std::int64_t count = 0;
    double seconds = INFINITY; // of the first of them
    for (const Series &series : m_series) {
        if (!valid(series))
            continue;
        const KindSeries &s = series.history->series(series.kind);
        std::int64_t first = -1;
        // The same view and width as in paintTrace(), so these columns are the ones whose marks
        // are on the screen.
        for (const ReadingHistory::Column &c :
             series.history->columns(series.kind, m_view.x0, m_view.x1, plot.width())) {
            if (c.summary.overloads == 0 || std::abs(plot.left() + c.x - pos.x()) > 3)
                continue;
            count += c.summary.overloads;
            // A column may mix overloads with other readings, so its readings are searched for the
            // first overload. Once one is found the loop ends at once, for later columns too.
            for (std::int64_t i = c.first; first < 0 && i <= c.last; ++i) {
                if (s.gridValue(i).state == GridValue::Overload)
                    first = i;
            }
        }
        if (first >= 0)
            seconds = std::min(seconds, series.history->arrivalAt(series.kind, first));
    }
    if (count == 0)
        return {};
    const double days = seconds / 86400.0;
    const QString at
        = QLocale().toString(DayCount::toTime(days - std::floor(days)), QStringLiteral("HH:mm:ss"));
    return count == 1 ? tr("Overload at %1: a reading %2").arg(at, meaning)
                      : tr("%1 overloads from %2 on: readings %3").arg(count).arg(at, meaning);
}

bool HistoryChart::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const QPoint at = static_cast<QHelpEvent *>(event)->pos();
        const QString text = toolTipAt(at);
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text, this);
        // Handled even without a text: the old tooltip has been hidden, and the base class need
        // not look for one.
        return true;
    }
    return QWidget::event(event);
}

void HistoryChart::paintOverloadLegend(QPainter &p) const
{
    const QRect legend = overloadLegendRect();
    if (legend.isEmpty())
        return;
    // The mark as it is drawn along the top, and what it stands for.
    p.setPen(QPen(outsideColour, 1));
    const int markX = legend.left() + 6;
    p.drawLine(markX, legend.center().y() - 4, markX, legend.center().y() + 4);
    const QFont font = p.font();
    QFont small = font;
    // A picture's font is sized in its pixels, the screen's in points.
    if (font.pixelSize() > 0)
        small.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * 0.85))));
    else
        small.setPointSizeF(font.pointSizeF() * 0.85);
    p.setFont(small);
    p.drawText(legend.adjusted(markX + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               tr("overload"));
    // paintLegend() measures its rows with the painter's font, so the small one must not stay set.
    p.setFont(font);
}

void HistoryChart::paintView(QPainter &p, const QSize &area) const
{
    p.fillRect(QRect(QPoint(0, 0), area), Qt::white);
    const QRect plot = plotRectIn(area);
    // An area with no room for a plot stays plain white; the axes would otherwise work with a size
    // of zero or less.
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    paintAxes(p, plot);
    paintOverloadLegend(p);
    p.save();
    // The clip reaches up into the top margin, because the overload marks and their hover ring lie
    // above the plot. The axes and the legend are painted outside this clip.
    p.setClipRect(plot.adjusted(0, -topMargin, 0, 0));
    paintLimits(p, plot);
    for (const Series &series : m_series) {
        if (valid(series))
            paintTrace(p, plot, series);
    }
    p.restore();
    paintLegend(p, plot);
}

void HistoryChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintView(p, size());
    const QRect plot = plotRect();
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    // What follows the pointer is the screen's alone.
    p.save();
    // The clip from paintView() was undone by its restore(), so the hover ring needs its own.
    p.setClipRect(plot.adjusted(0, -topMargin, 0, 0));
    paintHover(p, plot);
    p.restore();
    if (m_drag == Drag::Zoom) {
        p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
        p.setBrush(QColor(0, 0, 192, 30));
        p.drawRect(QRect(m_pressAt, m_dragAt).normalized());
    }
    if (hoverValid()) {
        p.setPen(Qt::black);
        p.drawText(plot.adjusted(6, 4, -6, -4), Qt::AlignRight | Qt::AlignTop, readout(m_hover));
    }
}

void HistoryChart::paintAxes(QPainter &p, const QRect &plot) const
{
    const QLocale locale;
    p.setPen(Qt::black);
    p.drawRect(plot.adjusted(0, 0, -1, -1));

    // Values: ticks at a nice step, labelled with the prefix that suits them.
    const double ySpan = m_view.y1 - m_view.y0;
    // About one line for every 40 pixels, and at least two steps even on a low chart.
    const double yStep = niceStep(ySpan, std::max(plot.height() / 40, 2));
    const int exponent = axisExponent();
    const QString prefix = SiPrefix::text(exponent);
    const QString unit = kindUnit();
    const double scale = std::pow(10.0, exponent);
    // As many decimals as the step needs after scaling: a step of 0.05 gives 1.3, rounded up to 2,
    // while steps of 1 and more need none.
    const int decimals = std::max(0, int(std::ceil(-std::log10(yStep / scale))));
    // Starts at the first multiple of the step inside the view: from 1.9 with a step of 0.5 the
    // first line is at 2.0.
    for (double v = std::ceil(m_view.y0 / yStep) * yStep; v <= m_view.y1; v += yStep) {
        const int y = int(std::lround(yIn(plot, v)));
        p.setPen(gridColour);
        p.drawLine(plot.left() + 1, y, plot.right() - 1, y);
        p.setPen(Qt::black);
        const QString label
            = locale.toString(v / scale, 'f', std::min(decimals, 9)) + u' ' + prefix + unit;
        p.drawText(QRect(0, y - 8, leftMargin - 6, 16), Qt::AlignRight | Qt::AlignVCenter, label);
    }

    // Times: steps people count in, labels as fine as the span needs.
    const double xSpan = m_view.x1 - m_view.x0;
    const double xStep = timeStep(xSpan, std::max(plot.width() / 110, 2));
    const int edge = plot.right() + 1 + rightMargin;
    for (double t = std::ceil(m_view.x0 / xStep) * xStep; t <= m_view.x1; t += xStep) {
        const int x = int(std::lround(xIn(plot, t)));
        p.setPen(gridColour);
        p.drawLine(x, plot.top() + 1, x, plot.bottom() - 1);
        p.setPen(Qt::black);
        // Under its tick, kept whole at the chart's edges.
        const QString label = timeLabel(t, xSpan, locale);
        const int width = p.fontMetrics().horizontalAdvance(label) + 2;
        // With a chart 320 wide, a label of 60 for a tick at 305 would start at 275 and run off
        // the edge; it is moved to 260. The inner maximum keeps the upper bound from falling below
        // the lower one, which std::clamp() does not allow.
        const int left = std::clamp(x - width / 2, 0, std::max(edge - width, 0));
        p.drawText(QRect(left, plot.bottom() + 4, width, bottomMargin - 4),
                   Qt::AlignHCenter | Qt::AlignTop, label);
    }
}

void HistoryChart::paintLimits(QPainter &p, const QRect &plot) const
{
    if (!hasKind() || !m_limits.isSet())
        return;
    p.setPen(QPen(outsideColour, 1, Qt::DashLine));
    for (const auto &limit : {m_limits.low, m_limits.high}) {
        if (limit) {
            // A limit outside the view needs no test here: its line falls to the clip set by
            // paintView().
            const int y = int(std::lround(yIn(plot, *limit)));
            p.drawLine(plot.left(), y, plot.right(), y);
        }
    }
}

void HistoryChart::paintTrace(QPainter &p, const QRect &plot, const Series &series) const
{
    const KindSeries &s = series.history->series(series.kind);
    // One column stands for the readings that share a pixel, so the drawing work depends on the
    // plot's width and not on the length of the log.
    const auto columns = series.history->columns(series.kind, m_view.x0, m_view.x1, plot.width());

    std::vector<QLineF> lines;
    lines.reserve(columns.size() * 2);
    std::vector<QRect> extents;
    extents.reserve(columns.size());
    std::vector<QPointF> overloads;
    std::vector<QPointF> outside;
    const double x0 = plot.left() + 0.5;
    // Far outside the plot nothing is drawn; bounds keep the numbers sane.
    const auto lineY = [](double y) { return std::clamp(y, -1e6, 1e6); };
    // The extents are filled rectangles, so they are cut to just outside the plot; two pixels over
    // the edge are lost in the clip or the margin.
    const auto pixelY = [&plot](double y) {
        return std::clamp(y, double(plot.top() - 2), double(plot.bottom() + 2));
    };
    double previousX = 0.0;
    double previousY = 0.0;
    for (const ReadingHistory::Column &c : columns) {
        const double x = x0 + c.x;
        // Noted before the test for values, so a column of nothing but overloads still gets its
        // mark.
        if (c.summary.overloads > 0)
            overloads.emplace_back(x, plot.top() - 6);
        if (c.summary.values == 0)
            continue;
        const double firstY = lineY(yIn(plot, s.value(c.first)));
        double top = pixelY(yIn(plot, c.summary.max));
        double bottom = pixelY(yIn(plot, c.summary.min));
        if (c.joinsPrevious) {
            // Next to the previous column the joining line is a vertical run
            // in this one; further away it is a line of its own.
            if (c.x == int(previousX - x0) + 1) {
                // Stretches this column's extent to where the previous one ended, so that a steep
                // rise shows no gap between the two.
                top = std::min(top, pixelY(previousY));
                bottom = std::max(bottom, pixelY(previousY));
            } else {
                lines.emplace_back(previousX, previousY, x, firstY);
            }
        }
        // The column's extent as a one-pixel-wide rectangle: a solid fill
        // is far cheaper for the rasteriser than a tall line.
        const int topPixel = int(std::floor(top));
        // Both ends are rounded down and counted in: from 40.2 to 43.7 gives 4 rows starting at
        // 40. A single value still fills one pixel.
        extents.emplace_back(int(x), topPixel, 1,
                             std::max(int(std::floor(bottom)) - topPixel, 0) + 1);
        // The lowest and the highest value are tested separately, so a column that crosses both
        // limits gets two dots.
        if ((m_limits.low && c.summary.min < *m_limits.low))
            outside.emplace_back(x, yIn(plot, c.summary.min));
        if ((m_limits.high && c.summary.max > *m_limits.high))
            outside.emplace_back(x, yIn(plot, c.summary.max));
        previousX = x;
        const double last = s.value(c.last);
        // The next joining line starts at the column's last reading. If that has no finite value,
        // the height of the first one serves instead.
        previousY = std::isfinite(last) ? lineY(yIn(plot, last)) : firstY;
    }
    // A cosmetic pen: one pixel whatever the transformation, on the
    // rasteriser's fast path for thin lines. A picture scaled onto paper
    // takes a pixel of its own size, as the extents do: a printer's dot
    // would be a hairline beside them.
    p.setPen(QPen(series.colour, p.transform().isScaling() ? 1 : 0));
    p.drawLines(lines.data(), int(lines.size()));
    for (const QRect &r : extents)
        p.fillRect(r, series.colour);

    // Marks and dots come after the trace so that it does not cover them, and they are red
    // whatever the series' own colour.
    if (!overloads.empty()) {
        p.setPen(QPen(outsideColour, 1));
        std::vector<QLineF> marks;
        for (const QPointF &o : overloads)
            marks.emplace_back(o.x(), o.y() - 4, o.x(), o.y() + 4);
        p.drawLines(marks.data(), int(marks.size()));
    }
    if (!outside.empty()) {
        p.setPen(QPen(outsideColour, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawPoints(outside.data(), int(outside.size()));
    }
}

bool HistoryChart::hoverValid() const
{
    // The hover outlives the mouse event that set it, and the list or a history may have changed
    // by the next paint. The position needs no lower check, as nearestAt() records none below
    // zero.
    if (m_hover.series < 0 || m_hover.series >= int(m_series.size()))
        return false;
    const Series &s = m_series[std::size_t(m_hover.series)];
    return valid(s) && m_hover.position < s.history->series(s.kind).size();
}

void HistoryChart::paintHover(QPainter &p, const QRect &plot) const
{
    if (!hoverValid())
        return;
    const Series &series = m_series[std::size_t(m_hover.series)];
    const double v = series.history->series(series.kind).value(m_hover.position);
    const double x = xIn(plot, series.history->arrivalAt(series.kind, m_hover.position));
    // The same height as the overload marks, so the ring closes around the mark.
    const double y = std::isfinite(v) ? yIn(plot, v) : plot.top() - 6;
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(x, y), 4, 4);
}

QRect HistoryChart::legendRect() const
{
    return legendRectIn(plotRect(), QFontMetrics(font()));
}

QRect HistoryChart::legendRectIn(const QRect &plot, const QFontMetrics &metrics) const
{
    // One name is enough to show the legend, which then has a row for each series; a chart of one
    // unnamed series has none.
    const bool named = std::any_of(m_series.begin(), m_series.end(),
                                   [](const Series &s) { return !s.name.isEmpty(); });
    if (!named)
        return {};
    int widest = 0;
    for (const Series &s : m_series)
        widest = std::max(widest, metrics.horizontalAdvance(s.name));
    // A sample of each line, its name, and a margin all round; in the
    // plot's top left corner, clear of the readout on the right.
    const int width = legendPad + legendSample + legendPad + widest + legendPad;
    const int height = legendPad + int(m_series.size()) * metrics.height() + legendPad;
    return QRect(plot.left() + legendPad, plot.top() + legendPad, width, height);
}

void HistoryChart::paintLegend(QPainter &p, const QRect &plot) const
{
    // Measured with the painter's own font, which need not be the widget's when painting a
    // picture.
    const QFontMetrics metrics = p.fontMetrics();
    const QRect legend = legendRectIn(plot, metrics);
    if (legend.isEmpty())
        return;
    // Opaque enough to read over a trace, and still show there is one.
    p.setPen(QPen(gridColour.darker(130), 1));
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawRect(legend.adjusted(0, 0, -1, -1));
    int y = legend.top() + legendPad;
    for (const Series &s : m_series) {
        const int middle = y + metrics.height() / 2;
        const int left = legend.left() + legendPad;
        p.setPen(QPen(s.colour, 2));
        p.drawLine(left, middle, left + legendSample, middle);
        p.setPen(Qt::black);
        p.drawText(QRect(left + legendSample + legendPad, y, legend.width(), metrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, s.name);
        y += metrics.height();
    }
}

QString HistoryChart::readout(const Hit &hit) const
{
    // Uses the index unchecked: callers must pass a hit that was just found or has passed
    // hoverValid().
    const Series &series = m_series[std::size_t(hit.series)];
    const std::int64_t position = hit.position;
    const KindSeries &s = series.history->series(series.kind);
    const double seconds = series.history->arrivalAt(series.kind, position);
    const QLocale locale;
    const double days = seconds / 86400.0;
    const QString when = locale.toString(DayCount::toDate(std::floor(days)), QLocale::ShortFormat)
        + u' '
        + locale.toString(DayCount::toTime(days - std::floor(days)), QStringLiteral("HH:mm:ss"));
    const GridValue v = s.gridValue(position);
    QString what;
    if (v.state == GridValue::Overload)
        what = tr("overload");
    else if (v.state == GridValue::NoValue)
        what = tr("no value");
    else
        what = SiPrefix::valueText(v.value, kindUnit(), locale);
    const QString text = when + QStringLiteral("  ") + what;
    return series.name.isEmpty() ? text : series.name + QStringLiteral(": ") + text;
}

void HistoryChart::zoomAt(QPointF at, double factor, bool vertical)
{
    View v = m_view;
    if (vertical) {
        const double anchor = valueAt(at.y());
        // Both ends move towards the anchor by the same factor, so what lies under the pointer
        // stays there. For a view of 0 to 100, a pointer at 25 and a factor of 0.85, the view
        // becomes 3.75 to 88.75, and 25 is still a quarter of the way along.
        v.y0 = anchor - (anchor - v.y0) * factor;
        v.y1 = anchor + (v.y1 - anchor) * factor;
    } else {
        const double anchor = timeAt(at.x());
        v.x0 = anchor - (anchor - v.x0) * factor;
        v.x1 = anchor + (v.x1 - anchor) * factor;
        // Not finer than a millisecond across the chart.
        if (v.x1 - v.x0 < 1e-3)
            return;
    }
    setView(v);
}

void HistoryChart::panPixels(double dx, double dy)
{
    const QRect r = plotRect();
    View v = m_view;
    const double sx = dx * (v.x1 - v.x0) / std::max(r.width(), 1);
    const double sy = dy * (v.y1 - v.y0) / std::max(r.height(), 1);
    // The signs make the trace follow the hand: a drag to the right shows earlier times, a drag
    // downwards higher values. With 100 seconds across 500 pixels, 50 pixels to the right move the
    // view 10 seconds back.
    v.x0 -= sx;
    v.x1 -= sx;
    v.y0 += sy;
    v.y1 += sy;
    setView(v);
}

void HistoryChart::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // With Shift held some platforms turn the wheel into a sideways one.
    const int steps = delta.y() != 0 ? delta.y() : delta.x();
    if (steps == 0)
        return;
    // Qt reports 120 for one notch of a common wheel, so a notch up shows 85 % of the span and a
    // notch down undoes it. Finer wheels send smaller steps, whose factors multiply to the same
    // result.
    const double factor = std::pow(0.85, steps / 120.0);
    zoomAt(event->position(), factor, event->modifiers() & Qt::ShiftModifier);
    event->accept();
}

void HistoryChart::mousePressEvent(QMouseEvent *event)
{
    // The press point stays for the whole drag, as the zoom frame's corner and the start for
    // telling a click from a drag; the other point follows the pointer.
    m_pressAt = m_dragAt = event->position().toPoint();
    m_moved = false;
    if (event->button() == Qt::LeftButton)
        m_drag = Drag::Pan;
    else if (event->button() == Qt::RightButton)
        m_drag = Drag::Zoom;
}

void HistoryChart::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // A few pixels of tremble still count as a click. Once set, the flag holds until the next
    // press, even if the pointer comes back.
    if ((at - m_pressAt).manhattanLength() > 3)
        m_moved = true;
    if (m_drag == Drag::Pan) {
        // Moves by the distance since the last event, not since the press, because the view has
        // already taken the earlier part.
        panPixels(at.x() - m_dragAt.x(), at.y() - m_dragAt.y());
        m_dragAt = at;
        return;
    }
    if (m_drag == Drag::Zoom) {
        m_dragAt = at;
        update();
        return;
    }
    const Hit nearest = plotRect().contains(at) ? nearestAt(at) : Hit {};
    // Signals and repaints only when another reading is nearest, not at each pixel of movement.
    if (nearest != m_hover) {
        m_hover = nearest;
        emit hovered(nearest.series >= 0 ? readout(nearest) : QString());
        update();
    }
}

void HistoryChart::mouseReleaseEvent(QMouseEvent *event)
{
    // The drag is over before a signal goes out, so a slot that repaints the chart finds no zoom
    // frame.
    const Drag drag = std::exchange(m_drag, Drag::None);
    const QPoint at = event->position().toPoint();
    if (drag == Drag::Pan && !m_moved) {
        const Hit hit = nearestAt(at);
        if (hit.series >= 0) {
            const Series &s = m_series[std::size_t(hit.series)];
            emit readingClicked(s.tag, s.history->series(s.kind).recordIndex(hit.position));
        }
    } else if (drag == Drag::Zoom) {
        const QRect r = QRect(m_pressAt, at).normalized();
        // A tiny rectangle is taken for a stray right click and leaves the view as it was.
        if (r.width() > 3 && r.height() > 3) {
            // The bottom of the rectangle is the lower value, so it comes first; the other way
            // round setView() would refuse the view.
            setView({timeAt(r.left()), timeAt(r.right()), valueAt(r.bottom()), valueAt(r.top())});
        }
        // Wipes the zoom frame even when the view did not change.
        update();
    }
}

void HistoryChart::keyPressEvent(QKeyEvent *event)
{
    const QRect r = plotRect();
    switch (event->key()) {
    case Qt::Key_Home:
        // Also ends the user's own view, so new readings are fitted again as they arrive.
        fit();
        break;
    case Qt::Key_Left:
        // The arrows move the view, so the trace goes the other way: Left shows earlier times by
        // shifting the trace a tenth of the plot to the right.
        panPixels(r.width() / 10.0, 0);
        break;
    case Qt::Key_Right:
        panPixels(-r.width() / 10.0, 0);
        break;
    case Qt::Key_Up:
        panPixels(0, r.height() / 10.0);
        break;
    case Qt::Key_Down:
        panPixels(0, -r.height() / 10.0);
        break;
    default:
        // Other keys go to the base class and skip the accept() below, so a parent can still act
        // on them.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void HistoryChart::leaveEvent(QEvent *)
{
    if (m_hover.series >= 0) {
        m_hover = {};
        // An empty text tells listeners that no reading is under the pointer any more.
        emit hovered(QString());
        update();
    }
}
