// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exporterror.h"

#include <QString>
#include <QStringView>

#include <memory>

class XlsWorkbook;

// The spreadsheet wrapper the export fills: it opens a workbook file, sets
// sheet names and cells, and saves the file in place. No spreadsheet
// application is driven; XlsWorkbook writes the file, so cells are set
// sheet by sheet, row by row and left to right, as the export sets them.
class CEXCEL
{
public:
    CEXCEL();
    ~CEXCEL();
    CEXCEL(const CEXCEL &) = delete;
    CEXCEL &operator=(const CEXCEL &) = delete;

    // The open workbook, or nullptr before OpenExcel and after CloseExcel.
    XlsWorkbook *XL() const { return m_xl.get(); }

    // Opens the workbook file, taking its sheets by name. When the file is
    // no workbook, XL() stays nullptr and error() says why. `MakeVisible`
    // has nothing to show here.
    void OpenExcel(const QString &Filename, bool MakeVisible);
    // Saves the workbook in place when `SaveWorkBooks` is true, then lets
    // it go. Fails with error() when no workbook is open, when setting a
    // cell or a sheet failed earlier (nothing is saved then), or when the
    // file cannot be written.
    [[nodiscard]] bool CloseExcel(bool SaveWorkBooks);

    // Sets the cell at Column (letters "A" to "IV") and row (from 1). A
    // failure is kept by the workbook and reported by CloseExcel.
    void WriteToCell(QStringView pValue, int SheetNumber, QStringView Column, int row);
    // Adds a sheet named sNAME after the last one; cells then go there.
    void AddShet(const QString &sNAME);

    const ExportError &error() const { return m_error; }

    // "A" is 0, "Z" 25, "AA" 26, "IV" 255; -1 for anything else.
    static int columnIndex(QStringView letters);

private:
    std::unique_ptr<XlsWorkbook> m_xl;
    QString m_fileName;
    ExportError m_error;
};
