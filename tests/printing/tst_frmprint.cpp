// SPDX-License-Identifier: GPL-3.0-or-later
#include "control.h"
#include "controlhost.h"
#include "dispatch.h"
#include "frmprint.h"
#include "pdftext.h"
#include "plottrend.h"
#include "printcommands.h"
#include "printtestsupport.h"
#include "scriptedprompter.h"
#include "temporaryhome.h"
#include "trendinterface.h"
#include "trendscalechart.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace Id = TrendInterface::DispId;

// The print dialog offscreen, with the real hidden chart, scripted answers
// and PDF output; and the main window's print commands.
class TestFrmPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void load();
    void layout();
    void countsAreComputedAnew();
    void noShowsTheDialogAgain();
    void printAllToPdf();
    void printARangeOfTrendPages();
    void pdfFileCancelledShowsTheDialogAgain();
    void cancelUnloads();
    void keyFilter();
    void printerSetup();
    void printAgainWhileLoaded();
    void printListAndGraphRefuseAnEmptyLog();
    void printListPrintsEveryPage();
    void pdfFileIsOfferedBesideTheLog_data();
    void pdfFileIsOfferedBesideTheLog();
    void listReportKeepsTheChosenOrientation_data();
    void listReportKeepsTheChosenOrientation();
    void printGraphPrintsTheWholeLog();
    void hiddenChartKeepsTheScaleAsTheStandInDoes();

private:
    // Fills the log with this many readings, gives Print() the log as /logs/run.MAS and returns
    // the dialog that PrintCommands holds.
    frmPrint *openDialog(int readings);
    QString pdfPath(const QString &name) const { return m_dir.filePath(name); }

    // Shared by all tests of the run, so each test writes to a file name of its own.
    QTemporaryDir m_dir;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<ComponentModel::ControlHost> m_host;
    std::unique_ptr<PrintCommands> m_commands;
    std::unique_ptr<PrintFixture> m_log;
};

void TestFrmPrint::initTestCase()
{
    // The tests compare the message titles with this name.
    QCoreApplication::setApplicationName(QStringLiteral("Voltari"));
    // The list report is expected to show times such as 9:06:46 AM, the US English form.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(m_dir.isValid());
}

// Builds everything anew for each test, so that answers, chosen files and readings do not carry
// over. The prompter, host and window come first because PrintCommands is built on them.
void TestFrmPrint::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->show();
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_host = std::make_unique<ComponentModel::ControlHost>();
    m_commands = std::make_unique<PrintCommands>(*m_prompter, *m_host, m_window.get());
    // Never a real printer, whatever this machine has installed.
    m_commands->service().printer().setOutputFormat(QPrinter::PdfFormat);
    m_commands->service().printer().setOutputFileName({});
    // No test waits at a real selection dialog; printerSetup() puts in a selection of its own.
    m_commands->service().setPrinterSelection([](QPrinter &, QWidget *) { return false; });
    m_log = std::make_unique<PrintFixture>();
}

void TestFrmPrint::cleanup()
{
    // Checked here once for all tests, while the prompter still exists.
    QVERIFY(!m_prompter->unscripted);
    // PrintCommands was given the prompter and host by reference and the window by pointer, so it
    // goes before them. The log and grid that were handed to Print() go last.
    m_commands.reset();
    m_window.reset();
    m_host.reset();
    m_prompter.reset();
    m_log.reset();
}

frmPrint *TestFrmPrint::openDialog(int readings)
{
    // fill() appends, so a test may call it again later to let the log grow under an open dialog.
    m_log->fill(PrintFixture::dcVolts(readings));
    m_commands->Print(m_log->log, m_log->grid, QStringLiteral("/logs/run.MAS"));
    return m_commands->dialog();
}

void TestFrmPrint::load()
{
    // 100 readings make 100 / 48 + 1 = 3 list pages and 100 / 100 + 1 = 2 trend pages, with
    // whole-number division.
    frmPrint *dialog = openDialog(100);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Print"));
    // init() chose PDF output but no file; printerSetup() shows the label once a file is chosen.
    QCOMPARE(dialog->defaultPrinter()->text(), QStringLiteral("Printer name:  PDF file"));
    QCOMPARE(dialog->listPages()->text(), QStringLiteral("Total of 3 pages"));
    QCOMPARE(dialog->trendPages()->text(), QStringLiteral("Total of 2 pages"));
    QCOMPARE(dialog->pageRange()->text(), QStringLiteral("1-3"));
    // The range box shows all pages but takes input only once the page range option is chosen.
    QVERIFY(!dialog->pageRange()->isEnabled());
    QVERIFY(dialog->printAll()->isChecked());
    QVERIFY(dialog->printList()->isChecked());
    QVERIFY(dialog->toPrintTrendControl());
    // The chart has to exist for printing, yet must not show in the dialog.
    QVERIFY(!dialog->toPrintTrendControl()->widget()->isVisible());
    QCOMPARE(dialog->toPrintTrendUnit()->text(), QStringLiteral("V"));
    QVERIFY(!dialog->toPrintTrendUnit()->isVisible());
    QVERIFY(m_prompter->asked.isEmpty());
}

