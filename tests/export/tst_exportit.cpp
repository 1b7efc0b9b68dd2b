// SPDX-License-Identifier: GPL-3.0-or-later
#include "exportit.h"
#include "exporttestsupport.h"
#include "filesizelimit.h"
#include "loggridmodel.h"
#include "panelstate.h"
#include "testrecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// The export of the log grid: the workbook read back by xlrd, the CSV byte
// by byte, and the failures that must not look like a completed export.
class TestExportIt : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void workbookHoldsEveryCellOfTheGrid();
    void oneReadingGivesTwoRows();
    void rowsContinueOnFurtherSheets_data();
    void rowsContinueOnFurtherSheets();
    void csvHoldsTheSameCells();
    void replacesAnExistingFile_data();
    void replacesAnExistingFile();
    void emptyLogIsNoData_data();
    void emptyLogIsNoData();
    void failureIsReportedAndLeavesNothing_data();
    void failureIsReportedAndLeavesNothing();
    void fileSizeLimitFails_data();
    void fileSizeLimitFails();
    void readOnlyFolderFails();
    void formatFollowsTheExtension_data();
    void formatFollowsTheExtension();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Lists hidden entries too, so a temporary file left under a dot name shows up. The list is
    // sorted by name, which a comparison with several entries relies on.
    QStringList folderEntries() const
    {
        return QDir(m_dir->path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // Puts the records into the grid through a new panel, so each call starts from the panel's
    // initial state.
    void fill(const std::vector<ReadingRecord> &records)
    {
        PanelState panel;
        m_grid->AddGridRows(panel, records);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LogGridModel> m_grid;
};

void TestExportIt::init()
{
    // Fixes how times and dates read, as in 2:30:00 PM and 1/2/2024, whatever the locale of the
    // machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_grid = std::make_unique<LogGridModel>();
}

void TestExportIt::workbookHoldsEveryCellOfTheGrid()
{
    fill(ExportTest::sweepLog());
    const int n = m_grid->readingRowCount();

    // The sweep shows every unit the panel has, so every unit text is checked.
    QSet<QString> shown;
    // Readings are rows 1 to n of the grid; columns 2 and 4, counted from 0, are its two Unit
    // columns.
    for (int r = 1; r <= n; ++r)
        shown << m_grid->cellText(r, 2) << m_grid->cellText(r, 4);
    // Walks the enum by number, so Unit::A and Unit::Dashes must stay its ends, with no gaps
    // between: a unit outside them would go unchecked.
    for (int u = int(Unit::A); u <= int(Unit::Dashes); ++u)
        QVERIFY2(shown.contains(unitText(Unit(u))), qPrintable(unitText(Unit(u))));

    QList<std::pair<int, int>> progress;
    const ExportStatus status = ExportIt(*m_grid, path("log.xls"), [&](int done, int total) {
        progress.append({done, total});
    });
    QVERIFY2(status.ok(), qPrintable(status.warningText()));
    // One call for each reading, counted from 1 and with the header left out, so the last call
    // reports n of n.
    QCOMPARE(progress.size(), n);
    QCOMPARE(progress.first(), std::make_pair(1, n));
    QCOMPARE(progress.last(), std::make_pair(n, n));

    const QJsonObject probe = ExportTest::probe(path("log.xls"), n + 1);
    QCOMPARE(probe[u"warnings"].toString(), QString());
    QCOMPARE(probe[u"strings"][u"problems"].toArray(), QJsonArray());
    // Font heights in .xls are in twentieths of a point, so 200 is 10 point.
    QCOMPARE(probe[u"defaultFont"].toArray(), QJsonArray({"Arial", 200}));
    const QJsonArray sheets = probe[u"sheets"].toArray();
    QCOMPARE(sheets.size(), 1);
    const QJsonObject sheet = sheets[0].toObject();
    QCOMPARE(sheet[u"name"].toString(), QStringLiteral("  "));
    // xlrd gives text cells the type 1; a single entry means readings, times and dates are all
    // stored as the text the grid shows, not as numbers.
    QCOMPARE(sheet[u"cellTypes"].toArray(), QJsonArray({1}));
    QCOMPARE(sheet[u"cellFonts"].toArray(), ExportTest::arialTenPoint());
    QVERIFY(sheet[u"frozen"].toBool());
    QCOMPARE(sheet[u"frozenRows"].toInt(), 1);
    // Widths are in 1/256 of a character, so the first column must be wider than 9 characters,
    // 2304 units.
    QVERIFY(sheet[u"columnWidths"][u"0"].toInt() > 9 * 256);

    const QList<QStringList> rows = ExportTest::rowsOf(sheet);
    QCOMPARE(rows.size(), n + 1);
    QCOMPARE(rows[0], QStringList({"Func", "MainDisp", "Unit", "SubDisp", "Unit", "Time", "Date"}));
    // The header takes sheet row 0, so sheet row r holds grid row r.
    for (int r = 1; r <= n; ++r)
        QCOMPARE(rows[r], ExportTest::gridRow(*m_grid, r));
}

void TestExportIt::oneReadingGivesTwoRows()
{
    // Day 45293 is January 2, 2024 and 14.5 / 24 of a day is 2:30 PM, which gives the last two
    // cells below.
    fill({TestRecords::make(4, 1, 0, 7000, 0, 0, 45293.0, 14.5 / 24)});
    QVERIFY(ExportIt(*m_grid, path("one.xls")).ok());
    const QJsonObject sheet = ExportTest::probe(path("one.xls"))[u"sheets"][0].toObject();
    QCOMPARE(
        ExportTest::rowsOf(sheet),
        QList<QStringList>({{"Func", "MainDisp", "Unit", "SubDisp", "Unit", "Time", "Date"},
                            {"Res", ".OL", "k\u03a9", "---", "---", "2:30:00 PM", "1/2/2024"}}));
}

void TestExportIt::rowsContinueOnFurtherSheets_data()
{
    QTest::addColumn<int>("readings");
    QTest::addColumn<QList<int>>("sheetRows"); // header included
    QTest::addColumn<bool>("over7MB");
    // An .xls sheet holds 65,536 rows and the header takes one, leaving 65,535 for readings.
    QTest::newRow("65,535 readings fit one sheet") << 65535 << QList<int> {65536} << false;
    // The one reading left over goes below a header of its own, hence 2 rows.
    QTest::newRow("65,536 spill onto a second") << 65536 << QList<int> {65536, 2} << false;
    // The second sheet holds 100,000 - 65,535 = 34,465 readings and its header, 34,466 rows.
    QTest::newRow("a file over 7 MB") << 100000 << QList<int> {65536, 34466} << true;
}

void TestExportIt::rowsContinueOnFurtherSheets()
{
    QFETCH(int, readings);
    QFETCH(QList<int>, sheetRows);
    QFETCH(bool, over7MB);
    fill(ExportTest::longLog(readings));
    const ExportStatus status = ExportIt(*m_grid, path("long.xls"));
    QVERIFY2(status.ok(), qPrintable(status.warningText()));
    if (over7MB)
        QVERIFY(QFileInfo(path("long.xls")).size() > 7 * 1024 * 1024);

    // The cells are not taken from this result but compared through the digest of each sheet.
    const QJsonObject probe = ExportTest::probe(path("long.xls"), 0);
    QCOMPARE(probe[u"warnings"].toString(), QString());
    QCOMPARE(probe[u"strings"][u"problems"].toArray(), QJsonArray());
    const QJsonArray sheets = probe[u"sheets"].toArray();
    QCOMPARE(sheets.size(), sheetRows.size());
    // Runs on across the sheets while r starts over on each, so a reading repeated or skipped at a
    // sheet break changes the digest.
    int gridRow = 1;
    for (int s = 0; s < sheets.size(); ++s) {
        const QJsonObject sheet = sheets[s].toObject();
        QCOMPARE(sheet[u"name"].toString(), exportSheetName(s + 1));
        QCOMPARE(sheet[u"nrows"].toInt(), sheetRows[s]);
        QVERIFY(sheet[u"frozen"].toBool());
        // The digest is built as the sheet must read, the repeated header first and then its share
        // of the grid rows in order.
        ExportTest::RowDigest digest;
        digest.add(exportHeader());
        for (int r = 1; r < sheetRows[s]; ++r)
            digest.add(ExportTest::gridRow(*m_grid, gridRow++));
        QCOMPARE(sheet[u"digest"].toString(), digest.hex());
    }
    QCOMPARE(gridRow, readings + 1); // no reading left out
}

void TestExportIt::csvHoldsTheSameCells()
{
    fill(ExportTest::sweepLog());
    int calls = 0;
    QVERIFY(ExportIt(*m_grid, path("log.csv"), [&](int, int) { ++calls; }).ok());
    QCOMPARE(calls, m_grid->readingRowCount());

    QByteArray expected = "Func,MainDisp,Unit,SubDisp,Unit,Time,Date\r\n";
    // Joining with plain commas matches the writer only because no cell of this log needs quotes.
    for (int r = 1; r <= m_grid->readingRowCount(); ++r)
        expected += ExportTest::gridRow(*m_grid, r).join(u',').toUtf8() + "\r\n";
    QFile csv(path("log.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray written = csv.readAll();
    // Checks the bytes themselves, since the expected text gets its encoding from toUtf8().
    QVERIFY(written.contains("k\xce\xa9")); // kΩ in UTF-8
    QCOMPARE(written, expected);
}

void TestExportIt::replacesAnExistingFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("workbook") << QStringLiteral("old.xls");
    QTest::newRow("csv") << QStringLiteral("old.csv");
}

void TestExportIt::replacesAnExistingFile()
{
    QFETCH(QString, name);
    QFile old(path(name));
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Longer than the new export, so a size below 200,000 shows that no tail of the old contents
    // is left.
    old.write(QByteArray(200000, 'x'));
    old.close();
    fill({TestRecords::make(10, 1, 0, 1234)});
    QVERIFY(ExportIt(*m_grid, path(name)).ok());
    QVERIFY(QFileInfo(path(name)).size() < 200000);
    // The export's name must be the only entry: neither a backup nor a temporary file may stay
    // beside it.
    QCOMPARE(folderEntries(), QStringList {name});
}

void TestExportIt::emptyLogIsNoData_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("workbook") << QStringLiteral("empty.xls");
    QTest::newRow("csv") << QStringLiteral("empty.csv");
}

void TestExportIt::emptyLogIsNoData()
{
    QFETCH(QString, name);
    const ExportStatus status = ExportIt(*m_grid, path(name));
    QCOMPARE(status.code, ExportStatus::NoData);
    QCOMPARE(status.error.description, QStringLiteral("No data"));
    // With no readings, not even a file with just the header may be left.
    QVERIFY(folderEntries().isEmpty());
}

void TestExportIt::failureIsReportedAndLeavesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("routine");
    QTest::addColumn<int>("number");
    QTest::newRow("workbook in a missing folder")
        << QStringLiteral("missing/out.xls") << QStringLiteral("GenFileFromRes")
        << int(ExportError::PathNotFound);
    // A name without an extension takes the workbook path, so it fails in GenFileFromRes, where
    // the folder.csv row below fails in ExportIt.
    QTest::newRow("workbook onto a folder")
        << QStringLiteral("folder") << QStringLiteral("GenFileFromRes")
        << int(ExportError::FileAccess);
    QTest::newRow("csv in a missing folder")
        << QStringLiteral("missing/out.csv") << QStringLiteral("ExportIt")
        << int(ExportError::PathNotFound);
    QTest::newRow("csv onto a folder") << QStringLiteral("folder.csv") << QStringLiteral("ExportIt")
                                       << int(ExportError::FileAccess);
}

void TestExportIt::failureIsReportedAndLeavesNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, routine);
    QFETCH(int, number);
    // Both folders are made for each row, so the final listing is the same whichever name is
    // tried.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.csv")));
    fill(ExportTest::longLog(10));

    const ExportStatus status = ExportIt(*m_grid, path(name));
    QCOMPARE(status.code, ExportStatus::Failed);
    QCOMPARE(status.routine, routine);
    QCOMPARE(status.error.number, number);
    QVERIFY(status.warningText().startsWith(
        QStringLiteral("%1:Error in %2.  Error Message: ").arg(number).arg(routine)));
    QVERIFY(status.warningText().contains(path(name)));
    QCOMPARE(folderEntries(), QStringList({"folder", "folder.csv"}));
    QVERIFY(QFileInfo(path("folder")).isDir());
}

