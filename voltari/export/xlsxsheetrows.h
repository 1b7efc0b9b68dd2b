// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <string>

// The <row> elements of a worksheet's <sheetData>, written straight into a
// byte buffer for sheets of a million rows, where libxlsxwriter's
// printf-based writer would take most of an export's time. The cells come
// out as the library writes them in constant-memory mode: texts as inline
// strings without a style, numbers with the style id of their format, the
// same escaping, numbers with the same sixteen digits.
class XlsxSheetRows
{
public:
    static constexpr int Columns = 7;

    // Starts the row numbered `row` (from 1, as a sheet counts); its element
    // opens with its first cell, so a row without cells leaves no trace.
    void beginRow(int row);
    void endRow();
    // A text cell in one of the first `Columns` columns; empty texts are
    // left out, as the library leaves them.
    void text(int column, QStringView text);
    // A number cell in any column.
    void number(int column, double value, int style);

    // "A", "B", ..., "Z", "AA", ...: the letters of a column (from 0).
    static std::string columnName(int column);

    // The XML written so far; the caller takes it away in blocks.
    std::string &buffer() { return m_out; }

private:
    void openCell(int column);

    std::string m_out;
    std::string m_columnName;
    std::array<char, 16> m_rowDigits {};
    std::size_t m_rowDigitCount = 0;
    bool m_rowOpen = false;
    // The XML after a text cell's reference, for the last text of each
    // column: function and unit texts mostly repeat from row to row.
    struct CachedText
    {
        QString text;
        std::string xml;
    };
    std::array<CachedText, Columns> m_texts;
};
