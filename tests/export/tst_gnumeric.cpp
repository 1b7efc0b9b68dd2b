// SPDX-License-Identifier: GPL-3.0-or-later
#include "exportit.h"
#include "exporttestsupport.h"
#include "loggridmodel.h"
#include "loggridmodel.h"
#include "panelstate.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Gnumeric opens an export without complaint and sees the same cells.
// Kept out of the default run: cmake -DVOLTARI_GNUMERIC_CHECK=ON, with the
// gnumeric package installed for ssconvert.
class TestGnumeric : public QObject
{
    Q_OBJECT

private slots:
    void opensWithoutComplaint_data();
    void opensWithoutComplaint();
};

// The first row fills the grid from sweepLog(), where the number of readings goes unused. In the
// second the header takes one of a sheet's 65536 rows, so 65535 of the 65536 readings fit and the
// last one opens a second sheet.
void TestGnumeric::opensWithoutComplaint_data()
{
    QTest::addColumn<bool>("sweep");
    QTest::addColumn<int>("readings");
    QTest::newRow("every unit") << true << 0;
    QTest::newRow("two sheets") << false << 65536;
}

void TestGnumeric::opensWithoutComplaint()
{
    QFETCH(bool, sweep);
    QFETCH(int, readings);
    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    QVERIFY2(!ssconvert.isEmpty(), "ssconvert not found: apt-get install gnumeric");

    // Set before the grid is filled: with a decimal comma the split at commas below would cut a
    // number in two.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    LogGridModel grid;
    PanelState panel;
    grid.AddGridRows(panel, sweep ? ExportTest::sweepLog() : ExportTest::longLog(readings));
    QTemporaryDir dir;
    QVERIFY(ExportIt(grid, dir.filePath(QStringLiteral("log.xls"))).ok());

    QProcess p;
    // -S writes one file per sheet, and %n in the name becomes the sheet's number, counted from 0.
    p.start(ssconvert,
            {QStringLiteral("-S"), dir.filePath(QStringLiteral("log.xls")),
             dir.filePath(QStringLiteral("sheet%n.csv"))});
    QVERIFY(p.waitForFinished(120'000));
    QCOMPARE(p.exitCode(), 0);
    // Complaints go to standard error even when the exit code is 0, so both are checked.
    QCOMPARE(p.readAllStandardError(), QByteArray());

    // Row 0 of the grid is its header. The count runs on from sheet to sheet, so a reading lost or
    // repeated at the break shifts the rest.
    int gridRow = 1;
    for (int sheet = 0;; ++sheet) {
        QFile csv(dir.filePath(QStringLiteral("sheet%1.csv").arg(sheet)));
        // The first number without a file ends the loop; a sheet that is missing altogether shows
        // in the row count at the end.
        if (!csv.open(QIODevice::ReadOnly))
            break;
        const QList<QByteArray> lines = csv.readAll().split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].isEmpty())
                continue;
            // Gnumeric quotes fields with blanks; no cell holds a comma or a quote.
            const QStringList cells = QString::fromUtf8(lines[i]).remove(u'"').split(u',');
            QCOMPARE(cells, i == 0 ? exportHeader() : ExportTest::gridRow(grid, gridRow++));
        }
    }
    QCOMPARE(gridRow, grid.readingRowCount() + 1);
}

QTEST_GUILESS_MAIN(TestGnumeric)
#include "tst_gnumeric.moc"
