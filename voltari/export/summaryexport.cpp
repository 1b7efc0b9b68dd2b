// SPDX-License-Identifier: GPL-3.0-or-later
#include "summaryexport.h"

#include "csvwriter.h"
#include "daycount.h"
#include "xlsxcells.h"
#include "xlsxtarget.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Writes the rows of an interval summary as CSV or as an .xlsx workbook with a chart.
// SummaryExport::write fetches the rows once and hands them to writeCsv or writeXlsx. Both take
// their titles from header(); the CSV gets its texts from cells(), while the workbook places typed
// values by Column, so the enum, header() and cells() must keep the same order. Neither writer
// touches the target until its output is complete: CsvWriter commits at the end, and the workbook
// is built under a temporary name and renamed.
enum Column {
    Start,
    Func,
    UnitColumn,
    Readings,
    Overloads,
    Min,
    Mean,
    Max,
    Outside,
    ChargeAh,
    ChargeMah,
    ColumnCount
};

// Decimals of the figures that are not readings: whole milliseconds
// outside, microampere-hours of charge.
constexpr int OutsideDecimals = 3;
constexpr int AhDecimals = 6;
constexpr int MahDecimals = 3;
// The most decimals the CSV prints for a reading, and the last index of SummaryBook's number
// formats.
constexpr int MaxDecimals = 9;

constexpr std::int64_t DayMs = 86'400'000;

// NaN becomes an empty cell, so a figure that does not exist is not mistaken for zero. The 'f'
// format never switches to an exponent: 0.00012 with 6 decimals is "0.000120".
QString fixed(double value, int decimals)
{
    return std::isnan(value) ? QString() : QString::number(value, 'f', decimals);
}

// Splits startMs into a day count and the milliseconds of that day. 2209211257125 is day 25569 and
// 49657125 ms, which is 1 January 1970, 13:47:37.125.
QDateTime startOf(const IntervalSummary::Row &row)
{
    const QDate date = DayCount::toDate(double(row.startMs / DayMs));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(row.startMs % DayMs)));
}

ExportStatus failed(ExportError error)
{
    return {ExportStatus::Failed, QStringLiteral("ExportIt"), std::move(error)};
}

ExportStatus writeCsv(const IntervalSummary &summary, const std::vector<IntervalSummary::Row> &rows,
                      const QString &fileName)
{
    CsvWriter csv(fileName);
    // The span looks into the temporary list header() returns, which lives only until this
    // condition has been evaluated.
    if (!csv.open() || !csv.writeRow(std::span<const QString>(SummaryExport::header())))
        return failed(csv.error());
    for (const IntervalSummary::Row &row : rows) {
        const QStringList cells = SummaryExport::cells(summary, row);
        if (!csv.writeRow(std::span<const QString>(cells)))
            return failed(csv.error());
    }
    if (!csv.commit())
        return failed(csv.error());
    return {};
}

// The kind the chart shows: the one with the most values.
int chartedKind(const IntervalSummary &summary)
{
    // Stays -1 when no kind has a value, which writeChart takes as no chart. The strict comparison
    // lets the earlier kind win a tie: counts of 0, 40 and 40 give index 1.
    int best = -1;
    std::int64_t most = 0;
    const auto &kinds = summary.statistics().kinds();
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (kinds[k].stats.values() > most) {
            most = kinds[k].stats.values();
            best = int(k);
        }
    }
    return best;
}