void TestFrmPrint::layout()
{
    // An empty log still opens the dialog and counts one page of each kind, whereas PrintList()
    // and PrintGraph() refuse it.
    frmPrint *dialog = openDialog(0);
    QCOMPARE(dialog->size(), QSize(493, 196));
    // Left, top, width and height in twips, 15 to a pixel.
    const auto at = [](QWidget *w) {
        // geometry() counts from the parent widget, not from the dialog. The factor gives whole
        // twips back: a left edge of 16 pixels reads as 240.
        const QRect r = w->geometry();
        return QList<int> {r.x() * 15, r.y() * 15, r.width() * 15, r.height() * 15};
    };
    QCOMPARE(at(dialog->defaultPrinter()), QList<int>({240, 120, 2895, 255}));
    QCOMPARE(at(dialog->frame2()), QList<int>({120, 480, 4215, 1695}));
    QCOMPARE(at(dialog->printAll()), QList<int>({240, 360, 2055, 255}));
    QCOMPARE(at(dialog->printRange()), QList<int>({240, 720, 2055, 255}));
    QCOMPARE(at(dialog->pageRange()), QList<int>({1920, 675, 2055, 285}));
    QCOMPARE(at(dialog->label1()), QList<int>({360, 1080, 3615, 495}));
    QCOMPARE(at(dialog->frame1()), QList<int>({4680, 480, 2535, 1695}));
    QCOMPARE(at(dialog->printList()), QList<int>({240, 360, 1455, 255}));
    QCOMPARE(at(dialog->listPages()), QList<int>({480, 600, 1935, 255}));
    QCOMPARE(at(dialog->printTrend()), QList<int>({240, 960, 1575, 255}));
    QCOMPARE(at(dialog->trendPages()), QList<int>({480, 1200, 1935, 255}));
    QCOMPARE(at(dialog->printerSetup()), QList<int>({120, 2400, 1215, 375}));
    QCOMPARE(at(dialog->print()), QList<int>({3480, 2400, 1335, 375}));
    QCOMPARE(at(dialog->cancel()), QList<int>({5640, 2400, 1335, 375}));
    // The chart's top is 3480 / 15 = 232 pixels, below the dialog's height of 196, and the unit
    // label lies lower still, so neither falls within the window.
    QCOMPARE(at(dialog->toPrintTrendControl()->widget()), QList<int>({360, 3480, 7455, 7695}));
    QCOMPARE(at(dialog->toPrintTrendUnit()), QList<int>({600, 3720, 615, 270}));
    QCOMPARE(dialog->frame2()->title(), QStringLiteral("Print Range"));
    QCOMPARE(dialog->printAll()->text(), QStringLiteral("all"));
    QCOMPARE(dialog->printRange()->text(), QStringLiteral("Page range"));
    QCOMPARE(dialog->printList()->text(), QStringLiteral("List report"));
    QCOMPARE(dialog->printTrend()->text(), QStringLiteral("Trend graph"));
    QCOMPARE(dialog->printerSetup()->text(), QStringLiteral("SETUP"));
    QCOMPARE(dialog->cancel()->text(), QStringLiteral("Cancel"));
    QVERIFY(dialog->label1()->text().startsWith(u"Please enter a page number"));
    QCOMPARE(dialog->listPages()->text(), QStringLiteral("Total of 1 pages"));
    QCOMPARE(dialog->trendPages()->text(), QStringLiteral("Total of 1 pages"));
}

