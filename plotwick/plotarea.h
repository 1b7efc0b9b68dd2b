// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "changedarea.h"
#include "dispatch.h"

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <memory>

// `P02`, the plot area: a picture area with its own coordinate system, pen and
// current position, on which the grid and the host's trace are drawn. What is
// drawn goes into a retained image that paintEvent only copies to the screen,
// so the system can repaint the area at any time without anyone redrawing.
class PlotArea : public QWidget
{
    Q_OBJECT

public:
    enum class PenStyle {
        Solid = 0,
        Dash = 1,
        Dot = 2,
        DashDot = 3,
        DashDotDot = 4,
        Invisible = 5,
        InsideSolid = 6,
    };

    // How the area passes its mouse and key events on, by event identifier
    // with the arguments by reference.
    using EventHandler
        = std::function<ComponentModel::HResult(ComponentModel::DispId, QVariantList &)>;

    explicit PlotArea(QWidget *parent = nullptr);
    ~PlotArea() override;

    void setEventHandler(EventHandler handler) { m_events = std::move(handler); }
    // Called when the screen's pixel density changed, so the owner can have
    // everything redrawn crisply.
    void setResolutionChangedHandler(std::function<void()> handler)
    {
        m_resolutionChanged = std::move(handler);
    }

    quint32 backColor() const { return m_backColor; }
    // Refuses a value that names no colour. A new background clears the area.
    bool setBackColor(quint32 oleColor);

    int penWidth() const { return m_penWidth; }
    // Refuses widths outside 1 to 32767.
    bool setPenWidth(int width);
    PenStyle penStyle() const { return m_penStyle; }
    // Refuses values outside 0 to 6.
    bool setPenStyle(int style);

    // The coordinate system. Until it is made user-defined the area counts in
    // twips from its top-left corner; afterwards the left, top, width and
    // height stay as set whatever the size, and a negative height makes y grow
    // upwards.
    void setUserScale();
    double scaleLeft() const;
    double scaleTop() const;
    double scaleWidth() const;
    double scaleHeight() const;
    void setScaleLeft(double left);
    void setScaleTop(double top);
    // A width or height of 0 is refused.
    bool setScaleWidth(double width);
    bool setScaleHeight(double height);

    QPointF currentPosition() const { return m_current; }
    void setCurrentPosition(QPointF position) { m_current = position; }

    // Fills the area with its background; the current position goes to (0, 0).
    void clear();
    // From the current position to `to`, which becomes the current position.
    // A line to the current position itself marks one point.
    void lineTo(QPointF to, quint32 oleColor);
    // The outline of a circle whose radius counts in horizontal units.
    void circle(QPointF centre, double radius, quint32 oleColor);

    QPointF toChart(QPointF widgetPoint) const;

    // The retained picture, in device pixels.
    QImage picture();

    // A picture of the area as drawn now (the grid on its background, say),
    // kept under a key that names everything it was drawn from, so that the
    // same drawing comes back as one copy instead of being drawn again.
    void keepBackground(const QByteArray &key);
    // Puts the kept picture back if it was kept under this key and still fits
    // the area; the current position is left as it was.
    bool restoreBackground(const QByteArray &key);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    // Brings the retained image to the widget's size and pixel density;
    // returns whether the density changed.
    bool syncImage();
    QPointF toWidget(QPointF chart) const;
    QPointF snapped(QPointF widgetPoint) const;
    QPen pen(quint32 oleColor) const;
    // One painter serves every drawing call until the picture is shown,
    // copied or replaced: opening a painter costs more than a line.
    QPainter &painter();
    void endPainting();
    void setPainterPen(quint32 oleColor);
    // The picture changed within `rect` (widget pixels), or all over; the
    // change is shown on screen once the calls under way are done.
    void changed(const QRect &rect);
    void changedAll();
    // Shows this part of the picture again without it having changed.
    void show(const QRect &rect);
    ComponentModel::HResult raise(ComponentModel::DispId event, QVariantList &args);
    void raiseMouse(ComponentModel::DispId event, qint16 button, QMouseEvent *mouse);

    EventHandler m_events;
    std::function<void()> m_resolutionChanged;
    QImage m_image;
    std::unique_ptr<QPainter> m_painter;
    quint32 m_painterColor = 0;
    int m_painterWidth = 0;
    PenStyle m_painterStyle = PenStyle::Solid;
    bool m_painterPenValid = false;
    QImage m_keptBackground;
    QByteArray m_keptKey;
    // Where the picture differs from the kept background, and what is yet
    // to be shown on screen.
    ChangedArea m_drawn;
    ChangedArea m_dirty;
    bool m_updatePosted = false;
    quint32 m_backColor = 0xFF0000;
    int m_penWidth = 2;
    PenStyle m_penStyle = PenStyle::Solid;
    bool m_userScale = false;
    double m_scaleLeft = 0.0;
    double m_scaleTop = 0.0;
    double m_scaleWidth = 1.0;
    double m_scaleHeight = 1.0;
    QPointF m_current;
    bool m_pressedLeft = false;
};
