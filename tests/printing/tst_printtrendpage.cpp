// SPDX-License-Identifier: GPL-3.0-or-later
#include "dispatch.h"
#include "plottrend.h"
#include "printercomponent.h"
#include "printtestsupport.h"
#include "printtrendpage.h"
#include "recordingprinter.h"
#include "trendinterface.h"
#include "trendscale.h"
#include "trendscalechart.h"

#include <QLocale>
#include <QTest>

namespace Id = TrendInterface::DispId;

// The stand-in chart, also keeping the points PlotTrend draws.
class DrawingChart : public TrendScaleChart
{
public:
    // The y values handed to DrawLine, in the order of the calls.
    QList<float> ys;

    ComponentModel::HResult invoke(ComponentModel::DispId member, ComponentModel::InvokeKind kind,
                                   QVariantList &args, QVariant *result) override
    {
        // Noted before the call is passed on, so the list holds the value as the caller gave it.
        // The arguments are x, y and colour.
        if (member == Id::DrawLine)
            ys << args[1].toFloat();
        return TrendScaleChart::invoke(member, kind, args, result);
    }

    // Reads a property through dispatch, as the code under test does, and turns it into a double
    // for comparing.
    double get(ComponentModel::DispId member)
    {
        QVariant v;
        ComponentModel::getProperty(*this, member, &v);
        return v.toDouble();
    }
};

class TestPrintTrendPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pageScale();
    void grid();
    void curveLimitedToTheScale_data();
    void curveLimitedToTheScale();
    void kindChanges_data();
    void kindChanges();
    void labels();
    void pageWithoutRecords();
    void singleRecord();
    void gridSitsStillWhateverTheScale();
    void tablesAgreeWithPlotTrend();
    void trendValues_data();
    void trendValues();

private:
    // Prints one page of records first..last as the print dialog does.
    static void printPage(RecordingPrinter &printer, DrawingChart &chart, QString &unit,
                          const ReadingLog &log, int first, int last)
    {
        // Plotting comes first: it sets the chart's scale and may change the unit, and the printed
        // page is built from both.
        PlotTrend(chart, unit, log, first, last, DefaultTraceColour);
        PrintTrendPage(printer, chart, unit, log, heading(), first, last);
    }
    // A fixed file name and date, so that the heading's text can be compared literally.
    static PrintHeading heading() { return {QStringLiteral("run.MAS"), QDate(2024, 3, 9)}; }
};

