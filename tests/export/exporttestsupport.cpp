// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporttestsupport.h"

#include "loggridmodel.h"
#include "testrecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

namespace ExportTest {

// Gives the export tests an outside view of a written workbook and the logs to fill one with.
// probe runs a Python script on the file and returns its JSON report, from which rowsOf takes the
// cell texts of a sheet. gridRow gives the same kind of row from the grid model, and RowDigest
// reduces many rows to one hash, so long sheets can be compared without listing them. sweepLog and
// longLog build the same readings on every call.
QJsonObject probe(const QString &path, int rowsUpTo)
{
    // Debian's interpreter, not whichever python3 is first on PATH: it is
    // the one that sees python3-xlrd.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VOLTARI_XLSPROBE), path, QString::number(rowsUpTo)});
    const bool done = python.waitForFinished(240'000);
    const QByteArray err = python.readAllStandardError();
    if (!done || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        // qFail marks the running test as failed but does not leave it. The caller goes on with an
        // empty object and must cope with that.
        QTest::qFail(qPrintable(QStringLiteral("xlrd could not read %1 (is python3-xlrd "
                                               "installed?): %2")
                                    .arg(path, QString::fromUtf8(err))),
                     __FILE__, __LINE__);
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(python.readAllStandardOutput(), &parseError);
    // Broken JSON gives a null document, which is no object either, so one check covers it and a
    // report of another shape.
    if (!doc.isObject()) {
        QTest::qFail(qPrintable(parseError.errorString()), __FILE__, __LINE__);
        return {};
    }
    return doc.object();
}

QList<QStringList> rowsOf(const QJsonObject &sheet)
{
    QList<QStringList> rows;
    // A sheet without "rows" gives an empty list, and a cell that is not a JSON string becomes an
    // empty text.
    for (const QJsonValue &row : sheet[u"rows"].toArray()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

void RowDigest::add(const QStringList &row)
{
    // The newline ends each row, so the same cells divided into other rows give another digest.
    // The order of the rows counts too.
    m_hash.addData((row.join(u'\t') + u'\n').toUtf8());
}

QString RowDigest::hex() const
{
    return QString::fromLatin1(m_hash.result().toHex());
}

std::vector<ReadingRecord> sweepLog()
{
    std::vector<ReadingRecord> log;
    const int counts[] = {0, 7, -35, 1234, -4000, 6000, 9999};
    double time = 0.25;
    for (int function = 0; function <= 12; ++function) {
        for (int range = 0; range <= 7; ++range) {
            for (int sub = 0; sub <= 7; ++sub) {
                for (int count : counts) {
                    // One second as a fraction of a day. The first reading is at 06:00:01, and the
                    // 13 * 8 * 8 * 7 = 5,824 readings end before 08:00, within the same day.
                    time += 1.0 / 86400;
                    log.push_back(TestRecords::make(std::uint8_t(function), std::uint8_t(range),
                                                    std::uint8_t(sub), count, count / 3 + 1,
                                                    std::uint8_t(range & 2), 45293.0, time));
                }
            }
        }
    }
    return log;
}

std::vector<ReadingRecord> longLog(int n)
{
    std::vector<ReadingRecord> log;
    log.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const int seconds = 8 * 3600 + i;
        // The divisors differ, so the three bytes change at different times. The integer division
        // carries whole days: at i = 57,600 the seconds reach 86,400, the day becomes 45294 and
        // the fraction starts again at 0. Counts run from -4000 to 3999.
        log.push_back(TestRecords::make(std::uint8_t(i / 997 % 12), std::uint8_t(i / 89 % 5),
                                        std::uint8_t(i / 31 % 3), (i * 37) % 8000 - 4000, i % 5000,
                                        2, 45293.0 + seconds / 86400, (seconds % 86400) / 86400.0));
    }
    return log;
}

QStringList gridRow(const LogGridModel &grid, int gridRow)
{
    QStringList cells;
    for (int c = 0; c < LogGridModel::ColumnCount; ++c)
        cells << grid.cellText(gridRow, c);
    return cells;
}

} // namespace ExportTest
