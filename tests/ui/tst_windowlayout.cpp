// SPDX-License-Identifier: GPL-3.0-or-later
// The window at the size of its design, resized, maximised, and placed again
// where it was left at the next start.

#include "displaypanel.h"
#include "logfileio.h"
#include "mainlayout.h"
#include "statustext.h"
#include "testrecords.h"
#include "twips.h"
#include "uitestsupport.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>

class TestWindowLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { m_f.close(); }

    void startUpSizeIsTheDesign();
    void gridAndChartTakeTheExtraRoom();
    void maximisedWindowFillsTheScreen();
    void maximisedGridShowsWholeColumns();
    void windowStopsAtItsSmallestSize();
    void placementIsKeptForTheNextStart_data();
    void placementIsKeptForTheNextStart();

private:
    // The window's parts in the client area's coordinates.
    QRect at(const char *name) const
    {
        QWidget *w = m_f.child(name);
        return QRect(w->mapTo(m_f.window->centralWidget(), QPoint(0, 0)), w->size());
    }
    QSize clientSize() const { return m_f.window->centralWidget()->size(); }
    // The window with remembered placement, as the program opens it.
    void openPlaced();
    static int redPixels(const QImage &image, int fromX);

    WindowFixture m_f;
    QTemporaryDir m_settings;
};

void TestWindowLayout::initTestCase()
{
    WindowFixture::setUpApplication();
    QCoreApplication::setOrganizationName(QStringLiteral("Voltari"));
    // Settings of the test's own, never the user's.
    QVERIFY(m_settings.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
}

void TestWindowLayout::openPlaced()
{
    MainWindow::Options options;
    options.remembersPlacement = true;
    m_f.open(options);
}

int TestWindowLayout::redPixels(const QImage &image, int fromX)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = fromX; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 150 && c.green() < 60 && c.blue() < 60;
        }
    return n;
}

void TestWindowLayout::startUpSizeIsTheDesign()
{
    m_f.open();
    QVERIFY(QTest::qWaitForWindowExposed(m_f.window.get()));
    QCOMPARE(clientSize(), QSize(twips(12225), twips(8655)));
    QCOMPARE(at("Frame1"), twipRect(120, 600, 4455, 2250));
    QCOMPARE(at("MSFlexGrid"), twipRect(120, 3000, 4455, 5535));
    QCOMPARE(at("Trend"), twipRect(4680, 600, 7455, 7695));
    QCOMPARE(at("HScroll1"), twipRect(4680, 8280, 7455, 255));
    QCOMPARE(at("TrendUnit"), twipRect(4800, 840, 615, 270));
    QCOMPARE(at("Toolbar1"), QRect(0, 0, twips(12225), twips(570)));

    // The toolbar row while a log is listed: the wait text where the design
    // puts it, with room for its whole message, the progress bar beside it
    // up to where the design ends it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.MAS"));
    QVERIFY(
        WriteLogFile(path, std::vector<ReadingRecord>(50000, TestRecords::make(10, 1, 0, 1))).ok);
    m_f.window->openFile(path);
    QCOMPARE(m_f.session().busy(), LogSession::Busy::Replaying);
    m_f.window->centralWidget()->layout()->activate();
    const QRect wait = at("WaitText");
    const QRect designWait = twipRect(3600, 120, 2775, 270);
    QCOMPARE(wait.topLeft(), designWait.topLeft());
    QCOMPARE(wait.height(), designWait.height());
    QVERIFY(wait.width() >= designWait.width());
    auto *waitText = m_f.child<StatusText>("WaitText");
    QCOMPARE(waitText->text(), waitText->status());
    const QRect bar = at("ProgressBar1");
    const QRect designBar = twipRect(6480, 150, 5415, 260);
    QCOMPARE(bar.right(), designBar.right());
    QCOMPARE(bar.top(), designBar.top());
    QCOMPARE(bar.height(), designBar.height());
    QCOMPARE(bar.left() - wait.right(), designBar.left() - designWait.right());
    QSignalSpy listed(m_f.window.get(), &MainWindow::replayFinished);
    QVERIFY(listed.wait(30000));
    // The window may grow, and shrink back to its design, no further.
    QCOMPARE(m_f.window->minimumSize(), m_f.window->size());
    QVERIFY(m_f.window->maximumWidth() > 4000);
}

