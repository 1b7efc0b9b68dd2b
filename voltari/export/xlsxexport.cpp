// SPDX-License-Identifier: GPL-3.0-or-later
#include "xlsxexport.h"

#include "daycount.h"
#include "deflatespool.h"
#include "loggridmodel.h"
#include "readinglog.h"
#include "xlsxcells.h"
#include "xlsxsheetrows.h"
#include "xlsxsplice.h"
#include "xlsxsummary.h"
#include "xlsxtarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int TimeColumn = 5;
constexpr int DateColumn = 6;

ExportStatus failed(ExportError error)
{
    return {ExportStatus::Failed, QStringLiteral("ExportIt"), std::move(error)};
}

// The workbook being written, with its formats made once.
class Workbook
{
public:
    Workbook(const QString &path, const QString &tmpDir)
        : m_tmpDir(QFile::encodeName(tmpDir))
    {
        lxw_workbook_options options {};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tmpDir.data();
        options.use_zip64 = LXW_TRUE;
        m_book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!m_book)
            return;
        m_header = workbook_add_format(m_book);
        format_set_bold(m_header);
        const QLocale locale;
        m_timeFormat = XlsxCells::stampFormat(DayCount::timeFormat(locale));
        m_time = addFormat(m_timeFormat);
        m_date = addFormat(XlsxCells::stampFormat(DayCount::dateFormat(locale)));
        m_dateTime = addFormat(XlsxCells::stampFormat(DayCount::dateFormat(locale) + u' '
                                                      + DayCount::timeFormat(locale)));
    }
    ~Workbook() { discard(); }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    lxw_workbook *book() const { return m_book; }
    lxw_format *header() const { return m_header; }
    XlsxSummary::Formats summaryFormats() const
    {
        return {m_header, m_dateTime, m_timeFormat.constData()};
    }

    lxw_format *number(int decimals)
    {
        decimals = std::clamp(decimals, 0, int(m_numbers.size()) - 1);
        lxw_format *&format = m_numbers[std::size_t(decimals)];
        if (!format) {
            format = workbook_add_format(m_book);
            format_set_num_format(format, XlsxCells::numberFormat(decimals).constData());
        }
        return format;
    }
    // The style id cells of a format refer to, which the library gives a
    // format at its first use; for cells written apart from the library.
    int numberStyle(int decimals)
    {
        decimals = std::clamp(decimals, 0, int(m_numberStyles.size()) - 1);
        int &id = m_numberStyles[std::size_t(decimals)];
        if (id < 0)
            id = lxw_format_get_xf_index(number(decimals));
        return id;
    }
    int stampStyle(XlsxCells::Stamp kind)
    {
        int &id = m_stampStyles[std::size_t(kind)];
        if (id < 0)
            id = lxw_format_get_xf_index(stamp(kind));
        return id;
    }
    int headerStyle() const { return lxw_format_get_xf_index(m_header); }
    lxw_format *stamp(XlsxCells::Stamp kind) const
    {
        switch (kind) {
        case XlsxCells::Stamp::Time:
            return m_time;
        case XlsxCells::Stamp::Date:
            return m_date;
        default:
            return m_dateTime;
        }
    }

    lxw_worksheet *addSheet(const QString &name)
    {
        lxw_worksheet *sheet = workbook_add_worksheet(m_book, name.toUtf8().constData());
        if (!sheet)
            return nullptr;
        m_sheets.push_back(sheet);
        return sheet;
    }
    const std::vector<lxw_worksheet *> &sheets() const { return m_sheets; }

    // Frees the workbook without writing the file.
    void discard()
    {
        if (!m_book)
            return;
        // Freeing leaves the sheets' spool files open.
        for (lxw_worksheet *sheet : m_sheets) {
            if (sheet->optimize_tmpfile) {
                std::fclose(sheet->optimize_tmpfile);
                sheet->optimize_tmpfile = nullptr;
            }
        }
        lxw_workbook_free(std::exchange(m_book, nullptr));
    }

    // Closes the workbook, which writes the file; the error is the library's.
    lxw_error close()
    {
        lxw_workbook *book = std::exchange(m_book, nullptr);
        return book ? workbook_close(book) : LXW_NO_ERROR;
    }