// Follows the range box as the report kind changes and the log grows: 250 readings are 250 / 48 +
// 1 = 6 list pages and 250 / 100 + 1 = 3 trend pages.
void TestFrmPrint::countsAreComputedAnew()
{
    frmPrint *dialog = openDialog(250);
    QCOMPARE(dialog->pageRange()->text(), QStringLiteral("1-6"));
    dialog->printTrend()->click();
    QCOMPARE(dialog->pageRange()->text(), QStringLiteral("1-3"));
    // Readings that arrive while the dialog is open count on the next click.
    m_log->fill(PrintFixture::dcVolts(50));
    // The log now holds 300 readings, and 300 / 48 + 1 = 7.
    dialog->printList()->click();
    QCOMPARE(dialog->pageRange()->text(), QStringLiteral("1-7"));
    // The label keeps the count from when the dialog was loaded; only the range box follows the
    // log.
    QCOMPARE(dialog->listPages()->text(), QStringLiteral("Total of 6 pages"));
    dialog->printRange()->click();
    QVERIFY(dialog->pageRange()->isEnabled());
    dialog->printAll()->click();
    QVERIFY(!dialog->pageRange()->isEnabled());
}

// After No the same dialog object must be back on screen, with the options, range and totals that
// load() finds in a new one.
void TestFrmPrint::noShowsTheDialogAgain()
{
    frmPrint *dialog = openDialog(100);
    m_prompter->answer(Prompter::Answer::No);
    dialog->print()->click();

    QCOMPARE(m_prompter->texts(), QStringList {"Total 3 Page,to print it?"});
    QCOMPARE(m_prompter->asked[0].title, QStringLiteral("Voltari"));
    QCOMPARE(m_prompter->asked[0].icon, Prompter::Icon::Question);
    QCOMPARE(m_commands->dialog(), dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->printAll()->isChecked());
    QVERIFY(dialog->printList()->isChecked());
    QCOMPARE(dialog->pageRange()->text(), QStringLiteral("1-3"));
    QVERIFY(!dialog->pageRange()->isEnabled());
    QCOMPARE(dialog->listPages()->text(), QStringLiteral("Total of 3 pages"));
    QCOMPARE(dialog->trendPages()->text(), QStringLiteral("Total of 2 pages"));
}

// Follows a whole print run through its three prompts in order: the confirmation, the file to save
// and the message that names the written file.
void TestFrmPrint::printAllToPdf()
{
    frmPrint *dialog = openDialog(100);
    const QString pdf = pdfPath(QStringLiteral("all.pdf"));
    m_prompter->answer(Prompter::Answer::Yes);
    m_prompter->choose(pdf);
    // Where the pages went is said once they are all in the file.
    int pagesWhenTold = -1;
    m_prompter->onAsked = [&](const ScriptedPrompter::Asked &asked) {
        // The file is read back while the message is being asked, which proves that the document
        // was already complete by then.
        if (asked.icon == Prompter::Icon::Information)
            pagesWhenTold = int(PdfText::pages(pdf).size());
    };
    dialog->print()->click();

    QCOMPARE(m_prompter->asked.size(), 3);
    QCOMPARE(m_prompter->asked[2].text, QStringLiteral("The pages were written to %1.").arg(pdf));
    QCOMPARE(m_prompter->asked[2].title, QStringLiteral("Voltari"));
    QCOMPARE(pagesWhenTold, 3);
    const Prompter::FileRequest &asked = m_prompter->asked[1].request;
    QCOMPARE(asked.mode, Prompter::FileRequest::Save);
    // The suggestion is the log's own name with its ending replaced: run.MAS becomes run.pdf.
    QCOMPARE(asked.fileName, QStringLiteral("run.pdf"));
    QCOMPARE(asked.defaultSuffix, QStringLiteral("pdf"));
    QVERIFY(!dialog->isVisible());
    // The dialog is hidden at once, but it may be destroyed only when the event loop runs, so the
    // check is repeated until it holds.
    QTRY_VERIFY(!m_commands->dialog()); // unloaded
    const QStringList pages = PdfText::pages(pdf);
    QCOMPARE(pages.size(), 3);
    QVERIFY(pages[0].contains(u"File Name: /logs/run.MAS"));
    // The last reading is 99 seconds after 09:05:07. It is record 99, and the third list page
    // starts at record 96.
    QVERIFY(pages[2].contains(u"9:06:46 AM"));
}

