// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "keptpicture.h"

#include <QScrollBar>
#include <QStyle>

// A scroll bar that repaints only when what it shows changes. The log's
// scroll bars get a new range and value with every reading, yet their
// handle moves by a pixel only now and then; painting a styled scroll bar
// costs more than the reading itself. Its container is repainted with
// every new row all the same (the scroll area raises it again), so the last
// idle look is kept as a picture and shown again while nothing changed.
class SteadyScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // What the paint depends on besides the widget's own state (size,
    // palette, style, hover), which repaints by itself when it changes.
    struct Look
    {
        QRect handle;
        QStyle::State state;
        QStyle::SubControls active;
        bool atMinimum = false;
        bool atMaximum = false;
        bool empty = false;
        friend bool operator==(const Look &, const Look &) = default;
    };
    Look look() const;
    // The bar as it looks with the mouse away and nothing held.
    void paintIdle(QPainter &painter) const;
    bool canUsePicture() const;

    Look m_painted;
    KeptPicture m_picture;
    Look m_pictureLook;
    bool m_hasPainted = false;
    bool m_checkPending = false;
};
