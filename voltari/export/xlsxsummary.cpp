// SPDX-License-Identifier: GPL-3.0-or-later
#include "xlsxsummary.h"
#include "xlsxsheetrows.h"

#include "loggridmodel.h"
#include "readinglog.h"
#include "xlsxcells.h"

#include <QStringList>

#include <xlsxwriter.h>

#include <cmath>

namespace {

// Arrival as a day count, as the sheets hold stamps; NaN where the stamp is
// not one a sheet holds.
double arrivalDays(const ReadingRecord &record)
{
    // The sum is whole days plus the fraction of a day: date 45000 and time 0.5 give 45000.5. NaN
    // marks a stamp that has no place in a number cell, so callers test with isfinite instead of
    // asking for the stamp's kind again.
    const double days = record.date + record.time;
    return XlsxCells::stampKind(days) != XlsxCells::Stamp::Text ? days : std::nan("");
}

// Leaves the cell empty when the value is NaN or infinite, since a number cell can hold neither.
// The other cells of the row keep their places because every call names its column.
void writeNumber(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, double value,
                 lxw_format *format = nullptr)
{
    if (std::isfinite(value))
        worksheet_write_number(sheet, row, column, value, format);
}

// Column letters count in base 26 with digits 1 to 26 and no zero, hence the one added at the
// start and the one taken off at each step. Column 25 gives "Z"; column 27 starts as 28, yields B,
// goes on with 1, yields A, and so gives "AB".
QString columnName(int column)
{
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

} // namespace

XlsxSummary::XlsxSummary(const LogGridModel &grid, const ReadingLog &log)
    : m_grid(grid)
    , m_log(log)
{
    // A negative row count is raised to 0 first, as the cast would turn it into an enormous size.
    m_kinds.reserve(std::size_t(std::max(grid.readingRowCount(), 0)));
}

// Has to be called for each index from 0 in order: the kind is appended, and chartPoints takes its
// place in m_kinds as the reading's index. An index the log does not contain still appends NoKind,
// which keeps the later places right.
void XlsxSummary::add(int index)
{
    std::uint8_t kind = NoKind;
    if (m_log.contains(index)) {
        const LogGridModel::MainCell cell = m_grid.mainCell(index);
        const int at = m_statistics.add(cell.function, cell.text, cell.unit,
                                        Measurement::arrivalSeconds(m_log.at(index)), index);
        // A kind's slot must fit in a byte below NoKind. Readings of slot 255 or higher stay in
        // the statistics but are marked NoKind, and chartedKind stops at the same bound, so such a
        // kind is not charted.
        if (at >= 0 && at < NoKind)
            kind = std::uint8_t(at);
    }
    m_kinds.push_back(kind);
}

int XlsxSummary::chartedKind() const
{
    // Starting from 0 with a strict comparison leaves -1 when no kind has a value. With counts 5,
    // 9 and 9 the result is 1.
    int best = -1;
    std::int64_t most = 0;
    const auto &kinds = m_statistics.kinds();
    for (std::size_t k = 0; k < kinds.size() && k < NoKind; ++k) {
        // The first of equally frequent kinds, as the statistics list them.
        if (kinds[k].stats.values() > most) {
            most = kinds[k].stats.values();
            best = int(k);
        }
    }
    return best;
}

void XlsxSummary::writeStatistics(lxw_worksheet *sheet, const Formats &formats) const
{
    const QStringList header {
        QStringLiteral("Func"),      QStringLiteral("Unit"),   QStringLiteral("Readings"),
        QStringLiteral("Overloads"), QStringLiteral("Min"),    QStringLiteral("Max"),
        QStringLiteral("Mean"),      QStringLiteral("StdDev"), QStringLiteral("From"),
        QStringLiteral("To"),
    };
    for (int c = 0; c < header.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), header[c].toUtf8().constData(),
                               formats.header);
    worksheet_freeze_panes(sheet, 1, 0);

