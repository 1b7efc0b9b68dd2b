// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "exporterror.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <span>

// Writes rows of text cells as comma-separated values (RFC 4180): UTF-8,
// CRLF after each row, a field quoted when it holds a comma, a quote or a
// line break, with its quotes doubled. The file is replaced only when
// commit() succeeds.
class CsvWriter
{
public:
    explicit CsvWriter(const QString &path);

    [[nodiscard]] bool open();
    [[nodiscard]] bool writeRow(std::span<const QString> cells);
    [[nodiscard]] bool writeRow(std::span<const QStringView> cells);
    [[nodiscard]] bool commit();

    const ExportError &error() const { return m_error; }

    // One field as it appears in the file.
    static QByteArray field(QStringView text);

private:
    bool fail(int savedErrno);
    bool flush();
    template<typename Text>
    bool writeCells(std::span<const Text> cells);

    QString m_path;
    QSaveFile m_file;
    QByteArray m_buffer;
    ExportError m_error;
};
