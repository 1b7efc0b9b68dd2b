// SPDX-License-Identifier: GPL-3.0-or-later
#include "historychart.h"
#include "historywindow.h"
#include "loggridmodel.h"
#include "panelstate.h"
#include "readinglog.h"
#include "showreading.h"
#include "testrecords.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

namespace {

// 2 January 2024, 14:30:00, and `second` seconds after it.
constexpr double day = 45293.0;
constexpr double start = 14.5 / 24;

// Makes a DC volts reading; 5000 is 5 V. The time is a fraction of a day, so the seconds are
// divided by 86400. The overload test uses 7000 to get a reading beyond the range.
ReadingRecord dcVolts(int millivolts, double second)
{
    return TestRecords::make(10, 1, 0, millivolts, 0, 0, day, start + second / 86400.0);
}

// Capacitance in the mF range: "3.418" mF for 3418.
ReadingRecord millifarads(int count, double second)
{
    return TestRecords::make(5, 6, 0, count, 0, 0, day, start + second / 86400.0);
}

// Replaces what an edit holds by typing, then presses Return.
void type(QLineEdit *edit, const QString &text)
{
    // The text is typed key by key, as a user would, not set with setText(), so the edit sends the
    // signals of real editing. Return ends the entry and makes the window take it or refuse it.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// The colour the chart gives the first meter's trace. The pixel test compares with it exactly, so
// it has to change together with the chart's colour.
const QColor trace(0, 0, 192);

} // namespace

// The tests share one log, panel and grid, which init() empties, and each builds its own window
// over them. Readings go in through add(), before the window is opened or while it is showing. The
// windows are local to the tests, so they are gone before the log and grid they refer to are
// destroyed.
class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void traceCrossesExpectedPixels();
    void zoomKeepsThePointUnderThePointer();
    void dragPanKeepsThePointUnderThePointer();
    void clickSelectsTheReading();
    void limitsMarkRowsAndFollowTheMetersLimits();
    void statisticsReadableAtTheDefaultSize();
    void sizeAndSplitterRemembered();
    void limitsTypedAsTheChartShowsThem();
    void limitUnitFollowsTheFirstReadings_data();
    void limitUnitFollowsTheFirstReadings();
    void readingsWithoutAStampLeftOut();
    void overloadMarksExplainThemselves();
    void statisticsFollowLiveReadings();
    void chargeOfADirectCurrent();

private:
    void add(const ReadingRecord &record);
    // The chart's time in seconds, counted from the same day zero as the records' day numbers:
    // seconds(0) is 45293 * 86400 + 52200 = 3913367400. At that size doubles still resolve well
    // below a millisecond.
    double seconds(double second) const { return (day + start) * 86400.0 + second; }

    QTemporaryDir m_settings;
    ReadingLog m_log;
    PanelState m_panel;
    LogGridModel m_grid;
};

void TestHistoryWindow::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(m_settings.isValid());
    // Keeps the window's remembered size and splitter in a temporary INI file. init() and
    // cleanup() clear the settings, so they must not be the user's own.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    QCoreApplication::setOrganizationName(QStringLiteral("VoltariTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_historywindow"));
}

void TestHistoryWindow::init()
{
    QSettings().clear();
    m_log.clear();
    m_grid.reset();
    // The panel carries state from one reading to the next, so it starts anew along with the log
    // and the grid.
    m_panel = PanelState();
}

void TestHistoryWindow::cleanup()
{
    QSettings().clear();
}

void TestHistoryWindow::add(const ReadingRecord &record)
{
    // The order matters: the record is stored first, then shown on the panel, and the grid row is
    // made from the panel as it then stands. The later steps read the record back from the log, so
    // log index and grid row stay in step from an empty start.
    const int n = m_log.append(record);
    ShowReading(m_panel, m_log.at(n));
    m_grid.AddGridRow(m_panel, m_log.at(n));
}

