// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "readingrecord.h"
#include "testrecords.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <vector>

// Journal files written out by hand, byte by byte, for the recovery tests.
namespace JournalBytes {

// The header of a journal whose readings extend `path` (empty: untitled)
// of `size` bytes (-1: none) modified at `modifiedMs`, as an earlier
// Voltari wrote it (version 1, no meter).
inline QByteArray headerWithoutMeter(const QString &path = QString(), qint64 size = -1,
                                     qint64 modifiedMs = 0)
{
    const QByteArray name = path.toUtf8();
    QByteArray bytes("VOLTARI JOURNAL\n");
    char field[8];
    qToLittleEndian<quint32>(1, field);
    bytes.append(field, 4);
    qToLittleEndian<quint32>(quint32(44 + name.size()), field);
    bytes.append(field, 4);
    qToLittleEndian<qint64>(size, field);
    bytes.append(field, 8);
    qToLittleEndian<qint64>(modifiedMs, field);
    bytes.append(field, 8);
    qToLittleEndian<quint32>(quint32(name.size()), field);
    bytes.append(field, 4);
    return bytes + name;
}

// The same with the meter the readings came from (version 2), as Voltari
// writes it now; no meter name, device or port by default.
inline QByteArray header(const QString &path = QString(), qint64 size = -1, qint64 modifiedMs = 0,
                         const QString &meter = QString(), const QString &device = QString(),
                         quint32 port = 0)
{
    QByteArray bytes = headerWithoutMeter(path, size, modifiedMs);
    const QByteArray name = meter.toUtf8();
    const QByteArray dev = device.toUtf8();
    char field[4];
    qToLittleEndian<quint32>(2, field);
    bytes.replace(16, 4, field, 4);
    qToLittleEndian<quint32>(quint32(bytes.size() + 12 + name.size() + dev.size()), field);
    bytes.replace(20, 4, field, 4);
    for (const QByteArray *text : {&name, &dev}) {
        if (text == &name) {
            qToLittleEndian<quint32>(port, field);
            bytes.append(field, 4);
        }
        qToLittleEndian<quint32>(quint32(text->size()), field);
        bytes.append(field, 4);
        bytes += *text;
    }
    return bytes;
}

// Three readings that arrived at 14:30:00, 14:30:01 and 14:30:02 on
// 2 January 2024.
inline std::vector<ReadingRecord> readings(int n = 3, int first = 0)
{
    std::vector<ReadingRecord> records;
    for (int i = first; i < first + n; ++i)
        records.push_back(
            TestRecords::make(10, 0, 3, 1234 + i, 0, 2, 45293.0, (14.5 * 3600 + i) / 86400.0));
    return records;
}

inline QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace JournalBytes
