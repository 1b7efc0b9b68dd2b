// SPDX-License-Identifier: GPL-3.0-or-later
#include "trendinterface.h"
#include "trendtesthost.h"
#include "variantconvert.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>

#include <limits>

using namespace ComponentModel;
namespace Id = TrendInterface::DispId;
namespace Event = TrendInterface::Event;

namespace {

constexpr QRgb red = qRgb(255, 0, 0);
// The control takes colours with red in the lowest byte, the reverse of QRgb, so this and the
// constant above are the same red.
constexpr quint32 oleRed = 0x0000FF;
// Its three parts are equal, so the number is the same in either byte order.
constexpr QRgb grid = qRgb(0x80, 0x80, 0x80);

QLocale usLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QLocale germanLocale()
{
    return QLocale(QLocale::German, QLocale::Germany);
}

// The pixel row of chart value y on a plot area of the given height, for the
// vertical scale top..bottom.
int rowOf(double y, double top, double bottom, int height)
{
    // For example y = 500 on a scale of 1000 to -1000 and 400 rows: -500 * 400 / -2000 = row 100.
    // Top and bottom must differ.
    return qRound((y - top) * height / (bottom - top));
}

// What the widget shows on screen now, as opposed to a fresh paint of it.
QImage onScreen(QWidget *widget)
{
    // The grab below is of the whole window, so the widget's corner is needed in window
    // coordinates.
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    return widget->screen()
        ->grabWindow(widget->window()->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The area of the paint events a widget gets while it lives.
class PaintedArea : public QObject
{
public:
    // Counting starts here and ends with this object, because Qt drops an event filter when the
    // filter is destroyed.
    explicit PaintedArea(QWidget *widget) { widget->installEventFilter(this); }
    // A sum over paint events: a pixel painted by two events counts twice.
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // The rectangles of a region do not overlap, so their areas add up to the region's.
            // The bounding rectangle would count untouched pixels between them.
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                pixels += qint64(r.width()) * r.height();
        }
        // Lets the event go on to the widget, which still has to paint.
        return false;
    }
};

} // namespace

// Each test makes its own chart and finds its parts by object name: P02 is the plot area, L01_0 to
// L01_4 are the scale labels from top to bottom, and L02_0 and L02_1 are the two time labels.
class TestTrend : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scalePropertiesRoundHalvesToEven_data();
    void scalePropertiesRoundHalvesToEven();
    void scaleLabels_data();
    void scaleLabels();
    void equalTopAndBottomKeepTheVerticalScale();
    void gridLines_data();
    void gridLines();
    void putsRepaintWhatTheyChange_data();
    void putsRepaintWhatTheyChange();
    void resizeKeepsThePictureInPlace();
    void clsKeepsCurrentPosition();
    void lineToCurrentPositionMarksOnePoint();
    void circleRadiusCountsInHorizontalUnits();
    void refusedPuts_data();
    void refusedPuts();
    void lineWidthAppliesToLaterLinesOnly();
    void dispatchErrors_data();
    void dispatchErrors();
    void savedSettingsRoundTrip_data();
    void savedSettingsRoundTrip();
    void savingOmitsDefaultsAndLoadingSuppliesThem();
    void mainWindowDesignLoads();
    void keyPressHandlerDecidesTheCharacter_data();
    void keyPressHandlerDecidesTheCharacter();
    void mouseEventsCarryChartCoordinates();
    void layoutPlacesPartsAtTheirTwipPositions();
    void tooSmallControlKeepsThePlotAreaSize();
    void paintIsRaisedForWholeControlRepaintsOnly();
    void replotRepaintsWhereTheTraceMoved_data();
    void replotRepaintsWhereTheTraceMoved();
    void hiddenControlIsNeverPainted();
    void displayTime_data();
    void displayTime();

private:
    std::unique_ptr<TrendTestHost> makeHost(QSize size = TrendTestHost::mainChartSize);
    // A host with the main window's design, shown, after its first repaint.
    std::unique_ptr<TrendTestHost> shownMainChart();
};

void TestTrend::init()
{
    QLocale::setDefault(usLocale());
}

void TestTrend::cleanup()
{
    // Runs after a failed test as well, so a German default set in a test does not reach the next
    // one.
    QLocale::setDefault(usLocale());
}

// Returns null after a warning when the control cannot be made. Callers check the result with
// QVERIFY, which cannot be used here because it returns without a value.
std::unique_ptr<TrendTestHost> TestTrend::makeHost(QSize size)
{
    QString error;
    auto host = TrendTestHost::create(&error, size);
    if (!host)
        qWarning("%s", qPrintable(error));
    return host;
}

std::unique_ptr<TrendTestHost> TestTrend::shownMainChart()
{
    auto host = makeHost();
    if (!host)
        return host;
    // Loaded before showing, so the first repaint already uses the design's scale and grid.
    host->load(TrendTestHost::mainWindowDesign());
    host->show();
    if (!QTest::qWaitForWindowExposed(host.get()))
        return nullptr;
    // The first whole repaint comes from the event loop after showing.
    if (!QTest::qWaitFor([&] { return host->events.contains(Event::Paint); }))
        return nullptr;
    // Drops the events of showing, so that a test can compare the list with exactly what its own
    // input raises.
    host->events.clear();
    return host;
}

void TestTrend::scalePropertiesRoundHalvesToEven_data()
{
    QTest::addColumn<int>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<float>("expected");

    // A half goes to the even neighbour: 2.5 gives 2 while 3.5 gives 4. Ordinary rounding would
    // give 3 for the first.
    QTest::newRow("TopY 2.5") << int(Id::TopY) << QVariant(2.5f) << 2.0f;
    QTest::newRow("TopY 3.5") << int(Id::TopY) << QVariant(3.5f) << 4.0f;
    QTest::newRow("TopY -2.5") << int(Id::TopY) << QVariant(-2.5f) << -2.0f;
    // Not a half, so it simply goes to the nearest whole number.
    QTest::newRow("TopY 2.6") << int(Id::TopY) << QVariant(2.6) << 3.0f;
    QTest::newRow("BottomY -3.5") << int(Id::BottomY) << QVariant(-3.5) << -4.0f;
    QTest::newRow("LeftX 0.5") << int(Id::LeftX) << QVariant(0.5) << 0.0f;
    QTest::newRow("Rightx 1.5") << int(Id::Rightx) << QVariant(1.5) << 2.0f;
    // The text is first converted to 41.5 and then rounded like a number; 42 is the even
    // neighbour.
    QTest::newRow("Rightx as text") << int(Id::Rightx) << QVariant(QStringLiteral("41.5")) << 42.0f;
    // Too large for a 32-bit integer: the member keeps its value.
    QTest::newRow("TopY 3e9") << int(Id::TopY) << QVariant(3e9) << 100.0f;
    // Below -2147483648, so the default of -100 stays.
    QTest::newRow("BottomY -3e9") << int(Id::BottomY) << QVariant(-3e9) << -100.0f;
}

