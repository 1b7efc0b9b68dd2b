#include "xlsxexport.h"

#include "daycount.h"
#include "loggridmodel.h"
#include "readinglog.h"
#include "xlsxcells.h"
#include "xlsxdeflate.h"
#include "xlsxsummary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>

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
constexpr std::size_t SpoolBuffer = 1 << 20;

ExportStatus failed(ExportError error)
{
    return {ExportStatus::Failed, QStringLiteral("ExportIt"), std::move(error)};
}

// Reuses a cell text's UTF-8 form while a column repeats itself, as the
// function and unit columns mostly do from one reading to the next.
class Utf8Cache
{
public:
    const char *operator()(const QString &text)
    {
        if (text != m_text) {
            m_text = text;
            m_utf8 = text.toUtf8();
        }
        return m_utf8.constData();
    }

private:
    QString m_text;
    QByteArray m_utf8;
};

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
        // A sheet's rows pass through its spool file twice, out and back in
        // when the workbook is zipped: in large blocks rather than pages.
        if (sheet->optimize_tmpfile) {
            m_spoolBuffers.push_back(std::make_unique<char[]>(SpoolBuffer));
            std::setvbuf(sheet->optimize_tmpfile, m_spoolBuffers.back().get(), _IOFBF, SpoolBuffer);
        }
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
    std::vector<lxw_worksheet *> m_sheets;
    // The spool files' buffers, freed only after the destructor closed them.
    std::vector<std::unique_ptr<char[]>> m_spoolBuffers;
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

// A path beside the target that nobody else uses, for the workbook to be
// written under before it takes the target's name.
QString reserveTemporary(const QString &fileName, ExportError *error)
{
    QTemporaryFile reserve(fileName + QStringLiteral(".XXXXXX"));
    reserve.setAutoRemove(false);
    errno = 0;
    if (!reserve.open()) {
        const int e = errno;
        *error = ExportError::fromFile(reserve, e, QStringLiteral("Cannot write %1").arg(fileName));
        return {};
    }
    const QString path = reserve.fileName();
    // The library creates the file anew, with the permissions any new file
    // gets rather than a temporary's owner-only ones.
    reserve.remove();
    return path;
}

