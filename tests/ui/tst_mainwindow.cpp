// SPDX-License-Identifier: GPL-3.0-or-later
#include "aboutdialog.h"
#include "dialogfolder.h"
#include "displaypanel.h"
#include "logfileio.h"
#include "scriptedseriallink.h"
#include "testrecords.h"
#include "uitestsupport.h"
#include "userguide.h"

#include "control.h"
#include "trendinterface.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

// Drives a whole main window the way a user would, by toolbar index, menu action, scroll bar and
// opened file, and checks what the session, grid, chart and commands show afterwards. Each test
// gets its own window from the fixture: init opens it and cleanup closes it. Readings come from
// the fixture's receive, which takes a count and the number of the first one, or from a log file
// that the window lists while its event loop runs. The tests of replay and of modal boxes
// therefore depend on what is queued before the event loop next turns.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowFixture::setUpApplication(); }
    void init() { m_f.open(); }
    void cleanup()
    {
        // The window goes before the link, because a window opened with options.serial set was
        // given a bare pointer to it. Leaving this to the destructor would reverse the order,
        // since m_link is declared after m_f.
        m_f.close();
        m_link.reset();
    }

    void startUpState();
    void aboutBox_data();
    void aboutBox();
    void toolbarIndexOutsideTheButtonsDoesNothing_data();
    void toolbarIndexOutsideTheButtonsDoesNothing();
    void contentOpensTheUserGuide();
    void userGuideNamesTheMenusAsTheyAre();
    void menusAsDesigned();
    void newestWindowFollowsReadings();
    void startAndStopSwitchCommands();
    void printCommandsFollowTheSameRule_data();
    void printCommandsFollowTheSameRule();
    void scrollingWhileIdleMovesTheWindow();
    void traceSurvivesRepaints();
    void emptyLogPlotsOnePoint();
    void stopDuringReplayKeepsTheCommandsHeld();

private:
    QImage chartImage() const { return m_f.child<QWidget>("Trend")->grab().toImage(); }
    static int redPixels(const QImage &image);
    WindowFixture m_f;
    // Set only by the test of the print commands; in the other tests it stays null and the reset
    // in cleanup does nothing.
    std::unique_ptr<ScriptedSerialLink> m_link;
};

void TestMainWindow::startUpState()
{
    MainWindow &w = *m_f.window;
    // The grid counts its heading as row 0 and keeps one row beyond the readings, so an empty log
    // gives 2. The view's model leaves the heading out and gives 1.
    QCOMPARE(m_f.session().grid().gridRowCount(), 2);
    QCOMPARE(m_f.child<QTableView>("MSFlexGrid")->model()->rowCount(), 1);
    QCOMPARE(m_f.session().grid().cellText(0, 1), QStringLiteral("MainDisp"));
    QCOMPARE(m_f.session().log().count(), 0);
    QCOMPARE(m_f.child<DisplayPanel>("Frame1")->mainDisp()->text(), QStringLiteral("--.---"));
    QCOMPARE(m_f.child<DisplayPanel>("Frame1")->subDisp()->text(), QStringLiteral("--.---"));
    QCOMPARE(
        w.windowTitle(),
        QStringLiteral("Voltari//")
            + QDir::toNativeSeparators(DialogFolder::documents() + QStringLiteral("/default.mas")));
    QVERIFY(w.acquisition().autoScan());
    QCOMPARE(w.acquisition().portNumber(), 1);
    QVERIFY(!m_f.session().isModified());
    QVERIFY(m_f.window->findChild<QWidget *>("Trend") != nullptr);
    QVERIFY(!m_f.child<QLineEdit>("WaitText")->isVisible());
    QVERIFY(!m_f.child<QProgressBar>("ProgressBar1")->isVisible());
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
    QString caption, titleText, version, licence;
    bool modal = false;
    // Queued before the box is opened, because the call that opens it returns only when the box is
    // closed. The lambda then runs inside the box's own event loop, copies what it shows and
    // clicks OK to let the test go on. If another kind of box is active it returns early, and
    // modal stays false.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<AboutDialog *>(QApplication::activeModalWidget());
        if (!box)
            return;
        modal = box->isModal();
        caption = box->windowTitle();
        titleText = box->lblTitle()->text();
        version = box->lblVersion()->text();
        licence = box->lblLicence()->text();
        box->cmdOK()->click();
    });
    if (fromMenu)
        m_f.window->findChild<QAction *>(QStringLiteral("AboutVoltari"))->trigger();
    else
        m_f.window->Toolbar1_ButtonClick(7);
    QVERIFY(modal);
    QCOMPARE(caption, QStringLiteral("About Voltari"));
    QCOMPARE(titleText, QStringLiteral("Voltari"));
    QCOMPARE(version, QStringLiteral("Version 1.0.0"));
    QVERIFY2(licence.contains(QStringLiteral("GNU General Public License, version 3 or later")),
             qPrintable(licence));
}