void TestTrend::scalePropertiesRoundHalvesToEven()
{
    QFETCH(int, property);
    QFETCH(QVariant, value);
    QFETCH(float, expected);
    auto host = makeHost();
    QVERIFY(host);

    // The values out of range also return S_OK; that the put had no effect shows only when the
    // property is read.
    QCOMPARE(host->put(property, value), S_OK);
    const QVariant read = host->get(property);
    // The property stays a float for the caller although it holds whole numbers.
    QCOMPARE(read.metaType(), QMetaType::fromType<float>());
    QCOMPARE(read.toFloat(), expected);
}

void TestTrend::scaleLabels_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<float>("top");
    QTest::addColumn<float>("bottom");
    QTest::addColumn<QStringList>("labels");

    QTest::newRow("defaults") << usLocale() << 100.0f << -100.0f
                              << QStringList {"100", "50", "0", "-50", "-100"};
    // The labels divide the scale into four equal steps: from 5 to -5 a step is 2.5.
    QTest::newRow("5, point") << usLocale() << 5.0f << -5.0f
                              << QStringList {"5", "2.5", "0", "-2.5", "-5"};
    // Same scale as above; only the decimal separator follows the locale.
    QTest::newRow("5, comma") << germanLocale() << 5.0f << -5.0f
                              << QStringList {"5", "2,5", "0", "-2,5", "-5"};
    QTest::newRow("1000") << usLocale() << 1000.0f << -1000.0f
                          << QStringList {"1000", "500", "0", "-500", "-1000"};
    // No thousands separator even where the locale has one.
    QTest::newRow("600000, comma") << germanLocale() << 600000.0f << 0.0f
                                   << QStringList {"600000", "450000", "300000", "150000", "0"};
    // A step of 1.75, so labels can need two decimals even though the ends are whole.
    QTest::newRow("7 to 0") << usLocale() << 7.0f << 0.0f
                            << QStringList {"7", "5.25", "3.5", "1.75", "0"};
    // With no height the step is 0 and the five labels repeat the one value.
    QTest::newRow("equal") << usLocale() << 100.0f << 100.0f
                           << QStringList {"100", "100", "100", "100", "100"};
}

void TestTrend::scaleLabels()
{
    QFETCH(QLocale, locale);
    QFETCH(float, top);
    QFETCH(float, bottom);
    QFETCH(QStringList, labels);
    // Set before the puts, since these write the labels; cleanup restores the default.
    QLocale::setDefault(locale);
    auto host = makeHost();
    QVERIFY(host);

    QCOMPARE(host->put(Id::TopY, top), S_OK);
    // The first put labels a scale that still has the old bottom, so the labels are read only
    // after both ends are set.
    QCOMPARE(host->put(Id::BottomY, bottom), S_OK);
    QStringList shown;
    for (int i = 0; i < 5; ++i)
        shown << host->labelText(QStringLiteral("L01_%1").arg(i));
    QCOMPARE(shown, labels);
}

void TestTrend::equalTopAndBottomKeepTheVerticalScale()
{
    auto host = shownMainChart();
    QVERIFY(host);
    // With a width of 1 the point drawn below is a single pixel, which the search for a row with a
    // count of 1 depends on.
    QCOMPARE(host->put(Id::LineWidth, 1), S_OK);
    QCOMPARE(host->put(Id::TopY, 100), S_OK);
    QCOMPARE(host->put(Id::BottomY, -100), S_OK);
    QCOMPARE(host->call(Id::Cls), S_OK);

    // A scale height of 0 is refused, so a point at y = 50 lands where it did
    // under the scale 100..-100.
    QCOMPARE(host->put(Id::BottomY, 100), S_OK);
    // The property takes the new value even though the scale does not, so reading it back does not
    // tell which scale is in use.
    QCOMPARE(host->get(Id::BottomY).toFloat(), 100.0f);
    QCOMPARE(host->call(Id::MoveTo, {50, 50}), S_OK);
    // Drawing to the current position marks that one point.
    QCOMPARE(host->call(Id::DrawLine, {50, 50, oleRed}), S_OK);

    const QImage image = host->plotImage();
    const QList<int> rows = linePositions(image, red, Qt::Vertical);
    // Finds the first row with exactly one red pixel. Under 100 to -100, y = 50 lies a quarter of
    // the way down.
    QCOMPARE(colorCounts(image, red, Qt::Horizontal).indexOf(1),
             rowOf(50, 100, -100, image.height()));
    QCOMPARE(rows.size(), 0); // a point, not a line
    for (int i = 0; i < 5; ++i)
        QCOMPARE(host->labelText(QStringLiteral("L01_%1").arg(i)), QStringLiteral("100"));
}

void TestTrend::gridLines_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("horizontal");
    QTest::addColumn<int>("vertical");

    // The columns are GridRows, GridCols, GridStyle and then the lines expected: 12 rows have 11
    // lines between them and 10 columns have 9.
    QTest::newRow("12 x 10 dotted") << 12 << 10 << 2 << 11 << 9;
    QTest::newRow("4 rows") << 4 << 10 << 2 << 3 << 9;
    QTest::newRow("0 rows") << 0 << 10 << 2 << 0 << 9;
    // A single band has no inner edge, so there is nothing to draw.
    QTest::newRow("1 row, 1 column") << 1 << 1 << 2 << 0 << 0;
    // Negative counts are accepted by the put and draw no lines, as 0 does.
    QTest::newRow("negative") << -3 << -1 << 2 << 0 << 0;
    QTest::newRow("solid") << 12 << 10 << 0 << 11 << 9;
    QTest::newRow("dash") << 12 << 10 << 1 << 11 << 9;
    QTest::newRow("dash-dot") << 12 << 10 << 3 << 11 << 9;
    QTest::newRow("dash-dot-dot") << 12 << 10 << 4 << 11 << 9;
    QTest::newRow("inside-frame solid") << 12 << 10 << 6 << 11 << 9;
    // Style 5 leaves the grid out altogether, although rows and columns are set.
    QTest::newRow("invisible") << 12 << 10 << 5 << 0 << 0;
}

