// SPDX-License-Identifier: GPL-3.0-or-later
// The History window overlaying several meters: their series on one time
// axis, each in its colour and named, with statistics of its own.
#include "historychart.h"
#include "historytestsupport.h"
#include "historywindow.h"
#include "loggridmodel.h"
#include "panelstate.h"
#include "readinghistory.h"
#include "readinglog.h"
#include "showreading.h"
#include "testrecords.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QMouseEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <vector>

namespace {

using namespace HistoryTest;

const QColor blue(0, 0, 192);
const QColor green(0, 140, 60);

// Capacitance in the mF range: "3.418" mF for 3418.
ReadingRecord millifarads(int count, double second)
{
    // Times are counted in days, hence the division: 21600 seconds would add 0.25 to `start`.
    return TestRecords::make(5, 6, 0, count, 0, 0, day, start + second / 86400.0);
}

// The statistics' block titles: the meters' names, in their order.
QStringList blockTitles(const QTableWidget *stats)
{
    QStringList titles;
    for (int r = 0; r < stats->rowCount(); ++r) {
        // With several meters a title spans both columns of the table, while rows of figures have
        // a cell in each. The span is what tells the two apart.
        if (stats->columnSpan(r, 0) == 2)
            titles.append(stats->item(r, 0)->text());
    }
    return titles;
}

// A figure of a meter's block, by its row under the title.
QString figure(const QTableWidget *stats, const QString &meter, int row, int column)
{
    for (int r = 0; r < stats->rowCount(); ++r) {
        // Rows are counted from the line below the title: with a title in table row 0, `row` 5 is
        // read from table row 6. The fallback text below names the missing block, so that a failed
        // comparison shows its cause.
        if (stats->columnSpan(r, 0) == 2 && stats->item(r, 0)->text() == meter)
            return stats->item(r + 1 + row, column)->text();
    }
    return QStringLiteral("no block for ") + meter;
}

QStringList seriesNames(const HistoryChart *chart)
{
    QStringList names;
    for (const HistoryChart::Series &s : chart->series())
        names.append(s.name);
    return names;
}

QStringList kindTexts(const QComboBox *kinds)
{
    QStringList texts;
    for (int i = 0; i < kinds->count(); ++i)
        texts.append(kinds->itemText(i));
    return texts;
}

void click(QWidget *widget, QPointF at)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.toPoint());
}

// Whether `colour` fills a pixel of column x within two pixels of y.
bool colourNear(const QImage &image, int x, int y, const QColor &colour)
{
    // Five pixels are tried, which allows for rounding of the position and for the width of the
    // line. The colour has to match exactly, so a pixel blended with the background does not
    // count. The caller picks points well inside the image.
    for (int dy = -2; dy <= 2; ++dy) {
        if (image.pixelColor(x, y + dy) == colour)
            return true;
    }
    return false;
}

// Whether `colour` fills any pixel of `r`.
bool colourIn(const QImage &image, const QRect &r, const QColor &colour)
{
    // QRect's bottom() and right() are the last row and column inside the rectangle, so both loops
    // include them.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (image.pixelColor(x, y) == colour)
                return true;
        }
    }
    return false;
}

} // namespace

class TestHistoryMeters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void chartOverlaysSeriesOnOneAxis();
    void oneMeterShowsNoChooser();
    void twoMetersShareTheTimeAxis();
    void statisticsPerMeter_data();
    void statisticsPerMeter();
    void clickSelectsEachMetersReading();
    void uncheckedMeterHidden();
    void kindOfTheSecondMeterListed();
    void removedMeterLeavesTheFirstAsItWas();
    void screenshotForReview();

private:
    // Bench at even seconds from 1 V up, Field at odd ones from 3 V down;
    // meter 0 renamed Bench, Field added. Returns Field's id.
    int twoMeters(HistoryWindow &window);

    // Holds the settings file written during the tests, so the user's own settings are neither
    // read nor changed.
    QTemporaryDir m_settings;
    // Both logs are made anew for each test. The windows are locals of the tests and refer to
    // these logs, so a window is gone before cleanup() runs and the logs are replaced.
    std::unique_ptr<MeterLog> m_bench;
    std::unique_ptr<MeterLog> m_field;
};