// Owns the libxlsxwriter workbook and the formats made in it. The formats belong to the workbook
// and go with it, so none of them may be used after close(). If the workbook cannot be created,
// book() is null and the other members must not be called.
class SummaryBook
{
public:
    explicit SummaryBook(const QString &path)
    {
        // Zeroed options leave the library's constant-memory mode off, so cells need not be
        // written in row order. tmpdir is a plain char pointer in the library's struct, hence the
        // cast.
        lxw_workbook_options options {};
        const QByteArray tmp = QFile::encodeName(QDir::tempPath());
        options.tmpdir = const_cast<char *>(tmp.constData());
        m_book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!m_book)
            return;
        m_header = workbook_add_format(m_book);
        format_set_bold(m_header);
        const QLocale locale;
        // Kept as a member because the chart axis needs the same format text later, through
        // stampFormat().
        m_stampFormat = XlsxCells::stampFormat(DayCount::dateFormat(locale) + u' '
                                               + DayCount::timeFormat(locale));
        m_stamp = workbook_add_format(m_book);
        format_set_num_format(m_stamp, m_stampFormat.constData());
    }
    // Frees a workbook that was never closed, without writing a file. After close() the pointer is
    // null and nothing is left to do.
    ~SummaryBook()
    {
        if (m_book)
            lxw_workbook_free(m_book);
    }
    SummaryBook(const SummaryBook &) = delete;
    SummaryBook &operator=(const SummaryBook &) = delete;

    lxw_workbook *book() const { return m_book; }
    lxw_format *header() const { return m_header; }
    lxw_format *stamp() const { return m_stamp; }
    const char *stampFormat() const { return m_stampFormat.constData(); }
    // Makes a format on first use and keeps it, so that all cells with the same decimals share one
    // instead of adding a format each to the workbook.
    lxw_format *number(int decimals)
    {
        lxw_format *&format = m_numbers[std::size_t(std::clamp(decimals, 0, MaxDecimals))];
        if (!format) {
            format = workbook_add_format(m_book);
            format_set_num_format(format, XlsxCells::numberFormat(decimals).constData());
        }
        return format;
    }
    // workbook_close frees the workbook even when it fails. The pointer is cleared first, or the
    // destructor would free it a second time.
    lxw_error close() { return workbook_close(std::exchange(m_book, nullptr)); }

private:
    lxw_workbook *m_book = nullptr;
    lxw_format *m_header = nullptr;
    lxw_format *m_stamp = nullptr;
    QByteArray m_stampFormat;
    std::array<lxw_format *, MaxDecimals + 1> m_numbers {};
};

// Leaves the cell blank for NaN, which a sheet cannot hold as a number; it matches the empty text
// of the CSV.
void writeNumber(lxw_worksheet *sheet, lxw_row_t r, int column, double value, lxw_format *format)
{
    if (!std::isnan(value))
        worksheet_write_number(sheet, r, lxw_col_t(column), value, format);
}