void TestTrend::gridLines()
{
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(int, style);
    QFETCH(int, horizontal);
    QFETCH(int, vertical);
    auto host = shownMainChart();
    QVERIFY(host);

    QCOMPARE(host->put(Id::GridRows, rows), S_OK);
    QCOMPARE(host->put(Id::GridCols, cols), S_OK);
    QCOMPARE(host->put(Id::GridStyle, style), S_OK);
    const QImage image = host->plotImage();

    const QList<int> across = linePositions(image, grid, Qt::Horizontal);
    const QList<int> down = linePositions(image, grid, Qt::Vertical);
    // Comes before the loops on purpose: with 0 rows the list is then known to be empty, so the
    // division by rows is never reached.
    QCOMPARE(across.size(), horizontal);
    QCOMPARE(down.size(), vertical);
    // Equal bands and columns, no line on the outer edges.
    for (int i = 0; i < across.size(); ++i)
        QVERIFY(qAbs(across[i] - image.height() * (i + 1) / rows) <= 1);
    // Line j belongs at (j + 1) / cols of the width, for 10 columns at a tenth, two tenths and so
    // on, give or take a pixel of rounding.
    for (int j = 0; j < down.size(); ++j)
        QVERIFY(qAbs(down[j] - image.width() * (j + 1) / cols) <= 1);
    // Dots and dashes leave gaps; solid lines do not.
    if (horizontal > 0) {
        // The size check above has shown that there is a first line. Counting the grid pixels in
        // its row tells a full line from one with gaps.
        const int covered = colorCounts(image, grid, Qt::Horizontal)[across[0]];
        // Styles 0 and 6 are the two solid ones; the others that draw must leave more than one
        // pixel uncovered.
        const bool solid = style == 0 || style == 6;
        QCOMPARE(covered >= image.width() - 1, solid);
    }
}

void TestTrend::putsRepaintWhatTheyChange_data()
{
    QTest::addColumn<int>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("rescales"); // rewrites the scale labels, keeps the trace
    QTest::addColumn<bool>("clears"); // clears the trace and draws the grid

    QTest::newRow("TopY") << int(Id::TopY) << QVariant(50) << true << false;
    QTest::newRow("BottomY") << int(Id::BottomY) << QVariant(-50) << true << false;
    // A new horizontal scale rewrites the labels too, although they show the vertical one.
    QTest::newRow("LeftX") << int(Id::LeftX) << QVariant(10) << true << false;
    QTest::newRow("Rightx") << int(Id::Rightx) << QVariant(90) << true << false;
    QTest::newRow("FrameBackColor")
        << int(Id::FrameBackColor) << QVariant(0xC0C0C0) << true << false;
    QTest::newRow("BorderStyle") << int(Id::BorderStyle) << QVariant(0) << true << false;
    // The value is the one the design already has, so the row shows that a put clears the trace
    // even when nothing changes.
    QTest::newRow("TrendBackColor")
        << int(Id::TrendBackColor) << QVariant(0x404040) << false << true;
    QTest::newRow("GridRows") << int(Id::GridRows) << QVariant(4) << false << true;
    QTest::newRow("GridCols") << int(Id::GridCols) << QVariant(4) << false << true;
    QTest::newRow("GridStyle") << int(Id::GridStyle) << QVariant(0) << false << true;
    // Again the design's own value, which also keeps the grid in the colour the test looks for.
    QTest::newRow("GridColor") << int(Id::GridColor) << QVariant(0x808080) << false << true;
    // Affects neither labels nor picture; the width is kept for lines drawn later.
    QTest::newRow("LineWidth") << int(Id::LineWidth) << QVariant(3) << false << false;
}

void TestTrend::putsRepaintWhatTheyChange()
{
    QFETCH(int, property);
    QFETCH(QVariant, value);
    QFETCH(bool, rescales);
    QFETCH(bool, clears);
    // Loaded but never shown: nothing has rewritten the labels yet.
    auto host = makeHost();
    QVERIFY(host);
    host->load(TrendTestHost::mainWindowDesign());
    QCOMPARE(host->call(Id::MoveTo, {0, 0}), S_OK);
    QCOMPARE(host->call(Id::DrawLine, {100, 500, oleRed}), S_OK);
    // The number of red pixels stands for the whole trace. It is compared after the put, so
    // nothing may draw red in between.
    const int trace = countColor(host->plotImage(), red);
    QVERIFY(trace > 0);

    QCOMPARE(host->put(property, value), S_OK);
    // The labels hold "+100000" until the scale is first written, so any other text in the middle
    // label means this put wrote it.
    QCOMPARE(host->labelText(QStringLiteral("L01_2")) != QStringLiteral("+100000"), rescales);
    const QImage image = host->plotImage();
    // A new scale leaves the pixels already drawn where they are, so the count must be the same to
    // the pixel and not merely above 0.
    QCOMPARE(countColor(image, red), clears ? 0 : trace);
    // A chart that was never shown has no grid yet, so grid lines appear exactly when the put has
    // cleared and redrawn the plot area.
    QCOMPARE(linePositions(image, grid, Qt::Vertical).isEmpty(), !clears);
}

void TestTrend::resizeKeepsThePictureInPlace()
{
    auto host = makeHost(QSize(300, 200));
    QVERIFY(host);
    host->load(TrendTestHost::mainWindowDesign());
    QCOMPARE(host->call(Id::Refresh), S_OK);
    QCOMPARE(host->call(Id::MoveTo, {50, 0}), S_OK);
    // One red pixel in the middle, to tell a kept picture from a stretched one.
    QCOMPARE(host->call(Id::DrawLine, {50, 0, oleRed}), S_OK);
    const QImage before = host->plotImage();

    host->chart()->resize(400, 300);
    QCOMPARE(host->call(Id::MoveTo, {0, 0}), S_OK); // lays the control out
    const QImage after = host->plotImage();
    QVERIFY(after.width() > before.width() && after.height() > before.height());
    // The old picture stays at the top left, pixel for pixel, and the added area lies to the right
    // and below.
    QCOMPARE(after.copy(before.rect()), before);
    // Enlarging the picture would have spread the point over more pixels or blended it away.
    QCOMPARE(countColor(after, red), 1);
    // The far corner lies in the added area, which must be filled with the design's background.
    QCOMPARE(after.pixel(after.width() - 1, after.height() - 1) & 0xFFFFFF, 0x404040u);
}