void TestHistoryMeters::initTestCase()
{
    // The expected texts, such as "1/2/2024 2:30:40 PM" and "1.05 V", depend on the locale, so it
    // is fixed here instead of taken from the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(m_settings.isValid());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // The format and path are set before the first QSettings is created, so that none of them
    // opens a file elsewhere.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    QCoreApplication::setOrganizationName(QStringLiteral("VoltariTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_historymeters"));
}

void TestHistoryMeters::init()
{
    // Whatever one test's window stored is dropped, so a limit or a hidden meter cannot carry over
    // into the next test.
    QSettings().clear();
    m_bench = std::make_unique<MeterLog>();
    m_field = std::make_unique<MeterLog>();
}

void TestHistoryMeters::cleanup()
{
    QSettings().clear();
}

int TestHistoryMeters::twoMeters(HistoryWindow &window)
{
    // 21 readings from 1.000 V at 0 s to 1.200 V at 40 s, rising 0.01 V every two seconds.
    for (int i = 0; i <= 20; ++i)
        m_bench->add(volts(1000 + 10 * i, 2 * i));
    // 20 readings from 3.000 V at 1 s down to 2.620 V at 39 s. They are added before the meter
    // joins the window, which therefore has to take in readings already there.
    for (int i = 0; i < 20; ++i)
        m_field->add(volts(3000 - 20 * i, 2 * i + 1));
    window.renameMeter(0, QStringLiteral("Bench"));
    return window.addMeter(QStringLiteral("Field"), m_field->grid, m_field->log);
}

