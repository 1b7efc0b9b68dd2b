// SPDX-License-Identifier: GPL-3.0-or-later
// History's view saved as PNG, SVG or PDF and printed on one page: the span
// shown under its heading, and nothing reported saved that was not.
#include "controlhost.h"
#include "filesizelimit.h"
#include "historychart.h"
#include "historytestsupport.h"
#include "historywindow.h"
#include "pdftext.h"
#include "picturefile.h"
#include "printservice.h"
#include "scriptedprompter.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>

namespace {

using namespace HistoryTest;

// The series' colours as SVG writes them.
const QString benchColour = QStringLiteral("#0000c0");
const QString fieldColour = QStringLiteral("#008c3c");

// Reduces each run of whitespace, line breaks included, to a single space and trims the ends. Text
// taken out of a PDF may be broken or spaced differently from the string that was drawn, so both
// sides of a comparison go through this.
QString simplified(const QString &text)
{
    return text.simplified();
}

// The times of day a text shows, in seconds after 14:30:00.
QList<int> timesIn(const QString &text)
{
    // Matches hour 14 with two-digit minutes and seconds: 14:31:40 gives (31 - 30) * 60 + 40 =
    // 100. The heading's times are written like 2:30:20 PM and do not match, so what is found in a
    // saved view comes from the time axis.
    static const QRegularExpression time(QStringLiteral("\\b14:(\\d\\d):(\\d\\d)\\b"));
    QList<int> found;
    for (const QRegularExpressionMatch &m : time.globalMatch(text))
        found.append((m.captured(1).toInt() - 30) * 60 + m.captured(2).toInt());
    return found;
}

} // namespace

// Each test gets a fresh window, prompter and print service from init(), while the two meters and
// the two temporary folders live as long as the class. A test scripts the answers to the questions
// first, then triggers saving or printing, then reads back the written file and what the prompter
// recorded.
class TestHistoryView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void chartDrawsAsTheScreenShowsIt();
    void headingNamesWhatIsShown_data();
    void headingNamesWhatIsShown();
    void savedFileIsWhatItSays_data();
    void savedFileIsWhatItSays();
    void savedSpanIsTheZoomedOne();
    void headingFollowsTheSpanDrawn();
    void printViewGivesOnePage();
    void refusedWriteSaysSoAndLeavesNoFile_data();
    void refusedWriteSaysSoAndLeavesNoFile();
    void screenshotForReview();

private:
    // Two meters over 100 s, Bench rising from 1 V and Field falling from
    // 3 V, zoomed to 20 s to 40 s.
    void zoomedTwoMeters();
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Holds the INI settings apart from m_dir, so the settings file does not turn up when a test
    // lists the folder it saves into.
    QTemporaryDir m_settings;
    QTemporaryDir m_dir;
    MeterLog m_bench;
    MeterLog m_field;
    // Listed in order of dependence: the print service is built on the prompter and the host, and
    // the window on all that precedes it. Members are destroyed in reverse, so the window goes
    // first even where cleanup() did not get to it.
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<ComponentModel::ControlHost> m_host;
    std::unique_ptr<PrintService> m_printing;
    std::unique_ptr<HistoryWindow> m_window;
};

void TestHistoryView::initTestCase()
{
    // The expected headings, such as 1/2/2024 2:30:00 PM, are in US English form, so the locale
    // must not be the machine's.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(m_settings.isValid());
    QVERIFY(m_dir.isValid());
    // Sends default-constructed QSettings objects to an INI file in the temporary folder. init()
    // and cleanup() clear those settings, which would otherwise wipe entries in the user's own
    // store. The organisation and application names below are needed for that default constructor.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    QCoreApplication::setOrganizationName(QStringLiteral("VoltariTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_historyview"));
}