void TestTrend::clsKeepsCurrentPosition()
{
    auto host = shownMainChart();
    QVERIFY(host);
    QCOMPARE(host->call(Id::MoveTo, {0, 0}), S_OK);
    QCOMPARE(host->call(Id::DrawLine, {90, 700, oleRed}), S_OK);
    // Drawing moves the current position to the line's end, here (90, 700), so this sets a
    // position that differs from it and from the origin.
    QCOMPARE(host->call(Id::MoveTo, {10, 20}), S_OK);

    QCOMPARE(host->call(Id::Cls), S_OK);
    QVariant x;
    QVariant y;
    QCOMPARE(host->call(Id::GetCurrentX, {}, &x), S_OK);
    QCOMPARE(host->call(Id::GetCurrentY, {}, &y), S_OK);
    // Cls must leave the position alone, so a line drawn after it continues from (10, 20).
    QCOMPARE(x.toFloat(), 10.0f);
    QCOMPARE(y.toFloat(), 20.0f);
    const QImage image = host->plotImage();
    QCOMPARE(countColor(image, red), 0);
    // Clearing removes the trace but draws the grid again: 11 lines for 12 rows, and 9 for 10
    // columns below.
    QCOMPARE(linePositions(image, grid, Qt::Horizontal).size(), 11);
    QCOMPARE(linePositions(image, grid, Qt::Vertical).size(), 9);
}

void TestTrend::lineToCurrentPositionMarksOnePoint()
{
    auto host = shownMainChart();
    QVERIFY(host);
    const quint32 green = 0x00C000;
    QCOMPARE(host->call(Id::MoveTo, {0, 0}), S_OK);
    // The end is the same as the start, a line of no length. It still has to leave one pixel, or a
    // single reading would not show.
    QCOMPARE(host->call(Id::DrawLine, {0, 0, green}), S_OK);

    const QImage image = host->plotImage();
    QCOMPARE(countColor(image, qRgb(0, 0xC0, 0)), 1);
    // x = 0 is the first column, and y = 0 on a scale of 1000 to -1000 is half way down.
    QCOMPARE(image.pixel(0, rowOf(0, 1000, -1000, image.height())) & 0xFFFFFF,
             qRgb(0, 0xC0, 0) & 0xFFFFFF);
}

void TestTrend::circleRadiusCountsInHorizontalUnits()
{
    auto host = shownMainChart();
    QVERIFY(host);
    // x runs 0..100 and y 1000..-1000: a radius of 10 is a tenth of the width.
    QCOMPARE(host->call(Id::DrawCircle, {50, 0, 10, oleRed}), S_OK);
    QVariant x;
    QCOMPARE(host->call(Id::GetCurrentX, {}, &x), S_OK);
    // After a circle the current position is its centre, not a point on the outline.
    QCOMPARE(x.toFloat(), 50.0f);

    const QImage image = host->plotImage();
    const int row = rowOf(0, 1000, -1000, image.height());
    // In vertical units a radius of 10 would be 1/200 of the height, far from this tenth of the
    // width, so the two cannot be confused.
    const double radius = image.width() / 10.0;
    const int centre = image.width() / 2;
    // The circle is an outline: its centre keeps the colour it had.
    QVERIFY((image.pixel(centre, row) & 0xFFFFFF) != (red & 0xFFFFFF));
    const QList<int> across = colorCounts(image, red, Qt::Vertical);
    // -1 stands for no red column found yet, as column 0 is a valid result.
    int first = -1;
    int last = -1;
    for (int c = 0; c < across.size(); ++c) {
        if (across[c] > 0) {
            if (first < 0)
                first = c;
            last = c;
        }
    }
    // From the first red column to the last is the diameter; two pixels are allowed for rounding
    // at both sides.
    QVERIFY(qAbs((last - first) - 2 * radius) <= 2);
    QVERIFY(qAbs((first + last) / 2 - centre) <= 1);
}

void TestTrend::refusedPuts_data()
{
    QTest::addColumn<int>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected");

    // The last column is what the property reads afterwards. For a refused value that is the
    // default of a new control, 2 for LineWidth.
    QTest::newRow("LineWidth 0") << int(Id::LineWidth) << QVariant(0) << 2;
    QTest::newRow("LineWidth -1") << int(Id::LineWidth) << QVariant(-1) << 2;
    // The accepted widths run from 1 to 32767, so this is the first one too large.
    QTest::newRow("LineWidth 32768") << int(Id::LineWidth) << QVariant(32768) << 2;
    QTest::newRow("LineWidth 3") << int(Id::LineWidth) << QVariant(3) << 3;
    QTest::newRow("LineWidth 32767") << int(Id::LineWidth) << QVariant(32767) << 32767;
    QTest::newRow("BorderStyle 2") << int(Id::BorderStyle) << QVariant(2) << 1;
    QTest::newRow("BorderStyle -1") << int(Id::BorderStyle) << QVariant(-1) << 1;
    QTest::newRow("BorderStyle 0") << int(Id::BorderStyle) << QVariant(0) << 0;
    // The top byte is neither 0, as for a plain colour, nor 0x80, as for a system colour, so the
    // default blue stays.
    QTest::newRow("TrendBackColor not a colour")
        << int(Id::TrendBackColor) << QVariant(0x12345678) << 0xFF0000;
    QTest::newRow("FrameBackColor system colour 15")
        << int(Id::FrameBackColor) << QVariant(0x8000000Fu) << int(0x8000000Fu);
}

void TestTrend::refusedPuts()
{
    QFETCH(int, property);
    QFETCH(QVariant, value);
    QFETCH(int, expected);
    auto host = makeHost();
    QVERIFY(host);

    // Refused values are not errors to the caller.
    QCOMPARE(host->put(property, value), S_OK);
    // Colours with the top bit set may come back as negative numbers. Keeping 32 bits on both
    // sides makes 0x8000000F equal to itself, signed or not.
    QCOMPARE(host->get(property).toLongLong() & 0xFFFFFFFF, qint64(quint32(expected)));
}

void TestTrend::lineWidthAppliesToLaterLinesOnly()
{
    auto host = shownMainChart();
    QVERIFY(host);
    // Vertical red lines at x = 25 and x = 75, before and after the change.
    QCOMPARE(host->call(Id::MoveTo, {25, 900}), S_OK);
    QCOMPARE(host->call(Id::DrawLine, {25, -900, oleRed}), S_OK);
    // The design starts with a width of 1. The first line is already in the picture and must not
    // be drawn again at the new width.
    QCOMPARE(host->put(Id::LineWidth, 3), S_OK);
    QCOMPARE(host->call(Id::MoveTo, {75, 900}), S_OK);
    QCOMPARE(host->call(Id::DrawLine, {75, -900, oleRed}), S_OK);

    const QImage image = host->plotImage();
    // A grid line runs through the middle of the plot area, so the row is taken a little below it.
    const int row = image.height() / 2 + 3;
    int firstWidth = 0;
    int secondWidth = 0;
    // The lines stand in different halves, so the half in which a red pixel lies tells which line
    // it belongs to.
    for (int x = 0; x < image.width(); ++x) {
        if ((image.pixel(x, row) & 0xFFFFFF) == (red & 0xFFFFFF))
            (x < image.width() / 2 ? firstWidth : secondWidth)++;
    }
    QCOMPARE(firstWidth, 1);
    QCOMPARE(secondWidth, 3);
}

