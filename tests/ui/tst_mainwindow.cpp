#include "aboutdialog.h"
#include "displaypanel.h"
#include "uitestsupport.h"

#include "control.h"
#include "trendinterface.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowFixture::setUpApplication(); }
    void init() { m_f.open(); }
    void cleanup() { m_f.close(); }

    void startUpState();
    void aboutBox_data();
    void aboutBox();
    void toolbarIndexOutsideTheButtonsDoesNothing_data();
    void toolbarIndexOutsideTheButtonsDoesNothing();
    void menuItemsWithoutCommandsDoNothing();
    void newestWindowFollowsReadings();
    void startAndStopSwitchCommands();
    void scrollingWhileIdleMovesTheWindow();
    void traceSurvivesRepaints();
    void emptyLogPlotsOnePoint();

private:
    QImage chartImage() const { return m_f.window->chartWidget()->grab().toImage(); }
    static int redPixels(const QImage &image);
    WindowFixture m_f;
};

void TestMainWindow::startUpState()
{
    MainWindow &w = *m_f.window;
    QCOMPARE(w.grid().gridRowCount(), 2);
    QCOMPARE(w.gridView()->model()->rowCount(), 1);
    QCOMPARE(w.grid().cellText(0, 1), QStringLiteral("MainDisp"));
    QCOMPARE(w.log().count(), 0);
    QCOMPARE(w.panel()->mainDisp()->text(), QStringLiteral("--.---"));
    QCOMPARE(w.panel()->subDisp()->text(), QStringLiteral("--.---"));
    QCOMPARE(w.windowTitle(),
             QStringLiteral("Voltari//") + QCoreApplication::applicationDirPath() + "default.mas");
    QVERIFY(w.acquisition().autoScan());
    QCOMPARE(w.acquisition().portNumber(), 1);
    QVERIFY(!w.files().LogModified());
    QVERIFY(w.chart() != nullptr);
    QVERIFY(!w.waitText()->isVisible());
    QVERIFY(!w.progressBar()->isVisible());
    QVERIFY(m_f.prompter->asked.isEmpty());
}

void TestMainWindow::aboutBox_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("toolbar button 7") << false;
    QTest::newRow("Help menu") << true;
}

void TestMainWindow::aboutBox()
{
    QFETCH(bool, fromMenu);
    QString caption, titleText, version;
    bool modal = false;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<AboutDialog *>(QApplication::activeModalWidget());
        if (!box)
            return;
        modal = box->isModal();
        caption = box->windowTitle();
        titleText = box->lblTitle()->text();
        version = box->lblVersion()->text();
        box->cmdOK()->click();
    });
    if (fromMenu)
        m_f.window->menuAction(QStringLiteral("AboutVoltari"))->trigger();
    else
        m_f.window->Toolbar1_ButtonClick(7);
    QVERIFY(modal);
    QCOMPARE(caption, QStringLiteral("About Voltari"));
    QCOMPARE(titleText, QStringLiteral("Voltari"));
    QCOMPARE(version, QStringLiteral("Version 1.0.0"));
}

void TestMainWindow::toolbarIndexOutsideTheButtonsDoesNothing_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("0") << 0;
    QTest::newRow("8") << 8;
    QTest::newRow("-1") << -1;
}