// Prints pages out of order. The range "3,2-" means page 3 and then page 2 alone, because an open
// range at the end stands for its first page.
void TestFrmPrint::printARangeOfTrendPages()
{
    frmPrint *dialog = openDialog(250);
    dialog->printTrend()->click();
    dialog->printRange()->click();
    // setText() does not pass through the key filter, so the range arrives exactly as written
    // here.
    dialog->pageRange()->setText(QStringLiteral("3,2-"));
    const QString pdf = pdfPath(QStringLiteral("trend.pdf"));
    m_prompter->choose(pdf);
    dialog->print()->click();

    // No confirmation for a range; where the file went.
    QCOMPARE(m_prompter->asked.size(), 2);
    QCOMPARE(m_prompter->asked[1].text, QStringLiteral("The pages were written to %1.").arg(pdf));
    QCOMPARE(dialog->toPrintTrendUnit()->text(), QStringLiteral("V"));
    QTRY_VERIFY(!m_commands->dialog());
    const QStringList pages = PdfText::pages(pdf);
    QCOMPARE(pages.size(), 2);
    // Page 3 holds records 200 to 249, and 200 seconds after 09:05:07 is 09:08:27.
    QVERIFY(pages[0].contains(u"09:08:27"));
    QVERIFY(pages[0].contains(u"09:09:16"));
    // Page 2 holds records 100 to 199 and comes second in the file, as the range asked.
    QVERIFY(pages[1].contains(u"09:06:47"));
    QVERIFY(pages[1].contains(u"09:08:26"));
    QVERIFY(pages[1].contains(u"6V"));
    // A4 landscape in points, 72 to the inch. The trend graph turns the page itself; this test
    // sets no orientation.
    QVERIFY(PdfText::info(pdf, QStringLiteral("size"), 2).startsWith(u"842 x 595"));
}

// Yes to the question but no file chosen: the print is given up, and the user gets the same dialog
// back, as after No.
void TestFrmPrint::pdfFileCancelledShowsTheDialogAgain()
{
    frmPrint *dialog = openDialog(10);
    m_prompter->answer(Prompter::Answer::Yes);
    m_prompter->cancelDialog();
    dialog->print()->click();
    QCOMPARE(m_commands->dialog(), dialog);
    QVERIFY(dialog->isVisible());
}

// Cancel hides the dialog within the click and unloads it later, without asking anything.
void TestFrmPrint::cancelUnloads()
{
    frmPrint *dialog = openDialog(10);
    dialog->cancel()->click();
    QVERIFY(!dialog->isVisible());
    QTRY_VERIFY(!m_commands->dialog());
    QVERIFY(m_prompter->asked.isEmpty());
}

void TestFrmPrint::keyFilter()
{
    frmPrint *dialog = openDialog(10);
    // The box is disabled while all pages are chosen, and a disabled box takes no keys.
    dialog->printRange()->click();
    QLineEdit *box = dialog->pageRange();
    box->clear();
    box->setFocus();
    // Refused here are the leading 0, the first comma, the comma and minus after a comma, the
    // second point, the space and the letter. What stays is 1 , 2 . 5.
    QTest::keyClicks(box, QStringLiteral("0,1,,-2.5. x"));
    QCOMPARE(box->text(), QStringLiteral("1,2.5"));
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), QStringLiteral("1,2"));
    // The paste shortcut is a key like any other.
    QGuiApplication::clipboard()->setText(QStringLiteral("4-9"));
    // Ctrl+V reaches the filter as a control character and is refused, so the clipboard text must
    // not appear.
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("1,2"));
    // Moving about still works: a digit typed at the start.
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_7);
    QCOMPARE(box->text(), QStringLiteral("71,2"));
    // Pasted without a key, the text is not filtered.
    box->paste();
    // The cursor stands after the typed 7, so 4-9 goes between the 7 and the 1.
    QCOMPARE(box->text(), QStringLiteral("74-91,2"));
}

// A file picked in the printer selection changes the label, takes the place of the file question
// and stays selected for the main window's Print Setup.
void TestFrmPrint::printerSetup()
{
    frmPrint *dialog = openDialog(10);
    const QString chosen = pdfPath(QStringLiteral("chosen.pdf"));
    QWidget *askedFrom = nullptr;
    m_commands->service().setPrinterSelection([&](QPrinter &printer, QWidget *parent) {
        // Notes which widget the selection was opened from: the dialog here, the main window
        // further down.
        askedFrom = parent;
        printer.setOutputFileName(chosen);
        return true;
    });
    dialog->printerSetup()->click();
    QCOMPARE(askedFrom, dialog);
    // The label shows the file's name without its folder; the message after printing gives the
    // full path.
    QCOMPARE(dialog->defaultPrinter()->text(),
             QStringLiteral("Printer name:  PDF file chosen.pdf"));

    // The chosen file is printed to without asking, and named when written.
    m_prompter->answer(Prompter::Answer::Yes);
    dialog->print()->click();
    // Only the confirmation and the closing message were asked, with no request for a file between
    // them.
    QCOMPARE(m_prompter->texts(),
             QStringList({"Total 1 Page,to print it?",
                          QStringLiteral("The pages were written to %1.").arg(chosen)}));
    QCOMPARE(PdfText::pages(chosen).size(), 1);

    // The window's Print Setup shows the same selection.
    m_commands->PrintSetup();
    QCOMPARE(askedFrom, m_window.get());
}