void TestTrend::dispatchErrors_data()
{
    QTest::addColumn<int>("member");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<int>("status");

    const int method = int(InvokeKind::Method);
    const int get = int(InvokeKind::PropertyGet);
    const int put = int(InvokeKind::PropertyPut);
    QTest::newRow("unknown member")
        << 0x60030030 << method << QVariantList {} << int(DISP_E_MEMBERNOTFOUND);
    // Events have identifiers of their own, which cannot be invoked as methods.
    QTest::newRow("event identifier")
        << int(Event::Paint) << method << QVariantList {} << int(DISP_E_MEMBERNOTFOUND);
    // The member exists, but not for this kind of access, and the status is the same as for an
    // unknown member.
    QTest::newRow("put on a method")
        << int(Id::Cls) << put << QVariantList {1} << int(DISP_E_MEMBERNOTFOUND);
    QTest::newRow("property called as method")
        << int(Id::TopY) << method << QVariantList {} << int(DISP_E_MEMBERNOTFOUND);
    QTest::newRow("MoveTo with one argument")
        << int(Id::MoveTo) << method << QVariantList {1} << int(DISP_E_BADPARAMCOUNT);
    QTest::newRow("get with an argument")
        << int(Id::GridRows) << get << QVariantList {1} << int(DISP_E_BADPARAMCOUNT);
    QTest::newRow("text that is no number")
        << int(Id::TopY) << put << QVariantList {QStringLiteral("high")}
        << int(DISP_E_TYPEMISMATCH);
    // A float ends near 3.4e38, so the conversion itself fails. That differs from 3e9, which fits
    // a float and is passed over with S_OK.
    QTest::newRow("beyond a float")
        << int(Id::TopY) << put << QVariantList {1e300} << int(DISP_E_OVERFLOW);
    // 2^40 does not fit the property's 32-bit integer; the put must fail and not keep the low
    // bits, which are 0.
    QTest::newRow("GridRows beyond 32 bits")
        << int(Id::GridRows) << put << QVariantList {qint64(1) << 40} << int(DISP_E_OVERFLOW);
    // Text that can be read as a time is converted, so this call succeeds among the rows that
    // fail.
    QTest::newRow("DisplayTime with text")
        << int(Id::DisplayTime) << method
        << QVariantList {QStringLiteral("00:00:00"), QStringLiteral("00:00:00")} << int(S_OK);
}

void TestTrend::dispatchErrors()
{
    QFETCH(int, member);
    QFETCH(int, kind);
    QFETCH(QVariantList, args);
    QFETCH(int, status);
    auto host = makeHost();
    QVERIFY(host);

    QVariant result;
    // Compared as text, so a failure names the status and not just its number.
    QCOMPARE(statusText(host->control()->invoke(member, InvokeKind(kind), args, &result)),
             statusText(status));
    // These are the defaults of a new control: a call that failed, or DisplayTime, must not have
    // changed a setting.
    QCOMPARE(host->get(Id::TopY).toFloat(), 100.0f);
    QCOMPARE(host->get(Id::GridRows).toInt(), 8);
}

void TestTrend::savedSettingsRoundTrip_data()
{
    QTest::addColumn<int>("property");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    // Each value has to differ from the property's default, because defaults are not saved and the
    // key would then be absent.
    QTest::newRow("TopY") << int(Id::TopY) << "TopY" << QVariant(7);
    QTest::newRow("BottomY") << int(Id::BottomY) << "BottomY" << QVariant(100);
    QTest::newRow("LeftX") << int(Id::LeftX) << "LeftX" << QVariant(-5);
    // The saved key is spelled RightX while the property is Rightx, so the key cannot be taken
    // from the property's name.
    QTest::newRow("Rightx") << int(Id::Rightx) << "RightX" << QVariant(50);
    QTest::newRow("TrendBackColor")
        << int(Id::TrendBackColor) << "TrendBackColor" << QVariant(0x404040);
    // Written as a signed number, which is negative here; the masks in the test make signed and
    // unsigned forms compare equal.
    QTest::newRow("FrameBackColor")
        << int(Id::FrameBackColor) << "FrameBackColor" << QVariant(qint32(0x8000000F));
    QTest::newRow("GridRows") << int(Id::GridRows) << "GridRows" << QVariant(12);
    QTest::newRow("GridCols") << int(Id::GridCols) << "GridCols" << QVariant(5);
    QTest::newRow("GridStyle") << int(Id::GridStyle) << "GridStyle" << QVariant(0);
    QTest::newRow("GridColor") << int(Id::GridColor) << "GridColor" << QVariant(0x808080);
    QTest::newRow("LineWidth") << int(Id::LineWidth) << "LineWidth" << QVariant(1);
    QTest::newRow("BorderStyle") << int(Id::BorderStyle) << "BorderStyle" << QVariant(0);
}

void TestTrend::savedSettingsRoundTrip()
{
    QFETCH(int, property);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    auto saving = makeHost();
    QVERIFY(saving);

    QCOMPARE(saving->put(property, value), S_OK);
    PropertyBag bag;
    saving->control()->saveProperties(bag);
    // One put gives exactly one key, which also shows that no other setting was touched by it.
    QCOMPARE(bag.keys(), QStringList {key});
    QVERIFY(sameValue(bag.value(key), value));

    // A second control, so that the value can have come only through the bag.
    auto loading = makeHost();
    QVERIFY(loading);
    loading->load(bag);
    QVERIFY(sameValue(loading->get(property).toLongLong() & 0xFFFFFFFF,
                      value.toLongLong() & 0xFFFFFFFF));
}

