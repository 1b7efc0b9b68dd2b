// SPDX-License-Identifier: GPL-3.0-or-later
// While readings arrive, the window repaints only what each one changed. What
// the screen shows must still be exactly what a fresh paint of the whole
// window gives: no stale digits, rows or trace left behind.

#include "uitestsupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>

class TestLiveRepaint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowFixture::setUpApplication(); }
    void init() { m_f.open(); }
    void cleanup() { m_f.close(); }

    void screenMatchesAFreshPaint_data();
    void screenMatchesAFreshPaint();
    void gridScrollBarComesAndGoesWithItsRows();
    void gridCellsLookAsTheStyleDrawsThem();

private:
    // Lets the window paint what the last reading changed, as it would
    // between two readings from the meter.
    void paintPending();
    QImage onScreen() const;
    QImage freshPaint() const;

    WindowFixture m_f;
};

void TestLiveRepaint::paintPending()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QImage TestLiveRepaint::onScreen() const
{
    MainWindow &w = *m_f.window;
    return w.screen()
        ->grabWindow(w.winId(), 0, 0, w.width(), w.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage TestLiveRepaint::freshPaint() const
{
    return m_f.window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void TestLiveRepaint::screenMatchesAFreshPaint_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    // The meter's script changes function every 150 readings.
    QTest::newRow("first reading") << 0 << 1;
    QTest::newRow("grid starts scrolling, AC with frequency begins") << 140 << 30;
    QTest::newRow("chart window moves, frequency begins") << 590 << 130;
    QTest::newRow("continuity to diode") << 1040 << 20;
}

void TestLiveRepaint::screenMatchesAFreshPaint()
{
    QFETCH(int, first);
    QFETCH(int, count);
    MainWindow &w = *m_f.window;
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    paintPending();

    QSignalSpy plotted(&w, &MainWindow::plotted);
    for (int i = 0; i < count; ++i) {
        m_f.receive(1, std::uint64_t(first + i));
        QVERIFY(plotted.wait());
        paintPending();
    }
    const QImage screen = onScreen();
    const QImage fresh = freshPaint();
    QCOMPARE(screen.size(), fresh.size());
    if (screen != fresh) {
        screen.save(QStringLiteral("liverepaint-screen.png"));
        fresh.save(QStringLiteral("liverepaint-fresh.png"));
    }
    QVERIFY2(screen == fresh, "the screen differs from a fresh paint; see liverepaint-*.png");
}

void TestLiveRepaint::gridScrollBarComesAndGoesWithItsRows()
{
    QVERIFY(QTest::qWaitForWindowExposed(m_f.window.get()));
    const QScrollBar *bar = m_f.child<QTableView>("MSFlexGrid")->verticalScrollBar();
    paintPending();
    QVERIFY(!bar->isVisible());
    m_f.receive(60);
    QTRY_VERIFY(bar->isVisible());
    const QRect shown = bar->geometry();
    m_f.receive(5);
    paintPending();
    QCOMPARE(bar->geometry(), shown);
    m_f.session().clear();
    QTRY_VERIFY(!bar->isVisible());
}

void TestLiveRepaint::gridCellsLookAsTheStyleDrawsThem()
{
    QVERIFY(QTest::qWaitForWindowExposed(m_f.window.get()));
    auto *grid = m_f.child<QTableView>("MSFlexGrid");
    // Values right-aligned and left, a selected cell, the focus on another,
    // and a column too narrow for its texts, which are elided.
    m_f.receive(40, 280);
    const QAbstractItemModel *model = grid->model();
    grid->selectionModel()->select(model->index(model->rowCount() - 5, 1),
                                   QItemSelectionModel::ClearAndSelect);
    grid->selectionModel()->setCurrentIndex(model->index(model->rowCount() - 2, 2),
                                            QItemSelectionModel::NoUpdate);
    m_f.window->activateWindow();
    grid->setFocus();
    QTRY_VERIFY(grid->hasFocus());
    grid->setColumnWidth(4, 12);
    paintPending();
    const QImage kept = grid->grab().toImage();
    QAbstractItemDelegate *own = grid->itemDelegate();
    QStyledItemDelegate styled;
    grid->setItemDelegate(&styled);
    const QImage drawn = grid->grab().toImage();
    grid->setItemDelegate(own);
    if (kept != drawn) {
        kept.save(QStringLiteral("gridcells-kept.png"));
        drawn.save(QStringLiteral("gridcells-styled.png"));
    }
    QVERIFY2(kept == drawn, "the grid's cells differ from the style's; see gridcells-*.png");
}

QTEST_MAIN(TestLiveRepaint)
#include "tst_liverepaint.moc"
