// SPDX-License-Identifier: GPL-3.0-or-later
// The History window overlaying several meters: their series on one time
// axis, each in its colour and named, with statistics of its own.
#include "historychart.h"
#include "readinghistory.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace {

constexpr std::uint8_t dcVolts = 10;

const QColor blue(0, 0, 192);
const QColor green(0, 140, 60);

// Whether `colour` fills a pixel of column x within two pixels of y.
bool colourNear(const QImage &image, int x, int y, const QColor &colour)
{
    for (int dy = -2; dy <= 2; ++dy) {
        if (image.pixelColor(x, y + dy) == colour)
            return true;
    }
    return false;
}

// Whether `colour` fills any pixel of `r`.
bool colourIn(const QImage &image, const QRect &r, const QColor &colour)
{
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
    void chartOverlaysSeriesOnOneAxis();
};

void TestHistoryMeters::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestHistoryMeters::chartOverlaysSeriesOnOneAxis()
{
    // Two histories of DC volts, one at even seconds at 1 V, the other at
    // odd seconds at 3 V; the second lists a resistance first, so that its
    // volts are its kind 1.
    std::vector<double> evens;
    std::vector<double> odds = {1000.0};
    ReadingHistory bench([&](std::int32_t i) { return evens[std::size_t(i)]; });
    ReadingHistory field([&](std::int32_t i) { return odds[std::size_t(i)]; });
    field.append(4, DisplayText::number(1234, 3), Unit::kOhm, 0);
    for (int i = 0; i <= 50; ++i) {
        evens.push_back(1000.0 + 2 * i);
        bench.append(dcVolts, DisplayText::number(1000, 3), Unit::V, i);
        odds.push_back(1001.0 + 2 * i);
        field.append(dcVolts, DisplayText::number(3000, 3), Unit::V, i + 1);
    }

    HistoryChart chart;
    chart.resize(724, 340);
    chart.setSeries({{&bench, 0, blue, QStringLiteral("Bench"), 0},
                     {&field, 1, green, QStringLiteral("Field"), 7}});
    // One axis fits both: the times of both and the values of both.
    QCOMPARE(chart.view().x0, 1000.0);
    QCOMPARE(chart.view().x1, 1101.0);
    QVERIFY(chart.view().y0 < 1.0 && chart.view().y1 > 3.0);
    QCOMPARE(chart.kindUnit(), QStringLiteral("V"));

    chart.setView({1000.0, 1100.0, 0.0, 4.0});
    const QImage image = chart.grab().toImage();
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
    QCOMPARE(clicked.at(0).at(1).toInt(), 21); // 1041 s, after the resistance
    QTest::mouseClick(&chart, Qt::LeftButton, {},
                      QPoint(int(chart.xOf(1040.0)), int(chart.yOf(1.1))));
    QCOMPARE(clicked.size(), 2);
    QCOMPARE(clicked.at(1).at(0).toInt(), 0);
    QCOMPARE(clicked.at(1).at(1).toInt(), 20);

    // One series of the same kind less keeps a zoomed view; unnamed series
    // need no legend.
    chart.setSeries({{&bench, 0, blue, QString(), 0}});
    QCOMPARE(chart.view(), (HistoryChart::View {1000.0, 1100.0, 0.0, 4.0}));
    QVERIFY(chart.legendRect().isEmpty());
}

QTEST_MAIN(TestHistoryMeters)
#include "tst_historymeters.moc"
