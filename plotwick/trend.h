// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "control.h"
#include "daycount.h"

#include <QLocale>
#include <QWidget>

#include <array>
#include <optional>

class PlotArea;
class QLabel;
class TrendFrame;

// `Trend`, the chart control: a framed plot area with a grid, five Y-scale
// labels on its left and two time labels under it. Hosts draw their trace on
// it in chart coordinates and reach every member by dispatch identifier.
class Trend : public QWidget, public ComponentModel::Control
{
    Q_OBJECT

public:
    explicit Trend(QWidget *parent = nullptr);
    ~Trend() override;

    // How many controls of this library are alive.
    static int liveCount();

    // ComponentModel::Control
    QWidget *widget() override { return this; }
    ComponentModel::HResult invoke(ComponentModel::DispId member, ComponentModel::InvokeKind kind,
                                   QVariantList &args, QVariant *result) override;
    void setEventSink(ComponentModel::EventSink *sink) override { m_sink = sink; }
    void loadProperties(const ComponentModel::PropertyBag &bag) override;
    void saveProperties(ComponentModel::PropertyBag &bag) const override;

    // Methods
    ComponentModel::HResult Refresh();
    void MoveTo(float x, float y);
    void DrawLine(float x, float y, quint32 lineColor);
    void DrawCircle(float x, float y, float r, quint32 color);
    float GetCurrentX() const;
    float GetCurrentY() const;
    void Cls();
    void DisplayTime(double firstTime, double secondTime);

    // Inner routines
    void UpdateScale();
    void PaintGrid();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    using Member = qint32 Trend::*;

    ComponentModel::HResult scaleProperty(Member member, ComponentModel::InvokeKind kind,
                                          QVariantList &args, QVariant *result);
    ComponentModel::HResult gridProperty(Member member, bool isColor,
                                         ComponentModel::InvokeKind kind, QVariantList &args,
                                         QVariant *result);
    ComponentModel::HResult colorProperty(quint32 (Trend::*get)() const,
                                          bool (Trend::*put)(quint32), void (Trend::*repaint)(),
                                          ComponentModel::InvokeKind kind, QVariantList &args,
                                          QVariant *result);
    ComponentModel::HResult invokeMethod(ComponentModel::DispId member, QVariantList &args,
                                         QVariant *result);

    quint32 trendBackColor() const;
    bool setTrendBackColor(quint32 color);
    quint32 frameBackColor() const;
    bool setFrameBackColor(quint32 color);

    // Places the parts for the control's size. Hidden controls get no resize
    // events, so every call from the host checks the size first.
    void ensureLayout();
    void layoutParts();
    void placeParts();

    // The repaint of the whole control, which ends with the Paint event.
    ComponentModel::HResult repaintWhole();
    // The same once control is back in the event loop, as the system's own
    // repaints come; repeated requests before then make one repaint.
    void scheduleRepaint();
    void runScheduledRepaint();

    ComponentModel::HResult raise(ComponentModel::DispId event, QVariantList &args);
    QString numberText(double value) const;
    void setLabelText(QLabel *label, const QString &text);
    // Places a label on its box; a text wider than the box widens the label
    // about the point its alignment keeps (the right edge, or the centre
    // inside the frame), so that it shows whole instead of clipped.
    void fitLabel(QLabel *label);

    TrendFrame *m_frame;
    PlotArea *m_plot;
    std::array<QLabel *, 5> m_scaleLabels {};
    std::array<QLabel *, 2> m_timeLabels {};
    std::array<QRect, 5> m_scaleLabelBoxes;
    std::array<QRect, 2> m_timeLabelBoxes;
    ComponentModel::EventSink *m_sink = nullptr;

    qint32 m_topY = 100;
    qint32 m_bottomY = -100;
    qint32 m_leftX = 0;
    qint32 m_rightx = 100;
    qint32 m_gridRows = 8;
    qint32 m_gridCols = 10;
    qint32 m_gridStyle = 2;
    qint32 m_gridColor = 0;

    // The layout in twips, inside the frame.
    QSize m_laidOutSize {-1, -1};
    int m_plotWidthTwips = 0;
    int m_plotHeightTwips = 0;

    bool m_repaintScheduled = false;
    bool m_raisingPaint = false;

    mutable std::optional<DayCountFormatter> m_dateFormatter;
    mutable QLocale m_formatterLocale;
};
