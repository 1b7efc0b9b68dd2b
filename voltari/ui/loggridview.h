// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTableView>

class QScrollBar;

// The log grid's view. A reading only ever adds rows, and the view then
// scrolls them into sight: the rows above keep their pixels (a scroll moves
// them by a blit), so only the rows from the first new one down are painted
// again, instead of every visible cell of the grid.
class LogGridView : public QTableView
{
    Q_OBJECT

public:
    explicit LogGridView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    void doItemsLayout() override;
    // As wide as all its columns and the vertical scroll bar.
    QSize sizeHint() const override;

private:
    // Whether the scroll area's policy shows this bar at its present range.
    bool barNeeded(const QScrollBar *bar) const;
    void rowsAdded(const QModelIndex &parent, int first);

    QList<QMetaObject::Connection> m_connections;
    // The first row added since the last layout; -1 for none.
    int m_addedFrom = -1;
    // Something other than added rows changed: the next layout repaints all.
    bool m_wholeLayout = true;
};
