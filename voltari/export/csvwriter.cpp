// SPDX-License-Identifier: GPL-3.0-or-later
#include "csvwriter.h"

#include <algorithm>
#include <cerrno>

namespace {
constexpr qsizetype FlushAt = 1 << 20;
}

CsvWriter::CsvWriter(const QString &path)
    : m_path(path)
    , m_file(path)
{
}

bool CsvWriter::fail(int savedErrno)
{
    if (!m_error.isSet())
        m_error = ExportError::fromFile(m_file, savedErrno,
                                        QStringLiteral("Cannot write \"%1\"").arg(m_path));
    m_file.cancelWriting();
    return false;
}

bool CsvWriter::open()
{
    errno = 0;
    // Unbuffered: rows are buffered here, and a failed write must show at
    // once rather than in a flush at commit that goes unreported.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(errno);
    m_buffer.reserve(FlushAt + 4096);
    return true;
}

QByteArray CsvWriter::field(QStringView text)
{
    QByteArray bytes = text.toUtf8();
    const bool quote = std::any_of(bytes.cbegin(), bytes.cend(), [](char c) {
        return c == ',' || c == '"' || c == '\r' || c == '\n';
    });
    if (!quote)
        return bytes;
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

namespace {

bool needsQuotes(QStringView text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c == u',' || c == u'"' || c == u'\r' || c == u'\n'; });
}

// The most bytes a field takes: three per character, every one doubled if
// it is a quote, and the quotes around it.
qsizetype mostBytes(QStringView text)
{
    return 6 * text.size() + 2;
}

// Writes the field of `text` at `out` and returns its end. Characters of
// the Basic Multilingual Plane are encoded here, as UTF-8 straight into the
// buffer; a text with surrogates goes the general way.
char *putField(char *out, QStringView text)
{
    if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); })) {
        const QByteArray bytes = CsvWriter::field(text);
        return std::copy(bytes.cbegin(), bytes.cend(), out);
    }
    const bool quote = needsQuotes(text);
    if (quote)
        *out++ = '"';
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c < 0x80) {
            if (c == u'"')
                *out++ = '"';
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    if (quote)
        *out++ = '"';
    return out;
}

} // namespace

template<typename Text>
bool CsvWriter::writeCells(std::span<const Text> cells)
{
    if (m_error.isSet())
        return false;
    qsizetype most = 2 + qsizetype(cells.size());
    for (const Text &cell : cells)
        most += mostBytes(cell);
    const qsizetype start = m_buffer.size();
    m_buffer.resize(start + most);
    char *out = m_buffer.data() + start;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            *out++ = ',';
        out = putField(out, cells[i]);
    }
    *out++ = '\r';
    *out++ = '\n';
    m_buffer.truncate(out - m_buffer.constData());
    return m_buffer.size() < FlushAt || flush();
}

bool CsvWriter::writeRow(std::span<const QString> cells)
{
    return writeCells(cells);
}

bool CsvWriter::writeRow(std::span<const QStringView> cells)
{
    return writeCells(cells);
}

bool CsvWriter::flush()
{
    errno = 0;
    if (m_file.write(m_buffer) != m_buffer.size())
        return fail(errno);
    m_buffer.clear();
    return true;
}

bool CsvWriter::commit()
{
    if (m_error.isSet() || !flush())
        return false;
    errno = 0;
    if (!m_file.commit())
        return fail(errno);
    return true;
}
