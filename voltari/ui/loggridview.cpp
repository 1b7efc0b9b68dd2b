// SPDX-License-Identifier: GPL-3.0-or-later
#include "loggridview.h"

#include "logcelldelegate.h"
#include "steadyscrollbar.h"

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
        return;
    }
    // What QTableView's layout does, less the repaint of rows that did not
    // change: the new rows and those they pushed down.
    updateGeometries();
    const int top = std::max(rowViewportPosition(from), 0);
    if (top < viewport()->height())
        viewport()->update(0, top, viewport()->width(), viewport()->height() - top);
}

QSize LogGridView::sizeHint() const
{
    const int width
        = horizontalHeader()->length() + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    return {width, QTableView::sizeHint().height()};
}
