// SPDX-License-Identifier: GPL-3.0-or-later
#include "xlsxsheetrows.h"

#include <xlsxwriter/xmlwriter.h>

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace {

// The library's own escaping, for the rare text that needs any: control
// characters as _xHHHH_, then &, < and >.
std::string escaped(const QByteArray &utf8)
{
    // The library's escapers return allocated copies, which have to be freed here. Where there was
    // no control character the second pointer is null, and free accepts that.
    const bool control = lxw_has_control_characters(utf8.constData());
    char *noControl = control ? lxw_escape_control_characters(utf8.constData()) : nullptr;
    char *data = lxw_escape_data(noControl ? noControl : utf8.constData());
    std::string out = data ? data : "";
    std::free(data);
    std::free(noControl);
    return out;
}

bool needsEscaping(const QByteArray &utf8)
{
    for (const char c : utf8) {
        // Bytes of multi-byte UTF-8 characters are 0x80 and up. Where char is signed they would
        // compare as negative and be taken for control characters without this cast.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '&' || c == '<' || c == '>')
            return true;
    }
    return false;
}

} // namespace

// The row number is turned into digits once, because openCell needs them for the row element and
// again for each cell's reference.
void XlsxSheetRows::beginRow(int row)
{
    m_rowOpen = false;
    const auto [end, ec]
        = std::to_chars(m_rowDigits.data(), m_rowDigits.data() + m_rowDigits.size(), row);
    m_rowDigitCount = ec == std::errc() ? std::size_t(end - m_rowDigits.data()) : 0;
}

void XlsxSheetRows::endRow()
{
    if (m_rowOpen)
        m_out += "</row>";
    m_rowOpen = false;
}

// Leaves the cell's start tag open, so the caller can still add a style or type: column 2 of row 5
// ends in <c r="C5" and the caller supplies the rest.
void XlsxSheetRows::openCell(int column)
{
    const std::string_view digits(m_rowDigits.data(), m_rowDigitCount);
    if (!m_rowOpen) {
        m_out += "<row r=\"";
        m_out += digits;
        m_out += "\">";
        m_rowOpen = true;
    }
    m_out += "<c r=\"";
    if (column < 26) {
        m_out += char('A' + column);
    } else {
        m_columnName = columnName(column);
        m_out += m_columnName;
    }
    m_out += digits;
    m_out += '"';
}

void XlsxSheetRows::text(int column, QStringView text)
{
    if (text.isEmpty() || column < 0 || column >= Columns)
        return;
    CachedText &cached = m_texts[std::size_t(column)];
    // The cached XML leaves out the cell reference, so it fits any row. An empty one means that
    // the column has had no text yet.
    if (cached.xml.empty() || cached.text != text) {
        cached.text = text.toString();
        const QByteArray utf8 = text.toUtf8();
        std::string data = needsEscaping(utf8) ? escaped(utf8) : utf8.toStdString();
        const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
        // Without xml:space a reader may drop white space at the ends of a text.
        const bool preserve = !data.empty() && (space(data.front()) || space(data.back()));
        cached.xml = preserve ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                              : " t=\"inlineStr\"><is><t>";
        cached.xml += data;
        cached.xml += "</t></is></c>";
    }
    openCell(column);
    m_out += cached.xml;
}

std::string XlsxSheetRows::columnName(int column)
{
    std::string name;
    // Letters count from 1 with no zero digit, hence the c - 1 in both places. Column 27 starts as
    // c = 28, which gives B and leaves 1, which gives A: "AB".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), char('A' + (c - 1) % 26));
    return name;
}

void XlsxSheetRows::number(int column, double value, int style)
{
    if (column < 0)
        return;
    openCell(column);
    char digits[32];
    // Style 0 is the default format, which a cell has without naming it.
    if (style != 0) {
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, style);
        m_out += " s=\"";
        m_out.append(digits, ec == std::errc() ? end : digits);
        m_out += '"';
    }
    m_out += "><v>";
    // Sixteen significant digits, as the library prints numbers ("%.16G").
    const auto [end, ec]
        = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 16);
    // to_chars writes a lower-case exponent where %G writes a capital one, so 1e+20 becomes 1E+20.
    char *last = ec == std::errc() ? end : digits;
    for (char *c = digits; c != last; ++c) {
        if (*c == 'e')
            *c = 'E';
    }
    m_out.append(digits, std::size_t(last - digits));
    m_out += "</v></c>";
}