void TestTrend::savingOmitsDefaultsAndLoadingSuppliesThem()
{
    auto host = makeHost();
    QVERIFY(host);
    PropertyBag bag;
    host->control()->saveProperties(bag);
    QVERIFY(bag.isEmpty());

    // A value put back to its default is no longer stored.
    QCOMPARE(host->put(Id::BottomY, 100), S_OK);
    // The same bag is used for each save, so the last one has to remove a key that an earlier save
    // put there.
    host->control()->saveProperties(bag);
    QVERIFY(bag.contains(QStringLiteral("BottomY")));
    QCOMPARE(host->put(Id::BottomY, -100), S_OK);
    host->control()->saveProperties(bag);
    QVERIFY(!bag.contains(QStringLiteral("BottomY")));

    // A design without "RightX" gives 100; the property's own spelling is no key.
    QCOMPARE(host->put(Id::Rightx, 50), S_OK);
    // The misspelled key is ignored, and the missing one resets the property to 100 and does not
    // leave the 50 just put.
    host->load(PropertyBag {{QStringLiteral("Rightx"), 70}});
    QCOMPARE(host->get(Id::Rightx).toFloat(), 100.0f);
    host->load(PropertyBag {{QStringLiteral("RightX"), 50}});
    QCOMPARE(host->get(Id::Rightx).toFloat(), 50.0f);
}

void TestTrend::mainWindowDesignLoads()
{
    auto host = makeHost();
    QVERIFY(host);
    const PropertyBag design = TrendTestHost::mainWindowDesign();
    // The control is not shown in this test, so the values read below come from loading alone.
    host->load(design);

    QCOMPARE(host->get(Id::TopY).toFloat(), 1000.0f);
    QCOMPARE(host->get(Id::BottomY).toFloat(), -1000.0f);
    QCOMPARE(host->get(Id::LeftX).toFloat(), 0.0f);
    QCOMPARE(host->get(Id::Rightx).toFloat(), 100.0f);
    QCOMPARE(host->get(Id::TrendBackColor).toUInt(), 0x404040u);
    QCOMPARE(host->get(Id::FrameBackColor).toUInt(), 0x8000000Fu);
    QCOMPARE(host->get(Id::GridRows).toInt(), 12);
    QCOMPARE(host->get(Id::GridCols).toInt(), 10);
    QCOMPARE(host->get(Id::GridStyle).toInt(), 2);
    QCOMPARE(host->get(Id::GridColor).toUInt(), 0x808080u);
    QCOMPARE(host->get(Id::LineWidth).toInt(), 1);
    QCOMPARE(host->get(Id::BorderStyle).toInt(), 1);
    // Loading repaints nothing: the labels wait for the first repaint.
    QCOMPARE(host->labelText(QStringLiteral("L01_0")), QStringLiteral("+100000"));

    PropertyBag saved;
    host->control()->saveProperties(saved);
    // The same keys must come back: loading dropped none of them, and none of the design's values
    // is a default that saving would leave out.
    QCOMPARE(saved.keys(), design.keys());
    for (const QString &key : design.keys())
        QVERIFY2(sameValue(saved.value(key), design.value(key)), qPrintable(key));
}

void TestTrend::keyPressHandlerDecidesTheCharacter_data()
{
    QTest::addColumn<int>("keyAscii");
    QTest::addColumn<QStringList>("received");

    // -1 tells the handler to leave the argument as it is. 0 cannot serve for that, because it
    // means the character is dropped.
    QTest::newRow("left alone") << -1 << QStringList {"a"};
    QTest::newRow("swallowed") << 0 << QStringList {};
    // The window gets the character the handler put in place, not the one typed.
    QTest::newRow("changed") << int('B') << QStringList {"B"};
}

void TestTrend::keyPressHandlerDecidesTheCharacter()
{
    QFETCH(int, keyAscii);
    QFETCH(QStringList, received);
    auto host = shownMainChart();
    QVERIFY(host);
    QList<int> offered;
    // The arguments come by reference, so what the handler writes is what the control reads after
    // the event.
    host->handler = [&](DispId event, QVariantList &args) {
        if (event != Event::KeyPress)
            return;
        offered.append(args.value(0).toInt());
        if (keyAscii >= 0)
            args[0] = keyAscii;
    };

    QTest::keyClick(host->part(QStringLiteral("P02")), Qt::Key_A);
    // Offered once and in lower case, as the key is pressed without Shift.
    QCOMPARE(offered, QList<int> {'a'});
    QCOMPARE(host->keysReceived, received);
    // The key itself went down and up before and after the character.
    const QList<DispId> keyEvents {Event::KeyDown, Event::KeyPress, Event::KeyUp};
    // The list is the same in the three rows: swallowing the character does not hold back KeyUp.
    QCOMPARE(host->events, keyEvents);
}

void TestTrend::mouseEventsCarryChartCoordinates()
{
    auto host = shownMainChart();
    QVERIFY(host);
    QWidget *plot = host->part(QStringLiteral("P02"));
    // Copies of the arguments, kept because the list of events holds identifiers only.
    QList<QVariantList> mouse;
    host->handler = [&](DispId event, QVariantList &args) {
        if (event == Event::MouseDown || event == Event::MouseUp)
            mouse.append(args);
    };

    // A quarter across and a quarter down: x 25 of 0..100, y 500 of 1000..-1000.
    const QPoint at(plot->width() / 4, plot->height() / 4);
    QTest::mouseClick(plot, Qt::LeftButton, Qt::ShiftModifier, at);
    // Click comes after MouseUp and has no coordinates to check, so the handler keeps the
    // arguments of the first two.
    const QList<DispId> expected {Event::MouseDown, Event::MouseUp, Event::Click};
    QCOMPARE(host->events, expected);
    QCOMPARE(mouse.size(), 2);
    for (const QVariantList &args : std::as_const(mouse)) {
        // The order is button, shift state, x and y, the last two in chart units and not in
        // pixels.
        QCOMPARE(args.size(), 4);
        QCOMPARE(args[0].toInt(), int(TrendInterface::Button::Left));
        QCOMPARE(args[1].toInt(), int(TrendInterface::ShiftState::Shift));
        QVERIFY(qAbs(args[2].toFloat() - 25.0f) < 0.5f);
        // One row of this chart is about 4 units of y, so 5 allows for the quarter not falling on
        // a whole pixel.
        QVERIFY(qAbs(args[3].toFloat() - 500.0f) < 5.0f);
    }

    host->events.clear();
    QTest::mouseDClick(plot, Qt::LeftButton, {}, at);
    // A double click brings other mouse events with it, so the test asks only that DblClick is
    // among them.
    QVERIFY(host->events.contains(Event::DblClick));
}