void TestHistoryMeters::chartOverlaysSeriesOnOneAxis()
{
    // Two histories of DC volts, one at even seconds at 1 V, the other at
    // odd seconds at 3 V; the second lists a resistance first, so that its
    // volts are its kind 1.
    std::vector<double> evens;
    // Entry 0 is the time of the resistance, so the volts begin at entry 1. The histories look
    // times up by reading number in these vectors, which have to outlive them.
    std::vector<double> odds = {1000.0};
    ReadingHistory bench([&](std::int32_t i) { return evens[std::size_t(i)]; });
    ReadingHistory field([&](std::int32_t i) { return odds[std::size_t(i)]; });
    field.append(4, DisplayText::number(1234, 3), Unit::kOhm, 0);
    for (int i = 0; i <= 50; ++i) {
        // Each time is stored before its reading is appended, so that a lookup by that reading's
        // number finds it.
        evens.push_back(1000.0 + 2 * i);
        bench.append(dcVolts, DisplayText::number(1000, 3), Unit::V, i);
        odds.push_back(1001.0 + 2 * i);
        // The resistance is reading 0, so the volts of step i have the number i + 1.
        field.append(dcVolts, DisplayText::number(3000, 3), Unit::V, i + 1);
    }

    HistoryChart chart;
    chart.resize(724, 340);
    // Each entry gives a history, the number of the kind within that history, a colour, a name and
    // a tag. The tag 7 is unlike the entry's position, so the clicks below show that the tag is
    // reported and not the index.
    chart.setSeries({{&bench, 0, blue, QStringLiteral("Bench"), 0},
                     {&field, 1, green, QStringLiteral("Field"), 7}});
    // One axis fits both: the times of both and the values of both.
    QCOMPARE(chart.view().x0, 1000.0);
    // Bench runs from 1000 s to 1100 s and Field's volts from 1001 s to 1101 s, so the axis starts
    // with the one and ends with the other.
    QCOMPARE(chart.view().x1, 1101.0);
    QVERIFY(chart.view().y0 < 1.0 && chart.view().y1 > 3.0);
    QCOMPARE(chart.kindUnit(), QStringLiteral("V"));

    chart.setView({1000.0, 1100.0, 0.0, 4.0});
    const QImage image = chart.grab().toImage();
    // These times fall between the readings of both series, Bench at 1030 and 1032 and Field at
    // 1029 and 1031 for the first. The colour found there comes from the line joining two
    // readings, not from a mark on one.
    for (double s : {1030.5, 1060.5, 1090.5}) {
        const int x = int(chart.xOf(s));
        QVERIFY2(colourNear(image, x, int(chart.yOf(1.0)), blue), qPrintable(QString::number(s)));
        QVERIFY2(colourNear(image, x, int(chart.yOf(3.0)), green), qPrintable(QString::number(s)));
    }
    // The legend lies in the plot, with a sample of each colour.
    const QRect legend = chart.legendRect();
    QVERIFY(!legend.isEmpty());
    QVERIFY(chart.plotRect().contains(legend));
    QVERIFY(colourIn(image, legend, blue));
    QVERIFY(colourIn(image, legend, green));

    // A click near a series selects its reading, by the series' tag.
    QSignalSpy clicked(&chart, &HistoryChart::readingClicked);
    QSignalSpy hovered(&chart, &HistoryChart::hovered);
    // The reading at 1041 s is 3.0 V, so the pointer is 0.2 V off. With 4 V over a chart 340
    // pixels high that is at most 17 pixels, which must still count as near.
    const QPointF at(chart.xOf(1041.0), chart.yOf(2.8));
    QMouseEvent move(QEvent::MouseMove, at, chart.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&chart, &move);
    QVERIFY(!hovered.isEmpty());
    QVERIFY2(hovered.last().at(0).toString().startsWith(u"Field: "),
             qPrintable(hovered.last().at(0).toString()));
    QTest::mouseClick(&chart, Qt::LeftButton, {}, at.toPoint());
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 7);
    // Times run 1001 + 2 * i, so 1041 s is i = 20, and the resistance ahead of the volts makes it
    // number 21.
    QCOMPARE(clicked.at(0).at(1).toInt(), 21); // 1041 s, after the resistance
    QTest::mouseClick(&chart, Qt::LeftButton, {},
                      QPoint(int(chart.xOf(1040.0)), int(chart.yOf(1.1))));
    QCOMPARE(clicked.size(), 2);
    QCOMPARE(clicked.at(1).at(0).toInt(), 0);
    // In Bench nothing comes before the volts: 1040 s is i = 20 and also reading 20.
    QCOMPARE(clicked.at(1).at(1).toInt(), 20);

    // One series of the same kind less keeps a zoomed view; unnamed series
    // need no legend.
    chart.setSeries({{&bench, 0, blue, QString(), 0}});
    // The view set earlier is kept, although Bench alone would fit a narrower range of values.
    QCOMPARE(chart.view(), (HistoryChart::View {1000.0, 1100.0, 0.0, 4.0}));
    QVERIFY(chart.legendRect().isEmpty());
}

void TestHistoryMeters::oneMeterShowsNoChooser()
{
    for (int i = 0; i <= 20; ++i)
        m_bench->add(volts(1000 + 10 * i, 2 * i));
    HistoryWindow window(m_bench->grid, m_bench->log);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Named or not, one meter is the window as it always was.
    window.renameMeter(0, QStringLiteral("Bench"));
    QCOMPARE(window.meterIds(), QList<int> {0});
    QVERIFY(!window.meterChooser()->isVisible());
    QVERIFY(!window.meterBox(0));
    // The name given above does not reach the chart while there is just one meter. The series
    // stays unnamed, and so there is no legend.
    QCOMPARE(seriesNames(window.chart()), QStringList {QString()});
    QVERIFY(window.chart()->legendRect().isEmpty());
    // The 14 rows are figures alone, without a title row. With more meters each block has its
    // title above it.
    QCOMPARE(window.statistics()->rowCount(), 14);
    QVERIFY(blockTitles(window.statistics()).isEmpty());
    QCOMPARE(window.statistics()->item(0, 1)->text(), QStringLiteral("21"));
}

