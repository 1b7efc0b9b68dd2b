// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kindlimits.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdint>

class ReadingHistory;

// Every reading of one kind against its arrival time, drawn from the
// history's envelopes at the pixels shown: zoom with the wheel around the
// pointer (Shift: vertically), pan by dragging or with the arrow keys, a
// rectangle dragged with the right button zooms to it, Home fits all.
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

    explicit HistoryChart(QWidget *parent = nullptr);

    void setHistory(const ReadingHistory *history);
    void setKind(int kind);
    int kind() const { return m_kind; }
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

    // The reading nearest to a point in time; -1 when there is none.
    std::int64_t nearestPosition(double seconds) const;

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

signals:
    void viewChanged();
    // A reading was clicked, by its record index.
    void readingClicked(int recordIndex);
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
    void paintTrace(QPainter &p, const QRect &plot) const;
    void paintOverloadLegend(QPainter &p) const;
    bool hasKind() const;
    void zoomAt(QPointF at, double factor, bool vertical);
    void panPixels(double dx, double dy);
    QString readout(std::int64_t position) const;

    const ReadingHistory *m_history = nullptr;
    int m_kind = -1;
    Limits m_limits;
    View m_view;
    bool m_userView = false; // zoomed or panned since the last fit

    enum class Drag { None, Pan, Zoom } m_drag = Drag::None;
    QPoint m_pressAt;
    QPoint m_dragAt;
    bool m_moved = false;
    std::int64_t m_hover = -1;
};