void TestTrend::layoutPlacesPartsAtTheirTwipPositions()
{
    // The frame takes one pixel on each side, which leaves 200 pixels of height. At 15 twips to a
    // pixel that is a round 3000 twips.
    auto host = makeHost(QSize(497, 202));
    QVERIFY(host);
    QCOMPARE(host->put(Id::BorderStyle, 1), S_OK); // any call lays the control out
    const QWidget *client = host->part(QStringLiteral("P01Client"));
    // 3000 twips inside the frame.
    QCOMPARE(client->height(), 200);

    const QRect plot = host->part(QStringLiteral("P02"))->geometry();
    QCOMPARE(plot.top(), 0);
    QCOMPARE(plot.left(), qRound(850 / 15.0));
    // 300 twips are kept free below the plot area for the time labels: 3000 - 300 = 2700, or 180
    // pixels.
    QCOMPARE(plot.height(), 2700 / 15);
    QCOMPARE(plot.right(), client->width() - 1);

    // Scale labels: 840 x 240 at the frame's left, their right-aligned texts
    // ending left of the plot area.
    const QList<int> labelTops {0, qRound((675 - 120) / 15.0), qRound((1350 - 120) / 15.0),
                                qRound((2025 - 120) / 15.0), qRound(2508 / 15.0)};
    // The middle three labels are centred on the quarters of the plot area: 675 is a quarter of
    // 2700, less 120 for half a label, over 15 gives row 37. The first label starts at the top
    // instead of being centred on it.
    for (int i = 0; i < 5; ++i) {
        const QRect label = host->part(QStringLiteral("L01_%1").arg(i))->geometry();
        // 840 x 240 twips are 56 x 16 pixels.
        QCOMPARE(label, QRect(0, labelTops[i], 56, 16));
        QVERIFY(label.right() < plot.left());
    }
    // Time labels under the ends of the plot area; a text wider than its
    // label widens it about its centre.
    QCOMPARE(host->call(Id::DisplayTime, {0.5, 0.5}), S_OK);
    const QRect first = host->part(QStringLiteral("L02_0"))->geometry();
    const QRect second = host->part(QStringLiteral("L02_1"))->geometry();
    // 50 twips below the plot area: 2700 + 50 = 2750, or row 183.
    QCOMPARE(first.top(), qRound(2750 / 15.0));
    // The width depends on the font, so the centre is compared, which stays in place when the
    // label widens.
    QCOMPARE(first.center().x(), QRect(qRound(500 / 15.0), 0, 56, 16).center().x());
    QCOMPARE(second.top(), qRound(2750 / 15.0));
    QCOMPARE(second.right(), client->width() - 1);
    QCOMPARE(first.height(), 16);
    QVERIFY(first.width() >= 56);
    QVERIFY(second.width() >= 57);
}

void TestTrend::tooSmallControlKeepsThePlotAreaSize()
{
    auto host = makeHost();
    QVERIFY(host);
    QCOMPARE(host->put(Id::BorderStyle, 1), S_OK);
    const QSize before = host->part(QStringLiteral("P02"))->size();

    host->chart()->resize(40, 15); // narrower than 850 and lower than 300 twips inside
    // Inside the frame 38 x 13 pixels are left, or 570 x 195 twips. The plot area would have a
    // negative size, so it keeps the former one.
    QCOMPARE(host->put(Id::BorderStyle, 1), S_OK);
    QCOMPARE(host->part(QStringLiteral("P02"))->size(), before);
    // The time labels follow the plot area's kept height and not the control's, so they end up
    // outside the control.
    QCOMPARE(host->part(QStringLiteral("L02_0"))->y(), qRound((before.height() * 15 + 50) / 15.0));

    host->chart()->resize(40, 300);
    QCOMPARE(host->put(Id::BorderStyle, 1), S_OK);
    // Width and height are decided separately: the height fits again, 300 - 2 - 20 = 278, while
    // the width is still too small and stays.
    QCOMPARE(host->part(QStringLiteral("P02"))->size(), QSize(before.width(), 278));
}

void TestTrend::paintIsRaisedForWholeControlRepaintsOnly()
{
    auto host = makeHost();
    QVERIFY(host);
    host->load(TrendTestHost::mainWindowDesign());
    int paints = 0;
    // The program's handler: replot, which updates the plot area again.
    host->handler = [&](DispId event, QVariantList &) {
        if (event != Event::Paint)
            return;
        // Calls made from here must not raise Paint again, or the control would repaint without
        // end and the counts below would run on.
        ++paints;
        host->call(Id::Cls);
        host->call(Id::MoveTo, {0, 0});
        // A sawtooth from 0 to 950, which stays inside the scale of 1000 to -1000.
        for (int x = 0; x < 100; ++x)
            host->call(Id::DrawLine, {x, (x % 20) * 50, oleRed});
    };

    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    QTRY_COMPARE(paints, 1);
    // Showing ran the scale and the grid before Paint, and the replot stays.
    QCOMPARE(host->labelText(QStringLiteral("L01_0")), QStringLiteral("1000"));
    QVERIFY(countColor(host->plotImage(), red) > 0);
    // The replot begins with Cls, so the grid must still be there beneath the new trace.
    QCOMPARE(linePositions(host->plotImage(), grid, Qt::Vertical).size(), 9);

    // Repaints of the plot area alone, the replot's own included, raise nothing.
    host->part(QStringLiteral("P02"))->update();
    // update asks for a repaint later and repaint does one at once, so both ways are covered; the
    // event loop is then run for the queued one.
    host->part(QStringLiteral("P02"))->repaint();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(paints, 1);

    host->chart()->resize(400, 300);
    QTRY_COMPARE(paints, 2);
    host->chart()->resize(420, 300);
    host->chart()->resize(440, 300);
    QTRY_COMPARE(paints, 3); // one repaint for both
    // Runs whatever is still queued, so that a late second repaint would show in the count.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(paints, 3);

    // Refresh repaints at once.
    QCOMPARE(host->call(Id::Refresh), S_OK);
    // Compared without waiting: the handler must have run before the call returned.
    QCOMPARE(paints, 4);

    host->hide();
    host->show();
    // The size is unchanged, so it is the showing again that causes this repaint.
    QTRY_COMPARE(paints, 5);
}

void TestTrend::hiddenControlIsNeverPainted()
{
    auto host = makeHost();
    QVERIFY(host);
    host->chart()->resize(300, 200);
    // A method that draws must work on a control that was never shown, and must not bring on a
    // Paint.
    QCOMPARE(host->call(Id::Cls), S_OK);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(!host->events.contains(Event::Paint));
    // Its scale still serves.
    QCOMPARE(host->put(Id::TopY, 6), S_OK);
    QCOMPARE(host->get(Id::TopY).toFloat(), 6.0f);
}