void TestHistoryWindow::traceCrossesExpectedPixels()
{
    // 5 V from 0 s to 40 s, nothing until 60 s, then 2 V up to 100 s.
    for (int s = 0; s <= 40; ++s)
        add(dcVolts(5000, s));
    for (int s = 60; s <= 100; ++s)
        add(dcVolts(2000, s));

    HistoryWindow window(m_grid, m_log);
    window.show();
    HistoryChart *chart = window.chart();
    // 41 readings from 0 s to 40 s and 41 from 60 s to 100 s, both ends included, make 82.
    QCOMPARE(window.kindSelector()->currentText(), QStringLiteral("DC V (82)"));
    // Resized after show(), so that the layout of the opening window does not undo it. The plot
    // rectangle is read after this, because it depends on the size.
    chart->resize(724, 340);
    chart->setView({seconds(0), seconds(100), 0.0, 10.0});
    const QImage image = chart->grab().toImage();
    const QRect plot = chart->plotRect();

    // The column of second s, and whether the trace colours a pixel of it
    // within a pixel of the height of `volts`.
    const auto x = [&](double s) { return plot.left() + int(s * plot.width() / 100.0); };
    // QRect::bottom() is the last row inside the rectangle, so one is added to reach the edge
    // where 0 V lies. 5 V of the 10 V shown is then half the plot's height above that edge.
    const auto y
        = [&](double volts) { return plot.bottom() + 1 - int(volts * plot.height() / 10.0); };
    // One pixel of tolerance up and down takes up the rounding in y() and in the chart's own
    // drawing.
    const auto traceNear = [&](int px, int py) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (image.pixelColor(px, py + dy) == trace)
                return true;
        }
        return false;
    };
    // Looks through the full height of the plot, since a line drawn across the pause could be at
    // any height: joining 5 V at 40 s to 2 V at 60 s would pass 3.5 V at 50 s.
    const auto traceInColumn = [&](int px) {
        for (int py = plot.top(); py <= plot.bottom(); ++py) {
            if (image.pixelColor(px, py) == trace)
                return true;
        }
        return false;
    };
    // Times halfway between two readings, so it is the line joining them that is tested and not a
    // mark at a reading.
    for (double s : {2.5, 20.5, 37.5})
        QVERIFY2(traceNear(x(s), y(5.0)), qPrintable(QString::number(s)));
    for (double s : {62.5, 80.5, 97.5})
        QVERIFY2(traceNear(x(s), y(2.0)), qPrintable(QString::number(s)));
    // The pause is a gap, not a slope.
    for (double s : {45.0, 50.0, 55.0})
        QVERIFY2(!traceInColumn(x(s)), qPrintable(QString::number(s)));
}

void TestHistoryWindow::zoomKeepsThePointUnderThePointer()
{
    for (int s = 0; s <= 100; ++s)
        add(dcVolts(1000 + 10 * s, s));
    HistoryWindow window(m_grid, m_log);
    window.show();
    HistoryChart *chart = window.chart();
    chart->resize(724, 340);
    chart->setView({seconds(0), seconds(100), 0.0, 3.0});

    const QPointF at(300.0, 150.0);
    // Time and value under the pointer are noted before zooming and must come out the same
    // afterwards, which is what zooming about the pointer means.
    const double time = chart->timeAt(at.x());
    const double value = chart->valueAt(at.y());
    const double span = chart->view().x1 - chart->view().x0;

    // Qt counts wheel turns in eighths of a degree, 120 to a usual notch, so this is two notches
    // forward. Without a modifier the wheel zooms the time axis.
    QWheelEvent in(at, chart->mapToGlobal(at), {}, {0, 240}, Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &in);
    QVERIFY(chart->view().x1 - chart->view().x0 < span);
    // QCOMPARE compares doubles relatively, to about one part in 10^12. For times near 3.9 * 10^9
    // s that allows a drift of some 4 ms.
    QCOMPARE(chart->timeAt(at.x()), time);
    QCOMPARE(chart->valueAt(at.y()), value);

    const double valueSpan = chart->view().y1 - chart->view().y0;
    // With Shift the wheel zooms the value axis, and the time under the pointer must stay where it
    // was.
    QWheelEvent vertical(at, chart->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::ShiftModifier,
                         Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &vertical);
    QVERIFY(chart->view().y1 - chart->view().y0 < valueSpan);
    QCOMPARE(chart->timeAt(at.x()), time);
    QCOMPARE(chart->valueAt(at.y()), value);

    // Home goes back to the whole log, from the first reading at 0 s to the last at 100 s.
    QTest::keyClick(chart, Qt::Key_Home);
    QCOMPARE(chart->view().x0, seconds(0));
    QCOMPARE(chart->view().x1, seconds(100));
}