void TestWindowLayout::gridAndChartTakeTheExtraRoom()
{
    m_f.open();
    QVERIFY(QTest::qWaitForWindowExposed(m_f.window.get()));
    MainWindow &w = *m_f.window;
    const QRect panel = at("Frame1");
    const QRect grid = at("MSFlexGrid");
    const QRect chart = at("Trend");
    const QRect toolbar = at("Toolbar1");
    const QSize plot = m_f.child("P02")->size();
    auto *gridView = m_f.child<QTableView>("MSFlexGrid");
    // The Date column does not fit at the design's width.
    QVERIFY(gridView->horizontalScrollBar()->maximum() > 0);

    const QSize grown(400, 300);
    w.resize(w.size() + grown);
    QTRY_COMPARE(clientSize(), MainLayout::designSize() + grown);

    // The panel and the toolbar keep their size; the toolbar spans the row.
    QCOMPARE(at("Frame1"), panel);
    QCOMPARE(at("Toolbar1").height(), toolbar.height());
    QCOMPARE(at("Toolbar1").width(), clientSize().width());
    // The grid grows until every column shows; the chart takes the rest.
    const QRect newGrid = at("MSFlexGrid");
    const QRect newChart = at("Trend");
    QCOMPARE(newGrid.topLeft(), grid.topLeft());
    QCOMPARE(newGrid.height(), grid.height() + grown.height());
    QVERIFY(newGrid.width() > grid.width());
    QTRY_COMPARE(gridView->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(newChart.top(), chart.top());
    QCOMPARE(newChart.left() - newGrid.right(), chart.left() - grid.right());
    QCOMPARE(newChart.right(), chart.right() + grown.width());
    QCOMPARE(newChart.height(), chart.height() + grown.height());
    // The scroll bar stays under the chart, as wide; the unit over its corner.
    const QRect bar = at("HScroll1");
    QCOMPARE(bar.left(), newChart.left());
    QCOMPARE(bar.width(), newChart.width());
    QCOMPARE(bar.top(), newChart.bottom());
    QCOMPARE(bar.height(), twips(255));
    QCOMPARE(at("TrendUnit").topLeft() - newChart.topLeft(),
             twipRect(4800, 840, 615, 270).topLeft() - chart.topLeft());

    // The chart's plot area, scales and trace follow its new size.
    QTRY_VERIFY(m_f.child("P02")->width() > plot.width());
    QCOMPARE(m_f.child("P02")->height(), plot.height() + grown.height());
    // The scale's bottom label sits at the new bottom edge, the last time
    // label at the new right edge.
    QWidget *trend = m_f.child("Trend");
    const QWidget *plotArea = m_f.child("P02");
    const QWidget *bottomScale = m_f.child("L01_4");
    const int plotTop = plotArea->mapTo(trend, QPoint(0, 0)).y();
    const int bottom = bottomScale->mapTo(trend, bottomScale->rect().bottomLeft()).y() - plotTop;
    QVERIFY2(qAbs(bottom - plotArea->height()) <= bottomScale->height() / 2,
             qPrintable(QString::number(bottom)));
    const QWidget *lastTime = m_f.child("L02_1");
    QVERIFY(lastTime->mapTo(trend, lastTime->rect().topRight()).x() > newChart.width() - 20);
    w.Start_Click();
    m_f.receive(100);
    w.Stop_Click();
    // The newest readings reach the far end of the wider plot.
    QTRY_VERIFY(redPixels(m_f.child("P02")->grab().toImage(), plot.width()) > 0);
}

void TestWindowLayout::maximisedWindowFillsTheScreen()
{
    m_f.open();
    QVERIFY(QTest::qWaitForWindowExposed(m_f.window.get()));
    const QRect panel = at("Frame1");
    const QSize chart = at("Trend").size();
    m_f.window->showMaximized();
    const QSize screen = m_f.window->screen()->availableGeometry().size();
    QTRY_VERIFY(m_f.window->frameGeometry().width() >= screen.width());
    QCOMPARE(at("Frame1"), panel);
    QVERIFY(at("Trend").width() > chart.width());
    QVERIFY(at("Trend").height() > chart.height());
}

void TestWindowLayout::maximisedGridShowsWholeColumns()
{
    m_f.open();
    QVERIFY(QTest::qWaitForWindowExposed(m_f.window.get()));
    m_f.window->Start_Click();
    m_f.receive(140);
    // Every function, so that each column holds its longest texts.
    for (std::uint8_t function = 0; function <= 11; ++function)
        emit m_f.window->acquisition().frameReceived(
            TestRecords::make(function, 0, 1, -1234, -567).payload);
    m_f.window->Stop_Click();
    auto *gridView = m_f.child<QTableView>("MSFlexGrid");
    const auto widths = [gridView] {
        QList<int> w;
        for (int c = 0; c < gridView->model()->columnCount(); ++c)
            w << gridView->columnWidth(c);
        return w;
    };
    const QList<int> designed = widths();
    const QRect grid = at("MSFlexGrid");
    const QRect chart = at("Trend");
    // A wider face than the design's, as a system without Arial may put in
    // its place: its texts outgrow the columns' own widths.
    QFont wide = gridView->font();
    wide.setPointSizeF(wide.pointSizeF() * 1.3);
    gridView->setFont(wide);

    m_f.window->showMaximized();
    QTRY_COMPARE(m_f.window->frameGeometry().size(),
                 m_f.window->screen()->availableGeometry().size());
    QTRY_COMPARE(gridView->horizontalScrollBar()->maximum(), 0);
    const QAbstractItemView *view = gridView; // where the content's widths are public
    for (int c = 0; c < gridView->model()->columnCount(); ++c)
        QVERIFY2(gridView->columnWidth(c) >= view->sizeHintForColumn(c),
                 qPrintable(QStringLiteral("column %1: %2 < %3")
                                .arg(c)
                                .arg(gridView->columnWidth(c))
                                .arg(view->sizeHintForColumn(c))));
    QVERIFY(at("Trend").width() > chart.width());

    // Back at the design's size, as it was.
    m_f.window->showNormal();
    m_f.window->resize(m_f.window->minimumSize());
    QTRY_COMPARE(clientSize(), MainLayout::designSize());
    QTRY_COMPARE(widths(), designed);
    QCOMPARE(at("MSFlexGrid"), grid);
    QCOMPARE(at("Trend"), chart);
}

void TestWindowLayout::windowStopsAtItsSmallestSize()
{
    m_f.open();
    QVERIFY(QTest::qWaitForWindowExposed(m_f.window.get()));
    const QRect chart = at("Trend");
    const QSize smallest = m_f.window->size();
    m_f.window->resize(smallest / 2);
    QTRY_COMPARE(m_f.window->size(), smallest);
    QCOMPARE(at("Trend"), chart);
    QVERIFY(m_f.window->centralWidget()->rect().contains(at("HScroll1")));

    // With the status line of publishing below, the same.
    m_f.window->statusBar()->show();
    QTRY_VERIFY(m_f.window->minimumHeight() > smallest.height());
    m_f.window->resize(smallest);
    QTRY_COMPARE(clientSize(), MainLayout::designSize());
    QCOMPARE(at("Trend"), chart);
}

void TestWindowLayout::placementIsKeptForTheNextStart_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::newRow("resized and moved") << false;
    QTest::newRow("maximised") << true;
}

