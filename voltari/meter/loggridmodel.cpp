/*
 * Keeps the log table's readings as small rows of counts, kinds and units and builds a cell's text
 * only when it is asked for. New rows come from makeRow(), which takes the values from the panel
 * and the time from the record. cellText() counts grid rows with the headings as row 0, so the
 * first reading is grid row 1, while data() and mainCell() are given the reading's own index from
 * 0.
 */
#include "loggridmodel.h"

#include "panelstate.h"
#include "readingrecord.h"
#include "showreading.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double msPerDay = 86'400'000.0;

bool isWholeDay(double d)
{
    // The limits keep the later cast to 32 bits in range; a NaN fails the comparisons and counts
    // as not whole.
    return d >= -2e9 && d <= 2e9 && d == std::trunc(d);
}

} // namespace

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
    // A column is as wide as its heading, so changing a heading's length in Layout changes the
    // width too.
    return column >= 0 && column < list.size() ? int(list[column].size()) : 0;
}

void LogGridModel::reset()
{
    beginResetModel();
    // Swapping with an empty container gives up the memory, which clear() need not do. Both must
    // go together, since rows hold indexes into m_oddStamps.
    std::deque<Row>().swap(m_rows);
    std::vector<Stamp>().swap(m_oddStamps);
    endResetModel();
}

LogGridModel::Row LogGridModel::makeRow(const PanelState &panel, const ReadingRecord &record)
{
    Row row {
        panel.mainText.count(),
        panel.subText.count(),
        0,
        -1,
        panel.mainText.kind(),
        panel.mainUnit,
        panel.subText.kind(),
        panel.subUnit,
        record.functionCode(),
    };
    // Times are shown to the millisecond at most, so keeping the rounded
    // milliseconds loses nothing the grid shows.
    if (isWholeDay(record.date) && record.time >= 0.0 && record.time < 1.0) {
        row.day = std::int32_t(record.date);
        // Rounding can reach the next midnight: a time of 0.9999999999 gives 86,400,000 and is
        // capped at 86,399,999, while 0.5 gives 43,200,000.
        row.msOfDay
            = std::int32_t(std::min<long long>(std::llround(record.time * msPerDay), msPerDay - 1));
    } else {
        // A date or time that does not fit is kept unrounded in m_oddStamps; day then holds its
        // index and msOfDay stays -1 as the mark.
        row.day = std::int32_t(m_oddStamps.size());
        m_oddStamps.push_back({record.date, record.time});
    }
    return row;
}

bool LogGridModel::AddGridRow(const PanelState &panel, const ReadingRecord &record)
{
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.push_back(makeRow(panel, record));
    endInsertRows();
    return gridRowCount() >= ScrollFromRowCount;
}

bool LogGridModel::AddGridRows(PanelState &panel, std::span<const ReadingRecord> records)
{
    // An empty range would give beginInsertRows() a last row before its first.
    if (records.empty())
        return gridRowCount() >= ScrollFromRowCount;
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at + int(records.size()) - 1);
    for (const ReadingRecord &record : records) {
        // The panel must be given the record before makeRow() reads the values from it; after the
        // loop it has been through all the records.
        ShowReading(panel, record);
        m_rows.push_back(makeRow(panel, record));
    }
    endInsertRows();
    return gridRowCount() >= ScrollFromRowCount;
}

LogGridModel::Stamp LogGridModel::stampOf(const Row &row) const
{
    if (row.msOfDay < 0)
        return m_oddStamps[std::size_t(row.day)];
    return {double(row.day), row.msOfDay / msPerDay};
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
        return m_dates.text(stampOf(row).time);
    case 6:
        return m_dates.text(stampOf(row).date);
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
    case Qt::ForegroundRole:
        if (index.column() == 1 && m_mainDispForeground && index.row() < readingRowCount())
            return m_mainDispForeground(index.row());
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == 1 || index.column() == 3)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignTop));
        return {};
    default:
        return {};
    }
}

LogGridModel::MainCell LogGridModel::mainCell(int readingRow) const
{
    // The caller must pass a row from 0 to readingRowCount() - 1.
    const Row &row = m_rows[std::size_t(readingRow)];
    return {row.function, DisplayText(row.mainKind, row.mainCount), row.mainUnit};
}

void LogGridModel::setMainDispForeground(MainDispForeground foreground)
{
    m_mainDispForeground = std::move(foreground);
    mainDispForegroundChanged();
}

void LogGridModel::mainDispForegroundChanged()
{
    // Colours are asked for each time data() needs one and are not stored, so the views only have
    // to hear that column 1 changed. Without rows there is no last reading to report.
    if (!m_rows.empty())
        emit dataChanged(index(0, 1), index(readingRowCount() - 1, 1), {Qt::ForegroundRole});
}

QVariant LogGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return headings().value(section);
}