void TestHistoryWindow::dragPanKeepsThePointUnderThePointer()
{
    for (int s = 0; s <= 100; ++s)
        add(dcVolts(1000 + 10 * s, s));
    HistoryWindow window(m_grid, m_log);
    window.show();
    HistoryChart *chart = window.chart();
    chart->resize(724, 340);
    chart->setView({seconds(0), seconds(100), 0.0, 3.0});

    const QPointF from(300.0, 150.0);
    const QPointF to(420.0, 110.0);
    // What lies under the pointer when the button goes down. After a drag of 120 pixels right and
    // 40 up, the same time and value must lie under the new position.
    const double time = chart->timeAt(from.x());
    const double value = chart->valueAt(from.y());
    QMouseEvent press(QEvent::MouseButtonPress, from, chart->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A move reports no button of its own but the left one as held; the held button is what makes
    // it a drag.
    QMouseEvent move(QEvent::MouseMove, to, chart->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, chart->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chart, &press);
    QApplication::sendEvent(chart, &move);
    QApplication::sendEvent(chart, &release);
    QCOMPARE(chart->timeAt(to.x()), time);
    QCOMPARE(chart->valueAt(to.y()), value);
}

void TestHistoryWindow::clickSelectsTheReading()
{
    for (int s = 0; s <= 100; ++s)
        add(dcVolts(1000 + 10 * s, s));
    HistoryWindow window(m_grid, m_log);
    window.show();
    HistoryChart *chart = window.chart();
    chart->resize(724, 340);
    chart->setView({seconds(0), seconds(100), 0.0, 3.0});
    QSignalSpy selected(&window, &HistoryWindow::readingSelected);

    // Not on a reading but between those at 37 s and 38 s and nearer to the first, so the test
    // shows that the nearest one in time is taken. The height is not fitted to the trace.
    const QPointF at(chart->xOf(seconds(37.2)), 150.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, chart->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Released at the very point of the press, which makes it a click; with a move in between the
    // chart would pan, as in the test above.
    QMouseEvent release(QEvent::MouseButtonRelease, at, chart->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chart, &press);
    QApplication::sendEvent(chart, &release);
    QCOMPARE(selected.size(), 1);
    // The signal carries the reading's index in the log. With one reading a second from 0 s, index
    // and second are the same number.
    QCOMPARE(selected.at(0).at(0).toInt(), 37);
}

void TestHistoryWindow::limitsMarkRowsAndFollowTheMetersLimits()
{
    HistoryWindow window(m_grid, m_log);
    window.show();
    MeterAlarm alarm;
    window.setAlarm(&alarm);
    window.setLimits(QStringLiteral("DC V"), {std::nullopt, 2.0});
    // Limits set in the window are stored in the meter's alarm, so both show the same ones.
    QCOMPARE(alarm.limits().limits(QStringLiteral("DC V")), (Limits {std::nullopt, 2.0}));
    QSignalSpy glass(&window, &HistoryWindow::latestOutsideChanged);

    // Inside, out, still out, back in, out again.
    const int millivolts[] = {1000, 3000, 3500, 1000, 2500};
    for (int i = 0; i < 5; ++i)
        add(dcVolts(millivolts[i], i));
    // 3 V, 3.5 V and 2.5 V are above the high limit of 2 V.
    QCOMPARE(window.outsideCount(0), 3);
    // The signal is sent when the latest reading changes sides, not for each reading: out at 3 V,
    // nothing at 3.5 V, in at 1 V, out at 2.5 V.
    QCOMPARE(glass.size(), 3);
    QCOMPARE(glass.last().at(0).toBool(), true);

    const auto red = [&](int row) {
        return m_grid.data(m_grid.index(row, 1), Qt::ForegroundRole).value<QColor>() == Qt::red;
    };
    QCOMPARE((QList<bool> {red(0), red(1), red(2), red(3), red(4)}),
             (QList<bool> {false, true, true, false, true}));
    // The marking is confined to certain columns: column 0 of a row that is outside keeps its
    // usual colour.
    QVERIFY(!m_grid.data(m_grid.index(1, 0), Qt::ForegroundRole).isValid());

    // Limits set elsewhere (Run > Limits...) mark other rows and show in
    // the fields; the beep box is the meter's too.
    KindLimits other;
    other.setLimits(QStringLiteral("DC V"), {1.5, std::nullopt});
    // The new limits replace the old ones entirely. With 1.5 V as the low limit and no high one,
    // the two readings of 1 V, rows 0 and 3, are outside and the three higher ones are not.
    alarm.setLimits(other);
    alarm.setSoundOn(true);
    QCOMPARE((QList<bool> {red(0), red(1), red(3)}), (QList<bool> {true, false, true}));
    QCOMPARE(window.outsideCount(0), 2);
    QCOMPARE(window.lowLimitEdit()->text(), QStringLiteral("1.5"));
    QVERIFY(window.highLimitEdit()->text().isEmpty());
    QVERIFY(window.soundOn());
    window.setSoundOn(false);
    QVERIFY(!alarm.soundOn());
}

void TestHistoryWindow::statisticsReadableAtTheDefaultSize()
{
    for (int s = 0; s <= 100; ++s)
        add(millifarads(3000 + 5 * s, s));
    HistoryWindow window(m_grid, m_log);
    window.show();
    // Sizes and positions are final only once the window is laid out and showing.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Both columns, their headers and every row fit in the panel as it
    // opens: nothing to scroll, no text wider than its column.
    QTableWidget *stats = window.statistics();
    QHeaderView *header = stats->horizontalHeader();
    QVERIFY(header->isVisible());
    QCOMPARE(stats->horizontalHeaderItem(0)->text(), QStringLiteral("Shown"));
    QCOMPARE(stats->horizontalHeaderItem(1)->text(), QStringLiteral("Whole log"));
    const QFontMetrics metrics(stats->font());
    for (int c = 0; c < 2; ++c) {
        // Measured from the viewport's left edge; it would be negative for a column scrolled out
        // to the left.
        const int left = header->sectionViewportPosition(c);
        QVERIFY(left >= 0);
        QVERIFY2(left + header->sectionSize(c) <= stats->viewport()->width(),
                 qPrintable(QStringLiteral("column %1 ends at %2 of %3")
                                .arg(c)
                                .arg(left + header->sectionSize(c))
                                .arg(stats->viewport()->width())));
        // The widest text of the column, header included. The section must be wider than this, not
        // just equal, or the text would be cut short by its margins.
        int widest = metrics.horizontalAdvance(stats->horizontalHeaderItem(c)->text());
        for (int r = 0; r < stats->rowCount(); ++r)
            widest = std::max(widest, metrics.horizontalAdvance(stats->item(r, c)->text()));
        QVERIFY2(header->sectionSize(c) > widest, qPrintable(QString::number(c)));
    }
    const int last = stats->rowCount() - 1;
    // The bottom edge of the last row; if that one is inside the viewport, the rows above it are
    // too.
    QVERIFY(stats->rowViewportPosition(last) + stats->rowHeight(last)
            <= stats->viewport()->height());
    QVERIFY(!stats->horizontalScrollBar()->isVisible());
    QVERIFY(!stats->verticalScrollBar()->isVisible());
    // The figures must not get their room by squeezing the chart.
    QVERIFY(window.chart()->width() >= 500);

    // Values in the chart's units, with prefixes.
    QCOMPARE(window.chart()->axisExponent(), -3);
    QCOMPARE(stats->item(3, 1)->text(), QStringLiteral("3 mF")); // minimum
    QCOMPARE(stats->item(5, 1)->text(), QStringLiteral("3.5 mF")); // maximum
    // The readings rise evenly from 3 mF to 3.5 mF, so the mean is the middle.
    QCOMPARE(stats->item(7, 1)->text(), QStringLiteral("3.25 mF")); // mean
    // For 101 values 5 µF apart the sample deviation is 5 * sqrt(101 * 102 / 12) = 146.501 µF.
    // Dividing by the count instead of the count less one would give 145.774 µF.
    QCOMPARE(stats->item(8, 1)->text(), QStringLiteral("146.501 µF")); // sample deviation
}

void TestHistoryWindow::sizeAndSplitterRemembered()
{
    add(dcVolts(1000, 0));
    QList<int> sizes;
    {
        // The first window is closed and destroyed at the end of this block, so the second one can
        // only know the sizes from the settings.
        HistoryWindow window(m_grid, m_log);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(1300, 700);
        const QList<int> opened = window.splitter()->sizes();
        // Moves 150 pixels from the first pane to the second, so the sizes differ from those a
        // window opens with.
        window.splitter()->setSizes({opened[0] - 150, opened[1] + 150});
        // Read back instead of assumed, because a splitter may adjust the sizes asked for to its
        // panes' minimums.
        sizes = window.splitter()->sizes();
        window.close();
    }
    HistoryWindow again(m_grid, m_log);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.size(), QSize(1300, 700));
    QCOMPARE(again.splitter()->sizes(), sizes);
}

void TestHistoryWindow::limitsTypedAsTheChartShowsThem()
{
    for (int s = 0; s <= 100; ++s)
        add(millifarads(3000 + 5 * s, s));
    HistoryWindow window(m_grid, m_log);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString kind = QStringLiteral("Cap F");
    auto *message = window.findChild<QLabel *>(QStringLiteral("LimitMessage"));
    QVERIFY(message);

    // The unit beside the fields is the axis's; a bare number is in it.
    QCOMPARE(window.limitUnit(), QStringLiteral("mF"));
    type(window.highLimitEdit(), QStringLiteral("3.4"));
    // Compared with == because QCOMPARE accepts nearly equal doubles. 3.4 mF must become exactly
    // 0.0034, or the reading of 3.400 mF, which lies on the limit and counts as inside, could fall
    // on the wrong side.
    QVERIFY(window.limits(kind).high == 0.0034);
    QCOMPARE(window.outsideCount(0), 20); // 3.405 mF to 3.5 mF
    QVERIFY(!message->isVisible());

    // Refused, said where it is typed, and nothing changed.
    type(window.lowLimitEdit(), QStringLiteral("3.45 mF"));
    QCOMPARE(window.limitMessage(),
             QStringLiteral("The low limit, 3.45 mF, is above the high limit, 3.4 mF."));
    QVERIFY(message->isVisible());
    // The refused entry leaves the stored limits alone: still no low limit, and the high one as it
    // was.
    QCOMPARE(window.limits(kind), (Limits {std::nullopt, 0.0034}));
    type(window.lowLimitEdit(), QStringLiteral("3.5 mV"));
    QCOMPARE(window.limitMessage(), QStringLiteral("\"3.5 mV\" is in V, not in F."));
    // A refused text stays in the field, so that it can be corrected instead of typed again.
    QCOMPARE(window.lowLimitEdit()->text(), QStringLiteral("3.5 mV"));
    QCOMPARE(window.limits(kind), (Limits {std::nullopt, 0.0034}));

    // Mended: taken, and shown as the chart shows values.
    type(window.lowLimitEdit(), QStringLiteral("3100 u"));
    // A prefix without a unit is accepted: 3100 u is 3100 µF, which the field then shows as 3.1,
    // in the axis's mF.
    QVERIFY(window.limits(kind).low == 0.0031);
    QCOMPARE(window.lowLimitEdit()->text(), QStringLiteral("3.1"));
    QVERIFY(!message->isVisible());
    // 20 readings from 3.000 mF to 3.095 mF in steps of 0.005 mF are below the low limit; the 20
    // above the high limit still count.
    QCOMPARE(window.outsideCount(0), 20 + 20); // and 3.000 mF to 3.095 mF

    // An emptied field removes its own limit and leaves the other in place.
    type(window.highLimitEdit(), QString());
    QCOMPARE(window.limits(kind), (Limits {0.0031, std::nullopt}));
}

void TestHistoryWindow::limitUnitFollowsTheFirstReadings_data()
{
    QTest::addColumn<bool>("capacitance"); // else DC volts
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("kind");
    // The limit expected in the base unit, V or F, after 3.4 is typed: 3.4 V stays 3.4, while 3.4
    // mF is 0.0034 F.
    QTest::addColumn<double>("high"); // 3.4 in the unit shown
    QTest::newRow("no prefix") << false << QStringLiteral("V") << QStringLiteral("DC V") << 3.4;
    QTest::newRow("a prefix") << true << QStringLiteral("mF") << QStringLiteral("Cap F") << 0.0034;
}

void TestHistoryWindow::limitUnitFollowsTheFirstReadings()
{
    QFETCH(bool, capacitance);
    QFETCH(QString, unit);
    QFETCH(QString, kind);
    QFETCH(double, high);
    // Opened before the meter sends anything: the unit comes with the
    // first readings, and a limit typed then is read in it.
    HistoryWindow window(m_grid, m_log);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // With no readings there is no axis to take a unit from, so none is shown.
    QCOMPARE(window.limitUnit(), QString());
    for (int s = 0; s <= 100; ++s)
        add(capacitance ? millifarads(3000 + 5 * s, s) : dcVolts(3000 + 5 * s, s));
    // Waits, as the unit may appear only after the event loop has run. Typing sooner would enter
    // the limit before its unit is known.
    QTRY_COMPARE(window.limitUnit(), unit);
    type(window.highLimitEdit(), QStringLiteral("3.4"));
    QVERIFY(window.limits(kind).high == high);
}

void TestHistoryWindow::readingsWithoutAStampLeftOut()
{
    // A damaged log: two stamps that are no dates among three good ones.
    add(dcVolts(1000, 0));
    // The two bad readings have values of their own, 9 V and 4 V. If either were let into the
    // figures the maximum would no longer be 3 V.
    add(TestRecords::make(10, 1, 0, 9000, 0, 0, 0.0, -0.6458));
    add(dcVolts(2000, 10));
    add(TestRecords::make(10, 1, 0, 4000, 0, 0, 1e300, 0.25));
    add(dcVolts(3000, 20));
    HistoryWindow window(m_grid, m_log);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.leftOutNote(),
             QStringLiteral("2 readings without a valid time stamp are left out of the chart "
                            "and the figures"));
    // The time axis is the good readings', and nothing dates from 1899.
    QCOMPARE(window.chart()->view().x0, seconds(0));
    // Ends at the last good reading, with a millisecond allowed for rounding. The stamp of 1e300
    // days would otherwise stretch the axis beyond use.
    QVERIFY(window.chart()->view().x1 <= seconds(20) + 1e-3);
    QTableWidget *stats = window.statistics();
    QCOMPARE(stats->item(0, 1)->text(), QStringLiteral("3"));
    QCOMPARE(stats->item(5, 1)->text(), QStringLiteral("3 V")); // not the 9 V left out
    for (int r = 0; r < stats->rowCount(); ++r)
        QVERIFY2(!stats->item(r, 1)->text().contains(u"1899"), qPrintable(QString::number(r)));
    // The time from the first good reading to the last, 0 s to 20 s.
    QCOMPARE(stats->item(11, 1)->text(), QStringLiteral("00:00:20"));
}