void TestWindowLayout::placementIsKeptForTheNextStart()
{
    QFETCH(bool, maximised);
    QSettings().clear();
    openPlaced();
    QVERIFY(QTest::qWaitForWindowExposed(m_f.window.get()));
    const QSize size = m_f.window->size() + QSize(123, 45);
    m_f.window->resize(size);
    m_f.window->move(40, 30);
    if (maximised)
        m_f.window->showMaximized();
    QTRY_COMPARE(m_f.window->isMaximized(), maximised);
    const QRect normal = m_f.window->normalGeometry();
    QVERIFY(m_f.window->close());
    m_f.close();

    openPlaced();
    QVERIFY(QTest::qWaitForWindowExposed(m_f.window.get()));
    QTRY_COMPARE(m_f.window->isMaximized(), maximised);
    if (!maximised)
        QCOMPARE(m_f.window->size(), size);
    QCOMPARE(m_f.window->normalGeometry().size(), normal.size());

    // A window not asked to remember starts at its design's size.
    m_f.close();
    m_f.open();
    QCOMPARE(clientSize(), MainLayout::designSize());
}

int main(int argc, char *argv[])
{
    // A screen larger than the window's design, so that maximising gives
    // it room; the offscreen platform's own is smaller.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(R"({"screens": [{"name": "big", "x": 0, "y": 0, "width": 1600,
                          "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96,
                          "dpr": 1}]})")
            < 0)
        return 1;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    TestWindowLayout test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_windowlayout.moc"