void TestHistoryView::init()
{
    QSettings().clear();
    // The print service takes references to the prompter and the host, so both must exist before
    // it.
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_host = std::make_unique<ComponentModel::ControlHost>();
    m_printing = std::make_unique<PrintService>(*m_prompter, *m_host);
    // Never a real printer, whatever this machine has installed.
    m_printing->printer().setOutputFormat(QPrinter::PdfFormat);
    m_printing->printer().setOutputFileName({});
    m_window = std::make_unique<HistoryWindow>(m_bench.grid, m_bench.log);
    // The window gets its log's path through this function. The one-meter heading and the
    // suggested names run.png and run.pdf are derived from it; the tests do not create run.MAS
    // itself.
    m_window->setOutput(*m_prompter, *m_printing,
                        [this] { return path(QStringLiteral("run.MAS")); });
}

void TestHistoryView::cleanup()
{
    // Checked after each test: no question came that the script did not foresee, and no scripted
    // answer was left over.
    QVERIFY(!m_prompter->unscripted);
    QVERIFY(m_prompter->scriptDone());
    // Taken down in the reverse order of init(), and before the logs and grids are emptied,
    // because the window refers to all of them.
    m_window.reset();
    m_printing.reset();
    m_host.reset();
    m_prompter.reset();
    m_bench.log.clear();
    m_bench.grid.reset();
    m_field.log.clear();
    m_field.grid.reset();
    // The meters' folder serves the whole run. A file left behind would break the refused-write
    // test, which compares the folder's complete listing.
    for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot))
        QFile::remove(path(name));
    QSettings().clear();
}

void TestHistoryView::zoomedTwoMeters()
{
    for (int s = 0; s <= 100; ++s) {
        // Bench goes from 1 V to 2 V and Field from 3 V to 2 V, one reading a second. Field is
        // half a second later, so the two never share a time stamp.
        m_bench.add(volts(1000 + 10 * s, s));
        m_field.add(volts(3000 - 10 * s, s + 0.5));
    }
    m_window->renameMeter(0, QStringLiteral("Bench"));
    m_window->addMeter(QStringLiteral("Field"), m_field.grid, m_field.log);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Runs the event loop until the chart holds both meters; only then is the view set, so there
    // are two traces to draw in it.
    QTRY_COMPARE(m_window->chart()->series().size(), std::size_t(2));
    m_window->chart()->setView({seconds(20), seconds(40), 1.0, 3.0});
}

void TestHistoryView::chartDrawsAsTheScreenShowsIt()
{
    // What saved views and print draw is the screen's own painting.
    zoomedTwoMeters();
    HistoryChart *chart = m_window->chart();
    // Both pictures are in the same 32-bit format without alpha, so the comparison at the end is
    // of plain pixel colours.
    const QImage screen = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A new QImage is uninitialised. The two pictures can only match if paintView() covers the
    // whole area, background included.
    QImage drawn(chart->size(), QImage::Format_RGB32);
    {
        // The painter must be finished before the image is read, hence the inner block.
        QPainter p(&drawn);
        // A painter on an image does not start with the widget's font; without this the axis texts
        // could differ from the screen's.
        p.setFont(chart->font());
        chart->paintView(p, chart->size());
    }
    QCOMPARE(drawn.size(), screen.size());
    QVERIFY(drawn == screen);
}

void TestHistoryView::headingNamesWhatIsShown_data()
{
    QTest::addColumn<int>("meters");
    // Matters with two meters only: the one-meter row never adds Field to the window.
    QTest::addColumn<bool>("fieldShown");
    QTest::addColumn<QString>("heading");

    // One meter alone goes by its log's file.
    QTest::newRow("one meter") << 1 << true << "run.MAS: DC V";
    QTest::newRow("two meters") << 2 << true << "Bench, Field: DC V";
    QTest::newRow("one of two hidden") << 2 << false << "Bench: DC V";
}

