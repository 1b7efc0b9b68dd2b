// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kindlimits.h"

#include <QColor>
#include <QFontMetrics>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <vector>

class ReadingHistory;

// Every reading of one kind against its arrival time, drawn from the
// history's envelopes at the pixels shown: zoom with the wheel around the
// pointer (Shift: vertically), pan by dragging or with the arrow keys, a
// rectangle dragged with the right button zooms to it, Home fits all.
// Several histories' series of one kind share the axes, each in its colour.
class HistoryChart : public QWidget
{
    Q_OBJECT

public:
    // The span shown: seconds since the day count's epoch and SI values.
    struct View
    {
        double x0 = 0.0;
        double x1 = 1.0;
        double y0 = 0.0;
        double y1 = 1.0;
        friend bool operator==(const View &, const View &) = default;
    };

    // One trace: a history's readings of one of its kinds. The legend names
    // the series while any of them has a name.
    struct Series
    {
        const ReadingHistory *history = nullptr;
        int kind = -1;
        QColor colour;
        QString name;
        int tag = 0; // the caller's own, given back with a click
    };
    // The reading of a series at a position; series -1 for none.
    struct Hit
    {
        int series = -1;
        std::int64_t position = -1;
        friend bool operator==(const Hit &, const Hit &) = default;
    };

    explicit HistoryChart(QWidget *parent = nullptr);

    // The n-th of colours told apart from each other and from the red of
    // limits and overloads; the first is that of a single series.
    static QColor seriesColour(int n);

    // One series of `history`, unnamed, in the chart's own colour.
    void setHistory(const ReadingHistory *history);
    // The kind of that first series.
    void setKind(int kind);
    int kind() const { return m_series.empty() ? -1 : m_series.front().kind; }
    // Series of one kind name (each history numbers its kinds itself). Other
    // histories or kinds fit the view anew; only names and colours changed,
    // or more or fewer series of the kind shown while zoomed, keep it.
    void setSeries(std::vector<Series> series);
    const std::vector<Series> &series() const { return m_series; }
    void setLimits(const Limits &limits);

    const View &view() const { return m_view; }
    void setView(const View &view);
    // Everything of the kind, with a margin above and below.
    void fit();
    // New readings arrived: the view moves with them while it shows the
    // latest end, and fits while nothing has been zoomed yet.
    void readingsAdded();

    // Where the data is drawn, and the mapping between pixels and the view.
    QRect plotRect() const;
    double timeAt(double x) const;
    double valueAt(double y) const;
    double xOf(double seconds) const;
    double yOf(double value) const;

    // The reading nearest to a point: in time within each series, then the
    // series drawn closest to it.
    Hit nearestAt(QPointF at) const;

    // The power of ten of the prefix the value axis shows (-3 for mF).
    int axisExponent() const;
    // The SI unit of the kind shown; empty without a kind or a unit.
    QString kindUnit() const;

    // The legend of the overload marks along the top; empty while the kind
    // has no overload.
    QRect overloadLegendRect() const;
    // What a tooltip at `pos` says: the overload marks and their legend
    // explain themselves; empty elsewhere.
    QString toolTipAt(QPoint pos) const;
    // Where the legend naming the series is drawn; empty without names.
    QRect legendRect() const;

    // The chart of the view shown, without what follows the pointer, drawn
    // from (0, 0) over `area` in the painter's font: the screen, saved
    // pictures and print all draw through it.
    void paintView(QPainter &p, const QSize &area) const;

signals:
    void viewChanged();
    // A reading was clicked, by its series' tag and its record index.
    void readingClicked(int tag, int recordIndex);
    // The reading under the pointer, as text; empty when there is none.
    void hovered(const QString &text);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void paintAxes(QPainter &p, const QRect &plot) const;
    void paintLimits(QPainter &p, const QRect &plot) const;
    void paintTrace(QPainter &p, const QRect &plot, const Series &series) const;
    void paintHover(QPainter &p, const QRect &plot) const;
    void paintOverloadLegend(QPainter &p) const;
    void paintLegend(QPainter &p, const QRect &plot) const;
    static QRect plotRectIn(const QSize &area);
    double xIn(const QRect &plot, double seconds) const;
    double yIn(const QRect &plot, double value) const;
    QRect legendRectIn(const QRect &plot, const QFontMetrics &metrics) const;
    static bool valid(const Series &s);
    bool hasKind() const;
    bool hoverValid() const;
    std::int64_t nearestPosition(const Series &s, double seconds) const;
    void zoomAt(QPointF at, double factor, bool vertical);
    void panPixels(double dx, double dy);
    QString readout(const Hit &hit) const;

    std::vector<Series> m_series;
    Limits m_limits;
    View m_view;
    bool m_userView = false; // zoomed or panned since the last fit

    enum class Drag { None, Pan, Zoom } m_drag = Drag::None;
    QPoint m_pressAt;
    QPoint m_dragAt;
    bool m_moved = false;
    Hit m_hover;
};
