// SPDX-License-Identifier: GPL-3.0-or-later
#include "exportit.h"

#include "cexcel.h"
#include "csvwriter.h"
#include "genfilefromres.h"
#include "loggridmodel.h"
#include "xlsworkbook.h"

#include <QFile>

#include <array>

namespace {

// Writes the grid's rows to an .xls workbook or a CSV file. ExportIt turns away an empty grid,
// then exportCsv or exportWorkbook writes the header and asks the grid for each row's texts in
// turn. The workbook path first unpacks the embedded template under the target name and then fills
// it, so its failures after that point delete the file; the CSV path relies on CsvWriter putting
// nothing in place before commit. Both report failures through ExportStatus and call progress
// after a row is written.
ExportStatus failed(const QString &routine, ExportError error)
{
    return {ExportStatus::Failed, routine, std::move(error)};
}

// Built once, as a letter is needed for every cell. The list must grow with ColumnCount: entries
// without an initialiser would be empty strings, and the compiler accepts that.
const std::array<QString, LogGridModel::ColumnCount> &columnLetters()
{
    static const std::array<QString, LogGridModel::ColumnCount> letters {
        QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
        QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G"),
    };
    return letters;
}

ExportStatus exportWorkbook(const LogGridModel &grid, const QString &fileName,
                            const ExportProgress &progress)
{
    const QString routine = QStringLiteral("ExportIt");
    const int total = grid.readingRowCount();

    QString folder;
    QString baseName;
    ExportError error;
    if (GenFileFromRes(WorkbookTemplateId, QStringLiteral("XLS"), QStringLiteral("XLS"), folder,
                       baseName, fileName, &error)
            .isEmpty()) {
        return failed(QStringLiteral("GenFileFromRes"), error);
    }
    // From here on a failure leaves no blank template behind as if it were
    // the export.
    const auto failedAfterTemplate = [&](ExportError e) {
        QFile::remove(fileName);
        return failed(routine, std::move(e));
    };

    CEXCEL excel;
    excel.OpenExcel(fileName, false);
    if (!excel.XL())
        return failedAfterTemplate(excel.error());
    if (!excel.XL()->setSheetName(0, exportSheetName(1)))
        return failedAfterTemplate(excel.XL()->error());

    const QStringList header = exportHeader();
    const auto &letters = columnLetters();
    int sheet = 1;
    // Captures sheet by reference, so the same call heads whichever sheet is current.
    const auto writeHeader = [&] {
        for (int c = 0; c < LogGridModel::ColumnCount; ++c)
            excel.WriteToCell(header[c], sheet, letters[c], 1);
    };
    writeHeader();
    int row = 1;
    LogGridModel::RowTexts texts;
    for (int i = 1; i <= total; ++i) {
        // row is the last sheet row written, the header being row 1. At 65536 the sheet holds
        // 65535 data rows, so reading 65536 opens sheet 2 and lands in its row 2. Testing before
        // the write means that exactly 65535 readings leave no empty second sheet.
        if (row == ExportRowsPerSheet + 1) {
            ++sheet;
            excel.AddShet(exportSheetName(sheet));
            writeHeader();
            row = 1;
        }
        ++row;
        grid.rowTexts(i, texts);
        for (int c = 0; c < LogGridModel::ColumnCount; ++c)
            excel.WriteToCell(texts.cell(c), sheet, letters[c], row);
        // A failed cell fails every later one: stop at once.
        if (excel.XL()->hasFailed())
            break;
        if (progress)
            progress(i, total);
    }
    // Reached after the break above as well: that exit returns nothing itself and leaves the
    // outcome to the close.
    if (!excel.CloseExcel(true))
        return failedAfterTemplate(excel.error());
    return {};
}

ExportStatus exportCsv(const LogGridModel &grid, const QString &fileName,
                       const ExportProgress &progress)
{
    const QString routine = QStringLiteral("ExportIt");
    const int total = grid.readingRowCount();
    CsvWriter csv(fileName);
    const QStringList header = exportHeader();
    if (!csv.open() || !csv.writeRow(header))
        return failed(routine, csv.error());
    LogGridModel::RowTexts texts;
    std::array<QStringView, LogGridModel::ColumnCount> cells;
    for (int i = 1; i <= total; ++i) {
        grid.rowTexts(i, texts);
        // The cells are views, not copies, so the row is written before rowTexts reuses texts.
        for (int c = 0; c < LogGridModel::ColumnCount; ++c)
            cells[std::size_t(c)] = texts.cell(c);
        if (!csv.writeRow(cells))
            return failed(routine, csv.error());
        if (progress)
            progress(i, total);
    }
    if (!csv.commit())
        return failed(routine, csv.error());
    return {};
}

} // namespace

QString ExportStatus::warningText() const
{
    // The two texts go into one arg call, which fills %2 and %3 in a single pass: a "%3" inside
    // the routine or description stays as it is.
    return QStringLiteral("%1:Error in %2.  Error Message: %3")
        .arg(error.number)
        .arg(routine, error.description);
}

ExportFormat exportFormatFor(const QString &path, int filterIndex)
{
    // The ending outranks the filter: "log.xls" with filter 3 is a Workbook, while "log.txt" with
    // filter 3 reaches the switch and is Csv.
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        return filterIndex == 4 ? ExportFormat::AnalysisCsv : ExportFormat::Csv;
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        return ExportFormat::Xlsx;
    if (path.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
        return ExportFormat::Workbook;
    switch (filterIndex) {
    case 1:
        return ExportFormat::Workbook;
    case 2:
        return ExportFormat::Xlsx;
    case 3:
        return ExportFormat::Csv;
    case 4:
        return ExportFormat::AnalysisCsv;
    default:
        return ExportFormat::Workbook;
    }
}

QStringList exportHeader()
{
    return {QStringLiteral("Func"),    QStringLiteral("MainDisp"), QStringLiteral("Unit"),
            QStringLiteral("SubDisp"), QStringLiteral("Unit"),     QStringLiteral("Time"),
            QStringLiteral("Date")};
}

QString exportSheetName(int n)
{
    return n <= 1 ? QStringLiteral("  ") : QStringLiteral("  (%1)").arg(n);
}

ExportStatus ExportIt(const LogGridModel &grid, const QString &fileName,
                      const ExportProgress &progress)
{
    return ExportIt(grid, fileName, exportFormatFor(fileName), progress);
}

ExportStatus ExportIt(const LogGridModel &grid, const QString &fileName, ExportFormat format,
                      const ExportProgress &progress)
{
    if (grid.readingRowCount() == 0)
        return {ExportStatus::NoData,
                QStringLiteral("ExportIt"),
                {ExportError::InvalidArgument, QStringLiteral("No data")}};
    return format == ExportFormat::Csv ? exportCsv(grid, fileName, progress)
                                       : exportWorkbook(grid, fileName, progress);
}
