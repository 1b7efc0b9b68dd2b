// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

// `P01`, the frame: fills the control with its background and border and
// holds the other parts in its client area, whose origin is the frame's inner
// top-left corner.
class TrendFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TrendFrame(QWidget *parent = nullptr);

    // The parent of the plot area and the labels.
    QWidget *client() const { return m_client; }

    quint32 backColor() const { return m_backColor; }
    // Refuses a value that names no colour.
    bool setBackColor(quint32 oleColor);

    int borderStyle() const { return m_borderStyle; }
    // 0 none, 1 single line; anything else is refused.
    bool setBorderStyle(int style);

    // Fits the client area inside the border; also for a hidden frame, which
    // gets no resize events.
    void placeClient();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int borderWidth() const { return m_borderStyle == 1 ? 1 : 0; }

    QWidget *m_client;
    quint32 m_backColor = 0x00FFFF;
    int m_borderStyle = 1;
};