void TestHistoryWindow::overloadMarksExplainThemselves()
{
    // A single overload, at 10 s, among ordinary readings of 1 V, so a mark found anywhere else
    // would be wrong.
    for (int s = 0; s <= 20; ++s)
        add(dcVolts(s == 10 ? 7000 : 1000, s));
    HistoryWindow window(m_grid, m_log);
    window.show();
    HistoryChart *chart = window.chart();
    chart->resize(724, 340);
    chart->setView({seconds(0), seconds(20), 0.0, 2.0});

    const QRect legend = chart->overloadLegendRect();
    QVERIFY(!legend.isEmpty());
    // The legend sits above the plot, where it covers none of the trace.
    QVERIFY(legend.bottom() < chart->plotRect().top());
    QCOMPARE(chart->toolTipAt(legend.center()),
             QStringLiteral("Red marks along the top: overloads, readings beyond the meter's "
                            "range"));
    // The overload marks are drawn above the plot's top edge. This height has to lie within them,
    // so it depends on where the chart puts them.
    const int markY = chart->plotRect().top() - 6;
    QCOMPARE(chart->toolTipAt(QPoint(int(chart->xOf(seconds(10))), markY)),
             QStringLiteral("Overload at 14:30:10: a reading beyond the meter's range"));
    // There is a reading at 5 s but no overload, so the same height gives no text there.
    QCOMPARE(chart->toolTipAt(QPoint(int(chart->xOf(seconds(5))), markY)), QString());

    // A kind without overloads needs no legend.
    m_log.clear();
    // The window stays open while log and grid are emptied and filled again, so the legend has to
    // go without the chart being made anew.
    m_grid.reset();
    add(dcVolts(1000, 0));
    add(dcVolts(1100, 1));
    QVERIFY(window.chart()->overloadLegendRect().isEmpty());
}

