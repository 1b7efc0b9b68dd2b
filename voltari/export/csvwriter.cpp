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

void CsvWriter::appendField(QStringView text)
{
    const bool quote = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == u',' || c == u'"' || c == u'\r' || c == u'\n';
    });
    if (quote) {
        m_buffer += field(text);
        return;
    }
    // Encoded straight into the buffer, with room for the longest encoding.
    const qsizetype at = m_buffer.size();
    m_buffer.resize(at + m_utf8.requiredSpace(text.size()));
    const char *end = m_utf8.appendToBuffer(m_buffer.data() + at, text);
    m_buffer.truncate(end - m_buffer.constData());
}

bool CsvWriter::endRow()
{
    m_buffer += "\r\n";
    return m_buffer.size() < FlushAt || flush();
}

bool CsvWriter::writeRow(std::span<const QString> cells)
{
    if (m_error.isSet())
        return false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            m_buffer += ',';
        appendField(cells[i]);
    }
    return endRow();
}

bool CsvWriter::writeRow(std::span<const QStringView> cells)
{
    if (m_error.isSet())
        return false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            m_buffer += ',';
        appendField(cells[i]);
    }
    return endRow();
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
