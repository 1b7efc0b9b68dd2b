// SPDX-License-Identifier: GPL-3.0-or-later
#include "loggridview.h"

#include "logcelldelegate.h"
#include "steadyscrollbar.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>
#include <utility>

LogGridView::LogGridView(QWidget *parent)
    : QTableView(parent)
{
    setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new SteadyScrollBar(Qt::Horizontal, this));
    setItemDelegate(new LogCellDelegate(this));
    for (QScrollBar *bar : {verticalScrollBar(), horizontalScrollBar()}) {
        // The bar fills its container, so nothing behind it need be painted
        // when the container is raised again.
        bar->parentWidget()->setAttribute(Qt::WA_OpaquePaintEvent);
        // The scroll area lays its children out again, from a queued call,
        // whenever a bar's range changes, so that the bar can show or hide;
        // and each layout raises, and so repaints, both bar containers. A new
        // row changes the range every reading while the bar stays as it is:
        // the layout is asked for only when the bar is to come or go. Should
        // the connection not be there to replace, the area keeps its own.
        if (disconnect(bar, SIGNAL(rangeChanged(int, int)), this,
                       SLOT(_q_showOrHideScrollBars()))) {
            connect(bar, &QScrollBar::rangeChanged, this, [this, bar] {
                if (barNeeded(bar) != bar->isVisibleTo(this))
                    QMetaObject::invokeMethod(this, "_q_showOrHideScrollBars",
                                              Qt::QueuedConnection);
            });
        }
    }
}

bool LogGridView::barNeeded(const QScrollBar *bar) const
{
    const Qt::ScrollBarPolicy policy = bar->orientation() == Qt::Vertical
        ? verticalScrollBarPolicy()
        : horizontalScrollBarPolicy();
    return policy == Qt::ScrollBarAlwaysOn
        || (policy == Qt::ScrollBarAsNeeded && bar->minimum() < bar->maximum());
}

void LogGridView::setModel(QAbstractItemModel *model)
{
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    QTableView::setModel(model);
    m_addedFrom = -1;
    m_wholeLayout = true;
    if (!model)
        return;
    using M = QAbstractItemModel;
    const auto whole = [this] { m_wholeLayout = true; };
    m_connections = {
        connect(model, &M::rowsInserted, this,
                [this](const QModelIndex &parent, int first, int) { rowsAdded(parent, first); }),
        connect(model, &M::rowsRemoved, this, whole),
        connect(model, &M::rowsMoved, this, whole),
        connect(model, &M::columnsInserted, this, whole),
        connect(model, &M::columnsRemoved, this, whole),
        connect(model, &M::columnsMoved, this, whole),
        connect(model, &M::modelReset, this, whole),
        connect(model, &M::layoutChanged, this, whole),
    };
}

void LogGridView::rowsAdded(const QModelIndex &parent, int first)
{
    if (parent.isValid())
        return;
    m_addedFrom = m_addedFrom < 0 ? first : std::min(m_addedFrom, first);
}

void LogGridView::doItemsLayout()
{
    const int from = std::exchange(m_addedFrom, -1);
    if (std::exchange(m_wholeLayout, false) || from < 0
        || verticalHeader()->isSectionHidden(from)) {
        QTableView::doItemsLayout();
        updateGeometry();
        fitColumns();
        return;
    }
    if (widerThanItsColumn(from)) {
        updateGeometry();
        fitColumns();
    }
    // What QTableView's layout does, less the repaint of rows that did not
    // change: the new rows and those they pushed down.
    updateGeometries();
    const int top = std::max(rowViewportPosition(from), 0);
    if (top < viewport()->height())
        viewport()->update(0, top, viewport()->width(), viewport()->height() - top);
}

void LogGridView::setColumnWidths(const QList<int> &widths)
{
    m_widths = widths;
    for (int c = 0; c < int(widths.size()); ++c)
        setColumnWidth(c, widths[c]);
    updateGeometry();
}

int LogGridView::wholeWidth(int column) const
{
    const int own = m_widths.value(column, columnWidth(column));
    // Only texts in sight are measured, so the cost stays that of a screen.
    return std::max(own, static_cast<const QAbstractItemView *>(this)->sizeHintForColumn(column));
}

QSize LogGridView::sizeHint() const
{
    int columns = 0;
    for (int c = 0; c < horizontalHeader()->count(); ++c)
        columns += wholeWidth(c);
    const int width = columns + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    return {width, QTableView::sizeHint().height()};
}

void LogGridView::fitColumns()
{
    if (m_widths.isEmpty() || !model())
        return;
    QList<int> whole;
    int total = 0;
    for (int c = 0; c < int(m_widths.size()); ++c) {
        whole << wholeWidth(c);
        total += whole.back();
    }
    // Room as sizeHint() counts it, with the bar, so that a grid given its
    // size hint takes the whole widths whether the bar shows or not.
    const int room = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
    const QList<int> &widths = total <= room ? whole : m_widths;
    for (int c = 0; c < int(widths.size()); ++c) {
        if (columnWidth(c) != widths[c])
            setColumnWidth(c, widths[c]);
    }
}

bool LogGridView::widerThanItsColumn(int first) const
{
    if (m_widths.isEmpty() || !model())
        return false;
    // Narrower than its own widths, the view has no room to give: a wider
    // text waits for the window to grow.
    int own = 0;
    for (const int w : m_widths)
        own += w;
    if (width() < own + 2 * frameWidth() + verticalScrollBar()->sizeHint().width())
        return false;
    // A reading or a few at a time: only the newest screenful is looked at.
    const int rows = model()->rowCount();
    first = std::max(first, rows - 64);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int r = first; r < rows; ++r) {
        for (int c = 0; c < int(m_widths.size()); ++c) {
            const QModelIndex index = model()->index(r, c);
            if (itemDelegateForIndex(index)->sizeHint(option, index).width() > columnWidth(c))
                return true;
        }
    }
    return false;
}

void LogGridView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

void LogGridView::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        fitColumns();
    }
}