ExportError libraryError(lxw_error error, int errnoValue, const QString &fileName)
{
    const QString what = QStringLiteral("Cannot write %1").arg(fileName);
    if (errnoValue != 0)
        return ExportError::fromErrno(errnoValue, what);
    return {ExportError::FileAccess,
            QStringLiteral("%1: %2").arg(what, QString::fromUtf8(lxw_strerror(error)))};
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

    ExportError error;
    const QString temporary = reserveTemporary(fileName, &error);
    if (temporary.isEmpty())
        return failed(error);
    if (!xlsxDeflatesFast())
        return failed({ExportError::FileAccess,
                       QStringLiteral("Cannot write %1: no zip library").arg(fileName)});
    Workbook book(temporary, QDir::tempPath());
    const auto failedAfterTemporary = [&](ExportError e) {
        book.discard();
        QFile::remove(temporary);
        return failed(std::move(e));
    };
    if (!book.book())
        return failedAfterTemporary(
            {ExportError::FileAccess, QStringLiteral("Cannot write %1").arg(fileName)});

    const int sheetCount = (total + m_rowsPerSheet - 1) / m_rowsPerSheet;
    std::vector<lxw_worksheet *> sheets;
    for (int n = 1; n <= sheetCount; ++n) {
        lxw_worksheet *sheet = book.addSheet(readingsSheetName(n));
        if (!sheet)
            return failedAfterTemporary({ExportError::FileAccess,
                                         QStringLiteral("Cannot add a sheet to %1").arg(fileName)});
        sheets.push_back(sheet);
    }

    const QStringList header = exportHeader();
    std::array<int, LogGridModel::ColumnCount> widths {};
    for (int c = 0; c < LogGridModel::ColumnCount; ++c)
        widths[std::size_t(c)] = int(header[c].size());
    std::array<Utf8Cache, LogGridModel::ColumnCount> utf8;

    const auto fitText = [&](int column, const QString &text) {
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

    const auto spoolFailed = [&](lxw_worksheet *sheet) {
        const int e = spoolErrno(sheet);
        return e == 0 ? std::optional<ExportError>()
                      : ExportError::fromErrno(e, QStringLiteral("Cannot write %1").arg(fileName));
    };

    for (int i = 1; i <= total; ++i) {
        const int sheetIndex = (i - 1) / m_rowsPerSheet;
        lxw_worksheet *sheet = sheets[std::size_t(sheetIndex)];
        const int rowInSheet = (i - 1) % m_rowsPerSheet;
        // Now and then, so that a full disk ends the export soon.
        if (i % 65536 == 0) {
            if (const auto e = spoolFailed(sheet))
                return failedAfterTemporary(*e);
        }
        if (rowInSheet == 0) {
            for (int c = 0; c < LogGridModel::ColumnCount; ++c)
                worksheet_write_string(sheet, 0, lxw_col_t(c), header[c].toUtf8().constData(),
                                       book.header());
            worksheet_freeze_panes(sheet, 1, 0);
            const int rows = std::min(m_rowsPerSheet, total - (i - 1));
            worksheet_autofilter(sheet, 0, 0, lxw_row_t(rows), LogGridModel::ColumnCount - 1);
        }
        const auto row = lxw_row_t(rowInSheet + 1);

        for (int c = 0; c < TimeColumn; ++c) {
            const QString text = m_grid.cellText(i, c);
            if (text.isEmpty())
                continue;
            fitText(c, text);
            if (c == 1 || c == 3) {
                if (const auto number = XlsxCells::number(text)) {
                    worksheet_write_number(sheet, row, lxw_col_t(c), number->value,
                                           book.number(number->decimals));
                    continue;
                }
            }
            worksheet_write_string(sheet, row, lxw_col_t(c), utf8[std::size_t(c)](text), nullptr);
        }

        const bool stamped = i - 1 < m_log.count();
        for (int c = TimeColumn; c <= DateColumn; ++c) {
            const double value = !stamped ? 0.0
                : c == TimeColumn         ? m_log.at(i - 1).time
                                          : m_log.at(i - 1).date;
            const XlsxCells::Stamp kind
                = stamped ? XlsxCells::stampKind(value) : XlsxCells::Stamp::Text;
            if (kind != XlsxCells::Stamp::Text) {
                worksheet_write_number(sheet, row, lxw_col_t(c), value, book.stamp(kind));
                // A date with a time shows longer than the common stamp.
                if (kind == XlsxCells::Stamp::DateTime)
                    fitText(c, stampText(i, c));
                continue;
            }
            const QString text = stampText(i, c);
            fitText(c, text);
            if (!text.isEmpty())
                worksheet_write_string(sheet, row, lxw_col_t(c), utf8[std::size_t(c)](text),
                                       nullptr);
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
    }

    // Room for the filter's drop-down button beside the widest text.
    for (lxw_worksheet *sheet : sheets) {
        for (int c = 0; c < LogGridModel::ColumnCount; ++c)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[std::size_t(c)] + 3.0,
                                 nullptr);
    }

    for (lxw_worksheet *sheet : book.sheets()) {
        if (const auto e = spoolFailed(sheet))
            return failedAfterTemporary(*e);
    }
    errno = 0;
    const lxw_error closed = book.close();
    const int closeErrno = errno;
    if (closed != LXW_NO_ERROR)
        return failedAfterTemporary(libraryError(closed, closeErrno, fileName));
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(fileName).constData())
        != 0) {
        const int e = errno;
        return failedAfterTemporary(
            ExportError::fromErrno(e, QStringLiteral("Cannot write %1").arg(fileName)));
    }
    return {};
}