    lxw_row_t row = 1;
    // Rows follow the order in which the statistics hold the kinds, without sorting.
    for (const LogStatistics::Entry &entry : m_statistics.kinds()) {
        const RunningStats &s = entry.stats;
        worksheet_write_string(sheet, row, 0, entry.kind.func.toUtf8().constData(), nullptr);
        if (!entry.kind.unit.isEmpty())
            worksheet_write_string(sheet, row, 1, entry.kind.unit.toUtf8().constData(), nullptr);
        worksheet_write_number(sheet, row, 2, double(s.readings()), nullptr);
        worksheet_write_number(sheet, row, 3, double(s.overloads()), nullptr);
        // These figures and the stamps go through writeNumber, so one that is not finite leaves an
        // empty cell, while the counts above are written as they are.
        writeNumber(sheet, row, 4, s.min());
        writeNumber(sheet, row, 5, s.max());
        writeNumber(sheet, row, 6, s.mean());
        writeNumber(sheet, row, 7, s.stdDev());
        // The statistics keep the indices given to add, so the stamp is read back from the log,
        // once the index is known to be in it.
        if (m_log.contains(int(s.firstIndex())))
            writeNumber(sheet, row, 8, arrivalDays(m_log.at(int(s.firstIndex()))), formats.stamp);
        if (m_log.contains(int(s.lastIndex())))
            writeNumber(sheet, row, 9, arrivalDays(m_log.at(int(s.lastIndex()))), formats.stamp);
        ++row;
    }
    // One width per header entry: the loop below runs to the header's size, so a new column needs
    // a width here as well.
    const double widths[] = {7, 6, 10, 10, 12, 12, 12, 12, 22, 22};
    for (int c = 0; c < header.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
}

// Finds the readings through the kinds add noted, so it gives a full answer only after the last
// reading has been added. Indices come out in rising order, which is log order.
std::vector<int> XlsxSummary::chartPoints() const
{
    const int kind = chartedKind();
    std::vector<int> points;
    if (kind < 0)
        return points;
    // Sized by the kind's count of values; readings dropped for their stamp make the result
    // shorter.
    points.reserve(std::size_t(m_statistics.kinds()[std::size_t(kind)].stats.values()));
    for (std::size_t i = 0; i < m_kinds.size(); ++i) {
        if (m_kinds[i] != kind)
            continue;
        const LogGridModel::MainCell cell = m_grid.mainCell(int(i));
        // Both tests are made here so that writeChartRows can write each point's two cells without
        // checking again.
        if (Measurement::valueOf(cell.text, cell.unit).hasValue()
            && std::isfinite(arrivalDays(m_log.at(int(i)))))
            points.push_back(int(i));
    }
    return points;
}

// Needs a charted kind, since the -1 of chartedKind would be used as an index; points that are not
// empty imply one. rowsPerSheet must be above zero and the same as in writeChartRows, or the
// ranges would not match the rows.
void XlsxSummary::writeChart(const std::vector<int> &points, lxw_worksheet *data,
                             const char *dataName, lxw_chart *chart, const Formats &formats,
                             int rowsPerSheet) const
{
    const MeasurementKind &measured = m_statistics.kinds()[std::size_t(chartedKind())].kind;

    const QByteArray valueTitle = measured.name().toUtf8();
    // Division rounded up: 2500 points at 1000 per pair give 3499 / 1000 = 3 pairs.
    const int pairs
        = int((points.size() + std::size_t(rowsPerSheet) - 1) / std::size_t(rowsPerSheet));
    for (int p = 0; p < pairs; ++p) {
        worksheet_write_string(data, 0, lxw_col_t(2 * p), "Arrival", formats.header);
        worksheet_write_string(data, 0, lxw_col_t(2 * p + 1), valueTitle.constData(),
                               formats.header);
    }
    for (int p = 0; p < pairs; ++p) {
        worksheet_set_column(data, lxw_col_t(2 * p), lxw_col_t(2 * p), 22, nullptr);
        worksheet_set_column(data, lxw_col_t(2 * p + 1), lxw_col_t(2 * p + 1), 12, nullptr);
    }

    // One series per column pair, drawn alike, so the line runs on.
    for (int p = 0; p < pairs; ++p) {
        // Every pair but the last is full. With 2500 points at 1000 per pair, the last one holds
        // 2500 - 2000 = 500.
        const int last = p + 1 < pairs ? rowsPerSheet : int(points.size()) - p * rowsPerSheet;
        const QByteArray quoted = QByteArray("'") + dataName + "'!";
        // Ranges start at row 2, below the header, so they end at last + 1. A full second pair of
        // 1000 points has its arrivals in $C$2:$C$1001 and its values in column D.
        const QByteArray x = quoted
            + QStringLiteral("$%1$2:$%1$%2").arg(columnName(2 * p)).arg(last + 1).toLatin1();
        const QByteArray y = quoted
            + QStringLiteral("$%1$2:$%1$%2").arg(columnName(2 * p + 1)).arg(last + 1).toLatin1();
        lxw_chart_series *series = chart_add_series(chart, x.constData(), y.constData());
        lxw_chart_line line {};
        line.color = 0x1F4E79;
        line.width = 1.0;
        chart_series_set_line(series, &line);
        chart_series_set_marker_type(series, LXW_CHART_MARKER_NONE);
    }
    chart_title_set_name(chart, valueTitle.constData());
    // A legend would list each column pair as a series of its own, though together they are one
    // line.
    chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
    chart_axis_set_name(chart->x_axis, "Arrival");
    chart_axis_set_num_format(chart->x_axis, formats.time);
    // The time axis crosses the value axis at zero; with negative values
    // that is mid-plot, so its labels go below the plot instead.
    chart_axis_set_label_position(chart->x_axis, LXW_CHART_AXIS_LABEL_POSITION_LOW);
    chart_axis_set_name(chart->y_axis, measured.unit.toUtf8().constData());
}

// Goes across the pairs row by row, because a row's cells have to be together in the sheet's XML.
// The points of one row are therefore rowsPerSheet apart in `points`.
bool XlsxSummary::writeChartRows(const std::vector<int> &points, int rowsPerSheet, int stampStyle,
                                 XlsxSheetRows &rows, const std::function<bool()> &flush,
                                 ChartRange *range) const
{
    const int pairs
        = int((points.size() + std::size_t(rowsPerSheet) - 1) / std::size_t(rowsPerSheet));
    // The first pair is the fullest, so its length is the number of rows.
    const int count = int(std::min<std::size_t>(points.size(), std::size_t(rowsPerSheet)));
    for (int r = 0; r < count; ++r) {
        // Rows count from 1 here and row 1 is the header, so the first point goes to row 2.
        rows.beginRow(r + 2);
        for (int p = 0; p < pairs; ++p) {
            // With 1000 rows per pair, r = 3 and p = 2 pick point 2003.
            const std::size_t k = std::size_t(p) * std::size_t(rowsPerSheet) + std::size_t(r);
            // Only the last pair can run short, so nothing further right is left out.
            if (k >= points.size())
                break;
            const int i = points[k];
            const LogGridModel::MainCell cell = m_grid.mainCell(i);
            rows.number(2 * p, arrivalDays(m_log.at(i)), stampStyle);
            rows.number(2 * p + 1, Measurement::valueOf(cell.text, cell.unit).value, 0);
        }
        rows.endRow();
        // On this early return `range` is left as the caller set it.
        if (!flush())
            return false;
    }
    *range = {count + 1, std::max(2 * pairs - 1, 1)};
    return true;
}