void TestTrend::displayTime_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QVariant>("first");
    QTest::addColumn<QVariant>("second");
    QTest::addColumn<QString>("firstText");
    QTest::addColumn<QString>("secondText");

    // 50607 seconds as a fraction of a day, about 0.5857.
    const double time = (14 * 3600 + 3 * 60 + 27) / 86400.0; // 14:03:27
    // Days are counted from 30 December 1899, so whole numbers are dates at midnight.
    const double date = 45293; // 2 January 2024
    // A value below 1 is shown as a time alone, and a whole number as a date alone.
    QTest::newRow("time and date, German")
        << germanLocale() << QVariant(time) << QVariant(date) << "14:03:27"
        << "02.01.2024";
    // With both parts the label shows both. 0.0 is shown as midnight and not as the first day of
    // the count.
    QTest::newRow("date and time, German")
        << germanLocale() << QVariant(date + time) << QVariant(0.0) << "02.01.2024 14:03:27"
        << "00:00:00";
    QTest::newRow("text, German") << germanLocale() << QVariant(QStringLiteral("00:00:00"))
                                  << QVariant(QStringLiteral("14:03:27")) << "00:00:00"
                                  << "14:03:27";
    // A stamp that is no date keeps the label's earlier text; the other
    // label is still written.
    QTest::newRow("first no date")
        << germanLocale() << QVariant(1e12) << QVariant(time) << "01.01.2000"
        << "14:03:27";
    // NaN compares false with any limit, so a range check written the wrong way round would let it
    // through.
    QTest::newRow("second no date")
        << germanLocale() << QVariant(date) << QVariant(std::numeric_limits<double>::quiet_NaN())
        << "02.01.2024"
        << "01.01.2000";
}

void TestTrend::displayTime()
{
    QFETCH(QLocale, locale);
    QFETCH(QVariant, first);
    QFETCH(QVariant, second);
    QFETCH(QString, firstText);
    QFETCH(QString, secondText);
    QLocale::setDefault(locale);
    auto host = makeHost();
    QVERIFY(host);

    const double earlier = 36526; // 1 January 2000
    // Gives both labels a known text, 01.01.2000, so that a row can tell a label left alone from
    // one that was written.
    QCOMPARE(host->call(Id::DisplayTime, {earlier, earlier}), S_OK);
    // Returns S_OK even for a stamp that is no date; the label's old text is the only sign of it.
    QCOMPARE(host->call(Id::DisplayTime, {first, second}), S_OK);
    QCOMPARE(host->labelText(QStringLiteral("L02_0")), firstText);
    QCOMPARE(host->labelText(QStringLiteral("L02_1")), secondText);
}

QTEST_MAIN(TestTrend)
#include "tst_trend.moc"

void TestTrend::replotRepaintsWhereTheTraceMoved_data()
{
    // Compared with x + shift. The sums start at 0, so -1 never matches and the trace has no
    // spike.
    QTest::addColumn<int>("jump"); // a reading far off the others, -1 for none
    QTest::addColumn<int>("swing"); // between neighbouring readings
    QTest::addColumn<int>("rise"); // of the whole trace from one plot to the next
    QTest::addColumn<bool>("small"); // the repaint covers under a quarter of the area

    QTest::newRow("steady trace") << -1 << 20 << 0 << true;
    // The spike stands at x = 40 in the first plot and moves to 39, 38 and 37, so its old and new
    // places both need repainting.
    QTest::newRow("spike") << 40 << 20 << 0 << true;
    // Starts on the last point, where only one line leads to the spike and the edge of the plot
    // area cuts off the repaint.
    QTest::newRow("spike at the right edge") << 100 << 20 << 0 << true;
    // The whole trace moves up by 300 each time, so the strips to repaint lie apart from each
    // other, one old and one new.
    QTest::newRow("rising trace") << -1 << 20 << 300 << true;
    // y runs from -800 to 800 within five points, so the changed lines reach over most of the area
    // and a small repaint is not expected.
    QTest::newRow("full swing") << -1 << 400 << 0 << false;
}

void TestTrend::replotRepaintsWhereTheTraceMoved()
{
    QFETCH(int, jump);
    QFETCH(int, swing);
    QFETCH(int, rise);
    QFETCH(bool, small);
    auto host = shownMainChart();
    QVERIFY(host);
    QWidget *area = host->part(QStringLiteral("P02"));
    // As the program plots its window of readings: clear, then the trace.
    const auto plotOn = [&](TrendTestHost &chart, int shift) {
        chart.call(Id::Cls);
        for (int x = 0; x <= 100; ++x) {
            // For swing 20, shift 1 and x = 2 this is -800 + 3 * 20 = -740. A spike lifts its
            // point by 1500, and still the trace stays within the scale.
            const int y
                = -800 + shift * rise + ((x + shift) % 5) * swing + (x + shift == jump ? 1500 : 0);
            // The first point only sets the position and takes two arguments; the others draw to
            // it from the point before and take a colour as well.
            chart.call(x == 0 ? Id::MoveTo : Id::DrawLine,
                       x == 0 ? QVariantList {x, y} : QVariantList {x, y, oleRed});
        }
    };
    const auto plot = [&](int shift) { plotOn(*host, shift); };
    plot(0);
    // Waits until the first plot has reached the screen, so that its painting is not counted with
    // the next one.
    QTRY_COMPARE(onScreen(area), host->plotImage());

    for (int shift = 1; shift <= 3; ++shift) {
        qint64 pixels = 0;
        {
            // Counted before anything grabs the area, which paints it whole.
            PaintedArea painted(area);
            plot(shift);
            // Painting comes later from the event loop, so the count is waited for and the loop
            // then run once more for what is left.
            QTRY_VERIFY(painted.pixels > 0);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            pixels = painted.pixels;
        }
        // The screen must equal a full repaint, which shows that the smaller area painted left out
        // nothing that had changed.
        QCOMPARE(onScreen(area), host->plotImage());
        const qint64 whole = qint64(area->width()) * area->height();
        // Holds in both directions: a full swing has to cover at least a quarter, so the row would
        // also notice changes that were not counted.
        QCOMPARE(pixels * 4 < whole, small);
    }
    // No trace of earlier plots is left in the picture.
    auto fresh = shownMainChart();
    QVERIFY(fresh);
    // This chart has seen the last plot only, so a pixel left over from shifts 0 to 2 would make
    // the two pictures differ.
    plotOn(*fresh, 3);
    QCOMPARE(host->plotImage(), fresh->plotImage());
}