void TestHistoryMeters::twoMetersShareTheTimeAxis()
{
    HistoryWindow window(m_bench->grid, m_bench->log);
    const int field = twoMeters(window);
    // The window's own meter has id 0, so the first one added gets 1.
    QCOMPARE(field, 1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QVERIFY(window.meterChooser()->isVisible());
    QCOMPARE(window.meterBox(0)->text(), QStringLiteral("Bench"));
    QCOMPARE(window.meterBox(field)->text(), QStringLiteral("Field"));
    // The number counts the readings of that kind over both meters: 21 of Bench and 20 of Field.
    QCOMPARE(kindTexts(window.kindSelector()), QStringList {QStringLiteral("DC V (41)")});
    HistoryChart *chart = window.chart();
    QCOMPARE(seriesNames(chart), (QStringList {QStringLiteral("Bench"), QStringLiteral("Field")}));
    QCOMPARE(chart->kindUnit(), QStringLiteral("V"));
    QCOMPARE(chart->view().x0, seconds(0));
    // Both ends of the axis are Bench's, at 0 s and 40 s. Field's readings, from 1 s to 39 s, lie
    // inside.
    QCOMPARE(chart->view().x1, seconds(40));
    QVERIFY(!chart->legendRect().isEmpty());

    // Each in its colour, at its values, on the one axis.
    chart->setView({seconds(0), seconds(40), 0.0, 4.0});
    const QImage image = chart->grab().toImage();
    const QColor benchColour = chart->series()[0].colour;
    const QColor fieldColour = chart->series()[1].colour;
    QVERIFY(benchColour != fieldColour);
    for (double s : {10.5, 20.5, 30.5}) {
        const int x = int(chart->xOf(seconds(s)));
        // Bench gains 0.01 V in two seconds, so at 10.5 s its line is at 1.0525 V. Field loses
        // 0.02 V in two seconds from 1 s on and is at 2.905 V there. Both slopes follow the steps
        // in twoMeters().
        const double bench = 1.0 + 0.005 * s;
        const double field = 3.0 - 0.01 * (s - 1.0);
        QVERIFY2(colourNear(image, x, int(chart->yOf(bench)), benchColour),
                 qPrintable(QString::number(s)));
        QVERIFY2(colourNear(image, x, int(chart->yOf(field)), fieldColour),
                 qPrintable(QString::number(s)));
    }

    // Field's history follows its grid live.
    m_field->add(volts(2500, 41));
    // The history and the list of kinds are checked straight after the reading is added. The
    // statistics below are waited for, as they may be brought up to date later.
    QCOMPARE(window.meterHistory(field)->series(0).size(), 21);
    QCOMPARE(kindTexts(window.kindSelector()), QStringList {QStringLiteral("DC V (42)")});
    QTRY_COMPARE(figure(window.statistics(), QStringLiteral("Field"), 0, 1), QStringLiteral("21"));
}

void TestHistoryMeters::statisticsPerMeter_data()
{
    QTest::addColumn<QString>("meter");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column"); // 0 shown: 0 s to 10 s; 1 whole log
    QTest::addColumn<QString>("text");
    const QString bench = QStringLiteral("Bench");
    const QString field = QStringLiteral("Field");
    // Bench has readings at 0, 2, 4, 6, 8 and 10 s in the range shown, which makes six. Its
    // highest there is the one at 10 s, 1.05 V.
    QTest::newRow("bench shown readings") << bench << 0 << 0 << QStringLiteral("6");
    QTest::newRow("bench readings") << bench << 0 << 1 << QStringLiteral("21");
    QTest::newRow("bench shown maximum") << bench << 5 << 0 << QStringLiteral("1.05 V");
    QTest::newRow("bench minimum") << bench << 3 << 1 << QStringLiteral("1 V");
    QTest::newRow("bench maximum") << bench << 5 << 1 << QStringLiteral("1.2 V");
    QTest::newRow("bench to") << bench << 10 << 1 << QStringLiteral("1/2/2024 2:30:40 PM");
    // Field has readings at 1, 3, 5, 7 and 9 s in the range shown, which makes five. Its lowest
    // there is the one at 9 s: 3000 - 20 * 4 = 2920, or 2.92 V.
    QTest::newRow("field shown readings") << field << 0 << 0 << QStringLiteral("5");
    QTest::newRow("field readings") << field << 0 << 1 << QStringLiteral("20");
    QTest::newRow("field shown minimum") << field << 3 << 0 << QStringLiteral("2.92 V");
    QTest::newRow("field minimum") << field << 3 << 1 << QStringLiteral("2.62 V");
    QTest::newRow("field maximum") << field << 5 << 1 << QStringLiteral("3 V");
    QTest::newRow("field from") << field << 9 << 1 << QStringLiteral("1/2/2024 2:30:01 PM");
}

void TestHistoryMeters::statisticsPerMeter()
{
    QFETCH(QString, meter);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    HistoryWindow window(m_bench->grid, m_bench->log);
    twoMeters(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Half a second is added at each end so that the readings at 0 s and 10 s lie clear of the
    // edges. Without it, rounding at an edge could change the count.
    window.chart()->setView({seconds(-0.5), seconds(10.5), 0.0, 4.0});
    const QTableWidget *stats = window.statistics();
    // The blocks stand in the order of the meters, each under its own title.
    QCOMPARE(blockTitles(stats), (QStringList {QStringLiteral("Bench"), QStringLiteral("Field")}));
    QTRY_COMPARE(figure(stats, meter, row, column), text);
}

void TestHistoryMeters::clickSelectsEachMetersReading()
{
    HistoryWindow window(m_bench->grid, m_bench->log);
    const int field = twoMeters(window);
    window.show();
    HistoryChart *chart = window.chart();
    chart->resize(724, 340);
    chart->setView({seconds(0), seconds(40), 0.0, 4.0});
    QSignalSpy first(&window, &HistoryWindow::readingSelected);
    QSignalSpy other(&window, &HistoryWindow::meterReadingSelected);

    // Field's readings are at 2 * i + 1 seconds, so 21 s is i = 10, with a value of 3000 - 200 =
    // 2800, or 2.8 V.
    click(chart, {chart->xOf(seconds(21)), chart->yOf(2.8)}); // Field's 11th reading
    QCOMPARE(first.size(), 0);
    // An added meter is reported by meterReadingSelected, with the meter's id before the reading's
    // number. Meter 0 has readingSelected for itself, with the number alone. Each click must raise
    // one of the two signals and not the other.
    QCOMPARE(other.size(), 1);
    QCOMPARE(other.at(0).at(0).toInt(), field);
    QCOMPARE(other.at(0).at(1).toInt(), 10);
    // Bench's readings are at 2 * i seconds, so 20 s is again i = 10, with a value of 1.1 V.
    click(chart, {chart->xOf(seconds(20)), chart->yOf(1.1)}); // Bench's 11th
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.at(0).at(0).toInt(), 10);
    QCOMPARE(other.size(), 1);
}

void TestHistoryMeters::uncheckedMeterHidden()
{
    HistoryWindow window(m_bench->grid, m_bench->log);
    const int field = twoMeters(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    window.meterBox(field)->click();
    // The name stays although one series is left: it depends on how many meters the window has,
    // not on how many are checked.
    QCOMPARE(seriesNames(window.chart()), QStringList {QStringLiteral("Bench")});
    QCOMPARE(blockTitles(window.statistics()), QStringList {QStringLiteral("Bench")});
    QCOMPARE(kindTexts(window.kindSelector()), QStringList {QStringLiteral("DC V (21)")});
    // Hidden, it still follows its grid, and shows all of it when checked.
    m_field->add(volts(2500, 41));
    window.meterBox(field)->click();
    QCOMPARE(seriesNames(window.chart()),
             (QStringList {QStringLiteral("Bench"), QStringLiteral("Field")}));
    QCOMPARE(blockTitles(window.statistics()),
             (QStringList {QStringLiteral("Bench"), QStringLiteral("Field")}));
    // 20 readings from twoMeters() and the one added while the meter was hidden.
    QCOMPARE(figure(window.statistics(), QStringLiteral("Field"), 0, 1), QStringLiteral("21"));

    // Meter 0 can be hidden as well.
    window.meterBox(0)->click();
    QCOMPARE(seriesNames(window.chart()), QStringList {QStringLiteral("Field")});
    QCOMPARE(blockTitles(window.statistics()), QStringList {QStringLiteral("Field")});
}

void TestHistoryMeters::kindOfTheSecondMeterListed()
{
    for (int i = 0; i <= 20; ++i)
        m_bench->add(volts(1000 + 10 * i, 2 * i));
    // Ten readings from 3.000 mF to 3.045 mF, of a kind that Bench does not have.
    for (int i = 0; i < 10; ++i)
        m_field->add(millifarads(3000 + 5 * i, 2 * i + 1));
    HistoryWindow window(m_bench->grid, m_bench->log);
    const int field = window.addMeter(QStringLiteral("Field"), m_field->grid, m_field->log);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QComboBox *kinds = window.kindSelector();
    // The list joins the kinds of both meters, meter 0's first, and each count covers the meters
    // that have that kind.
    QCOMPARE(kindTexts(kinds),
             (QStringList {QStringLiteral("DC V (21)"), QStringLiteral("Cap F (10)")}));
    QCOMPARE(kinds->currentText(), QStringLiteral("DC V (21)"));
    // The unnamed meter 0 is named by its number.
    QCOMPARE(seriesNames(window.chart()), QStringList {QStringLiteral("Meter 1")});

    kinds->setCurrentIndex(1);
    // Setting the index from code does not raise activated(), which QComboBox sends for a choice
    // by the user. It is emitted by hand so that the window acts as if the kind had been picked.
    emit kinds->activated(1);
    QCOMPARE(seriesNames(window.chart()), QStringList {QStringLiteral("Field")});
    QCOMPARE(window.chart()->kindUnit(), QStringLiteral("F"));
    // The chart's axis is in farads, while limits are given in the unit of the readings' range,
    // millifarads.
    QCOMPARE(window.limitUnit(), QStringLiteral("mF"));
    const QTableWidget *stats = window.statistics();
    // Meter 1 has no reading of this kind and so no series, yet it keeps its block, with a count
    // of 0.
    QCOMPARE(figure(stats, QStringLiteral("Meter 1"), 0, 1), QStringLiteral("0"));
    QCOMPARE(figure(stats, QStringLiteral("Field"), 0, 1), QStringLiteral("10"));
    // The last reading is 3000 + 5 * 9 = 3045, or 3.045 mF.
    QCOMPARE(figure(stats, QStringLiteral("Field"), 5, 1), QStringLiteral("3.045 mF"));

    // Hiding the only meter with the kind lists it no more.
    window.meterBox(field)->click();
    QCOMPARE(kindTexts(kinds), QStringList {QStringLiteral("DC V (21)")});
    // The selected kind has just left the list, so the window has to fall back to one that remains
    // and draw that.
    QCOMPARE(kinds->currentText(), QStringLiteral("DC V (21)"));
    QCOMPARE(seriesNames(window.chart()), QStringList {QStringLiteral("Meter 1")});
}

void TestHistoryMeters::removedMeterLeavesTheFirstAsItWas()
{
    HistoryWindow window(m_bench->grid, m_bench->log);
    const int field = twoMeters(window);
    // The first bound is left out and the second is 2 V, so only readings above 2 V are marked.
    // Field begins at 3 V and Bench at 1 V, which is why their first rows differ below.
    window.setLimits(QStringLiteral("DC V"), {std::nullopt, 2.0});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Limits are per kind: Field's readings above 2 V are marked in its grid.
    const auto red = [](const LogGridModel &grid, int row) {
        return grid.data(grid.index(row, 1), Qt::ForegroundRole).value<QColor>() == Qt::red;
    };
    QVERIFY(red(m_field->grid, 0));
    QVERIFY(!red(m_bench->grid, 0));

    // Meter 0 is the one the window was made with. Asking to remove it changes nothing.
    window.removeMeter(0); // meter 0 stays
    QCOMPARE(window.meterIds(), (QList<int> {0, field}));
    // Hidden when the others go, the one meter left is shown again.
    window.meterBox(0)->click();
    window.removeMeter(field);
    QCOMPARE(window.meterIds(), QList<int> {0});
    // After the removal the id leads to no history, so code that keeps an id has to allow for
    // null.
    QVERIFY(!window.meterHistory(field));
    QVERIFY(!window.meterChooser()->isVisible());
    QCOMPARE(seriesNames(window.chart()), QStringList {QString()});
    QVERIFY(window.chart()->legendRect().isEmpty());
    // The statistics are back to the form for one meter, 14 rows without a title, as in
    // oneMeterShowsNoChooser().
    QCOMPARE(window.statistics()->rowCount(), 14);
    QCOMPARE(window.statistics()->item(0, 1)->text(), QStringLiteral("21"));
    QCOMPARE(kindTexts(window.kindSelector()), QStringList {QStringLiteral("DC V (21)")});
    // Its grid is its own again, and its readings reach the window no more.
    QVERIFY(!red(m_field->grid, 0));
    m_field->add(volts(2500, 41));
    // The count stays at Bench's 21 although Field's grid has just grown.
    QCOMPARE(kindTexts(window.kindSelector()), QStringList {QStringLiteral("DC V (21)")});
    // A new meter gets an id of its own.
    QCOMPARE(window.addMeter(QStringLiteral("Again"), m_field->grid, m_field->log), field + 1);
}

void TestHistoryMeters::screenshotForReview()
{
    // VOLTARI_HISTORY_SCREENSHOT=PATH saves the window with two meters.
    const QString path = qEnvironmentVariable("VOLTARI_HISTORY_SCREENSHOT");
    // Skipped in ordinary runs, since the picture is meant to be looked at and nothing in it is
    // compared.
    if (path.isEmpty())
        QSKIP("VOLTARI_HISTORY_SCREENSHOT names no file");
    // Ten minutes of two supplies drifting apart, a reading a second each.
    for (int s = 0; s < 600; ++s) {
        // Swings between about 4.96 V and 5.04 V.
        m_bench->add(volts(int(5000 + 40 * std::sin(s / 40.0)), s));
        // `s / 10` divides whole numbers, so the drift goes down in steps of a millivolt, from 0
        // to 59 at the last reading. The half second places Field's readings between Bench's.
        m_field->add(volts(int(4930 + 60 * std::sin(s / 25.0) - s / 10), s + 0.5));
    }
    HistoryWindow window(m_bench->grid, m_bench->log);
    window.renameMeter(0, QStringLiteral("bench-psu"));
    window.addMeter(QStringLiteral("field-unit-2"), m_field->grid, m_field->log);
    // The limit lies just below Bench's peaks of 5.04 V, so that the picture has readings beyond
    // it. Field stays under 5 V and has none.
    window.setLimits(QStringLiteral("DC V"), {std::nullopt, 5.03});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Waits until the statistics count all 600 readings, so that the picture does not show a table
    // still being filled.
    QTRY_COMPARE(figure(window.statistics(), QStringLiteral("field-unit-2"), 0, 0),
                 QStringLiteral("600"));
    // save() returns false when the path cannot be written or its suffix names no known image
    // format, and the test then fails.
    QVERIFY(window.grab().save(path));
}

QTEST_MAIN(TestHistoryMeters)
#include "tst_historymeters.moc"