void writeChart(SummaryBook &book, const IntervalSummary &summary,
                const std::vector<IntervalSummary::Row> &rows)
{
    const int k = chartedKind(summary);
    if (k < 0)
        return;
    const MeasurementKind &kind = summary.statistics().kinds()[std::size_t(k)].kind;
    // The summary sheet mixes the rows of all kinds, but a chart series needs one unbroken range,
    // so the charted kind gets a sheet of its own.
    lxw_worksheet *data = workbook_add_worksheet(book.book(), "Chart data");
    lxw_chartsheet *sheet = workbook_add_chartsheet(book.book(), "Chart");
    lxw_chart *chart = workbook_add_chart(book.book(), LXW_CHART_SCATTER_STRAIGHT);
    if (!data || !sheet || !chart)
        return;
    const char *titles[] = {"Start", "Minimum", "Mean", "Maximum"};
    for (int c = 0; c < 4; ++c)
        worksheet_write_string(data, 0, lxw_col_t(c), titles[c], book.header());
    worksheet_set_column(data, 0, 0, 22, nullptr);
    lxw_row_t r = 0;
    for (const IntervalSummary::Row &row : rows) {
        // Intervals without values are skipped rather than left blank, so the line runs straight
        // across them. r ends as the last row filled: three matching rows give r = 3, and the
        // series below cover rows 1 to 3.
        if (row.kind != k || row.values == 0)
            continue;
        ++r;
        lxw_format *number = book.number(row.decimals);
        // A sheet stores a moment as days with a fraction: noon on day 25569 is 25569.5. Only the
        // format makes it show as a date.
        worksheet_write_number(data, r, 0, double(row.startMs) / double(DayMs), book.stamp());
        worksheet_write_number(data, r, 1, row.min(), number);
        worksheet_write_number(data, r, 2, row.mean(), number);
        worksheet_write_number(data, r, 3, row.max(), number);
    }
    const std::array<std::uint32_t, 3> colours {0x2E75B6, 0x1F1F1F, 0xC00000};
    for (int c = 1; c <= 3; ++c) {
        // The ranges are set by row and column numbers below, which spares building formula text
        // with the quoted sheet name.
        lxw_chart_series *series = chart_add_series(chart, nullptr, nullptr);
        chart_series_set_categories(series, "Chart data", 1, 0, r, 0);
        chart_series_set_values(series, "Chart data", 1, lxw_col_t(c), r, lxw_col_t(c));
        chart_series_set_name(series, titles[c]);
        lxw_chart_line line {};
        line.color = colours[std::size_t(c - 1)];
        line.width = 1.0;
        chart_series_set_line(series, &line);
        chart_series_set_marker_type(series, LXW_CHART_MARKER_NONE);
    }
    const QByteArray title = kind.name().toUtf8();
    chart_title_set_name(chart, title.constData());
    chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
    chart_axis_set_name(chart->x_axis, "Start");
    chart_axis_set_num_format(chart->x_axis, book.stampFormat());
    // The axis crosses at zero by default, so with negative readings its labels would run through
    // the curves; this keeps them at the bottom.
    chart_axis_set_label_position(chart->x_axis, LXW_CHART_AXIS_LABEL_POSITION_LOW);
    const QByteArray unit = kind.unit.toUtf8();
    chart_axis_set_name(chart->y_axis, unit.constData());
    chartsheet_set_chart(sheet, chart);
}

ExportStatus writeXlsx(const IntervalSummary &summary,
                       const std::vector<IntervalSummary::Row> &rows, const QString &fileName)
{
    // A sheet has 1'048'576 rows and the header takes one. Checked before the temporary file is
    // reserved, so this refusal has nothing to remove.
    constexpr std::size_t MaxRows = 1'048'575;
    if (rows.size() > MaxRows)
        return failed({ExportError::InvalidArgument,
                       QStringLiteral("%1 intervals are more than a sheet holds (%2): choose a "
                                      "longer interval")
                           .arg(rows.size())
                           .arg(MaxRows)});
    ExportError error;
    // From here on every failure has to remove this file. It must be on the target's file system,
    // since the rename at the end cannot cross to another.
    const QString temporary = XlsxTarget::reserveTemporary(fileName, &error);
    if (temporary.isEmpty())
        return failed(error);
    SummaryBook book(temporary);
    lxw_worksheet *sheet = book.book() ? workbook_add_worksheet(book.book(), "Summary") : nullptr;
    if (!sheet) {
        QFile::remove(temporary);
        return failed({ExportError::FileAccess, QStringLiteral("Cannot write %1").arg(fileName)});
    }
    const QStringList header = SummaryExport::header();
    for (int c = 0; c < ColumnCount; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), header[c].toUtf8().constData(),
                               book.header());
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_set_column(sheet, Start, Start, 22, nullptr);
    worksheet_set_column(sheet, Readings, ChargeMah, 13, nullptr);
    const auto &kinds = summary.statistics().kinds();
    lxw_row_t r = 0;
    for (const IntervalSummary::Row &row : rows) {
        ++r;
        // row.kind is an index into the kinds of the summary that made the row, so rows and
        // summary must belong together.
        const LogStatistics::Entry &entry = kinds[std::size_t(row.kind)];
        worksheet_write_number(sheet, r, Start, double(row.startMs) / double(DayMs), book.stamp());
        worksheet_write_string(sheet, r, Func, entry.kind.func.toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, r, UnitColumn, entry.kind.unit.toUtf8().constData(), nullptr);
        worksheet_write_number(sheet, r, Readings, double(row.readings), nullptr);
        worksheet_write_number(sheet, r, Overloads, double(row.overloads), nullptr);
        lxw_format *value = book.number(row.decimals);
        writeNumber(sheet, r, Min, row.min(), value);
        writeNumber(sheet, r, Mean, row.mean(), value);
        writeNumber(sheet, r, Max, row.max(), value);
        writeNumber(sheet, r, Outside, double(row.outsideMs) / 1000.0,
                    book.number(OutsideDecimals));
        // A kind that carries no charge leaves both cells blank, so it cannot be read as a charge
        // of zero.
        if (entry.carriesCharge) {
            const double ah = CurrentCharge::ampHours(row.coulombs);
            writeNumber(sheet, r, ChargeAh, ah, book.number(AhDecimals));
            writeNumber(sheet, r, ChargeMah, ah * 1000.0, book.number(MahDecimals));
        }
    }
    worksheet_autofilter(sheet, 0, 0, r, ColumnCount - 1);
    // Must come before the close, which writes the file and frees the workbook.
    writeChart(book, summary, rows);

    // Cleared so that an older error is not blamed for a failed close, and read right after it
    // because removing the temporary file may change errno.
    errno = 0;
    const lxw_error closed = book.close();
    const int closeErrno = errno;
    if (closed != LXW_NO_ERROR) {
        QFile::remove(temporary);
        return failed(XlsxTarget::libraryError(closed, closeErrno, fileName));
    }
    // std::rename replaces an existing file, which QFile::rename refuses to do. On POSIX systems
    // the swap is one step, so the target is either the old file or the complete new one.
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(fileName).constData())
        != 0) {
        const int e = errno;
        QFile::remove(temporary);
        return failed(ExportError::fromErrno(e, QStringLiteral("Cannot write %1").arg(fileName)));
    }
    return {};
}

} // namespace

