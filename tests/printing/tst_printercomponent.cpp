// SPDX-License-Identifier: GPL-3.0-or-later
#include "pagerange.h"
#include "pdfprinter.h"
#include "pdftext.h"
#include "printpages.h"
#include "printtestsupport.h"
#include "recordingprinter.h"

#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPageLayout>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// The printer component's rules on a recording device, and its PDF output
// read back with poppler's tools.
class TestPrinterComponent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scaleStartsInTwips();
    void scaleByCorners();
    void scaleWithYUp();
    void numbers_data();
    void numbers();
    void datesInTheShortFormat();
    void printEndsTheLine();
    void lines();
    void dottedLinesAreOnePixel();
    void refusedSettings();
    void jobsAndSheets();
    void pageAttribute();
    void pdfEndToEnd();
    void pdfTextInsideThePrintableArea_data();
    void pdfTextInsideThePrintableArea();
    void pdfTrendCurveIsDarkAndWhole();
    void pdfThatCannotBeWritten();

private:
    // Holds the PDF files and page images of all tests and is removed at the end of the run unless
    // the variable below is set.
    QTemporaryDir m_dir;
};

using Style = PrinterComponent::LineStyle;

void TestPrinterComponent::initTestCase()
{
    // Dates and decimal signs in the printed text follow the default locale, so it is fixed for
    // the whole run.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(m_dir.isValid());
    // To look at the pages: VOLTARI_KEEP_PDF=1 keeps them, and says where.
    if (qEnvironmentVariableIsSet("VOLTARI_KEEP_PDF")) {
        m_dir.setAutoRemove(false);
        qInfo("PDF files in %s", qPrintable(m_dir.path()));
    }
}

void TestPrinterComponent::scaleStartsInTwips()
{
    RecordingPrinter printer;
    QCOMPARE(printer.scaleLeft(), 0.0);
    QCOMPARE(printer.scaleTop(), 0.0);
    // A twip is 1/1440 inch and the recorder has 600 pixels to the inch, so the width is 4960 *
    // 2.4 = 11904.
    QCOMPARE(printer.scaleWidth(), 4960 * 1440 / 600.0);
    QCOMPARE(printer.scaleHeight(), 7016 * 1440 / 600.0);
}

void TestPrinterComponent::scaleByCorners()
{
    RecordingPrinter printer;
    // The two corners are laid over the printable area, so 210 by 297 units fill the sheet, and
    // the middle at 105, 148.5 falls on pixel 2480, 3508.
    QVERIFY(printer.setScale({0, 0}, {210, 297}));
    QVERIFY(printer.line({0, 0}, {210, 297}));
    QCOMPARE(printer.lines[0].deviceFrom, QPointF(0, 0));
    QCOMPARE(printer.lines[0].deviceTo, QPointF(4960, 7016));
    // The scale stays across new pages.
    QVERIFY(printer.newPage());
    QVERIFY(printer.line({105, 0}, {105, 148.5}));
    QCOMPARE(printer.lines[1].deviceTo, QPointF(2480, 3508));
}

void TestPrinterComponent::scaleWithYUp()
{
    RecordingPrinter printer;
    QVERIFY(printer.setScaleWidth(100));
    // A negative height makes y grow upwards: the top edge is 10 and the bottom edge 10 - 20 =
    // -10.
    QVERIFY(printer.setScaleHeight(-20));
    QVERIFY(printer.setScaleTop(10));
    QVERIFY(printer.setScaleLeft(-10));
    // Moving the left edge to -10 must not change the width; the right edge moves along to 90.
    QCOMPARE(printer.scaleWidth(), 100.0);
    QVERIFY(printer.line({-10, 10}, {90, -10}));
    QCOMPARE(printer.lines[0].deviceFrom, QPointF(0, 0));
    QCOMPARE(printer.lines[0].deviceTo, QPointF(4960, 7016));
    // y = 0 lies (0 - 10) / -20 = 0.5 of the way down, at 3508. y = 5 lies a quarter down, at
    // 1754.
    QVERIFY(printer.line({40, 0}, {40, 5}));
    QCOMPARE(printer.lines[1].deviceFrom, QPointF(2480, 3508));
    QCOMPARE(printer.lines[1].deviceTo, QPointF(2480, 1754));
}