void TestHistoryView::headingNamesWhatIsShown()
{
    QFETCH(int, meters);
    QFETCH(bool, fieldShown);
    QFETCH(QString, heading);

    for (int s = 0; s <= 10; ++s) {
        m_bench.add(volts(1000 + 10 * s, s));
        m_field.add(volts(3000 - 10 * s, s + 0.5));
    }
    if (meters == 2) {
        m_window->renameMeter(0, QStringLiteral("Bench"));
        const int field = m_window->addMeter(QStringLiteral("Field"), m_field.grid, m_field.log);
        m_window->meterBox(field)->setChecked(fieldShown);
    }
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_COMPARE(m_window->viewHeading().value(0), heading);
    // The same for each row although Field's readings run to 10.5 s, since the heading writes
    // whole seconds.
    QCOMPARE(m_window->viewHeading().value(1),
             QStringLiteral("1/2/2024 2:30:00 PM to 1/2/2024 2:30:10 PM"));
}

void TestHistoryView::savedFileIsWhatItSays_data()
{
    // The name picked in the file dialog, the index of the file type picked there (0 PNG, 1 SVG, 2
    // PDF), and the name expected on disk.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("written");

    QTest::newRow("png") << "view.png" << 0 << "view.png";
    QTest::newRow("svg") << "view.svg" << 1 << "view.svg";
    QTest::newRow("pdf") << "view.pdf" << 2 << "view.pdf";
    // The name's own extension decides over the file type chosen; a name
    // without one takes the type's.
    QTest::newRow("name over type") << "view.svg" << 0 << "view.svg";
    QTest::newRow("type for a bare name") << "view" << 2 << "view.pdf";
}

void TestHistoryView::savedFileIsWhatItSays()
{
    QFETCH(QString, chosen);
    QFETCH(int, filter);
    QFETCH(QString, written);

    zoomedTwoMeters();
    // The answer has to be scripted before the click, because the question is asked while the
    // click is being handled.
    m_prompter->choose(path(chosen), filter);
    QTest::mouseClick(m_window->saveViewButton(), Qt::LeftButton);
    // A save that works asks for the file and says nothing more; a second entry would be a
    // message, as in the refused-write test.
    QCOMPARE(m_prompter->asked.size(), 1);
    // Beside the log, named after it.
    const Prompter::FileRequest &asked = m_prompter->asked.front().request;
    QCOMPARE(asked.directory, m_dir.path());
    QCOMPARE(asked.fileName, QStringLiteral("run.png"));
    QVERIFY(QFile::exists(path(written)));

    const QStringList heading = m_window->viewHeading();
    QCOMPARE(heading.size(), 2);
    QVERIFY2(heading[0].startsWith(QStringLiteral("Bench, Field: ")), qPrintable(heading[0]));
    // The expected extension picks the reader below. The "name over type" row therefore fails in
    // the XML reader if PNG data is written under an .svg name.
    const QString suffix = QFileInfo(written).suffix();
    if (suffix == QLatin1String("png")) {
        const QImage image(path(written));
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), m_window->viewPicture().size);
        // Both traces are there, each in its colour.
        int bench = 0;
        int field = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // QColor::name() gives lower-case #rrggbb, the same form as the two colour
                // constants, so a plain string comparison will do.
                const QString name = image.pixelColor(x, y).name();
                bench += name == benchColour;
                field += name == fieldColour;
            }
        }
        // Only pixels of the pure trace colour are counted. Smoothed edges blend into the
        // background and text may vary, so this asks for a clear minimum, not an exact number.
        QVERIFY2(bench > 50 && field > 50,
                 qPrintable(QStringLiteral("%1, %2").arg(bench).arg(field)));
    } else if (suffix == QLatin1String("svg")) {
        QFile file(path(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString text;
        int traces = 0;
        QString colour; // of the group an element is in
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                // The colour is taken from the latest group opened and is not restored when a
                // group closes. A group naming neither stroke nor fill clears it, so its elements
                // are not counted as traces.
                const auto attributes = xml.attributes();
                if (xml.name() == QLatin1String("g"))
                    colour = attributes.value(QStringLiteral("stroke")).toString()
                        + attributes.value(QStringLiteral("fill")).toString();
                if ((xml.name() == QLatin1String("polyline") || xml.name() == QLatin1String("path"))
                    && colour.contains(benchColour))
                    ++traces;
            } else if (xml.isCharacters()) {
                // Each run of characters gets a line of its own. The heading is searched for
                // unsimplified, so each heading line must be written as one unbroken text.
                text += xml.text().toString() + u'\n';
            }
        }
        // A parse error also ends the loop, so without this check a broken file would be judged on
        // the part read before the error.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY2(traces > 10, qPrintable(QString::number(traces)));
        QVERIFY2(text.contains(heading[0]), qPrintable(text));
        QVERIFY2(text.contains(heading[1]), qPrintable(text));
    } else {
        QCOMPARE(PdfText::info(path(written), QStringLiteral("Pages")), QStringLiteral("1"));
        const QString text = simplified(PdfText::pages(path(written)).join(u' '));
        QVERIFY2(text.contains(simplified(heading[0])), qPrintable(text));
        QVERIFY2(text.contains(simplified(heading[1])), qPrintable(text));
    }
}