void TestMainWindow::toolbarIndexOutsideTheButtonsDoesNothing_data()
{
    // The buttons count from 1 to 7, so 0 and 8 are the nearest indexes outside on either side,
    // and -1 covers a negative one.
    QTest::addColumn<int>("index");
    QTest::newRow("0") << 0;
    QTest::newRow("8") << 8;
    QTest::newRow("-1") << -1;
}

void TestMainWindow::toolbarIndexOutsideTheButtonsDoesNothing()
{
    QFETCH(int, index);
    // Three readings give a wrongly run command something to disturb: the count, caption,
    // acquisition state, prompts and modal box checked below would each give away a different one.
    m_f.receive(3);
    const QString caption = m_f.window->windowTitle();
    m_f.window->Toolbar1_ButtonClick(index);
    QCOMPARE(m_f.session().log().count(), 3);
    QCOMPARE(m_f.window->windowTitle(), caption);
    QVERIFY(!m_f.window->acquisition().isRunning());
    QVERIFY(m_f.prompter->asked.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMainWindow::contentOpensTheUserGuide()
{
    // The guide window does not exist until it is first asked for; after that the same pointer is
    // kept, as the end of this test checks.
    QVERIFY(!m_f.window->guide());
    m_f.action("Content")->trigger();
    UserGuide *guide = m_f.window->guide();
    QVERIFY(guide);
    QVERIFY(guide->isVisible());
    // A window beside the main one, not a box that holds it up.
    QVERIFY(!guide->isModal());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(guide->windowTitle(), QStringLiteral("Voltari User Guide"));
    // Compiled into the program: there with no network and no installation.
    QCOMPARE(guide->browser()->source(), QUrl(QString::fromLatin1(UserGuide::Source)));
    const QString text = guide->browser()->toPlainText();
    for (const char *section :
         {"Starting", "Finding the meter", "Logging", "Files", "History and limits", "Exporting",
          "Printing", "Recovering unsaved readings", "The command-line tool",
          "Publishing readings"})
        QVERIFY2(text.contains(QLatin1String(section)), section);
    // Every link of its contents leads to a section.
    QTextDocument *document = guide->browser()->document();
    // Matches only links within the document whose target is all lower-case letters; a target with
    // a digit or a hyphen would be passed over and not counted.
    const QRegularExpression link(QStringLiteral("href=\"#([a-z]+)\""));
    const QString html = document->toHtml();
    int links = 0;
    for (const QRegularExpressionMatch &m : link.globalMatch(html)) {
        ++links;
        QVERIFY2(html.contains(QStringLiteral("name=\"%1\"").arg(m.captured(1))),
                 qPrintable(m.captured(1)));
    }
    // Without a least count, a pattern that matched nothing would let the loop above pass
    // unnoticed. Ten is also the number of sections looked for in the text.
    QVERIFY(links >= 10);
    QVERIFY(guide->browser()->openExternalLinks());

    // Asked for again, the same window comes forward.
    guide->hide();
    m_f.action("Content")->trigger();
    QCOMPARE(m_f.window->guide(), guide);
    QVERIFY(guide->isVisible());
}

void TestMainWindow::userGuideNamesTheMenusAsTheyAre()
{
    // Every "Menu > Item" the guide tells the user to choose is in the menus.
    QFile file(QStringLiteral(":/guide/userguide.html"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The HTML is read from the resource itself, since the text document behind the browser does
    // not keep the class names that the pattern below looks for.
    const QString html = QString::fromUtf8(file.readAll());
    const QRegularExpression mention(
        QStringLiteral("<span class=\"menu\">([^<]+) &gt; ([^<]+)</span>"));
    // Drops the mnemonic marks and evens out the spaces, so "Save &As..." compares as "Save
    // As...". The dots stay, so the guide has to write them too.
    const auto plain = [](QString caption) { return caption.remove(u'&').simplified(); };
    int mentions = 0;
    for (const QRegularExpressionMatch &m : mention.globalMatch(html)) {
        ++mentions;
        const QString menuText = m.captured(1).simplified();
        const QString itemText = m.captured(2).simplified();
        bool found = false;
        // The search goes down through submenus, so an item may also be named under its submenu's
        // title. A match in one menu is kept while the others are looked at.
        for (QMenu *menu : m_f.window->menuBar()->findChildren<QMenu *>()) {
            if (plain(menu->title()) != menuText)
                continue;
            for (QAction *action : menu->actions())
                found |= plain(action->text()) == itemText;
        }
        QVERIFY2(found, qPrintable(menuText + QStringLiteral(" > ") + itemText));
    }
    QVERIFY(mentions > 10);
}

void TestMainWindow::menusAsDesigned()
{
    // The items by the names the window's design gives them, separators
    // named by letters.
    const QStringList file {"New",           "Open",       "A",      "Save",
                            "SaveAs",        "d",          "Export", "ExportSummary",
                            "NetworkMeters", "b",          "Print",  "PrintSetup",
                            "PrintList",     "PrintGraph", "C",      "Exit"};
    QMenu *menu = m_f.window->findChild<QMenu *>(QStringLiteral("File"));
    QVERIFY(menu);
    QStringList names;
    for (QAction *action : menu->actions()) {
        names << action->objectName();
        // Holds in both directions: an item with a one-letter name must be a separator, and one
        // with a longer name must not be.
        QCOMPARE(action->isSeparator(), action->objectName().size() == 1);
    }
    // Compares the order as well as the names, so an item added to, moved in or dropped from the
    // File menu has to be changed here too.
    QCOMPARE(names, file);
    QCOMPARE(m_f.action("SaveAs")->text(), QStringLiteral("Save &As..."));
    QCOMPARE(m_f.action("Exit")->shortcut(), QKeySequence(QKeySequence::Quit));
    for (const char *name : {"Run", "View", "Set", "Help"})
        QVERIFY2(m_f.window->findChild<QMenu *>(QString::fromLatin1(name)), name);
}

void TestMainWindow::newestWindowFollowsReadings()
{
    MainWindow &w = *m_f.window;
    // Readings arrive only while acquisition runs; with no ports the scan
    // simply goes on until Stop.
    w.Start_Click();
    m_f.receive(100);
    // Up to 100 readings are shown whole, here 0 to 99. Beyond that the window holds the newest 99
    // and starts at the count less 99: 101 readings give 2 to 100, and 102 give 3 to 101.
    QCOMPARE(m_f.session().windowStart(), 0);
    QCOMPARE(m_f.session().windowEnd(), 99);
    m_f.receive(1, 100);
    QCOMPARE(m_f.session().windowStart(), 2);
    QCOMPARE(m_f.session().windowEnd(), 100);
    // The scroll bar's range ends at the start of the newest window, so following the readings
    // keeps its value at its maximum.
    QCOMPARE(m_f.child<QScrollBar>("HScroll1")->maximum(), 2);
    QCOMPARE(m_f.child<QScrollBar>("HScroll1")->value(), 2);
    m_f.receive(1, 101);
    QCOMPARE(m_f.session().windowStart(), 3);
    QCOMPARE(m_f.session().windowEnd(), 101);
    QCOMPARE(m_f.child<QScrollBar>("HScroll1")->value(), 3);
    // 102 readings, the heading and the one row beyond them. Reading n counted from 1 is in grid
    // row n, so the newest is in row 102.
    QCOMPARE(m_f.session().grid().gridRowCount(), 104);
    QVERIFY(m_f.session().isModified());
    QCOMPARE(m_f.child<DisplayPanel>("Frame1")->mainDisp()->text(),
             m_f.session().grid().cellText(102, 1));
    // What a screen reader reads out.
    QCOMPARE(m_f.child<DisplayPanel>("Frame1")->mainDisp()->accessibleName(),
             m_f.session().grid().cellText(102, 1));
    w.Stop_Click();
}

void TestMainWindow::startAndStopSwitchCommands()
{
    MainWindow &w = *m_f.window;
    const QStringList switched {"SetPort", "New",    "Open",       "Save",
                                "SaveAs",  "Export", "PrintGraph", "PrintList"};
    // Button 6 is Start and button 5 is Stop. They behave as a pair, one checked at a time, and
    // buttons 1 to 4 are held between the two clicks.
    w.Toolbar1_ButtonClick(6);
    QVERIFY(m_f.window->acquisition().isRunning());
    QVERIFY(m_f.toolButton(6)->isChecked());
    QVERIFY(!m_f.toolButton(5)->isChecked());
    for (const QString &name : switched)
        QVERIFY2(!m_f.window->findChild<QAction *>(name)->isEnabled(), qPrintable(name));
    for (int i = 1; i <= 4; ++i)
        QVERIFY(!m_f.toolButton(i)->isEnabled());
    QVERIFY(!m_f.child<QScrollBar>("HScroll1")->isEnabled());
    // These stay available during a run, so the user can always stop, print from the menu or
    // leave.
    for (const char *name : {"Start", "Stop", "Print", "PrintSetup", "Exit"})
        QVERIFY(m_f.window->findChild<QAction *>(name)->isEnabled());

    w.Toolbar1_ButtonClick(5);
    QVERIFY(!m_f.window->acquisition().isRunning());
    QVERIFY(m_f.toolButton(5)->isChecked());
    QVERIFY(!m_f.toolButton(6)->isChecked());
    for (const QString &name : switched)
        QVERIFY(m_f.window->findChild<QAction *>(name)->isEnabled());
    QVERIFY(m_f.child<QScrollBar>("HScroll1")->isEnabled());
}

void TestMainWindow::printCommandsFollowTheSameRule_data()
{
    // File > Print... and Print Setup are never held by Start; the toolbar's
    // Print button, Print List and Print Graph wait for Stop. An opened log
    // being listed holds every print command but Print Setup.
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("menuPrint");
    QTest::addColumn<bool>("printButton"); // and Print List, Print Graph
    // The state text selects the branch in the test below; "idle" matches none of them and leaves
    // the window as it was opened.
    QTest::newRow("idle") << "idle" << true << true;
    QTest::newRow("searching") << "searching" << true << false;
    QTest::newRow("acquiring") << "acquiring" << true << false;
    QTest::newRow("listing an opened log") << "replaying" << false << false;
    QTest::newRow("stopped") << "stopped" << true << true;
}

void TestMainWindow::printCommandsFollowTheSameRule()
{
    QFETCH(QString, state);
    QFETCH(bool, menuPrint);
    QFETCH(bool, printButton);

    // A meter on COM1 that Start takes at once with the port fixed.
    m_link = std::make_unique<ScriptedSerialLink>(QStringList {QStringLiteral("meter")});
    MainWindow::Options options;
    options.serial = m_link.get();
    // The window that init opened has no scripted link, and the link is given only on opening, so
    // it is closed and opened again.
    m_f.close();
    m_f.open(options);
    MainWindow &w = *m_f.window;
    // Declared outside the branches so that the log file is still there while the window is
    // listing it, not just until openFile returns.
    QTemporaryDir dir;
    if (state == u"searching" || state == u"stopped") {
        w.Start_Click();
        // The meter has not been plugged in yet, so the scan finds nothing and the state stays at
        // Searching.
        QCOMPARE(w.acquisition().state(), AcquisitionController::State::Searching);
        if (state == u"stopped")
            w.Toolbar1_ButtonClick(int(MainWindow::ToolButton::Stop));
    } else if (state == u"acquiring") {
        m_link->plugIn(QStringLiteral("meter"));
        // With the scan off, Start opens the set port, COM1 by default, and is acquiring as soon
        // as the click returns; no event loop has to run first.
        w.acquisition().setAutoScan(false);
        w.Toolbar1_ButtonClick(int(MainWindow::ToolButton::Start));
        QCOMPARE(w.acquisition().state(), AcquisitionController::State::Acquiring);
    } else if (state == u"replaying") {
        const QString path = dir.filePath(QStringLiteral("long.MAS"));
        // The log is long enough for the listing to be still under way when openFile returns. The
        // checks below run before the event loop turns again, so they see that state.
        QVERIFY(
            WriteLogFile(path, std::vector<ReadingRecord>(100000, TestRecords::make(10, 1, 0, 1)))
                .ok);
        w.openFile(path);
        QCOMPARE(m_f.session().busy(), LogSession::Busy::Replaying);
    }
    QCOMPARE(m_f.action("Print")->isEnabled(), menuPrint);
    QCOMPARE(m_f.toolButton(int(MainWindow::ToolButton::Print))->isEnabled(), printButton);
    QCOMPARE(m_f.action("PrintList")->isEnabled(), printButton);
    QCOMPARE(m_f.action("PrintGraph")->isEnabled(), printButton);
    QVERIFY(m_f.action("PrintSetup")->isEnabled());
    w.Stop_Click();
}

void TestMainWindow::scrollingWhileIdleMovesTheWindow()
{
    MainWindow &w = *m_f.window;
    w.Start_Click();
    m_f.receive(150);
    // Acquisition owns the window: the scroll bar does nothing.
    m_f.child<QScrollBar>("HScroll1")->setValue(10);
    // 150 readings less 99 gives 51. A disabled scroll bar still takes a value set from code, so
    // it is the window that has to ignore the 10.
    QCOMPARE(m_f.session().windowStart(), 51);
    w.Stop_Click();
    QSignalSpy plotted(&w, &MainWindow::plotted);
    // The value must differ from the one the bar already has, or it would signal no change and
    // nothing would be plotted.
    m_f.child<QScrollBar>("HScroll1")->setValue(40);
    QCOMPARE(m_f.session().windowStart(), 40);
    // A scrolled window holds 99 readings as well: 40 + 98 = 138.
    QCOMPARE(m_f.session().windowEnd(), 138);
    QCOMPARE(plotted.count(), 1);
}

// Counts the pixels that are clearly red, by adding each true comparison as 1. The limits let
// darker shades through, such as 200, 30, 30, while black, white and grey fail at least one of
// them.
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
    // Tried again until the trace has been painted, since plotting may come after the readings. It
    // also makes sure the image kept below has a trace in it, as two blank charts would compare
    // equal.
    QTRY_VERIFY(redPixels(chartImage()) > 100);
    const QImage before = chartImage();

    // Covered and uncovered: the window goes away and comes back.
    m_f.window->hide();
    m_f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_f.window.get()));
    // Every repaint the showing queued has run.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(chartImage(), before);

    // A repaint of the whole chart clears it; the window draws its trace again.
    QSignalSpy plotted(m_f.window.get(), &MainWindow::plotted);
    ComponentModel::callMethod(*m_f.window->chart(), TrendInterface::DispId::Refresh);
    // The count is read with no event loop in between, so the window must plot again within the
    // Refresh call itself.
    QCOMPARE(plotted.count(), 1);
    QCOMPARE(chartImage(), before);
}

void TestMainWindow::emptyLogPlotsOnePoint()
{
    QSignalSpy plotted(m_f.window.get(), &MainWindow::plotted);
    ComponentModel::callMethod(*m_f.window->chart(), TrendInterface::DispId::Refresh);
    // With no readings at all, a refresh still leads to one plot, with the unit A and a top of
    // 1000 on the chart.
    QCOMPARE(plotted.count(), 1);
    QCOMPARE(m_f.child<QLineEdit>("TrendUnit")->text(), QStringLiteral("A"));
    QVariant top;
    ComponentModel::getProperty(*m_f.window->chart(), TrendInterface::DispId::TopY, &top);
    QCOMPARE(top.toFloat(), 1000.0f);
}

void TestMainWindow::stopDuringReplayKeepsTheCommandsHeld()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.MAS"));
    // Enough readings that the listing takes several passes of the event loop.
    std::vector<ReadingRecord> records(200000, TestRecords::make(10, 1, 0, 1234));
    QVERIFY(WriteLogFile(path, records).ok);

    // Watching starts before the file is opened, so the end of the listing cannot be missed.
    QSignalSpy finished(m_f.window.get(), &MainWindow::replayFinished);
    m_f.window->openFile(path);
    QCOMPARE(m_f.session().busy(), LogSession::Busy::Replaying);
    // Clicked before the event loop has run, so Stop arrives while the listing has most of its
    // work ahead.
    m_f.window->Toolbar1_ButtonClick(int(MainWindow::ToolButton::Stop));

    // Print and Start are in this list although an acquisition leaves both enabled; a listing
    // holds more commands than a run does.
    const QStringList held {"Export", "Print", "PrintList", "PrintGraph", "New", "Open", "Start"};
    for (const QString &name : held)
        QVERIFY2(!m_f.window->findChild<QAction *>(name)->isEnabled(), qPrintable(name));
    QVERIFY(m_f.child<QLineEdit>("WaitText")->isVisible());
    QCOMPARE(m_f.child<QLineEdit>("WaitText")->text(),
             QStringLiteral("Opening the file,Please wait"));
    QVERIFY(m_f.toolButton(5)->isChecked());

    QVERIFY(finished.wait(30000));
    for (const QString &name : held)
        QVERIFY2(m_f.window->findChild<QAction *>(name)->isEnabled(), qPrintable(name));
    QVERIFY(!m_f.child<QLineEdit>("WaitText")->isVisible());
    // Every record was listed, so Stop neither cut the listing short nor released the commands
    // early.
    QCOMPARE(m_f.session().grid().readingRowCount(), 200000);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
