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
    // The columns' own widths. While the view has room for every column
    // at the width of its texts in sight, each takes that much where it is
    // more; otherwise they keep these.
    void setColumnWidths(const QList<int> &widths);
    // As wide as all its columns, each whole, and the vertical scroll bar.
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int wholeWidth(int column) const;
    // The columns' own widths, or their whole ones when all fit.
    void fitColumns();
    // A cell of the rows from `first` on is wider than its column.
    bool widerThanItsColumn(int first) const;
    // Whether the scroll area's policy shows this bar at its present range.
    bool barNeeded(const QScrollBar *bar) const;
    void rowsAdded(const QModelIndex &parent, int first);

    QList<QMetaObject::Connection> m_connections;
    // The first row added since the last layout; -1 for none.
    int m_addedFrom = -1;
    // Something other than added rows changed: the next layout repaints all.
    bool m_wholeLayout = true;
    QList<int> m_widths;
};
