// SPDX-License-Identifier: GPL-3.0-or-later
#include "loggridmodel.h"

#include "panelstate.h"
#include "readingrecord.h"
#include "showreading.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps a log of decoded meter readings as compact rows and serves them as a table. Rows enter
// through AddGridRow or AddGridRows, which copy the panel's counts, kinds and units with makeRow.
// Text is made only on reading, when cellText and rowTexts both go through appendCell. A row whose
// stamp does not fit the compact form points into m_oddStamps, so the two containers must be
// filled, cleared and copied together.
constexpr double msPerDay = 86'400'000.0;

bool isWholeDay(double d)
{
    // The bounds keep a later cast to a 32-bit integer in range, and NaN fails the comparisons.
    return d >= -2e9 && d <= 2e9 && d == std::trunc(d);
}

} // namespace

// m_locale is declared before the decimal point and the stamp texts, so it is ready when they are
// built from it.
LogGridModel::LogGridModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_decimalPoint(m_locale.decimalPoint())
    , m_stamps(m_locale)
{
}

QStringList LogGridModel::headings()
{
    // Splitting keeps the trailing blanks, which columnWidthChars counts: "Time    " gives 8.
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
    // Swapping with an empty container also releases the storage, which clear() need not do.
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
        // A time just below 1.0 can round up to 86,400,000, so it is capped at 86,399,999; 0.5
        // gives 43,200,000.
        row.msOfDay
            = std::int32_t(std::min<long long>(std::llround(record.time * msPerDay), msPerDay - 1));
    } else {
        // The index is taken before the push, so it names the stamp about to be added; msOfDay
        // stays -1 to mark the row.
        row.day = std::int32_t(m_oddStamps.size());
        m_oddStamps.push_back({record.date, record.time});
    }
    return row;
}

bool LogGridModel::AddGridRow(const PanelState &panel, const ReadingRecord &record)
{
    const int at = int(m_rows.size());
    // The new row goes in at the empty row's position and pushes that one down.
    beginInsertRows({}, at, at);
    m_rows.push_back(makeRow(panel, record));
    endInsertRows();
    // Two rows are counted besides the readings, so this turns true with the 23rd reading.
    return gridRowCount() >= ScrollFromRowCount;
}

bool LogGridModel::AddGridRows(PanelState &panel, std::span<const ReadingRecord> records)
{
    // An empty run would give beginInsertRows a last row before its first.
    if (records.empty())
        return gridRowCount() >= ScrollFromRowCount;
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at + int(records.size()) - 1);
    for (const ReadingRecord &record : records) {
        // The panel carries over from record to record, because ShowReading leaves old texts
        // standing for codes it has no row for. Each record must therefore be decoded in order and
        // copied before the next.
        ShowReading(panel, record);
        m_rows.push_back(makeRow(panel, record));
    }
    endInsertRows();
    return gridRowCount() >= ScrollFromRowCount;
}

void LogGridModel::appendCell(TextBuffer &out, const Row &row, int column,
                              StampTexts::Memory &memory) const
{
    switch (column) {
    case 0:
        out.append(functionNameView(row.function));
        break;
    case 1:
        DisplayText(row.mainKind, row.mainCount).appendTrimmedText(out, m_decimalPoint);
        break;
    case 2:
        out.append(unitTextView(row.mainUnit));
        break;
    case 3:
        DisplayText(row.subKind, row.subCount).appendTrimmedText(out, m_decimalPoint);
        break;
    case 4:
        out.append(unitTextView(row.subUnit));
        break;
    case 5:
        // The sign of msOfDay decides what day means: a day number, or an index into m_oddStamps.
        if (row.msOfDay >= 0)
            m_stamps.appendTime(out, row.msOfDay, memory);
        else
            m_stamps.appendGeneral(out, m_oddStamps[std::size_t(row.day)].time, memory);
        break;
    case 6:
        if (row.msOfDay >= 0)
            m_stamps.appendDay(out, row.day, memory);
        else
            m_stamps.appendGeneral(out, m_oddStamps[std::size_t(row.day)].date, memory);
        break;
    default:
        break;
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
    // The buffer and memory are shared by all calls despite the const, so two threads must not
    // call this on one model; rowTexts uses the caller's own instead.
    m_cellText.clear();
    appendCell(m_cellText, m_rows[std::size_t(gridRow - 1)], column, m_cellTextMemory);
    return m_cellText.toString();
}

void LogGridModel::rowTexts(int gridRow, RowTexts &texts, QChar separator) const
{
    texts.m_line.clear();
    const Row *row = gridRow >= 1 && gridRow <= readingRowCount()
        ? &m_rows[std::size_t(gridRow - 1)]
        : nullptr;
    for (int c = 0; c < ColumnCount; ++c) {
        if (c > 0)
            texts.m_line.append(separator.unicode());
        const auto i = std::size_t(c);
        // Offsets are stored rather than views, so they hold while the line grows; the separator
        // lies outside both cells.
        texts.m_begins[i] = texts.m_line.size();
        if (row)
            appendCell(texts.m_line, *row, c, texts.m_stamps);
        else if (gridRow == 0)
            texts.m_line.append(headings().at(c));
        texts.m_ends[i] = texts.m_line.size();
    }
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
        // The trailing empty row has no reading to ask about.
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
    // The row is not checked here; the caller must pass 0 to readingRowCount() - 1.
    const Row &row = m_rows[std::size_t(readingRow)];
    return {row.function, DisplayText(row.mainKind, row.mainCount), row.mainUnit};
}

LogGridModel::MainCell LogGridModel::subCell(int readingRow) const
{
    const Row &row = m_rows[std::size_t(readingRow)];
    return {row.function, DisplayText(row.subKind, row.subCount), row.subUnit};
}

void LogGridModel::setMainDispForeground(MainDispForeground foreground)
{
    // An empty function brings back the default look.
    m_mainDispForeground = std::move(foreground);
    mainDispForegroundChanged();
}

void LogGridModel::mainDispForegroundChanged()
{
    // Without readings the last index would be row -1.
    if (!m_rows.empty())
        emit dataChanged(index(0, 1), index(readingRowCount() - 1, 1), {Qt::ForegroundRole});
}

QVariant LogGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return headings().value(section);
}

std::unique_ptr<LogGridModel> LogGridModel::snapshot() const
{
    // The copy has no parent and belongs to the caller. It does not take over the foreground
    // function, and the rows must not change while they are copied.
    auto copy = std::make_unique<LogGridModel>();
    copy->m_rows = m_rows;
    copy->m_oddStamps = m_oddStamps;
    return copy;
}