private:
    template<std::size_t N>
    static std::array<int, N> unknownStyles()
    {
        std::array<int, N> ids;
        ids.fill(-1);
        return ids;
    }
    lxw_format *addFormat(const QByteArray &format) const
    {
        lxw_format *f = workbook_add_format(m_book);
        format_set_num_format(f, format.constData());
        return f;
    }

    QByteArray m_tmpDir;
    QByteArray m_timeFormat;
    lxw_workbook *m_book = nullptr;
    lxw_format *m_header = nullptr;
    lxw_format *m_time = nullptr;
    lxw_format *m_date = nullptr;
    lxw_format *m_dateTime = nullptr;
    std::array<lxw_format *, 10> m_numbers {};
    std::array<int, 10> m_numberStyles = unknownStyles<10>();
    std::array<int, 4> m_stampStyles = unknownStyles<4>();
    std::vector<lxw_worksheet *> m_sheets;
};

// The sheets' rows go to temporary files as they are written, and the
// library does not look at how those writes went: a full disk would give a
// truncated sheet in a workbook that looks complete. Returns the system
// error of a failed write, or 0.
int spoolErrno(lxw_worksheet *sheet)
{
    FILE *spool = sheet->optimize_tmpfile;
    if (!spool)
        return 0;
    errno = 0;
    if (std::fflush(spool) == 0 && !std::ferror(spool))
        return 0;
    if (errno != 0)
        return errno;
    // The failed write's error is gone; one more write says what it was.
    std::fputc(' ', spool);
    std::fflush(spool);
    return errno != 0 ? errno : EIO;
}

} // namespace

XlsxExport::XlsxExport(const LogGridModel &grid, const ReadingLog &log)
    : m_grid(grid)
    , m_log(log)
{
}

void XlsxExport::setRowsPerSheet(int rows)
{
    m_rowsPerSheet = std::clamp(rows, 1, MaxRowsPerSheet);
}

QString XlsxExport::readingsSheetName(int n)
{
    return n <= 1 ? QStringLiteral("Readings") : QStringLiteral("Readings (%1)").arg(n);
}

