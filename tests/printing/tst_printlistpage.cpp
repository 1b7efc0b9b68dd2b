// SPDX-License-Identifier: GPL-3.0-or-later
#include "printercomponent.h"
#include "printlistpage.h"
#include "printtestsupport.h"
#include "recordingprinter.h"

#include <QLocale>
#include <QTest>

// Prints list pages into a RecordingPrinter and compares the recorded lines and texts with
// positions on a 210 by 297 sheet. The first nine texts of a page are two heading lines and seven
// column titles; grid cells follow, seven to a row. The first and last arguments are inclusive and
// count readings from 0, while grid rows count from 1, so reading 48 is grid row 49.
class TestPrintListPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rule();
    void heading();
    void rows_data();
    void rows();
    void rowsPastTheGridPrintNothing();
};

namespace {

// The single-digit month and day show that the printed date is not padded with zeros.
const PrintHeading pageHeading {QStringLiteral("/logs/bench run.MAS"), QDate(2024, 3, 9)};

} // namespace

void TestPrintListPage::initTestCase()
{
    // Fixes the default locale so the month-first date expected in heading() does not vary with
    // the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestPrintListPage::rule()
{
    PrintFixture f;
    f.fill(PrintFixture::dcVolts(3));
    RecordingPrinter printer;
    PrintListPage(printer, f.grid, pageHeading, 0, 2);

    QCOMPARE(printer.scaleLeft(), 0.0);
    QCOMPARE(printer.scaleTop(), 0.0);
    QCOMPARE(printer.scaleWidth(), 210.0);
    QCOMPARE(printer.scaleHeight(), 297.0);
    // The rule is the page's single line, so front() below cannot pick up another one.
    QCOMPARE(printer.lines.size(), 1);
    const RecordingPrinter::Line &rule = printer.lines.front();
    QCOMPARE(rule.from, QPointF(20, 35));
    QCOMPARE(rule.to.y(), 35.0);
    QVERIFY(qFuzzyCompare(rule.to.x(), 193.2));
    QCOMPARE(rule.width, 20);
    QCOMPARE(rule.style, PrinterComponent::LineStyle::Solid);
    QCOMPARE(rule.colour, QColor(Qt::black));
    // The rule is 20 wide, yet the printer must be left at width 1 afterwards.
    QCOMPARE(printer.lineWidth(), 1);
    QCOMPARE(printer.sheets, QList<int> {PrinterComponent::Portrait});
    // Printing a page starts a sheet but does not finish the job.
    QCOMPARE(printer.jobs, 0);
}

void TestPrintListPage::heading()
{
    PrintFixture f;
    RecordingPrinter printer;
    // A last of -1 makes the range empty, which leaves the headings alone.
    PrintListPage(printer, f.grid, pageHeading, 0, -1);

    const QStringList expected {
        "File Name: /logs/bench run.MAS",
        "Print Date: 3/9/2024",
        "Func",
        "MainDisp",
        "Unit",
        "SubDisp",
        "Unit",
        "Time",
        "Date",
    };
    // Comparing the whole list first also guarantees that the indexes used below exist.
    QCOMPARE(printer.textStrings(1), expected);
    QCOMPARE(printer.texts[0].at, QPointF(20, 20));
    QCOMPARE(printer.texts[1].at, QPointF(20, 25));
    const double titleX[] = {25, 45, 65, 95, 115, 145, 175};
    for (int c = 0; c < 7; ++c)
        QCOMPARE(printer.texts[2 + c].at, QPointF(titleX[c], 30));
}

void TestPrintListPage::rows_data()
{
    QTest::addColumn<int>("readings");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("firstGridRow");
    QTest::addColumn<int>("rowCount");

    QTest::newRow("page 1 of 100") << 100 << 0 << 47 << 1 << 48;
    QTest::newRow("page 2 of 100: rows 49 to 96") << 100 << 48 << 95 << 49 << 48;
    // Readings 96 to 99 fill grid rows 97 to 100; index 100 is the empty row 101, which makes 5
    // rows.
    QTest::newRow("page 3 of 100: to the empty row") << 100 << 96 << 100 << 97 << 5;
    QTest::newRow("empty log: the empty row") << 0 << 0 << 0 << 1 << 1;
    QTest::newRow("headings only") << 100 << 0 << -1 << 1 << 0;
    QTest::newRow("page 1.5: rows 25 to 72") << 200 << 24 << 71 << 25 << 48;
}

void TestPrintListPage::rows()
{
    QFETCH(int, readings);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, firstGridRow);
    QFETCH(int, rowCount);

    PrintFixture f;
    f.fill(PrintFixture::dcVolts(readings));
    RecordingPrinter printer;
    PrintListPage(printer, f.grid, pageHeading, first, last);

    const QList<RecordingPrinter::Text> cells = printer.texts.mid(9);
    QCOMPARE(cells.size(), rowCount * 7);
    const double columnX[] = {25, 45, 65, 95, 115, 145, 175};
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < 7; ++c) {
            const RecordingPrinter::Text &cell = cells[r * 7 + c];
            QCOMPARE(cell.at, QPointF(columnX[c], 35 + 5 * r));
            QCOMPARE(cell.text, f.grid.cellText(firstGridRow + r, c));
        }
    }
    // The 48th row is at 35 + 5 * 47 = 270.
    if (rowCount == 48)
        QCOMPARE(cells.back().at.y(), 270.0);
    // Guards against a grid that is blank throughout, which would pass the comparisons above.
    if (readings > 0 && rowCount > 0 && firstGridRow <= readings)
        QVERIFY(!cells.front().text.isEmpty());
}

void TestPrintListPage::rowsPastTheGridPrintNothing()
{
    PrintFixture f;
    f.fill(PrintFixture::dcVolts(2));
    RecordingPrinter printer;
    // Rows 1 and 2, the empty row 3, then nothing for rows the grid lacks.
    PrintListPage(printer, f.grid, pageHeading, 0, 2000000000);
    QCOMPARE(printer.texts.size(), 9 + 3 * 7);
    // The third row, r = 2, is at 35 + 5 * 2 = 45.
    QCOMPARE(printer.texts.back().at.y(), 45.0);
    QCOMPARE(printer.texts.back().text, QString());
}

QTEST_GUILESS_MAIN(TestPrintListPage)
#include "tst_printlistpage.moc"