// A second Print() while the dialog is loaded must keep that dialog and not create another.
void TestFrmPrint::printAgainWhileLoaded()
{
    frmPrint *dialog = openDialog(10);
    m_commands->Print(m_log->log, m_log->grid, QStringLiteral("/logs/run.MAS"));
    QCOMPARE(m_commands->dialog(), dialog);
}

// fill() is not called, so the log is empty. Each command answers with one warning and goes no
// further, not even to the file question.
void TestFrmPrint::printListAndGraphRefuseAnEmptyLog()
{
    m_commands->PrintList(m_log->log, m_log->grid, QStringLiteral("default.mas"));
    m_commands->PrintGraph(m_log->log, m_log->grid, QStringLiteral("default.mas"));
    QCOMPARE(m_prompter->texts(), QStringList({"No data to print", "No data to print"}));
    QCOMPARE(m_prompter->asked[0].icon, Prompter::Icon::Warning);
    QCOMPARE(m_prompter->asked[0].title, QStringLiteral("Voltari"));
}

// PrintList() goes straight to the file question: 100 readings give 100 / 48 + 1 = 3 pages.
void TestFrmPrint::printListPrintsEveryPage()
{
    m_log->fill(PrintFixture::dcVolts(100));
    const QString pdf = pdfPath(QStringLiteral("printlist.pdf"));
    m_prompter->choose(pdf);
    m_commands->PrintList(m_log->log, m_log->grid, QStringLiteral("/logs/run.MAS"));
    // No dialog and no confirmation: just the file, and where it went.
    QCOMPARE(m_prompter->asked.size(), 2);
    QCOMPARE(m_prompter->asked[1].text, QStringLiteral("The pages were written to %1.").arg(pdf));
    QCOMPARE(m_prompter->asked[1].icon, Prompter::Icon::Information);
    QVERIFY(!m_commands->dialog());
    QCOMPARE(PdfText::pages(pdf).size(), 3);
}

void TestFrmPrint::pdfFileIsOfferedBesideTheLog_data()
{
    QTest::addColumn<QString>("log"); // in the home folder, or "default.mas"
    QTest::addColumn<QString>("folder"); // where the dialog opens
    QTest::addColumn<QString>("name");

    QTest::newRow("titled") << "logs/run.MAS"
                            << "logs"
                            << "run.pdf";
    // This name has no folder, so there is no place beside the log and the documents folder is
    // offered.
    QTest::newRow("untitled") << "default.mas"
                              << "Documents"
                              << "default.pdf";
    // The test never creates this folder. The suggestion falls back to the documents folder but
    // keeps the log's name.
    QTest::newRow("folder gone") << "gone/run.MAS"
                                 << "Documents"
                                 << "run.pdf";
}

void TestFrmPrint::pdfFileIsOfferedBesideTheLog()
{
    QFETCH(QString, log);
    QFETCH(QString, folder);
    QFETCH(QString, name);

    // An account of the test's own, with a documents folder.
    const TemporaryHome home;
    // Only these two folders are made, which is what sets the "titled" row apart from "folder
    // gone".
    QVERIFY(home.mkpath(QStringLiteral("Documents")));
    QVERIFY(home.mkpath(QStringLiteral("logs")));

    m_log->fill(PrintFixture::dcVolts(10));
    // The test looks only at what the file dialog was offered, so cancelling it is enough and
    // nothing is written.
    m_prompter->cancelDialog();
    // The untitled name is passed bare; the other names become full paths inside the temporary
    // home.
    m_commands->PrintList(m_log->log, m_log->grid, log == u"default.mas" ? log : home.path(log));

    // After the cancelled file dialog no message may follow.
    QCOMPARE(m_prompter->asked.size(), 1);
    const Prompter::FileRequest &asked = m_prompter->asked[0].request;
    QCOMPARE(asked.title, QStringLiteral("Print to PDF file"));
    QCOMPARE(asked.directory, home.path(folder));
    QCOMPARE(asked.fileName, name);
}

