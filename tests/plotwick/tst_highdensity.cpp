// SPDX-License-Identifier: GPL-3.0-or-later
#include "trendinterface.h"
#include "trendtesthost.h"

#include <QApplication>
#include <QSet>
#include <QTest>

using namespace ComponentModel;
namespace Id = TrendInterface::DispId;
namespace Event = TrendInterface::Event;

// The plot area on a screen of two device pixels per pixel: its retained
// image has the screen's density, so lines stay sharp instead of scaled up.
class TestHighDensity : public QObject
{
    Q_OBJECT

private slots:
    void pictureHasTheScreensDensity();
};

void TestHighDensity::pictureHasTheScreensDensity()
{
    QString error;
    auto host = TrendTestHost::create(&error);
    QVERIFY2(host, qPrintable(error));
    host->load(TrendTestHost::mainWindowDesign());
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    QTRY_VERIFY(host->events.contains(Event::Paint));
    QCOMPARE(host->devicePixelRatio(), 2);

    QCOMPARE(host->call(Id::MoveTo, {0, 500}), S_OK);
    QCOMPARE(host->call(Id::DrawLine, {100, 500, 0x0000FF}), S_OK);
    const QImage image = host->plotImage();
    const QWidget *plot = host->part(QStringLiteral("P02"));
    QCOMPARE(image.size(), plot->size() * 2);

    // One-pixel lines are two device pixels wide, and nothing is blurred.
    const QRgb red = qRgb(255, 0, 0);
    const QRgb grid = qRgb(0x80, 0x80, 0x80);
    const QList<int> redRows = colorCounts(image, red, Qt::Horizontal);
    int thickRows = 0;
    for (int count : redRows)
        thickRows += count * 2 > image.width() ? 1 : 0;
    QCOMPARE(thickRows, 2);
    const QList<int> gridColumns = colorCounts(image, grid, Qt::Vertical);
    int gridColumnsHit = 0;
    for (int count : gridColumns)
        gridColumnsHit += count * 4 > image.height() ? 1 : 0;
    QCOMPARE(gridColumnsHit, 9 * 2);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y) & 0xFFFFFF);
    }
    QCOMPARE(colours, (QSet<QRgb> {0x404040, grid & 0xFFFFFF, red & 0xFFFFFF}));

    // A slanted line has steps of one device pixel: the picture is drawn at
    // the screen's density, not drawn at one and enlarged, which would make
    // every aligned 2 x 2 block one colour.
    QCOMPARE(host->call(Id::Cls), S_OK);
    QCOMPARE(host->call(Id::MoveTo, {0, -900}), S_OK);
    QCOMPARE(host->call(Id::DrawLine, {100, 700, 0x0000FF}), S_OK);
    const QImage slanted = host->plotImage();
    int mixedBlocks = 0;
    for (int y = 0; y + 1 < slanted.height(); y += 2) {
        for (int x = 0; x + 1 < slanted.width(); x += 2) {
            const QRgb c = slanted.pixel(x, y);
            if (slanted.pixel(x + 1, y) != c || slanted.pixel(x, y + 1) != c
                || slanted.pixel(x + 1, y + 1) != c)
                ++mixedBlocks;
        }
    }
    QVERIFY(mixedBlocks > 0);
}

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestHighDensity test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_highdensity.moc"