void TestHistoryWindow::statisticsFollowLiveReadings()
{
    // Readings every 20 ms, as a burst of meters brings them: the view
    // follows each one, and the figures must follow too, not wait for a
    // pause that never comes.
    add(dcVolts(1000, 0));
    HistoryWindow window(m_grid, m_log);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int second = 1;
    QTimer feed;
    // The function uses the local variables by reference. The timer is declared after the counter
    // and so destroyed before it, which means it cannot fire on a counter that is gone.
    connect(&feed, &QTimer::timeout, this, [&] {
        // The stamps are a second apart though the readings arrive every 20 ms, so the span shown
        // grows with each one.
        add(dcVolts(1000 + second, second));
        ++second;
    });
    feed.start(20);
    // The same cell is kept throughout, so the table has to change its text in place; replacing
    // the item would leave this pointer dangling.
    QTableWidgetItem *whole = window.statistics()->item(0, 1);
    // Ten readings take about 200 ms to arrive. The 3 s leave room for a slow machine, yet figures
    // that waited for the feed to pause would still fail.
    QTRY_VERIFY_WITH_TIMEOUT(whole->text().toInt() >= 10, 3000);
    QVERIFY(feed.isActive());
    feed.stop();
}

void TestHistoryWindow::chargeOfADirectCurrent()
{
    // 1, 2, 2 A a second apart: 1.5 + 2 A·s; after 8 s without a reading
    // 1 A twice: 1 A·s more. 4.5 A·s is 1.25 mAh.
    const auto amps = [](int hundredths, double second) {
        // Here the count is in hundredths of an ampere: 100 is 1 A.
        return TestRecords::make(9, 0, 0, hundredths, 0, 0, day, start + second / 86400.0);
    };
    // Between neighbours the mean current counts: (1 + 2) / 2 = 1.5 A·s, then 2 A·s. The step from
    // 2 s to 10 s is a gap and adds nothing; bridged, it would add 8 * 1.5 = 12 A·s.
    for (const auto &[count, second] : std::initializer_list<std::pair<int, double>> {
             {100, 0}, {200, 1}, {200, 2}, {100, 10}, {100, 11}})
        add(amps(count, second));
    HistoryWindow window(m_grid, m_log);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableWidget *stats = window.statistics();
    for (int c = 0; c < 2; ++c) {
        // 4.5 A·s / 3600 = 0.00125 A·h. Both columns agree because the chart opens on the whole
        // log.
        QTRY_COMPARE(stats->item(12, c)->text(), QStringLiteral("0.001250 A·h"));
        QCOMPARE(stats->item(13, c)->text(), QStringLiteral("1.250 mAh"));
    }
    QCOMPARE(stats->verticalHeaderItem(12)->text(), QStringLiteral("Charge"));
}

QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
