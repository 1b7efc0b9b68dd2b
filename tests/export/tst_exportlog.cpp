// SPDX-License-Identifier: GPL-3.0-or-later
#include "exportlog.h"
#include "loggridmodel.h"
#include "panelstate.h"
#include "readinglog.h"
#include "testrecords.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

// The one format rule of the window and the command line, and the export
// that follows the format it is given rather than the name.
class TestExportLog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the function with the _data suffix first, then runs its partner once for each
    // row of the table it filled.
    void formatFor_data();
    void formatFor();
    void filterListsTheFormatsInOrder();
    void formatDecidesOverTheName_data();
    void formatDecidesOverTheName();
};

// The filter index counts from 1 in the order of ExportFilter; -1, 0 and 5 select no filter, so
// the name decides. A known extension outranks the filter, with one exception for .csv under
// filter 4.
void TestExportLog::formatFor_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<ExportFormat>("format");
    using F = ExportFormat;
    QTest::newRow("xls by name") << "log.xls" << -1 << F::Workbook;
    QTest::newRow("xlsx by name") << "log.xlsx" << -1 << F::Xlsx;
    QTest::newRow("XLSX by name") << "LOG.XLSX" << -1 << F::Xlsx;
    QTest::newRow("csv by name") << "log.csv" << -1 << F::Csv;
    QTest::newRow("no extension") << "log" << -1 << F::Workbook;
    // The extension comes from the last path component, so the folder's .xlsx must not win.
    QTest::newRow("xlsx in a folder name") << "a.xlsx/log.xls" << -1 << F::Workbook;
    QTest::newRow("first filter") << "log" << 1 << F::Workbook;
    QTest::newRow("second filter") << "log" << 2 << F::Xlsx;
    // The extension .txt names no format, so index 3 decides and gives Csv.
    QTest::newRow("third filter, unknown extension") << "log.txt" << 3 << F::Csv;
    QTest::newRow("a typed extension over the filter") << "log.csv" << 1 << F::Csv;
    QTest::newRow("a typed .xls over the filter") << "log.xls" << 3 << F::Workbook;
    QTest::newRow("cancelled dialog's 0: the name") << "log.xlsx" << 0 << F::Xlsx;
    QTest::newRow("fourth filter") << "log" << 4 << F::AnalysisCsv;
    // Two formats share .csv, so the extension alone can't tell them apart and filter 4 settles
    // it. The capitals show that case is ignored here too.
    QTest::newRow("a typed .csv under the analysis filter") << "log.CSV" << 4 << F::AnalysisCsv;
    QTest::newRow("a typed .xlsx under the analysis filter") << "log.xlsx" << 4 << F::Xlsx;
    QTest::newRow("past the filter: the name") << "log.csv" << 5 << F::Csv;
}

void TestExportLog::formatFor()
{
    QFETCH(QString, path);
    QFETCH(int, filterIndex);
    QFETCH(ExportFormat, format);
    QCOMPARE(exportFormatFor(path, filterIndex), format);
}

void TestExportLog::filterListsTheFormatsInOrder()
{
    // The string splits into pairs of label and pattern, and pair n is filter index n. Reordering
    // the pairs would shift the indices that formatFor_data relies on.
    QCOMPARE(
        QString::fromLatin1(ExportFilter).split(u'|'),
        QStringList({"Excel Workbook (*.xls)", "*.xls", "Excel Workbook 2007+ (*.xlsx)", "*.xlsx",
                     "Comma-separated values (*.csv)", "*.csv", "Analysis CSV (*.csv)", "*.csv"}));
}

void TestExportLog::formatDecidesOverTheName_data()
{
    QTest::addColumn<ExportFormat>("format");
    QTest::addColumn<QByteArray>("start"); // the file's first bytes
    // The explicit length sets how many bytes are compared later, since the test reads exactly
    // start.size() bytes.
    QTest::newRow("xls") << ExportFormat::Workbook << QByteArray("\xD0\xCF\x11\xE0", 4);
    QTest::newRow("xlsx") << ExportFormat::Xlsx << QByteArray("PK\x03\x04", 4);
    QTest::newRow("csv") << ExportFormat::Csv << QByteArray("Func,MainDisp,Unit");
    QTest::newRow("analysis csv") << ExportFormat::AnalysisCsv
                                  << QByteArray("timestamp,function,value,unit,");
}

void TestExportLog::formatDecidesOverTheName()
{
    QFETCH(ExportFormat, format);
    QFETCH(QByteArray, start);
    // The default locale is process-wide; fixing it keeps the exported text independent of the
    // machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The same single record fills both the log and the grid, so the two sources handed to
    // exportLog agree.
    const std::vector<ReadingRecord> records {TestRecords::make(10, 1, 0, 1234, 0, 2)};
    ReadingLog log;
    log.replace(records);
    LogGridModel grid;
    PanelState panel;
    grid.AddGridRows(panel, records);

    // The extension .dat matches no format, so the leading bytes checked below can only follow
    // from the format argument.
    const QString out = dir.filePath(QStringLiteral("export.dat"));
    int calls = 0;
    QVERIFY(exportLog(grid, log, out, format, [&](int, int) { ++calls; }).ok());
    // One record gives exactly one progress call, in each of the four formats.
    QCOMPARE(calls, 1);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(start.size()), start);
}

QTEST_GUILESS_MAIN(TestExportLog)
#include "tst_exportlog.moc"
