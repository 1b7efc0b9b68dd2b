#include "csvwriter.h"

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

bool CsvWriter::writeRow(std::span<const QString> cells)
{
    if (m_error.isSet())
        return false;
    bool first = true;
    for (const QString &cell : cells) {
        if (!first)
            m_buffer += ',';
        first = false;
        m_buffer += field(cell);
    }
    m_buffer += "\r\n";
    return m_buffer.size() < FlushAt || flush();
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
