#include "loggridmodel.h"

#include "panelstate.h"
#include "readingrecord.h"
#include "showreading.h"

LogGridModel::LogGridModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_dates(m_locale)
{
}

QStringList LogGridModel::headings()
{
    static const QStringList list = QString::fromLatin1(Layout).split(u'|');
    return list;
}

int LogGridModel::columnWidthChars(int column)
{
    const QStringList &list = headings();
    return column >= 0 && column < list.size() ? int(list[column].size()) : 0;
}

void LogGridModel::reset()
{
    beginResetModel();
    std::deque<Row>().swap(m_rows);
    endResetModel();
}

bool LogGridModel::AddGridRow(const PanelState &panel, const ReadingRecord &record)
{
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.push_back(Row {
            record.time,
            record.date,
            panel.mainText.count(),
            panel.subText.count(),
            panel.mainText.kind(),
            panel.mainUnit,
            panel.subText.kind(),
            panel.subUnit,
            record.functionCode(),
    });
    endInsertRows();
    return gridRowCount() >= ScrollFromRowCount;
}

QString LogGridModel::rowText(const Row &row, int column) const
{
    switch (column) {
    case 0:
        return functionName(row.function);
    case 1:
        return DisplayText(row.mainKind, row.mainCount).trimmedText(m_locale);
    case 2:
        return unitText(row.mainUnit);
    case 3:
        return DisplayText(row.subKind, row.subCount).trimmedText(m_locale);
    case 4:
        return unitText(row.subUnit);
    case 5:
        return m_dates.text(row.time);
    case 6:
        return m_dates.text(row.date);
    default:
        return {};
    }
}

QString LogGridModel::cellText(int gridRow, int column) const
{
    if (column < 0 || column >= ColumnCount)
        return {};
    if (gridRow == 0)
        return headings().value(column);
    if (gridRow < 1 || gridRow > readingRowCount())
        return {};
    return rowText(m_rows[std::size_t(gridRow - 1)], column);
}

int LogGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : readingRowCount() + 1;
}

int LogGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LogGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row() + 1, index.column());
    case Qt::TextAlignmentRole:
        if (index.column() == 1 || index.column() == 3)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignTop));
        return {};
    default:
        return {};
    }
}

QVariant LogGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return headings().value(section);
}
