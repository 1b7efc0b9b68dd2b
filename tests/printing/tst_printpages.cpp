// SPDX-License-Identifier: GPL-3.0-or-later
#include "pagerange.h"
#include "printpages.h"
#include "printtestsupport.h"
#include "recordingprinter.h"

#include <QLocale>
#include <QTest>

// Runs whole jobs through printPages with a RecordingPrinter and checks which pages reach which
// sheet. Each test builds a PrintJob from allPages or pagesInRange, prints it, then compares the
// returned outcome with the sheets and jobs the printer counted. A refused sheet either abandons
// the job or is passed over, depending on abandonOnFailure.
class TestPrintPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listPages_data();
    void listPages();
    void trendPagesAreLandscape();
    void allGivesUpAtARefusedPage();
    void aRangeGoesOnPastARefusedPage();
};

void TestPrintPages::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// A list page holds 48 rows, so page p starts at grid row 48 * (p - 1) + 1: page 3 at 97, page 4
// at 145. The fractional page 1.5 starts at 48 * 0.5 + 1 = 25.
void TestPrintPages::listPages_data()
{
    QTest::addColumn<int>("readings");
    QTest::addColumn<QString>("range"); // empty: all
    QTest::addColumn<QList<int>>("firstRows"); // each sheet's first grid row, 0: none
    QTest::addColumn<int>("jobs");

    QTest::newRow("all of 100") << 100 << "" << QList<int> {1, 49, 97} << 1;
    QTest::newRow("all of an empty log") << 0 << "" << QList<int> {1} << 1;
    QTest::newRow("1,3-4 of 200") << 200 << "1,3-4" << QList<int> {1, 97, 145} << 1;
    // The open-ended range selects page 2 alone, although 100 readings make three pages.
    QTest::newRow("2- of 100") << 100 << "2-" << QList<int> {49} << 1;
    // With no page selected there is no sheet and no job, yet listPages() still expects the
    // outcome to count as delivered.
    QTest::newRow("7 of 3 pages") << 100 << "7" << QList<int> {} << 0;
    QTest::newRow("4-2") << 200 << "4-2" << QList<int> {} << 0;
    QTest::newRow("1,0: then the headings alone") << 100 << "1,0" << QList<int> {1, 0} << 1;
    QTest::newRow("1.5 of 200: rows 25 to 72") << 200 << "1.5" << QList<int> {25} << 1;
    // The huge upper bound is cut to the three pages that exist.
    QTest::newRow("1-2000000000 of 100") << 100 << "1-2000000000" << QList<int> {1, 49, 97} << 1;
}

void TestPrintPages::listPages()
{
    QFETCH(int, readings);
    QFETCH(QString, range);
    QFETCH(QList<int>, firstRows);
    QFETCH(int, jobs);

    PrintFixture f;
    f.fill(PrintFixture::dcVolts(readings));
    // 100 readings need three pages of 48, and an empty log still counts as one page.
    const int pages = pageCount(readings, ListRowsPerPage);
    PrintJob job;
    job.form = PrintForm::List;
    job.pages = range.isEmpty() ? allPages(pages) : pagesInRange(range, pages);
    job.abandonOnFailure = range.isEmpty();
    RecordingPrinter printer;
    const PrintOutcome outcome
        = printPages(printer, job, {f.log, f.grid, {QStringLiteral("x.MAS"), QDate(2024, 1, 2)}});

    QVERIFY(outcome.delivered(job));
    QVERIFY(!outcome.abandoned);
    QCOMPARE(outcome.sheets, firstRows.size());
    QCOMPARE(printer.sheets.size(), firstRows.size());
    QCOMPARE(printer.jobs, jobs);
    for (int s = 0; s < firstRows.size(); ++s) {
        // Sheets are numbered from 1, the expected rows from 0.
        const QList<RecordingPrinter::Text> texts = printer.textsOn(s + 1);
        if (firstRows[s] == 0) {
            // Page 0 prints just the two heading lines and seven titles.
            QCOMPARE(texts.size(), 9);
            continue;
        }
        QVERIFY(texts.size() > 9);
        QCOMPARE(texts[9].at.y(), 35.0);
        QCOMPARE(texts[9].text, f.grid.cellText(firstRows[s], 0));
        // Text 14 is column 5 of the first row, its time. Readings are a second apart, so this
        // tells rows apart where the function column may repeat.
        QCOMPARE(texts[14].text, f.grid.cellText(firstRows[s], 5));
    }
}

void TestPrintPages::trendPagesAreLandscape()
{
    PrintFixture f;
    f.fill(PrintFixture::dcVolts(250));
    PrintJob job;
    job.form = PrintForm::Trend;
    // 250 records at 100 to a page make pages of 100, 100 and 50.
    job.pages = allPages(pageCount(250, TrendRecordsPerPage));
    RecordingPrinter printer;
    const PrintOutcome outcome
        = printPages(printer, job, {f.log, f.grid, {QStringLiteral("x.MAS"), QDate(2024, 1, 2)}});
    QVERIFY(outcome.delivered(job));
    QCOMPARE(printer.sheets, QList<int>(3, PrinterComponent::Landscape));
    // 99 segments on full pages, 49 on the last of 50 records.
    QCOMPARE(printer.linesOn(1).size(), 24 + 99);
    QCOMPARE(printer.linesOn(3).size(), 24 + 49);
    // The two heading lines and five scale labels come before the times. Page 3 covers records 200
    // to 249: 09:05:07 plus 200 s is 09:08:27, plus 249 s is 09:09:16.
    QCOMPARE(printer.textStrings(3).mid(7), QStringList({"09:08:27", "09:09:16"}));
}

void TestPrintPages::allGivesUpAtARefusedPage()
{
    PrintFixture f;
    f.fill(PrintFixture::dcVolts(100));
    PrintJob job;
    job.pages = allPages(3);
    job.abandonOnFailure = true;
    RecordingPrinter printer;
    printer.refuseSheet = 2;
    const PrintOutcome outcome
        = printPages(printer, job, {f.log, f.grid, {QStringLiteral("x.MAS"), QDate(2024, 1, 2)}});
    QVERIFY(outcome.abandoned);
    QVERIFY(!outcome.delivered(job));
    QCOMPARE(outcome.error, QStringLiteral("out of paper"));
    QCOMPARE(printer.sheets.size(), 1);
    QCOMPARE(printer.jobs, 0);
    // The abandoned job is still open when printPages returns, so the printer has not counted it.
    QVERIFY(printer.isPrinting());
}

void TestPrintPages::aRangeGoesOnPastARefusedPage()
{
    PrintFixture f;
    f.fill(PrintFixture::dcVolts(100));
    PrintJob job;
    // abandonOnFailure keeps its default here, and the job carries on after the refusal.
    job.pages = pagesInRange(QStringLiteral("1-3"), 3);
    RecordingPrinter printer;
    printer.refuseSheet = 2;
    const PrintOutcome outcome
        = printPages(printer, job, {f.log, f.grid, {QStringLiteral("x.MAS"), QDate(2024, 1, 2)}});
    QVERIFY(!outcome.abandoned);
    QVERIFY(outcome.delivered(job));
    // Page 2 went onto sheet 1 over page 1; page 3 had its own sheet.
    QCOMPARE(printer.sheets.size(), 2);
    QCOMPARE(printer.jobs, 1);
    // Grid row 97 opens page 3, which shows that the refusal cost one sheet and not the pages
    // after it.
    QCOMPARE(printer.textsOn(2)[9].text, f.grid.cellText(97, 0));
}

QTEST_GUILESS_MAIN(TestPrintPages)
#include "tst_printpages.moc"
