// SPDX-License-Identifier: GPL-3.0-or-later
#include "clicommand.h"
#include "logfileio.h"
#include "pdftext.h"
#include "printtestsupport.h"

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// voltari-cli print, run in this process (which has the GUI application the
// fonts need), and the program's own argument checks.
class TestPrintCommand : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests. The expected dates and times on the pages are in the American
    // form, so the locale is fixed here whatever the system uses.
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void listOfAllPages();
    void graphPages();
    void graphOnTheLastKindsScale();
    void rangeWithoutPages();
    void unreadableLog();
    void programRefusesBadArguments();

private:
    // Returns the path of the new log, or an empty string when writing failed.
    QString writeLog(const QString &name, int readings);

    // One folder serves all tests, so each uses file names of its own. rangeWithoutPages depends
    // on this when it checks that its PDF does not exist.
    QTemporaryDir m_dir;
};

void TestPrintCommand::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(m_dir.isValid());
}

QString TestPrintCommand::writeLog(const QString &name, int readings)
{
    const QString path = m_dir.filePath(name);
    const std::vector<ReadingRecord> records = PrintFixture::dcVolts(readings);
    if (!WriteLogFile(path, records).ok)
        return {};
    return path;
}

// The logs named here are not created. The expected result is still a usage error and not the
// failure that unreadableLog expects, so the arguments must be judged before the log is opened.
void TestPrintCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");

    QTest::newRow("nothing") << QStringList {};
    QTest::newRow("no form") << QStringList {"a.MAS", "b.pdf"};
    QTest::newRow("both forms") << QStringList {"--list", "--graph", "a.MAS", "b.pdf"};
    QTest::newRow("no output") << QStringList {"--list", "a.MAS"};
    QTest::newRow("one file too many") << QStringList {"--list", "a.MAS", "b.pdf", "c.pdf"};
    QTest::newRow("not a PDF") << QStringList {"--list", "a.MAS", "b.xls"};
    QTest::newRow("unknown option") << QStringList {"--list", "--all", "a.MAS", "b.pdf"};
    // The option comes last, so no argument follows that could be taken for its range.
    QTest::newRow("--pages without a range") << QStringList {"--list", "a.MAS", "b.pdf", "--pages"};
}

void TestPrintCommand::usageErrors()
{
    QFETCH(QStringList, args);
    QCOMPARE(Cli::print(args), int(Cli::UsageError));
}

void TestPrintCommand::listOfAllPages()
{
    const QString log = writeLog(QStringLiteral("list.MAS"), 100);
    const QString pdf = m_dir.filePath(QStringLiteral("list.pdf"));
    QCOMPARE(Cli::print({QStringLiteral("--list"), log, pdf}), int(Cli::Success));

    const QStringList pages = PdfText::pages(pdf);
    QCOMPARE(pages.size(), 3);
    const QString date = QLocale().toString(QDate::currentDate(), QStringLiteral("M/d/yyyy"));
    for (const QString &page : pages) {
        QVERIFY(page.contains(QStringLiteral("File Name: ") + log));
        QVERIFY(page.contains(QStringLiteral("Print Date: ") + date));
    }
    // The readings are one second apart from 9:05:07, so the last of 100 comes 99 seconds later,
    // at 9:06:46. Finding the two on the first and the last page shows that the list is complete
    // at both ends.
    QVERIFY(pages[0].contains(u"9:05:07 AM"));
    QVERIFY(pages[2].contains(u"9:06:46 AM"));
}

void TestPrintCommand::graphPages()
{
    const QString log = writeLog(QStringLiteral("graph.MAS"), 250);
    const QString pdf = m_dir.filePath(QStringLiteral("graph.pdf"));
    QCOMPARE(Cli::print({QStringLiteral("--graph"), QStringLiteral("--pages"),
                         QStringLiteral("3,1-"), log, pdf}),
             int(Cli::Success));
    const QStringList pages = PdfText::pages(pdf);
    QCOMPARE(pages.size(), 2);
    // Reading 201 is 200 seconds after 09:05:07, at 09:08:27, and reading 250 is at 09:09:16. The
    // end of the log is therefore on the first printed page and its start on the second: the pages
    // keep the order of the range.
    QVERIFY(pages[0].contains(u"09:08:27"));
    QVERIFY(pages[0].contains(u"09:09:16"));
    QVERIFY(pages[1].contains(u"09:05:07"));
    QVERIFY(pages[1].contains(u"6V"));
    // The size of an A4 sheet in points, with the long side across.
    QVERIFY(PdfText::info(pdf, QStringLiteral("size"), 1).startsWith(u"842 x 595"));
}

void TestPrintCommand::graphOnTheLastKindsScale()
{
    // One-range currents, then kilohertz: the page's axis is the kilohertz
    // one, not the ±1000 the currents would have left.
    std::vector<ReadingRecord> records;
    // The first ten records are of one kind and the last ten of another. Times are fractions of a
    // day, so i / 86400.0 puts the records one second apart.
    for (int i = 0; i < 20; ++i)
        records.push_back(TestRecords::make(i < 10 ? 1 : 6, 0, 3, 500, 0, 0, PrintFixture::Day,
                                            PrintFixture::timeOfDay(9, 5, 7) + i / 86400.0));
    const QString log = m_dir.filePath(QStringLiteral("kinds.MAS"));
    QVERIFY(WriteLogFile(log, records).ok);
    const QString pdf = m_dir.filePath(QStringLiteral("kinds.pdf"));
    QCOMPARE(Cli::print({QStringLiteral("--graph"), log, pdf}), int(Cli::Success));
    const QStringList pages = PdfText::pages(pdf);
    QCOMPARE(pages.size(), 1);
    // On failure the whole text of the page is printed, which shows the scale that was drawn
    // instead.
    QVERIFY2(pages[0].contains(u"60kHz"), qPrintable(pages[0]));
    QVERIFY(!pages[0].contains(u"1000"));
}

void TestPrintCommand::rangeWithoutPages()
{
    const QString log = writeLog(QStringLiteral("short.MAS"), 100);
    const QString pdf = m_dir.filePath(QStringLiteral("none.pdf"));
    // The range is well formed, but 100 readings fill three list pages, as listOfAllPages shows,
    // so page 7 does not exist. That is a failure and not a usage error, and no PDF may be left
    // behind.
    QCOMPARE(Cli::print({QStringLiteral("--list"), QStringLiteral("--pages=7"), log, pdf}),
             int(Cli::Failure));
    QVERIFY(!QFile::exists(pdf));
}

void TestPrintCommand::unreadableLog()
{
    // The arguments are in order and only the log is missing, hence Failure.
    QCOMPARE(Cli::print({QStringLiteral("--graph"), m_dir.filePath(QStringLiteral("missing.MAS")),
                         m_dir.filePath(QStringLiteral("x.pdf"))}),
             int(Cli::Failure));
}

void TestPrintCommand::programRefusesBadArguments()
{
    QProcess cli;
    // The other tests call Cli::print directly. This one starts the built program, to check what
    // only it shows: the exit code and the text on standard error.
    cli.start(QStringLiteral(VOLTARI_BIN_DIR "/voltari-cli"),
              {QStringLiteral("print"), QStringLiteral("--list"), QStringLiteral("a.MAS")});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), int(Cli::UsageError));
    // Compared as a whole, so one additional line of output would fail the test.
    QCOMPARE(cli.readAllStandardError(),
             "voltari-cli: print takes a log file and a .pdf file\n"
             "Try 'voltari-cli print --help'.\n");
}

QTEST_MAIN(TestPrintCommand)
#include "tst_printcommand.moc"