void TestPrinterComponent::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    // A number that is not negative gets a space in the place of the sign.
    QTest::newRow("6") << 6.0 << " 6";
    QTest::newRow("0") << 0.0 << " 0";
    // Negative zero must print like plain zero, without a minus.
    QTest::newRow("-0") << -0.0 << " 0";
    QTest::newRow("-3") << -3.0 << "-3";
    QTest::newRow("600") << 600.0 << " 600";
    QTest::newRow("1000: no grouping") << 1000.0 << " 1000";
    QTest::newRow("-1000") << -1000.0 << "-1000";
    QTest::newRow("0.5") << 0.5 << " 0.5";
    QTest::newRow("-0.25") << -0.25 << "-0.25";
    // The float 1.234 is slightly less than that as a double, and the stray digits must not reach
    // the paper.
    QTest::newRow("single precision") << double(1.234f) << " 1.234";
    // Seven digits must still come out in full, without an exponent.
    QTest::newRow("1234567") << 1234567.0 << " 1234567";
}

void TestPrinterComponent::numbers()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(PrinterComponent::itemText(value), text);
}

void TestPrinterComponent::datesInTheShortFormat()
{
    QCOMPARE(PrinterComponent::itemText(QDate(2024, 3, 9)), QStringLiteral("3/9/2024"));
    // The locale is read at each call, so a change takes effect at once, for dates as well as for
    // the decimal sign.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(PrinterComponent::itemText(QDate(2024, 3, 9)), QStringLiteral("09.03.2024"));
    QCOMPARE(PrinterComponent::itemText(-0.5), QStringLiteral("-0,5"));
    // The later tests expect dates such as 3/9/2024, so the US format has to be back before they
    // run.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestPrinterComponent::printEndsTheLine()
{
    RecordingPrinter printer;
    QVERIFY(printer.setScale({-5, 0}, {205, 297}));
    printer.setCurrentX(20);
    printer.setCurrentY(20);
    QVERIFY(printer.print({QStringLiteral("Total"), 6.0, QStringLiteral("V")}));
    // The items are joined without separators; the gap before the 6 is the number's own sign
    // space.
    QCOMPARE(printer.texts[0].text, QStringLiteral("Total 6V"));
    QCOMPARE(printer.texts[0].at, QPointF(20, 20));
    // At the left edge, one text line (100 pixels) lower.
    QCOMPARE(printer.currentX(), -5.0);
    // The line height is fixed in pixels and has to be converted to user units: 100 * 297 / 7016
    // is about 4.23, so y becomes about 24.23.
    QCOMPARE(printer.currentY(), 20 + 100 * 297 / 7016.0);
}

// A line leaves the current point at its end, and lineTo() draws on from there. A colour holds for
// its own line only, so the second line is black again.
void TestPrinterComponent::lines()
{
    RecordingPrinter printer;
    QVERIFY(printer.setScale({0, 0}, {100, 100}));
    QVERIFY(printer.line({1, 2}, {3, 4}, Qt::red));
    QCOMPARE(printer.lines[0].colour, QColor(Qt::red));
    QCOMPARE(printer.currentX(), 3.0);
    QVERIFY(printer.lineTo({5, 6}));
    QCOMPARE(printer.lines[1].from, QPointF(3, 4));
    QCOMPARE(printer.lines[1].to, QPointF(5, 6));
    QCOMPARE(printer.lines[1].colour, QColor(Qt::black));
    QCOMPARE(printer.currentY(), 6.0);
}

void TestPrinterComponent::dottedLinesAreOnePixel()
{
    // The recorder stores the width that reaches the device: a dotted line arrives as 1, while the
    // width of 5 stays set and serves the next solid line.
    RecordingPrinter printer;
    QVERIFY(printer.setLineWidth(5));
    QVERIFY(printer.setLineStyle(int(Style::Dotted)));
    QVERIFY(printer.line({0, 0}, {1000, 0}));
    QVERIFY(printer.setLineStyle(int(Style::Solid)));
    QVERIFY(printer.line({0, 0}, {1000, 0}));
    QCOMPARE(printer.lines[0].width, 1);
    QCOMPARE(printer.lines[0].style, Style::Dotted);
    QCOMPARE(printer.lines[1].width, 5);
    QCOMPARE(printer.lineWidth(), 5);
}

void TestPrinterComponent::refusedSettings()
{
    RecordingPrinter printer;
    // Positions are divided by the scale's width and height, so neither may be 0.
    QVERIFY(!printer.setScaleWidth(0));
    QVERIFY(!printer.errorString().isEmpty());
    QVERIFY(!printer.setScaleHeight(0));
    // These corners have the same x, which makes the width 0 although the height is 4.
    QVERIFY(!printer.setScale({1, 1}, {1, 5}));
    QVERIFY(!printer.setLineStyle(1));
    QVERIFY(!printer.setLineWidth(0));
    QVERIFY(!printer.setPageAttribute(3));
    // A refused value must leave the earlier setting in place.
    QCOMPARE(printer.lineStyle(), Style::Solid);
    QCOMPARE(printer.lineWidth(), 1);
    QCOMPARE(printer.pageAttribute(), PrinterComponent::Portrait);
}

void TestPrinterComponent::jobsAndSheets()
{
    RecordingPrinter printer;
    // Nothing printed: no job to end.
    QVERIFY(printer.endDocument());
    QCOMPARE(printer.jobs, 0);
    QVERIFY(printer.sheets.isEmpty());

    // No call begins a job explicitly; the first output does so, together with the first sheet.
    QVERIFY(printer.print({QStringLiteral("one")}));
    QVERIFY(printer.isPrinting());
    QVERIFY(printer.newPage());
    QVERIFY(printer.print({QStringLiteral("two")}));
    QVERIFY(printer.endDocument());
    QCOMPARE(printer.jobs, 1);
    QCOMPARE(printer.sheets.size(), 2);
    // The sheet number is taken when the text is drawn, so the second text carries a 2.
    QCOMPARE(printer.texts[1].sheet, 2);

    // The first output after the end starts the next job.
    QVERIFY(!printer.isPrinting());
    // With no job open, newPage() first begins one with its first sheet and then moves on to the
    // next. That adds two sheets to the two of the first job.
    QVERIFY(printer.newPage());
    QVERIFY(printer.endDocument());
    QCOMPARE(printer.jobs, 2);
    QCOMPARE(printer.sheets.size(), 4); // a blank sheet, then the one begun
    QCOMPARE(printer.sheetCount(), 4);
}

void TestPrinterComponent::pageAttribute()
{
    RecordingPrinter printer;
    // Set before anything is printed, so it already holds for the first sheet.
    QVERIFY(printer.setPageAttribute(PrinterComponent::Landscape));
    QVERIFY(printer.setScale({0, 0}, {100, 100}));
    QVERIFY(printer.line({0, 0}, {100, 100}));
    QCOMPARE(printer.lines[0].deviceTo, QPointF(7016, 4960));
    // Set on a sheet, it applies from the next one.
    QVERIFY(printer.setPageAttribute(PrinterComponent::Portrait));
    QVERIFY(printer.line({0, 0}, {100, 100}));
    // The current sheet stays landscape, so the same corner still maps to 7016, 4960. Only after
    // newPage() does it map to 4960, 7016.
    QCOMPARE(printer.lines[1].deviceTo, QPointF(7016, 4960));
    QVERIFY(printer.newPage());
    QVERIFY(printer.line({0, 0}, {100, 100}));
    QCOMPARE(printer.lines[2].deviceTo, QPointF(4960, 7016));
    QCOMPARE(printer.sheets, QList<int>({PrinterComponent::Landscape, PrinterComponent::Portrait}));
}

// Prints 150 readings as a list and as a trend graph through the real PDF printer, then reads page
// count, paper size and text back from the files.
void TestPrinterComponent::pdfEndToEnd()
{
    PrintFixture f;
    f.fill(PrintFixture::dcVolts(150));
    const PrintHeading heading {QStringLiteral("/logs/bench.MAS"), QDate(2024, 3, 9)};
    const QString listPdf = m_dir.filePath(QStringLiteral("list.pdf"));
    const QString trendPdf = m_dir.filePath(QStringLiteral("trend.pdf"));
    {
        // The printer lives only in this block, so it is gone before the file is read.
        PdfPrinter printer(listPdf);
        PrintJob job;
        job.pages = allPages(pageCount(f.log.count(), ListRowsPerPage));
        QVERIFY(printPages(printer, job, {f.log, f.grid, heading}).delivered(job));
    }
    {
        PdfPrinter printer(trendPdf);
        PrintJob job;
        job.form = PrintForm::Trend;
        // The pages are asked for in reverse, to show that the file keeps the order of the job.
        job.pages = pagesInRange(QStringLiteral("2,1"), 2);
        QVERIFY(printPages(printer, job, {f.log, f.grid, heading}).delivered(job));
    }

    QCOMPARE(PdfText::info(listPdf, QStringLiteral("Pages")), QStringLiteral("4"));
    QVERIFY(
        PdfText::info(listPdf, QStringLiteral("size"), 1).startsWith(u"595 x 842")); // A4 portrait
    const QStringList list = PdfText::pages(listPdf);
    QCOMPARE(list.size(), 4);
    for (const QString &page : list) {
        QVERIFY(page.contains(u"File Name: /logs/bench.MAS"));
        QVERIFY(page.contains(u"Print Date: 3/9/2024"));
        QVERIFY(page.contains(QRegularExpression(
            QStringLiteral("Func\\s+MainDisp\\s+Unit\\s+SubDisp\\s+Unit\\s+Time\\s+Date"))));
    }
    // Turns a grid row into a pattern: the cells that are not blank, escaped because they hold
    // points and signs, with any white space between them. The spacing in the extracted text
    // therefore does not matter.
    const auto rowText = [&f](int gridRow) {
        QStringList cells;
        for (int c = 0; c < 7; ++c)
            if (!f.grid.cellText(gridRow, c).trimmed().isEmpty())
                cells << QRegularExpression::escape(f.grid.cellText(gridRow, c).trimmed());
        return QRegularExpression(cells.join(QStringLiteral("\\s+")));
    };
    // Grid row 0 holds the headings, so reading n stands in row n + 1. Page 1 ends with row 48 and
    // page 2 starts with row 49.
    QVERIFY(list[0].contains(rowText(1)));
    QVERIFY(list[0].contains(rowText(48)));
    QVERIFY(list[1].contains(rowText(49)));
    QVERIFY(list[3].contains(rowText(150)));
    // Row 144 = 3 * 48 closes page 3 and must not be repeated on page 4.
    QVERIFY(!list[3].contains(rowText(144)));

    QCOMPARE(PdfText::info(trendPdf, QStringLiteral("Pages")), QStringLiteral("2"));
    QVERIFY(
        PdfText::info(trendPdf, QStringLiteral("size"), 1).startsWith(u"842 x 595")); // landscape
    const QStringList trend = PdfText::pages(trendPdf);
    QCOMPARE(trend.size(), 2);
    // Page 2 first (records 100 to 149), then page 1.
    QVERIFY(trend[0].contains(u"09:06:47"));
    QVERIFY(trend[0].contains(u"09:07:36"));
    QVERIFY(trend[1].contains(u"09:05:07"));
    QVERIFY(trend[1].contains(u"09:06:46"));
    for (const QString &page : trend) {
        QVERIFY(page.contains(u"File Name: /logs/bench.MAS"));
        QVERIFY(page.contains(u"Print Date: 3/9/2024"));
        QVERIFY(page.contains(u"6V"));
        // The label must stand by itself, so that the 3 is not found inside a time or in -3.
        for (const char *label : {"3", "0", "-3", "-6"})
            QVERIFY(page.contains(QRegularExpression(QStringLiteral("(^|\\s)%1\\s").arg(label))));
    }
}

void TestPrinterComponent::pdfTextInsideThePrintableArea_data()
{
    QTest::addColumn<int>("form");
    QTest::newRow("list") << int(PrintForm::List);
    QTest::newRow("trend") << int(PrintForm::Trend);
}

void TestPrinterComponent::pdfTextInsideThePrintableArea()
{
    QFETCH(int, form);
    PrintFixture f;
    f.fill(PrintFixture::dcVolts(100));
    const QString pdf = m_dir.filePath(QStringLiteral("inside.pdf"));
    {
        PdfPrinter printer(pdf);
        PrintJob job;
        job.form = PrintForm(form);
        job.pages = allPages(1);
        QVERIFY(printPages(printer, job, {f.log, f.grid, {QStringLiteral("run.MAS"), {}}})
                    .delivered(job));
    }
    // Every word keeps the margin a printer keeps, the trend page's
    // "Print Date:" at the printable area's left edge too.
    const double margin = PdfPrinter::Margin * 72 / 25.4;
    const QList<PdfText::Page> pages = PdfText::words(pdf);
    QCOMPARE(pages.size(), 1);
    // Half a point of slack on each side absorbs rounding in the reported boxes.
    const QRectF printable = QRectF(QPointF(0, 0), pages[0].size)
                                 .adjusted(margin - 0.5, margin - 0.5, 0.5 - margin, 0.5 - margin);
    // Without this, a page from which no text was read would pass the loop unchecked.
    QVERIFY(pages[0].words.size() > 10);
    bool printDateSeen = false;
    for (const PdfText::Word &word : pages[0].words) {
        QVERIFY2(printable.contains(word.box),
                 qPrintable(QStringLiteral("%1 at %2, %3")
                                .arg(word.text)
                                .arg(word.box.left())
                                .arg(word.box.top())));
        // The words are reported one by one, so the first word of "Print Date:" shows that the
        // text at the left edge was among those checked.
        printDateSeen |= word.text == u"Print";
    }
    QVERIFY(printDateSeen);
}

void TestPrinterComponent::pdfTrendCurveIsDarkAndWhole()
{
    // A curve rising evenly from -5 V to 5 V on the scale of 6 V: a sloping
    // line, which a viewer cannot snap to its pixels as it does a level one.
    PrintFixture f;
    std::vector<ReadingRecord> records = PrintFixture::dcVolts(100);
    for (int i = 0; i < 100; ++i) {
        // The counts run from -5000 at i = 0 to 5000 at i = 99; date and time are kept from the
        // generated readings.
        records[std::size_t(i)]
            = TestRecords::make(10, 1, 0, -5000 + 10000 * i / 99, 0, 0,
                                records[std::size_t(i)].date, records[std::size_t(i)].time);
    }
    f.fill(records);
    const QString pdf = m_dir.filePath(QStringLiteral("curve.pdf"));
    {
        PdfPrinter printer(pdf);
        PrintJob job;
        job.form = PrintForm::Trend;
        job.pages = allPages(1);
        QVERIFY(printPages(printer, job, {f.log, f.grid, {}}).delivered(job));
    }

    // The page as a viewer shows it at a modest size, antialiased.
    constexpr int dpi = 50;
    const QString image = m_dir.filePath(QStringLiteral("curve"));
    // With -singlefile no page number is added, and -gray gives the ending pgm, so the image has a
    // name known beforehand.
    PdfText::run(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                  QStringLiteral("-singlefile"), pdf, image});
    const QImage page(image + QStringLiteral(".pgm"));
    QVERIFY(!page.isNull());

    // Where the curve lies: the page's scale runs from -0.15 R to 1.05 R
    // and from 1.4 T down to -1.6 T over the printable area (R = 100, T = 6).
    QPageLayout layout = PdfPrinter::defaultLayout();
    // The trend page is printed in landscape, so the area has to be worked out for that
    // orientation.
    layout.setOrientation(QPageLayout::Landscape);
    const QRectF area = layout.paintRect(QPageLayout::Inch);
    // The scale is 120 units wide from -15 to 105, so reading 0 lies 15 / 120 of the way across
    // the area.
    const auto columnOf
        = [&](double x) { return (area.left() + (x + 15) / 120 * area.width()) * dpi; };
    // With T = 6 the scale runs from 8.4 down to -9.6, 18 units in all, so 0 V lies 8.4 / 18 of
    // the way down.
    const auto rowOf
        = [&](double v) { return (area.top() + (8.4 - v) / 18 * area.height()) * dpi; };
    // Black, not a pale trace, all along: every pixel column between the
    // first and the last reading.
    for (int column = int(std::ceil(columnOf(0))) + 1; column < int(columnOf(99)) - 1; ++column) {
        const double x = double(column) / dpi - area.left();
        // The reverse of columnOf: from the pixel column back to the reading number, which gives
        // the voltage on the even slope.
        const double reading = x / area.width() * 120 - 15;
        const int row = int(std::lround(rowOf(-5 + 10 * reading / 99)));
        // Starts at white and takes the darkest pixel within two rows of the expected one, since
        // rounding and antialiasing can shift the line slightly.
        int darkest = 255;
        for (int dy = -2; dy <= 2; ++dy)
            darkest = std::min(darkest, qGray(page.pixel(column, row + dy)));
        QVERIFY2(darkest < 96,
                 qPrintable(QStringLiteral("grey %1 at column %2").arg(darkest).arg(column)));
    }
}

// The folder does not exist, so the file cannot be opened. The job must report itself undelivered,
// count no sheets and name the file in its error.
void TestPrinterComponent::pdfThatCannotBeWritten()
{
    PrintFixture f;
    PdfPrinter printer(m_dir.filePath(QStringLiteral("no/such/folder/list.pdf")));
    PrintJob job;
    job.pages = allPages(1);
    const PrintOutcome outcome = printPages(printer, job, {f.log, f.grid, {}});
    QVERIFY(!outcome.delivered(job));
    QCOMPARE(outcome.sheets, 0);
    QVERIFY(outcome.error.contains(u"list.pdf"));
}

// Drawing text into a PDF needs fonts, and so a GUI application object.
QTEST_MAIN(TestPrinterComponent)
#include "tst_printercomponent.moc"