void TestExportIt::fileSizeLimitFails_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("readings");
    // Fewer cells than the writer keeps in memory, and more: the limit is
    // hit by the workbook file, or first by the spooled cells.
    QTest::newRow("workbook") << QStringLiteral("big.xls") << 5000;
    QTest::newRow("workbook with spooled cells") << QStringLiteral("big.xls") << 30000;
    QTest::newRow("csv") << QStringLiteral("big.csv") << 30000;
}

void TestExportIt::fileSizeLimitFails()
{
    // A full disk, as a file size limit.
    QFETCH(QString, name);
    QFETCH(int, readings);
    fill(ExportTest::longLog(readings));

    // 262,144 bytes, less than the exports of the data rows need. The check that the limit holds
    // comes first, as the export would succeed without it.
    FileSizeLimit fullDisk(256 * 1024);
    QVERIFY(fullDisk.isActive());
    const ExportStatus status = ExportIt(*m_grid, path(name));
    // Lifted before the checks, because a failing check returns from the function at once.
    fullDisk.lift();

    QCOMPARE(status.code, ExportStatus::Failed);
    // Running out of room is reported by ExportIt for both formats, unlike a target that cannot be
    // created, which for a workbook names GenFileFromRes.
    QCOMPARE(status.routine, QStringLiteral("ExportIt"));
    QCOMPARE(status.error.number, int(ExportError::DiskFull));
    QVERIFY(
        status.warningText().startsWith(QStringLiteral("61:Error in ExportIt.  Error Message: ")));
    QVERIFY(folderEntries().isEmpty());
}

