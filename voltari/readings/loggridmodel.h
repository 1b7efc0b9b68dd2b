// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "displaytext.h"
#include "stamptexts.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QStringList>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

struct PanelState;
struct ReadingRecord;

// The log grid: one row of texts per reading, copied from the display panel
// right after the reading was decoded, plus a trailing empty row that the
// next reading fills. Model row r is grid row r + 1 (grid row 0 holds the
// headings, which the model gives as its horizontal header).
class LogGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int ColumnCount = 7;
    // Headings and column widths in characters, trailing blanks included.
    static constexpr const char *Layout = "Func |MainDisp|Unit|SubDisp|Unit|Time    |Date      ";
    // The grid keeps its newest rows in view from this many rows on.
    static constexpr int ScrollFromRowCount = 25;

    explicit LogGridModel(QObject *parent = nullptr);

    // Back to the start-up layout: the heading row and one empty row.
    void reset();

    // Lists one reading in the empty last row and adds a new empty row.
    // Returns true when the view should scroll the last row to the top.
    bool AddGridRow(const PanelState &panel, const ReadingRecord &record);

    // Lists a run of readings as ShowReading and AddGridRow would one after
    // the other, leaving the panel as the last one left it; the view hears
    // of the run once. Returns what AddGridRow returns for the last.
    bool AddGridRows(PanelState &panel, std::span<const ReadingRecord> records);

    // Rows counted as the grid counts them: headings, readings, empty row.
    int gridRowCount() const { return int(m_rows.size()) + 2; }
    int readingRowCount() const { return int(m_rows.size()); }
    // A cell by grid row; row 0 gives the headings with their blanks.
    QString cellText(int gridRow, int column) const;

    // A copy of the rows with formatters of its own, to be read on another
    // thread while this one goes on serving its view.
    std::unique_ptr<LogGridModel> snapshot() const;

    // The cell texts of one row at a time, in one buffer that is reused from
    // row to row, so that listing a whole log makes no string per cell.
    // Each reader of the grid (each thread) has its own.
    class RowTexts
    {
    public:
        QStringView cell(int column) const
        {
            const auto c = std::size_t(column);
            return c < m_ends.size() ? m_line.view().sliced(m_begins[c], m_ends[c] - m_begins[c])
                                     : QStringView();
        }
        // The cells joined by the separator given to rowTexts.
        QStringView line() const { return m_line.view(); }

    private:
        friend class LogGridModel;
        TextBuffer m_line;
        std::array<qsizetype, ColumnCount> m_begins {};
        std::array<qsizetype, ColumnCount> m_ends {};
        StampTexts::Memory m_stamps;
    };
    // Fills `texts` with the cells of a grid row, as cellText gives them.
    void rowTexts(int gridRow, RowTexts &texts, QChar separator = u'\t') const;
    // A reading row's MainDisp cell in its compact form, with the row's
    // function code and main unit (row 0 is the first reading).
    struct MainCell
    {
        std::uint8_t function;
        DisplayText text;
        Unit unit;
    };
    MainCell mainCell(int readingRow) const;
    // The SubDisp cell in the same form, with the row's secondary unit.
    MainCell subCell(int readingRow) const;

    // An optional look for the MainDisp cells (readings outside their
    // limits are drawn red): asked for their foreground by reading row.
    using MainDispForeground = std::function<QVariant(int readingRow)>;
    void setMainDispForeground(MainDispForeground foreground);
    // The look changed: views repaint the MainDisp column.
    void mainDispForegroundChanged();

    static QStringList headings();
    static int columnWidthChars(int column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // Texts are kept in the panel's compact form and formatted when read.
    // An arrival stamp as the clock writes it (a whole day and a time of
    // day) fits in two 32-bit numbers; any other stamp, as a foreign file
    // may hold, is kept whole in m_oddStamps and the row holds its index.
    struct Row
    {
        std::int32_t mainCount;
        std::int32_t subCount;
        std::int32_t day; // or the index into m_oddStamps
        std::int32_t msOfDay; // -1: the stamp is odd
        DisplayText::Kind mainKind;
        Unit mainUnit;
        DisplayText::Kind subKind;
        Unit subUnit;
        std::uint8_t function;
    };
    static_assert(sizeof(Row) == 24);
    struct Stamp
    {
        double date;
        double time;
    };

    Row makeRow(const PanelState &panel, const ReadingRecord &record);
    void appendCell(TextBuffer &out, const Row &row, int column, StampTexts::Memory &memory) const;

    // A deque grows without copying or doubling what it holds.
    std::deque<Row> m_rows;
    std::vector<Stamp> m_oddStamps;
    QLocale m_locale;
    QString m_decimalPoint;
    StampTexts m_stamps;
    // What cellText keeps from one call to the next.
    mutable StampTexts::Memory m_cellTextMemory;
    mutable TextBuffer m_cellText;
    MainDispForeground m_mainDispForeground;
};
