// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLayout>

#include <array>
#include <utility>

// The main window's client area. At the size of the window's design, which
// is also the start-up size and the smallest, every control sits where the
// design puts it. Extra width goes to the grid until all its columns show
// (its size hint) and then to the chart and its scroll bar; extra height to
// the grid and the chart. The panel and the toolbar keep their size; along
// the toolbar row the wait text takes the room its message needs and the
// progress bar the rest. A notice, while shown, takes a row below the
// toolbar and moves the rest down.
class MainLayout : public QLayout
{
public:
    enum Role { Toolbar, WaitText, Progress, Notice, Panel, Grid, Chart, ScrollBar, TrendUnit };
    static constexpr int RoleCount = TrendUnit + 1;

    explicit MainLayout(QWidget *parent);
    ~MainLayout() override;

    // Places `widget`, a child of the layout's widget, in the role.
    void setWidget(Role role, QWidget *widget);

    // The client area of the window's design, in pixels.
    static QSize designSize();

    // Items only have a place through setWidget(); one added otherwise is
    // kept but not moved.
    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    void place(Role role, const QRect &rect);
    bool shown(Role role) const;
    void placeToolbarRow(const QRect &rect, int dx);

    std::array<QLayoutItem *, RoleCount> m_items {};
    QList<QLayoutItem *> m_unplaced;
};