void TestExportIt::readOnlyFolderFails()
{
    if (geteuid() == 0)
        QSKIP("permissions do not bind root");
    // Only writing is taken away: the folder exists and can be entered, so the expected error is
    // PermissionDenied, not PathNotFound.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
    fill(ExportTest::longLog(10));
    const ExportStatus status = ExportIt(*m_grid, path("out.xls"));
    // Restored before the checks, which return on failure and would leave the folder read-only.
    QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(status.code, ExportStatus::Failed);
    QCOMPARE(status.error.number, int(ExportError::PermissionDenied));
    QVERIFY(folderEntries().isEmpty());
}

void TestExportIt::formatFollowsTheExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("csv");
    QTest::newRow("xls") << QStringLiteral("log.xls") << false;
    QTest::newRow("csv") << QStringLiteral("log.csv") << true;
    QTest::newRow("CSV") << QStringLiteral("LOG.CSV") << true;
    QTest::newRow("no extension") << QStringLiteral("log") << false;
    // Only the extension of the last path part counts, not that of a folder.
    QTest::newRow("csv in a folder name") << QStringLiteral("a.csv/log.xls") << false;
}

void TestExportIt::formatFollowsTheExtension()
{
    QFETCH(QString, name);
    QFETCH(bool, csv);
    QCOMPARE(exportFormatFor(name) == ExportFormat::Csv, csv);
}

QTEST_GUILESS_MAIN(TestExportIt)
#include "tst_exportit.moc"