ExportStatus XlsxExport::write(const QString &fileName, const ExportProgress &progress) const
{
    const int total = m_grid.readingRowCount();
    if (total == 0)
        return {ExportStatus::NoData,
                QStringLiteral("ExportIt"),
                {ExportError::InvalidArgument, QStringLiteral("No data")}};

    const QString cannotWrite = QStringLiteral("Cannot write %1").arg(fileName);
    ExportError error;
    const QString temporary = XlsxTarget::reserveTemporary(fileName, &error);
    if (temporary.isEmpty())
        return failed(error);
    // The library writes the workbook with the readings' sheets holding
    // their header row only; their rows are made here, deflated on the way
    // into a spool, and put into the final file when the library is done.
    const QString parts = XlsxTarget::reserveTemporary(
        QDir(QDir::tempPath()).filePath(QFileInfo(fileName).fileName()), &error);
    if (parts.isEmpty()) {
        QFile::remove(temporary);
        return failed(error);
    }
    Workbook book(parts, QDir::tempPath());
    const auto failedAfterTemporary = [&](ExportError e) {
        book.discard();
        QFile::remove(parts);
        QFile::remove(temporary);
        return failed(std::move(e));
    };
    if (!book.book())
        return failedAfterTemporary({ExportError::FileAccess, cannotWrite});
    DeflateSpool spool(QDir::tempPath(), cannotWrite);
    if (!spool.open())
        return failedAfterTemporary(spool.error());

    const int sheetCount = (total + m_rowsPerSheet - 1) / m_rowsPerSheet;
    const QStringList header = exportHeader();
    // Style ids in the order of first use, the header's first, as the
    // library numbers them when it writes the cells itself.
    book.headerStyle();
    std::vector<lxw_worksheet *> sheets;
    for (int n = 1; n <= sheetCount; ++n) {
        lxw_worksheet *sheet = book.addSheet(readingsSheetName(n));
        if (!sheet)
            return failedAfterTemporary({ExportError::FileAccess,
                                         QStringLiteral("Cannot add a sheet to %1").arg(fileName)});
        for (int c = 0; c < LogGridModel::ColumnCount; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), header[c].toUtf8().constData(),
                                   book.header());
        worksheet_freeze_panes(sheet, 1, 0);
        const int rows = std::min(m_rowsPerSheet, total - (n - 1) * m_rowsPerSheet);
        worksheet_autofilter(sheet, 0, 0, lxw_row_t(rows), LogGridModel::ColumnCount - 1);
        sheets.push_back(sheet);
    }

    std::array<int, LogGridModel::ColumnCount> widths {};
    for (int c = 0; c < LogGridModel::ColumnCount; ++c)
        widths[std::size_t(c)] = int(header[c].size());

    const auto fitText = [&](int column, QStringView text) {
        int &width = widths[std::size_t(column)];
        width = std::max(width, int(text.size()));
    };
    // Stamp texts as the grid words them, from a formatter of the export's
    // own: the grid's keeps the last texts it made, which a window reading
    // the grid meanwhile may change.
    const DayCountFormatter stamps {QLocale()};
    const auto stampText = [&](int i, int column) {
        if (!m_log.contains(i - 1))
            return m_grid.cellText(i, column);
        const ReadingRecord &record = m_log.at(i - 1);
        return stamps.text(column == TimeColumn ? record.time : record.date);
    };
    // Times and dates mostly share the length the first of them shows.
    fitText(TimeColumn, stampText(1, TimeColumn));
    fitText(DateColumn, stampText(1, DateColumn));

    XlsxSummary summary(m_grid, m_log);
    XlsxSheetRows rows;
    rows.buffer().reserve(DeflateSpool::BlockSize + 4096);
    LogGridModel::RowTexts texts;
    std::vector<XlsxSplice::SheetRows> written;

    for (int i = 1; i <= total; ++i) {
        const int rowInSheet = (i - 1) % m_rowsPerSheet;
        rows.beginRow(rowInSheet + 2);
        m_grid.rowTexts(i, texts);
        for (int c = 0; c < TimeColumn; ++c) {
            const QStringView text = texts.cell(c);
            if (text.isEmpty())
                continue;
            fitText(c, text);
            if (c == 1 || c == 3) {
                if (const auto number = XlsxCells::number(text)) {
                    rows.number(c, number->value, book.numberStyle(number->decimals));
                    continue;
                }
            }
            rows.text(c, text);
        }

        const bool stamped = i - 1 < m_log.count();
        for (int c = TimeColumn; c <= DateColumn; ++c) {
            const double value = !stamped ? 0.0
                : c == TimeColumn         ? m_log.at(i - 1).time
                                          : m_log.at(i - 1).date;
            const XlsxCells::Stamp kind
                = stamped ? XlsxCells::stampKind(value) : XlsxCells::Stamp::Text;
            if (kind != XlsxCells::Stamp::Text) {
                rows.number(c, value, book.stampStyle(kind));
                // A date with a time shows longer than the common stamp.
                if (kind == XlsxCells::Stamp::DateTime)
                    fitText(c, stampText(i, c));
                continue;
            }
            const QString text = stampText(i, c);
            fitText(c, text);
            rows.text(c, text);
        }
        rows.endRow();
        if (rows.buffer().size() >= DeflateSpool::BlockSize && !spool.write(rows.buffer()))
            return failedAfterTemporary(spool.error());
        if (rowInSheet + 1 == m_rowsPerSheet || i == total) {
            XlsxSplice::SheetRows sheet;
            // The library names its worksheets in the order they were added.
            sheet.entry = "xl/worksheets/sheet" + std::to_string(written.size() + 1) + ".xml";
            // The filter over all the rows makes the library's dimension
            // cover them.
            sheet.statedDimension = "A1:G" + std::to_string(rowInSheet + 2);
            sheet.dimension = sheet.statedDimension;
            if (!spool.write(rows.buffer()) || !spool.endPiece(&sheet.rows))
                return failedAfterTemporary(spool.error());
            written.push_back(std::move(sheet));
        }
        summary.add(i - 1);
        if (progress)
            progress(i, total);
    }

    // The sheets after the readings, now that their figures are known.
    lxw_worksheet *statistics = book.addSheet(QStringLiteral("Statistics"));
    if (!statistics)
        return failedAfterTemporary(
            {ExportError::FileAccess, QStringLiteral("Cannot add a sheet to %1").arg(fileName)});
    summary.writeStatistics(statistics, book.summaryFormats());
    if (const std::vector<int> points = summary.chartPoints(); !points.empty()) {
        lxw_chartsheet *chartSheet = workbook_add_chartsheet(book.book(), "Chart");
        lxw_chart *chart = workbook_add_chart(book.book(), LXW_CHART_SCATTER_STRAIGHT);
        lxw_worksheet *data = book.addSheet(QStringLiteral("Chart data"));
        if (!chartSheet || !chart || !data)
            return failedAfterTemporary(
                {ExportError::FileAccess,
                 QStringLiteral("Cannot add the chart to %1").arg(fileName)});
        // The chart's points stay out of the way; the chart finds them.
        worksheet_hide(data);
        summary.writeChart(points, data, "Chart data", chart, book.summaryFormats(),
                           m_rowsPerSheet);
        chartsheet_set_chart(chartSheet, chart);
        // The points themselves, as many as the readings, go the readings'
        // way.
        XlsxSplice::SheetRows chartRows;
        chartRows.entry = "xl/worksheets/sheet" + std::to_string(book.sheets().size()) + ".xml";
        XlsxSummary::ChartRange range;
        const auto flush = [&] {
            return rows.buffer().size() < DeflateSpool::BlockSize || spool.write(rows.buffer());
        };
        if (!summary.writeChartRows(points, m_rowsPerSheet,
                                    book.stampStyle(XlsxCells::Stamp::DateTime), rows, flush,
                                    &range)
            || !spool.write(rows.buffer()) || !spool.endPiece(&chartRows.rows))
            return failedAfterTemporary(spool.error());
        const std::string lastColumn = XlsxSheetRows::columnName(range.lastColumn);
        chartRows.statedDimension = "A1:" + lastColumn + "1";
        chartRows.dimension = "A1:" + lastColumn + std::to_string(range.lastRow);
        written.push_back(std::move(chartRows));
    }

    // Room for the filter's drop-down button beside the widest text.
    for (lxw_worksheet *sheet : sheets) {
        for (int c = 0; c < LogGridModel::ColumnCount; ++c)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[std::size_t(c)] + 3.0,
                                 nullptr);
    }

    for (lxw_worksheet *sheet : book.sheets()) {
        if (const int e = spoolErrno(sheet))
            return failedAfterTemporary(ExportError::fromErrno(e, cannotWrite));
    }
    errno = 0;
    const lxw_error closed = book.close();
    const int closeErrno = errno;
    if (closed != LXW_NO_ERROR)
        return failedAfterTemporary(XlsxTarget::libraryError(closed, closeErrno, fileName));
    if (!XlsxSplice::copyWithRows(parts, temporary, written, spool, cannotWrite, &error))
        return failedAfterTemporary(error);
    QFile::remove(parts);
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(fileName).constData())
        != 0) {
        const int e = errno;
        return failedAfterTemporary(ExportError::fromErrno(e, cannotWrite));
    }
    return {};
}