void TestMainWindow::toolbarIndexOutsideTheButtonsDoesNothing()
{
    QFETCH(int, index);
    m_f.receive(3);
    const QString caption = m_f.window->windowTitle();
    m_f.window->Toolbar1_ButtonClick(index);
    QCOMPARE(m_f.window->log().count(), 3);
    QCOMPARE(m_f.window->windowTitle(), caption);
    QVERIFY(!m_f.window->isAcquiring());
    QVERIFY(m_f.prompter->asked.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMainWindow::menuItemsWithoutCommandsDoNothing()
{
    for (const char *name : {"Option", "Content"}) {
        QAction *action = m_f.window->menuAction(QString::fromLatin1(name));
        QVERIFY(action);
        action->trigger();
    }
    QVERIFY(m_f.prompter->asked.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(m_f.window->menuAction("Option")->text(), QStringLiteral("&Options..."));
    QCOMPARE(m_f.window->menuAction("Content")->text(), QStringLiteral("&Content"));
}

void TestMainWindow::newestWindowFollowsReadings()
{
    MainWindow &w = *m_f.window;
    // Readings arrive only while acquisition runs; with no ports the scan
    // simply goes on until Stop.
    w.Start_Click();
    m_f.receive(100);
    QCOMPARE(w.windowStart(), 0);
    QCOMPARE(w.windowEnd(), 99);
    m_f.receive(1, 100);
    QCOMPARE(w.windowStart(), 2);
    QCOMPARE(w.windowEnd(), 100);
    QCOMPARE(w.hScroll()->maximum(), 2);
    QCOMPARE(w.hScroll()->value(), 2);
    m_f.receive(1, 101);
    QCOMPARE(w.windowStart(), 3);
    QCOMPARE(w.windowEnd(), 101);
    QCOMPARE(w.hScroll()->value(), 3);
    QCOMPARE(w.grid().gridRowCount(), 104);
    QVERIFY(w.files().LogModified());
    QCOMPARE(w.panel()->mainDisp()->text(), w.grid().cellText(102, 1));
    w.Stop_Click();
}

void TestMainWindow::startAndStopSwitchCommands()
{
    MainWindow &w = *m_f.window;
    const QStringList switched {"SetPort", "New",    "Open",       "Save",
                                "SaveAs",  "Export", "PrintGraph", "PrintList"};
    w.Toolbar1_ButtonClick(6);
    QVERIFY(w.isAcquiring());
    QVERIFY(w.toolButton(6)->isChecked());
    QVERIFY(!w.toolButton(5)->isChecked());
    for (const QString &name : switched)
        QVERIFY2(!w.menuAction(name)->isEnabled(), qPrintable(name));
    for (int i = 1; i <= 4; ++i)
        QVERIFY(!w.toolButton(i)->isEnabled());
    QVERIFY(!w.hScroll()->isEnabled());
    for (const char *name : {"Start", "Stop", "Print", "PrintSetup", "Exit"})
        QVERIFY(w.menuAction(name)->isEnabled());

    w.Toolbar1_ButtonClick(5);
    QVERIFY(!w.isAcquiring());
    QVERIFY(w.toolButton(5)->isChecked());
    QVERIFY(!w.toolButton(6)->isChecked());
    for (const QString &name : switched)
        QVERIFY(w.menuAction(name)->isEnabled());
    QVERIFY(w.hScroll()->isEnabled());
}

void TestMainWindow::scrollingWhileIdleMovesTheWindow()
{
    MainWindow &w = *m_f.window;
    w.Start_Click();
    m_f.receive(150);
    // Acquisition owns the window: the scroll bar does nothing.
    w.hScroll()->setValue(10);
    QCOMPARE(w.windowStart(), 51);
    w.Stop_Click();
    QSignalSpy plotted(&w, &MainWindow::plotted);
    w.hScroll()->setValue(40);
    QCOMPARE(w.windowStart(), 40);
    QCOMPARE(w.windowEnd(), 138);
    QCOMPARE(plotted.count(), 1);
}

int TestMainWindow::redPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 150 && c.green() < 60 && c.blue() < 60;
        }
    return n;
}

void TestMainWindow::traceSurvivesRepaints()
{
    m_f.receive(60);
    QTRY_VERIFY(redPixels(chartImage()) > 100);
    const QImage before = chartImage();

    // Covered and uncovered: the window goes away and comes back.
    m_f.window->hide();
    m_f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_f.window.get()));
    QTest::qWait(50);
    QCOMPARE(chartImage(), before);

    // A repaint of the whole chart clears it; the window draws its trace again.
    QSignalSpy plotted(m_f.window.get(), &MainWindow::plotted);
    ComponentModel::callMethod(*m_f.window->chart(), TrendInterface::DispId::Refresh);
    QCOMPARE(plotted.count(), 1);
    QCOMPARE(chartImage(), before);
}

void TestMainWindow::emptyLogPlotsOnePoint()
{
    QSignalSpy plotted(m_f.window.get(), &MainWindow::plotted);
    ComponentModel::callMethod(*m_f.window->chart(), TrendInterface::DispId::Refresh);
    QCOMPARE(plotted.count(), 1);
    QCOMPARE(m_f.window->trendUnit()->text(), QStringLiteral("A"));
    QVariant top;
    ComponentModel::getProperty(*m_f.window->chart(), TrendInterface::DispId::TopY, &top);
    QCOMPARE(top.toFloat(), 1000.0f);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