void TestFrmPrint::listReportKeepsTheChosenOrientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("size");
    // A4 in points: 210 mm / 25.4 * 72 is about 595, and 297 mm gives about 842.
    QTest::newRow("portrait") << int(QPageLayout::Portrait) << QStringLiteral("595 x 842");
    QTest::newRow("landscape") << int(QPageLayout::Landscape) << QStringLiteral("842 x 595");
}

void TestFrmPrint::listReportKeepsTheChosenOrientation()
{
    QFETCH(int, orientation);
    QFETCH(QString, size);
    // Chosen in Print Setup; the list report sets no orientation of its own.
    m_commands->service().printer().setPageOrientation(QPageLayout::Orientation(orientation));
    m_log->fill(PrintFixture::dcVolts(10));
    const QString pdf = pdfPath(QStringLiteral("orientation.pdf"));
    m_prompter->choose(pdf);
    m_commands->PrintList(m_log->log, m_log->grid, QStringLiteral("/logs/run.MAS"));
    QVERIFY(PdfText::info(pdf, QStringLiteral("size"), 1).startsWith(size));
}

// 250 readings give three trend pages. The first begins with the first reading and the third ends
// with the last one, 249 seconds later.
void TestFrmPrint::printGraphPrintsTheWholeLog()
{
    m_log->fill(PrintFixture::dcVolts(250));
    const QString pdf = pdfPath(QStringLiteral("printgraph.pdf"));
    m_prompter->choose(pdf);
    m_commands->PrintGraph(m_log->log, m_log->grid, QStringLiteral("/logs/run.MAS"));
    QCOMPARE(m_prompter->asked.size(), 2);
    QCOMPARE(m_prompter->asked[1].text, QStringLiteral("The pages were written to %1.").arg(pdf));
    const QStringList pages = PdfText::pages(pdf);
    QCOMPARE(pages.size(), 3);
    QVERIFY(pages[0].contains(u"09:05:07"));
    QVERIFY(pages[2].contains(u"09:09:16"));
    QVERIFY(PdfText::info(pdf, QStringLiteral("size"), 3).startsWith(u"842 x 595"));
}

// Plots the same windows through PlotTrend() on the real chart and on TrendScaleChart, and
// compares the scale each one holds afterwards. This keeps the two interchangeable for code that
// reads the scale back.
void TestFrmPrint::hiddenChartKeepsTheScaleAsTheStandInDoes()
{
    frmPrint *dialog = openDialog(0);
    ComponentModel::Dispatch &chart = dialog->toPrintTrend();
    QVERIFY(dialog->toPrintTrendControl());
    TrendScaleChart standIn;
    // Reads through the Dispatch interface, the one thing both charts have in common, so the same
    // code serves both.
    const auto value = [](ComponentModel::Dispatch &d, ComponentModel::DispId id) {
        QVariant v;
        ComponentModel::getProperty(d, id, &v);
        return v.toDouble();
    };
    // The windows are plotted in turn on the same two charts, so the scale left by one is the
    // starting point of the next. Reordering them changes what is tested.
    const std::vector<std::vector<ReadingRecord>> windows {
        {TestRecords::make(10, 1, 0, 100)},
        {TestRecords::make(10, 0, 0, 100), TestRecords::make(2, 3, 0, 100)},
        {TestRecords::make(10, 1, 0, 100), TestRecords::make(1, 0, 0, 100),
         TestRecords::make(10, 1, 0, 100)},
        {TestRecords::make(6, 0, 5, 100), TestRecords::make(12, 0, 0, 100)},
        {TestRecords::make(5, 7, 0, 100)},
    };
    // Each chart has its own unit text, kept outside the loop so that it too carries over from one
    // window to the next.
    QString unitA = QStringLiteral("V");
    QString unitB = QStringLiteral("V");
    for (const auto &records : windows) {
        // A new log for each window, so the plotted span is always the whole log, from 0 to count
        // - 1.
        ReadingLog log;
        for (const ReadingRecord &r : records)
            log.append(r);
        PlotTrend(chart, unitA, log, 0, log.count() - 1);
        PlotTrend(standIn, unitB, log, 0, log.count() - 1);
        QCOMPARE(unitA, unitB);
        for (const auto id : {Id::TopY, Id::BottomY, Id::Rightx, Id::LineWidth})
            QCOMPARE(value(chart, id), value(standIn, id));
    }
}

// This macro creates a QApplication, which the widgets need.
QTEST_MAIN(TestFrmPrint)
#include "tst_frmprint.moc"