void TestHistoryView::savedSpanIsTheZoomedOne()
{
    zoomedTwoMeters();
    m_prompter->choose(path(QStringLiteral("span.pdf")), 2);
    // saveView() returns the name of the file written, and an empty string if nothing was saved.
    QVERIFY(!m_window->saveView().isEmpty());
    QCOMPARE(m_window->viewHeading().value(1),
             QStringLiteral("1/2/2024 2:30:20 PM to 1/2/2024 2:30:40 PM"));
    // Every time the axis shows lies in the span zoomed to; the whole
    // log would reach 14:31:40.
    const QList<int> times = timesIn(PdfText::pages(path(QStringLiteral("span.pdf"))).join(u' '));
    // Makes sure the axis labels were found at all; with an empty list the loop below would pass
    // without checking anything.
    QVERIFY(times.size() >= 4);
    for (int t : times)
        QVERIFY2(t >= 20 && t <= 40, qPrintable(QString::number(t)));
}

void TestHistoryView::headingFollowsTheSpanDrawn()
{
    // Live readings move the span while the file is being chosen: the
    // heading says the span the chart is drawn with.
    zoomedTwoMeters();
    const Picture picture = m_window->viewPicture();
    // Moved after the picture was taken but before it is written. A heading fixed by viewPicture()
    // would still say 2:30:20 PM to 2:30:40 PM; 60 s and 70 s must give 2:31:00 PM and 2:31:10 PM.
    m_window->chart()->setView({seconds(60), seconds(70), 1.0, 3.0});
    const QString pdf = path(QStringLiteral("moved.pdf"));
    // An empty string from write() means success; otherwise it is the error text, which the
    // comparison then prints.
    QCOMPARE(PictureFile::write(picture, pdf, PictureFile::Format::Pdf), QString());
    const QString text = simplified(PdfText::pages(pdf).join(u' '));
    QVERIFY2(text.contains(QStringLiteral("1/2/2024 2:31:00 PM to 1/2/2024 2:31:10 PM")),
             qPrintable(text));
}

