// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainlayout.h"

#include "twips.h"

#include <QWidget>

#include <algorithm>

namespace {

// The design's positions, in twips: left, top, width, height.
constexpr QRect toolbarRow = twipRect(0, 0, 12225, 570);
constexpr QRect waitText = twipRect(3600, 120, 2775, 270);
constexpr QRect progressBar = twipRect(6480, 150, 5415, 260);
constexpr QRect panel = twipRect(120, 600, 4455, 2250);
constexpr QRect grid = twipRect(120, 3000, 4455, 5535);
constexpr QRect chart = twipRect(4680, 600, 7455, 7695);
// The chart ends at 600 + 7695 = 8295, so the scroll bar's top edge at 8280 overlaps it by 15
// twips.
constexpr QRect scrollBar = twipRect(4680, 8280, 7455, 255);
constexpr QRect trendUnit = twipRect(4800, 840, 615, 270);
// A notice sits in the margins the panel and the chart keep.
constexpr int noticeGap = twips(120);

} // namespace

MainLayout::MainLayout(QWidget *parent)
    : QLayout(parent)
{
    // The design's positions count from the client area's corner; a style's default margins have
    // no part in them.
    setContentsMargins(0, 0, 0, 0);
}

MainLayout::~MainLayout()
{
    // Deleting an item leaves its widget alone: the widgets belong to their parent.
    for (QLayoutItem *item : m_items)
        delete item;
    qDeleteAll(m_unplaced);
}

QSize MainLayout::designSize()
{
    return {twips(12225), twips(8655)};
}

void MainLayout::setWidget(Role role, QWidget *widget)
{
    // Replacing a role deletes only the old item; the widget it held stays with its parent. A null
    // widget leaves the role empty.
    delete std::exchange(m_items[role], nullptr);
    if (!widget)
        return;
    addChildWidget(widget);
    m_items[role] = new QWidgetItem(widget);
    invalidate();
}

void MainLayout::addItem(QLayoutItem *item)
{
    m_unplaced << item;
}

int MainLayout::count() const
{
    // Empty roles are not counted, and itemAt() and takeAt() skip them the same way; the three
    // must agree, as Qt walks a layout by index.
    return int(std::count_if(m_items.begin(), m_items.end(), [](auto *i) { return i; }))
        + int(m_unplaced.size());
}

QLayoutItem *MainLayout::itemAt(int index) const
{
    // The index drops only at filled roles. With just Toolbar and Panel filled, index 1 falls to 0
    // at Toolbar and matches at Panel; what is left after the loop counts into m_unplaced.
    for (QLayoutItem *item : m_items) {
        if (item && index-- == 0)
            return item;
    }
    return m_unplaced.value(index);
}

QLayoutItem *MainLayout::takeAt(int index)
{
    // Taken by reference so that the role can be emptied; the caller then owns the item.
    for (QLayoutItem *&item : m_items) {
        if (item && index-- == 0)
            return std::exchange(item, nullptr);
    }
    // Unlike value() in itemAt(), QList::takeAt() needs an index within the list.
    if (index < 0 || index >= m_unplaced.size())
        return nullptr;
    return m_unplaced.takeAt(index);
}

QSize MainLayout::sizeHint() const
{
    return designSize();
}

QSize MainLayout::minimumSize() const
{
    return designSize();
}

bool MainLayout::shown(Role role) const
{
    // An item whose widget is hidden counts as empty, so a hidden notice or progress bar claims no
    // room.
    return m_items[role] && !m_items[role]->isEmpty();
}

void MainLayout::place(Role role, const QRect &rect)
{
    QLayoutItem *item = m_items[role];
    if (!item)
        return;
    // Exactly where the design says, whatever size the widget would prefer.
    if (QWidget *widget = item->widget())
        widget->setGeometry(rect);
    else
        item->setGeometry(rect);
}

void MainLayout::placeToolbarRow(const QRect &r, int dx)
{
    place(Toolbar, QRect(r.left(), r.top(), r.width(), toolbarRow.height()));
    const int rowEnd = progressBar.right() + dx;
    // Beside the progress bar the wait text has its share of the extra
    // width, more if its message needs it, so long as the bar keeps half
    // its width; alone it may take the whole row.
    const int gap = progressBar.left() - waitText.left() - waitText.width();
    // The wait text has 2775 of the two widths' 8190 twips, so it gets about a third of the extra
    // width.
    const int share = dx * waitText.width() / (waitText.width() + progressBar.width());
    const int needed = m_items[WaitText] ? m_items[WaitText]->sizeHint().width() : 0;
    const int row = rowEnd - waitText.left() + 1;
    const int widest = shown(Progress) ? row - gap - progressBar.width() / 2 : row;
    const int width = std::max(waitText.width() + share, std::min(needed, widest));
    place(WaitText, waitText.translated(r.topLeft()).adjusted(0, 0, width - waitText.width(), 0));
    const int barLeft = waitText.left() + width + gap;
    // QRect::right() is left + width - 1, hence the + 1 that keeps the bar's right end at rowEnd.
    place(Progress,
          QRect(r.left() + barLeft, r.top() + progressBar.top(), rowEnd - barLeft + 1,
                progressBar.height()));
}

void MainLayout::setGeometry(const QRect &r)
{
    QLayout::setGeometry(r);
    const QSize design = designSize();
    // Not below zero, as std::clamp() needs an upper bound no less than its lower one.
    const int dx = std::max(0, r.width() - design.width());
    placeToolbarRow(r, dx);

    int shift = 0;
    if (shown(Notice)) {
        const QRect box(panel.left(), panel.top(), chart.right() + dx - panel.left() + 1, 0);
        QLayoutItem *notice = m_items[Notice];
        const int height = notice->hasHeightForWidth() ? notice->heightForWidth(box.width())
                                                       : notice->sizeHint().height();
        place(Notice, box.adjusted(0, 0, 0, height).translated(r.topLeft()));
        shift = height + noticeGap;
    }
    // While a notice shows at the smallest size, the grid and the chart
    // give up its room.
    const int dy = r.height() - design.height() - shift;
    const QPoint origin = r.topLeft() + QPoint(0, shift);

    int gridExtra = 0;
    if (m_items[Grid])
        gridExtra = std::clamp(m_items[Grid]->sizeHint().width() - grid.width(), 0, dx);
    // If the grid lacks 60 pixels and dx is 100, the grid grows by 60 and the chart moves right by
    // 60 and grows by 40.
    const int chartExtra = dx - gridExtra;
    place(Panel, panel.translated(origin));
    // At the design's height a notice with a shift of 40 makes dy -40: the grid starts 40 lower
    // and ends where it did.
    place(Grid, grid.translated(origin).adjusted(0, 0, gridExtra, dy));
    place(Chart, chart.translated(origin).adjusted(gridExtra, 0, dx, dy));
    place(ScrollBar,
          scrollBar.translated(origin).translated(gridExtra, dy).adjusted(0, 0, chartExtra, 0));
    place(TrendUnit, trendUnit.translated(origin).translated(gridExtra, 0));
}
