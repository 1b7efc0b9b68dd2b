// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "readingrecord.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

class LogGridModel;

namespace ExportTest {

// One font, Arial 10 pt, as the reader lists a sheet's cell fonts. Built step
// by step: a braced list of one QJsonArray is taken for a copy by some
// compilers.
inline QJsonArray arialTenPoint()
{
    QJsonArray fonts;
    fonts.append(QJsonArray {QStringLiteral("Arial"), 200});
    return fonts;
}

// Reads a workbook with xlrd under Debian's own Python, an independent
// reader (tests/export/xlsprobe.py says what it reports). Sheets of up to
// `rowsUpTo` rows come with their rows. Fails the calling test on error.
QJsonObject probe(const QString &path, int rowsUpTo = 200);

// A sheet's rows as the probe gives them.
QList<QStringList> rowsOf(const QJsonObject &sheet);

// The probe's digest of rows: each row's seven texts joined by tabs.
class RowDigest
{
public:
    void add(const QStringList &row);
    QString hex() const;

private:
    QCryptographicHash m_hash {QCryptographicHash::Sha256};
};

// A log that sweeps every function, both range bytes and some counts, so that its
// grid shows every unit and the overload texts.
std::vector<ReadingRecord> sweepLog();
// n readings, a second apart, varied enough to give many distinct texts.
std::vector<ReadingRecord> longLog(int n);
// The grid's cells of data row `gridRow`.
QStringList gridRow(const LogGridModel &grid, int gridRow);

} // namespace ExportTest