void TestHistoryView::printViewGivesOnePage()
{
    zoomedTwoMeters();
    // No file set for the PDF printer: it is asked for beside the log.
    const QString pdf = path(QStringLiteral("printed.pdf"));
    m_prompter->choose(pdf);
    QTest::mouseClick(m_window->printViewButton(), Qt::LeftButton);
    // First the question for the file, then a message that names the file printed to.
    QCOMPARE(m_prompter->asked.size(), 2);
    QCOMPARE(m_prompter->asked[0].request.fileName, QStringLiteral("run.pdf"));
    QVERIFY2(m_prompter->asked[1].text.contains(QDir::toNativeSeparators(pdf)),
             qPrintable(m_prompter->asked[1].text));
    QCOMPARE(PdfText::info(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
    // A view wider than high goes on a landscape sheet.
    const QList<PdfText::Page> pages = PdfText::words(pdf);
    QCOMPARE(pages.size(), 1);
    QVERIFY(pages[0].size.width() > pages[0].size.height());
    const QString text = simplified(PdfText::pages(pdf).join(u' '));
    QVERIFY2(text.contains(simplified(m_window->viewHeading().value(1))), qPrintable(text));
}

void TestHistoryView::refusedWriteSaysSoAndLeavesNoFile_data()
{
    QTest::addColumn<bool>("print");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fullDisk");

    // No test creates a folder called gone, so there is nowhere to write. In the rows with a full
    // disk the place is good and the size limit alone makes the write fail.
    QTest::newRow("missing folder") << false << "gone/view.png" << false;
    QTest::newRow("a file for a folder") << false << "plain.txt/view.svg" << false;
    QTest::newRow("full disk png") << false << "view.png" << true;
    QTest::newRow("full disk pdf") << false << "view.pdf" << true;
    QTest::newRow("print, missing folder") << true << "gone/printed.pdf" << false;
    QTest::newRow("print, full disk") << true << "printed.pdf" << true;
}

void TestHistoryView::refusedWriteSaysSoAndLeavesNoFile()
{
    QFETCH(bool, print);
    QFETCH(QString, name);
    QFETCH(bool, fullDisk);

    zoomedTwoMeters();
    // Made for every row: it stands in the way of plain.txt/view.svg, and it is the one file
    // expected in the folder at the end.
    QFile plain(path(QStringLiteral("plain.txt")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString target = path(name);
    m_prompter->choose(target);
    QString saved;
    {
        // Files may grow to 256 bytes in the full-disk rows and are unlimited in the others. The
        // limit goes out of scope before the checks, so it covers just the save or print.
        FileSizeLimit limit(fullDisk ? 256 : RLIM_INFINITY);
        // Without a limit in force the write would succeed and the row would test nothing.
        QVERIFY(!fullDisk || limit.isActive());
        if (print)
            m_window->printView();
        else
            saved = m_window->saveView();
    }
    // Tells something for the saving rows only; printView() returns no name, so for printing the
    // string is still empty from its declaration.
    QVERIFY(saved.isEmpty());
    QCOMPARE(m_prompter->asked.size(), 2);
    const ScriptedPrompter::Asked &told = m_prompter->asked[1];
    QCOMPARE(told.icon, Prompter::Icon::Warning);
    QVERIFY2(told.text.contains(QDir::toNativeSeparators(target)), qPrintable(told.text));
    QVERIFY(!QFile::exists(target));
    // Not even a temporary file is left beside it.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("plain.txt")});
}

void TestHistoryView::screenshotForReview()
{
    // VOLTARI_HISTORY_VIEW_SCREENSHOT=PATH saves the view of two meters.
    const QString shot = qEnvironmentVariable("VOLTARI_HISTORY_VIEW_SCREENSHOT");
    if (shot.isEmpty())
        QSKIP("VOLTARI_HISTORY_VIEW_SCREENSHOT names no file");
    // Ten minutes of two supplies drifting apart, zoomed to four of them.
    for (int s = 0; s < 600; ++s) {
        m_bench.add(volts(int(5000 + 40 * std::sin(s / 40.0)), s));
        m_field.add(volts(int(4930 + 60 * std::sin(s / 25.0) - s / 10), s + 0.5));
    }
    m_window->renameMeter(0, QStringLiteral("bench-psu"));
    m_window->addMeter(QStringLiteral("field-unit-2"), m_field.grid, m_field.log);
    // Chosen so that each limit is crossed in the zoomed span: Bench peaks at 5.04 V near 314 s,
    // above 5.03 V, and Field dips to about 4.84 V near 275 s, below 4.85 V.
    m_window->setLimits(QStringLiteral("DC V"), {4.85, 5.03});
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_COMPARE(m_window->chart()->series().size(), std::size_t(2));
    m_window->chart()->setView({seconds(120), seconds(360), 4.8, 5.1});
    m_prompter->choose(shot, 0);
    // The path given needs an extension of its own, as a bare name would be written with the
    // chosen type's extension added.
    QCOMPARE(m_window->saveView(), shot);
}

QTEST_MAIN(TestHistoryView)
#include "tst_historyview.moc"