void TestPrintTrendPage::initTestCase()
{
    // The print date is written in the locale's short form, here month first: 3/9/2024.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestPrintTrendPage::pageScale()
{
    PrintFixture f;
    f.fill(PrintFixture::dcVolts(100));
    RecordingPrinter printer;
    DrawingChart chart;
    QString unit = QStringLiteral("V");
    printPage(printer, chart, unit, f.log, 0, 99);

    // R = 100, T = 6: x from -0.15 R to 1.05 R, y from 1.4 T down to -1.6 T.
    QCOMPARE(printer.sheets, QList<int> {PrinterComponent::Landscape});
    QCOMPARE(printer.scaleLeft(), -15.0);
    QCOMPARE(printer.scaleLeft() + printer.scaleWidth(), 105.0);
    // The height is negative because y grows upwards on the page: 8.4 - 18 = -9.6. Factors such as
    // 1.4 have no exact binary form, hence the fuzzy comparison.
    QVERIFY(qFuzzyCompare(printer.scaleTop(), 8.4));
    QVERIFY(qFuzzyCompare(printer.scaleTop() + printer.scaleHeight(), -9.6));
    QCOMPARE(printer.lineWidth(), 1);
}

void TestPrintTrendPage::grid()
{
    PrintFixture f;
    f.fill(PrintFixture::dcVolts(100));
    RecordingPrinter printer;
    DrawingChart chart;
    QString unit = QStringLiteral("V");
    // Settings that differ from those of the border lines, so the last two checks can tell whether
    // they were put back.
    printer.setLineStyle(int(PrinterComponent::LineStyle::Dotted));
    printer.setLineWidth(7);
    PlotTrend(chart, unit, f.log, 0, 99);
    PrintTrendGrid(printer, chart);

    // The horizontal lines come first, from top to bottom, then the vertical ones from left to
    // right. Other tests rely on this total of 24 to find where the curve starts.
    QCOMPARE(printer.lines.size(), 13 + 11);
    for (int r = 0; r <= 12; ++r) {
        const RecordingPrinter::Line &line = printer.lines[r];
        const bool border = r == 0 || r == 12;
        QCOMPARE(line.from, QPointF(0, 6.0 - r));
        QCOMPARE(line.to, QPointF(100, 6.0 - r));
        QCOMPARE(line.width, border ? 25 : 1);
        QCOMPARE(line.style,
                 border ? PrinterComponent::LineStyle::Solid : PrinterComponent::LineStyle::Dotted);
        QCOMPARE(line.colour, QColor(128, 128, 128));
    }
    for (int c = 0; c <= 10; ++c) {
        const RecordingPrinter::Line &line = printer.lines[13 + c];
        const bool border = c == 0 || c == 10;
        // Ten steps cover the 100 records, which puts a line at every tenth.
        QCOMPARE(line.from, QPointF(10 * c, 6));
        QCOMPARE(line.to, QPointF(10 * c, -6));
        QCOMPARE(line.width, border ? 25 : 1);
        QCOMPARE(line.colour, QColor(128, 128, 128));
    }
    // The printer's own settings come back.
    QCOMPARE(printer.lineWidth(), 7);
    QCOMPARE(printer.lineStyle(), PrinterComponent::LineStyle::Dotted);
}

using Records = std::vector<ReadingRecord>;
using Values = QList<double>;

void TestPrintTrendPage::curveLimitedToTheScale_data()
{
    QTest::addColumn<Records>("records");
    QTest::addColumn<Values>("ys");

    const auto dc
        = [](std::uint8_t range, int count) { return TestRecords::make(10, range, 0, count); };
    // In range 1 of this function a volt is 1000 counts: 1234 is 1.234 V.
    QTest::newRow("volts") << Records {dc(1, 1234), dc(1, -2500), dc(1, 0)}
                           << Values {1.234, -2.5, 0};
    // 6500 counts would be 6.5 V, beyond the scale of 6, so the point is drawn on the border; the
    // negative one goes to the lower border.
    QTest::newRow("overloads on the borders")
        << Records {dc(1, 1234), dc(1, 6500), dc(1, -6500), dc(1, 0)} << Values {1.234, 6, -6, 0};
    // The last record sets a page of 6 V. In range 0, 6500 counts are 650 mV or 0.65 V; in range
    // 2, 1234 counts are 12.34 V and are limited to 6, while -599 counts fit as -5.99 V.
    QTest::newRow("other ranges converted, then limited")
        << Records {dc(0, 6500), dc(2, 1234), dc(2, -599), dc(1, 0)} << Values {0.65, 6, -5.99, 0};
    // Here the last record sets a millivolt page up to 600. 1500 counts are 1.5 V or 1500 mV and
    // 700 counts are 700 mV, so both end at 600; the last one is 123.4 mV.
    QTest::newRow("millivolts page: volts converted")
        << Records {dc(1, 1500), dc(1, 700), dc(0, 1234)} << Values {600, 600, 123.4};
    QTest::newRow("diode readings stay volts")
        << Records {TestRecords::make(11, 0, 0, 500), TestRecords::make(11, 0, 0, 300)}
        << Values {0.5, 0.3};
}

void TestPrintTrendPage::curveLimitedToTheScale()
{
    QFETCH(Records, records);
    QFETCH(Values, ys);

    PrintFixture f;
    f.fill(records);
    RecordingPrinter printer;
    DrawingChart chart;
    QString unit = QStringLiteral("V");
    const int last = int(records.size()) - 1;
    printPage(printer, chart, unit, f.log, 0, last);

    // The 24 lines before these are the grid.
    const QList<RecordingPrinter::Line> curve = printer.lines.mid(24);
    // A line joins two neighbouring records, so there is one line fewer than there are records.
    QCOMPARE(curve.size(), ys.size() - 1);
    for (qsizetype i = 0; i < curve.size(); ++i) {
        const RecordingPrinter::Line &line = curve[i];
        QCOMPARE(line.colour, QColor(Qt::black));
        QCOMPARE(line.width, 1);
        QCOMPARE(line.style, PrinterComponent::LineStyle::Solid);
        // The x value is the record's place on the page, counted from 0.
        QCOMPARE(line.from.x(), double(i));
        QCOMPARE(line.to.x(), double(i + 1));
        // The tolerance leaves room for rounding in the unit conversions.
        QVERIFY2(qAbs(line.from.y() - ys[i]) < 1e-4,
                 qPrintable(QStringLiteral("%1: %2").arg(i).arg(line.from.y())));
        QVERIFY2(qAbs(line.to.y() - ys[i + 1]) < 1e-4,
                 qPrintable(QStringLiteral("%1: %2").arg(i + 1).arg(line.to.y())));
    }
}

void TestPrintTrendPage::kindChanges_data()
{
    QTest::addColumn<Records>("records");
    QTest::addColumn<QStringList>("curve"); // "x0 y0 - x1 y1" per line
    QTest::addColumn<QString>("topLabel");

    using TestRecords::make;
    // 1000 counts are 1 V here, so the y values in the expected lines can be read straight from
    // the counts.
    const auto dcV = [](int count) { return make(10, 1, 0, count); };
    const ReadingRecord ohm = make(3, 0, 0, 1234);
    const ReadingRecord hz = make(6, 0, 3, 500);
    QTest::newRow("one kind") << Records {dcV(1000), dcV(2000), dcV(3000)}
                              << QStringList {"0 1 - 1 2", "1 2 - 2 3"} << " 6V";
    // The Ω record at place 2 gets no line to it or from it. The V readings after it keep their
    // places 3 and 4, so the curve has a gap and does not close up.
    QTest::newRow("Ω between V readings")
        << Records {dcV(1000), dcV(2000), ohm, dcV(3000), dcV(4000)}
        << QStringList {"0 1 - 1 2", "3 3 - 4 4"} << " 6V";
    // The last record decides the kind of the page, so the earlier Hz records are left out and the
    // curve starts at place 2.
    QTest::newRow("V after Hz") << Records {hz, hz, dcV(1000), dcV(2000)}
                                << QStringList {"2 1 - 3 2"} << " 6V";
    // Two V readings come first, but the Ω records at the end set the scale, and the V readings
    // are not drawn.
    QTest::newRow("last records of another kind")
        << Records {dcV(1000), dcV(2000), ohm, ohm} << QStringList {"2 123.4 - 3 123.4"} << " 600Ω";
    // 500 counts are 5 kHz on this scale. The current reading at place 0 is skipped.
    QTest::newRow("current before Hz: a kHz scale")
        << Records {make(1, 0, 0, 500), hz, hz} << QStringList {"1 5 - 2 5"} << " 60kHz";
}

void TestPrintTrendPage::kindChanges()
{
    QFETCH(Records, records);
    QFETCH(QStringList, curve);
    QFETCH(QString, topLabel);

    PrintFixture f;
    f.fill(records);
    RecordingPrinter printer;
    DrawingChart chart;
    QString unit = QStringLiteral("V");
    printPage(printer, chart, unit, f.log, 0, int(records.size()) - 1);

    QStringList lines;
    for (const RecordingPrinter::Line &line : printer.lines.mid(24))
        lines << QStringLiteral("%1 %2 - %3 %4")
                     .arg(line.from.x())
                     .arg(float(line.from.y()))
                     .arg(line.to.x())
                     .arg(float(line.to.y()));
    QCOMPARE(lines, curve);
    // Texts 0 and 1 are the heading, so the label at the top of the scale is number 2. value()
    // gives an empty string if there are fewer texts, and the comparison then fails without
    // reading past the end.
    QCOMPARE(printer.textStrings(1).value(2), topLabel);
}

void TestPrintTrendPage::labels()
{
    PrintFixture f;
    f.fill(PrintFixture::dcVolts(100));
    RecordingPrinter printer;
    DrawingChart chart;
    QString unit = QStringLiteral("V");
    printPage(printer, chart, unit, f.log, 0, 99);

    // The expected texts are in the order of printing: heading, scale from top to bottom, then the
    // two times. The last of the 100 records, taken one a second, is 99 seconds after 09:05:07.
    const QStringList expected {
        "File Name: run.MAS", "Print Date: 3/9/2024", " 6V", " 3", " 0", "-3", "-6", "09:05:07",
        "09:06:46",
    };
    QCOMPARE(printer.textStrings(1), expected);
    const QList<RecordingPrinter::Text> &t = printer.texts;
    // An absolute tolerance, because several coordinates are 0 and a relative comparison would not
    // work there.
    const auto near = [](QPointF a, QPointF b) {
        return qAbs(a.x() - b.x()) < 1e-9 && qAbs(a.y() - b.y()) < 1e-9;
    };
    // The heading at 1.2 T; its second line one text line lower, at the
    // page's left edge.
    QVERIFY(near(t[0].at, {0, 7.2}));
    // One text line is 100 pixels of a sheet 4960 pixels high that spans -18 units: about -0.363,
    // so the second line is at about 6.837.
    const double lineHeight = RecordingPrinter::LineSpacingPixels * -18.0 / 4960.0;
    QVERIFY(near(t[1].at, {-15, 7.2 + lineHeight}));
    // The scale labels at -W / 15 = -8.
    QVERIFY(near(t[2].at, {-8, 6}));
    QVERIFY(near(t[3].at, {-8, 3}));
    QVERIFY(near(t[4].at, {-8, 0}));
    QVERIFY(near(t[5].at, {-8, -3}));
    // The lowest label sits at 98 % of the plot's height, at -5.76 and so a little above the
    // bottom line at -6.
    QVERIFY(near(t[6].at, {-8, 6 - 0.98 * 12}));
    // The times under the plot's corners, at -1.04 T.
    QVERIFY(near(t[7].at, {-4, -6.24}));
    // With R = 100 the times start at -0.04 R and 0.95 R.
    QVERIFY(near(t[8].at, {95, -6.24}));
}

void TestPrintTrendPage::pageWithoutRecords()
{
    // The page after a full one: grid, heading and labels, no curve, and
    // only the time of the record that exists.
    PrintFixture f;
    f.fill(PrintFixture::dcVolts(100));
    RecordingPrinter printer;
    DrawingChart chart;
    QString unit = QStringLiteral("V");
    // The first number is above the last, which stands for an empty page. The records are 0 to 99,
    // so there is no record 100 to give a starting time, and the time of record 99 is the one
    // printed.
    printPage(printer, chart, unit, f.log, 100, 99);

    QCOMPARE(printer.lines.size(), 24);
    const QStringList expected {
        "File Name: run.MAS", "Print Date: 3/9/2024", " 6V", " 3", " 0", "-3", "-6", "09:06:46",
    };
    QCOMPARE(printer.textStrings(1), expected);
}

void TestPrintTrendPage::singleRecord()
{
    PrintFixture f;
    f.fill(PrintFixture::dcVolts(1));
    RecordingPrinter printer;
    DrawingChart chart;
    QString unit = QStringLiteral("V");
    printPage(printer, chart, unit, f.log, 0, 0);
    // The grid alone: a single point has no neighbour to be joined to.
    QCOMPARE(printer.lines.size(), 24);
    QCOMPARE(printer.currentX(), printer.scaleLeft()); // the line after the last label
    // The seven texts skipped are the two heading lines and the five scale labels. The one record
    // is both first and last, so its time appears twice.
    QCOMPARE(printer.textStrings(1).mid(7), QStringList({"09:05:07", "09:05:07"}));
}

void TestPrintTrendPage::gridSitsStillWhateverTheScale()
{
    // Volts (±6) and millivolts (±600) put the grid at the same pixels.
    PrintFixture volts;
    volts.fill({TestRecords::make(10, 1, 0, 100)});
    PrintFixture millivolts;
    millivolts.fill({TestRecords::make(10, 0, 0, 100)});
    RecordingPrinter a;
    RecordingPrinter b;
    DrawingChart chartA;
    DrawingChart chartB;
    QString unitA = QStringLiteral("V");
    QString unitB = QStringLiteral("V");
    printPage(a, chartA, unitA, volts.log, 0, 0);
    printPage(b, chartB, unitB, millivolts.log, 0, 0);
    // PlotTrend changed the unit through its reference parameter; the variable started as "V".
    QCOMPARE(unitB, QStringLiteral("mV"));
    QCOMPARE(b.textStrings(1)[2], QStringLiteral(" 600mV"));
    // Compared in device pixels, since the user coordinates differ by a factor of 100. The page's
    // margins are fractions of the scale, so the factor cancels out.
    for (int i = 0; i < 24; ++i) {
        QVERIFY(qAbs(a.lines[i].deviceFrom.x() - b.lines[i].deviceFrom.x()) < 1e-6);
        QVERIFY(qAbs(a.lines[i].deviceFrom.y() - b.lines[i].deviceFrom.y()) < 1e-6);
        QVERIFY(qAbs(a.lines[i].deviceTo.y() - b.lines[i].deviceTo.y()) < 1e-6);
    }
    // The plot fills 12.5 % to 95.8 % of the width and 13.3 % to 80 % of
    // the height of the landscape sheet.
    QVERIFY(qAbs(a.lines[0].deviceFrom.x() / 7016 - 0.125) < 1e-9);
    // The page starts at -0.15 R and is 1.2 R wide, so the right border at R lies at 1.15 / 1.2 of
    // the width.
    QVERIFY(qAbs(a.lines[0].deviceTo.x() / 7016 - 115.0 / 120) < 1e-9);
    // In volts the page runs from 8.4 down over 18 units. The top line at 6 is 2.4 below the edge,
    // and the bottom line at -6 is 14.4 below it, which is 80 %.
    QVERIFY(qAbs(a.lines[0].deviceFrom.y() / 4960 - 2.4 / 18) < 1e-9);
    QVERIFY(qAbs(a.lines[12].deviceFrom.y() / 4960 - 0.8) < 1e-9);
}

void TestPrintTrendPage::tablesAgreeWithPlotTrend()
{
    // A count of 3 is under every overload limit.
    for (int function = 0; function <= 12; ++function) {
        // The loops go past the ranges and functions that have a row in the table, so agreement on
        // missing rows is checked too.
        for (int range = 0; range <= 8; ++range) {
            // Both range arguments get the same number, so the result does not depend on which of
            // them a function uses.
            const ReadingRecord r = TestRecords::make(std::uint8_t(function), std::uint8_t(range),
                                                      std::uint8_t(range), 3);
            ReadingLog log;
            log.append(r);
            DrawingChart chart;
            // A mark that is no unit: if it is still there after plotting, PlotTrend did not
            // recognise the function and range.
            QString unit = QStringLiteral("?");
            PlotTrend(chart, unit, log, 0, 0);
            const auto row = trendRowOf(r);
            const QByteArray where = QByteArray::number(function) + '/' + QByteArray::number(range);
            // Either both know the combination or neither does. The text names it as
            // function/range when the check fails.
            QVERIFY2(row.has_value() == (unit != u"?"), where);
            if (!row)
                continue;
            QVERIFY2(row->unit == unit, where);
            QVERIFY2(chart.get(Id::TopY) == row->scale, where);
            QVERIFY2(chart.get(Id::BottomY) == -row->scale, where);
            // A divisor of 0 means that the count is plotted as it is. The division is done in
            // float so that the exact comparison below can hold.
            const float expected = row->divisor ? 3.0f / float(row->divisor) : 3.0f;
            QVERIFY2(chart.ys.size() == 1 && chart.ys[0] == expected, where);
        }
    }
}

void TestPrintTrendPage::trendValues_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("box");
    QTest::addColumn<double>("onScreen");
    QTest::addColumn<double>("onPaper");

    // function, range, count, unit box: the value plotted, the value printed
    QTest::newRow("millivolts into volts") << 2 << 0 << 1234 << "V" << 0.1234 << 0.1234;
    // 1234 counts are 1.234 V, and the millivolt box multiplies by 1000.
    QTest::newRow("volts into millivolts") << 2 << 1 << 1234 << "mV" << 1234.0 << 1234.0;
    // Overload is treated differently: the screen gets 6000, far off a scale of 6, while the paper
    // keeps the 7.0 V, which the page then limits to its border.
    QTest::newRow("volts overloaded") << 2 << 1 << 7000 << "V" << 6000.0 << 7.0;
    // The screen's 6000 is put in before the unit is converted, so it is multiplied by 1000 as
    // well and becomes 6e6. On paper 7.0 V becomes 7000 mV.
    QTest::newRow("overload converted after its test") << 2 << 1 << 7000 << "mV" << 6e6 << 7000.0;
    // The overload test looks at positive counts, so -7000 passes through as -7.0 under both
    // policies.
    QTest::newRow("negative never overloaded") << 2 << 1 << -7000 << "V" << -7.0 << -7.0;
    QTest::newRow("diode under millivolts") << 11 << 0 << 500 << "mV" << 0.5 << 0.5;
    QTest::newRow("diode under volts") << 11 << 0 << 500 << "V" << 0.5 << 0.5;
    // Function 3 is not converted to the box's unit: 100 counts are 10.0 and stay so under kΩ.
    // Function 4 in the next row is converted, from 100.0 Ω to 0.1 kΩ.
    QTest::newRow("continuity under kiloohms") << 3 << 0 << 100 << "kΩ" << 10.0 << 10.0;
    QTest::newRow("ohms into kiloohms") << 4 << 0 << 1000 << "kΩ" << 0.1 << 0.1;
    // 2000 counts in this range are 2.000 µF, or 2000 nF.
    QTest::newRow("microfarads into nanofarads") << 5 << 3 << 2000 << "nF" << 2000.0 << 2000.0;
    QTest::newRow("kilohertz into hertz") << 6 << 2 << 1500 << "Hz" << 1500.0 << 1500.0;
    // A unit of another kind in the box causes no conversion: 55 counts are 5.5 A and are plotted
    // as 5.5.
    QTest::newRow("amperes under volts") << 0 << 0 << 55 << "V" << 5.5 << 5.5;
    // A function without a table row yields the bare count.
    QTest::newRow("unknown function") << 12 << 0 << 42 << "V" << 42.0 << 42.0;
}

void TestPrintTrendPage::trendValues()
{
    QFETCH(int, function);
    QFETCH(int, range);
    QFETCH(int, count);
    QFETCH(QString, box);
    QFETCH(double, onScreen);
    QFETCH(double, onPaper);

    const ReadingRecord r = TestRecords::make(std::uint8_t(function), std::uint8_t(range),
                                              std::uint8_t(range), count);
    // The tolerance is relative, because the expected values run from 0.1 to 6 million.
    QVERIFY(qAbs(trendValue(r, box, OverloadPolicy::OffScale) - onScreen) <= 1e-6 * qAbs(onScreen));
    QVERIFY(qAbs(trendValue(r, box, OverloadPolicy::KeepValue) - onPaper) <= 1e-6 * qAbs(onPaper));
}

QTEST_GUILESS_MAIN(TestPrintTrendPage)
#include "tst_printtrendpage.moc"