namespace SummaryExport {

QStringList header()
{
    return {QStringLiteral("Start"),
            QStringLiteral("Func"),
            QStringLiteral("Unit"),
            QStringLiteral("Readings"),
            QStringLiteral("Overloads"),
            QStringLiteral("Min"),
            QStringLiteral("Mean"),
            QStringLiteral("Max"),
            QStringLiteral("Outside limits (s)"),
            QStringLiteral("Charge (Ah)"),
            QStringLiteral("Charge (mAh)")};
}

QStringList cells(const IntervalSummary &summary, const IntervalSummary::Row &row)
{
    const LogStatistics::Entry &entry = summary.statistics().kinds()[std::size_t(row.kind)];
    const QDateTime start = startOf(row);
    const int decimals = std::min(row.decimals, MaxDecimals);
    const double ah = CurrentCharge::ampHours(row.coulombs);
    // Milliseconds appear in the start only when there are any: "13:47:37.125" but "13:47:37". The
    // charge is given twice from one value: 0.0125 Ah becomes "0.012500" and "12.500".
    return {
        start.toString(row.startMs % 1000 ? Qt::ISODateWithMs : Qt::ISODate),
        entry.kind.func,
        entry.kind.unit,
        QString::number(row.readings),
        QString::number(row.overloads),
        fixed(row.min(), decimals),
        fixed(row.mean(), decimals),
        fixed(row.max(), decimals),
        fixed(double(row.outsideMs) / 1000.0, OutsideDecimals),
        entry.carriesCharge ? fixed(ah, AhDecimals) : QString(),
        entry.carriesCharge ? fixed(ah * 1000.0, MahDecimals) : QString(),
    };
}

ExportStatus write(const IntervalSummary &summary, const QString &fileName, ExportFormat format)
{
    const std::vector<IntervalSummary::Row> rows = summary.rows();
    // Decided before any file is opened, so an empty summary leaves an existing file as it was.
    if (rows.empty())
        return {ExportStatus::NoData,
                QStringLiteral("ExportIt"),
                {ExportError::InvalidArgument, QStringLiteral("No data")}};
    return format == ExportFormat::Xlsx ? writeXlsx(summary, rows, fileName)
                                        : writeCsv(summary, rows, fileName);
}

} // namespace SummaryExport
