// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exporterror.h"
#include "sharedstringtable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QTemporaryFile;

// Writes an Excel 97-2003 workbook of text cells: BIFF8 records in the
// "Workbook" stream of an OLE2 compound file. Every sheet has the layout of
// the program's template: the top row frozen, column A a little wider than
// the default 8 characters, Arial 10 as the font.
//
// Cells are streamed, not kept: they go to the newest sheet, row by row and
// left to right within a row, and wait in a spool (a temporary file once
// they outgrow memory) until save() puts the workbook together. Memory
// beyond the string table stays bounded however many cells there are.
class XlsWorkbook
{
public:
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;
    static constexpr int MaxSheetNameLength = 31;
    static constexpr int MaxTextLength = 32767;
    static constexpr int DefaultColumnWidthChars = 8;
    // Column A: 10.71 characters of Arial 10, in 1/256 of a character.
    static constexpr int FirstColumnWidth = 2742;
    static constexpr int FontHeightTwips = 200;
    static constexpr const char *FontName = "Arial";

    XlsWorkbook();
    ~XlsWorkbook();
    XlsWorkbook(const XlsWorkbook &) = delete;
    XlsWorkbook &operator=(const XlsWorkbook &) = delete;

    // Starts a new workbook from the file at `path`: its worksheets, by
    // name and in order, with none of their cells. Fails for anything but a
    // BIFF8 workbook in a compound file.
    [[nodiscard]] bool load(const QString &path);

    int sheetCount() const { return int(m_sheets.size()); }
    QString sheetName(int sheet) const;
    // Sheet names are 1 to 31 characters without []:*?/\, no apostrophe at
    // either end, unique ignoring case.
    [[nodiscard]] bool setSheetName(int sheet, const QString &name);
    // Appends a sheet; it becomes the one that takes cells.
    [[nodiscard]] bool addSheet(const QString &name);

    // Sets a text cell, rows and columns counted from 0. Only the newest
    // sheet takes cells, each after the last one set. An empty text leaves
    // the cell empty.
    [[nodiscard]] bool setText(int sheet, int row, int column, QStringView text);

    // Writes the workbook to `path`. The file is replaced only once the new
    // one is complete.
    [[nodiscard]] bool save(const QString &path);

    // The first failure; every later call fails with it too, so nothing is
    // silently left out of what is saved.
    bool hasFailed() const { return m_error.isSet(); }
    const ExportError &error() const { return m_error; }

    // Why `name` cannot name a sheet besides the others, or "" if it can.
    QString sheetNameProblem(const QString &name, int exceptSheet = -1) const;

private:
    struct Sheet
    {
        QString name;
        std::int64_t spoolBegin = 0;
        std::int64_t spoolEnd = 0;
        int firstRow = -1;
        int lastRow = -1;
        int firstColumn = MaxColumns;
        int lastColumn = -1;
        int lastSetRow = -1;
        int lastSetColumn = -1;
    };

    bool fail(ExportError error);
    bool spoolCell(int row, int column, std::uint32_t stringIndex);
    bool flushSpool();
    QByteArray sheetHead(const Sheet &sheet) const;
    QByteArray sheetTail(int index) const;

    std::vector<Sheet> m_sheets;
    SharedStringTable m_strings;
    // The string table's index of the text last set in each column (or
    // NoString), which spares the lookup for the runs of equal texts a log
    // has.
    static constexpr std::uint32_t NoString = 0xFFFFFFFF;
    std::vector<std::uint32_t> m_lastInColumn;

    std::unique_ptr<char[]> m_spool; // cell records not yet in the spool file
    qsizetype m_spoolUsed = 0;
    std::unique_ptr<QTemporaryFile> m_spoolFile;
    std::int64_t m_spoolSize = 0; // in the file and in memory

    ExportError m_error;
};
