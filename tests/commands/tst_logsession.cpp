// SPDX-License-Identifier: GPL-3.0-or-later
#include "logfileio.h"
#include "sessionfixture.h"
#include "showreading.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

// The commands that have to be refused while the session is busy. A new one needs a case in run()
// and a row in commandsWaitWhileALogIsListed_data(), which serves both waiting tests.
enum class Command { New, Open, OpenFile, Save, SaveAs, Export, Recover };

} // namespace

// QFETCH and addColumn need the type registered, and the macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Command)

// The log session without a window: the state it holds, what its commands
// do to it, and that they wait while the log is being listed or exported.
class TestLogSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SessionFixture::setUpApplication(); }
    // Runs before each test and each data row, so each starts with its own session and prompter;
    // cleanup() closes them again.
    void init() { m_f.open(); }
    void cleanup();

    void startsUntitledAndClean();
    void readingsMakeTheLogModified();
    void captionFollowsTheLogsFile();
    void openedLogIsListedAsReceived();
    void commandsWaitWhileALogIsListed_data();
    void commandsWaitWhileALogIsListed();
    void commandsWaitWhileAnExportRuns_data();
    void commandsWaitWhileAnExportRuns();
    void closingWaitsForTheExport();
    void closingDuringTheListingGoesOn();
    void namedFileIsNotOpenedOverUnsavedReadings();
    void namedFileKeepsItsFullPath();
    void recoveryDoesNotReplaceUnsavedReadings();
    void shutDownRetiresTheJournal();

private:
    // Valid only between m_f.open() and m_f.close(); do not keep the reference beyond a test.
    LogSession &session() { return *m_f.session; }
    ScriptedPrompter &prompter() { return *m_f.prompter; }
    // A log file of `count` readings in the documents folder.
    QString logFile(const QString &name, int count);
    // Runs `command` with nothing scripted; returns what it returned.
    bool run(Command command);

    SessionFixture m_f;
};

// Fails any test in which the session asked more than was scripted. The flag is copied before
// close(), as the prompter belongs to the fixture, and checked after it, because a failing
// QVERIFY2 returns at once and would skip the closing.
void TestLogSession::cleanup()
{
    const bool unscripted = m_f.prompter->unscripted;
    m_f.close();
    QVERIFY2(!unscripted, "the session asked something the test did not expect");
}

QString TestLogSession::logFile(const QString &name, int count)
{
    const QString path = m_f.path(name);
    const std::vector<ReadingRecord> records = JournalBytes::readings(count, 100);
    // QVERIFY cannot be used in a function that returns a value, so a failed write ends the whole
    // program.
    if (!WriteLogFile(path, records).ok)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

bool TestLogSession::run(Command command)
{
    switch (command) {
    case Command::New:
        return session().newLog();
    case Command::Open:
        return session().open();
    case Command::OpenFile:
        // Writes other.MAS before the session is even asked, so this file exists although the
        // command is refused.
        return session().openFile(logFile(QStringLiteral("other.MAS"), 2));
    case Command::Save:
        return session().save();
    case Command::SaveAs:
        return session().saveAs();
    case Command::Export:
        return session().exportLog();
    case Command::Recover:
        return session().recoverJournal();
    }
    return false;
}

void TestLogSession::startsUntitledAndClean()
{
    QCOMPARE(session().fileName(), QStringLiteral("default.mas"));
    QVERIFY(!session().isModified());
    QCOMPARE(session().caption(), m_f.untitledCaption());
    QCOMPARE(session().busy(), LogSession::Busy::None);
    QVERIFY(session().readyForReadings());
    QCOMPARE(session().log().count(), 0);
    // An empty log already has two grid rows. They come on top of the readings: 150 readings give
    // 152.
    QCOMPARE(session().grid().gridRowCount(), 2);
    // No journal exists until there is a reading to keep.
    QCOMPARE(session().journal().journalPath(), QString());
    // Nothing unsaved: closing asks nothing.
    QVERIFY(session().mayClose());
    QVERIFY(prompter().asked.isEmpty());
}

void TestLogSession::readingsMakeTheLogModified()
{
    QSignalSpy added(&session(), &LogSession::readingAdded);
    m_f.receive(101);
    QVERIFY(session().isModified());
    QCOMPARE(added.size(), 101);
    QCOMPARE(session().log().count(), 101);
    QCOMPARE(session().grid().readingRowCount(), 101);
    // The window ends at count - 1 and starts at count - 99. For 101 readings that is 100 and 2.
    QCOMPARE(session().windowStart(), 2);
    QCOMPARE(session().windowEnd(), 100);
    QCOMPARE(session().caption(), m_f.untitledCaption());
    // All 101 readings share one journal.
    QCOMPARE(m_f.journalFiles().size(), 1);
}

void TestLogSession::captionFollowsTheLogsFile()
{
    QSignalSpy captions(&session(), &LogSession::captionChanged);
    const QString saved = m_f.path(QStringLiteral("saved.MAS"));
    m_f.receive(3);
    prompter().choose(saved);
    QVERIFY(session().saveAs());
    QCOMPARE(session().fileName(), saved);
    QCOMPARE(session().caption(), QStringLiteral("Voltari//") + saved);
    QCOMPARE(captions.last().at(0).toString(), session().caption());

    // The log has just been saved, so New must not ask. Nothing is scripted for it, and cleanup()
    // would report a question.
    QVERIFY(session().newLog());
    QCOMPARE(session().fileName(), QStringLiteral("default.mas"));
    QCOMPARE(captions.last().at(0).toString(), m_f.untitledCaption());

    const QString other = logFile(QStringLiteral("other.MAS"), 2);
    prompter().choose(other);
    QVERIFY(session().open());
    QCOMPARE(captions.last().at(0).toString(), QStringLiteral("Voltari//") + other);
    QCOMPARE(session().caption(), QStringLiteral("Voltari//") + other);
}

void TestLogSession::openedLogIsListedAsReceived()
{
    const QString file = logFile(QStringLiteral("log.MAS"), 150);
    // The spies must be in place before open(), which emits replayStarted and the first trend
    // window before it returns; the checks below run without an event loop in between.
    QSignalSpy started(&session(), &LogSession::replayStarted);
    QSignalSpy finished(&session(), &LogSession::replayFinished);
    QSignalSpy moved(&session(), &LogSession::trendWindowChanged);
    QSignalSpy busy(&session(), &LogSession::busyChanged);
    prompter().choose(file);
    QVERIFY(session().open());
    QCOMPARE(session().busy(), LogSession::Busy::Replaying);
    QVERIFY(!session().readyForReadings());
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().at(0).toInt(), 150);
    // The newest window at once, the scroll bar at its end.
    const auto window = moved.last().at(0).value<TrendWindow>();
    // By the same rule as for received readings, 150 - 99 = 51 and 150 - 1 = 149. The scroll bar's
    // maximum equals the start of this newest window.
    QCOMPARE(window.start, 51);
    QCOMPARE(window.end, 149);
    QCOMPARE(window.scrollMax, 51);
    QVERIFY(window.movesScrollBar);
    // The listing goes on in the event loop, which this macro runs while it waits.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(busy.last().at(0).value<LogSession::Busy>(), LogSession::Busy::None);

    QCOMPARE(session().fileName(), file);
    QVERIFY(!session().isModified());
    QCOMPARE(m_f.logBytes(), TestRecords::bytesOf(JournalBytes::readings(150, 100)));
    // Builds the expected result by sending the same records one after another through
    // ShowReading() and AddGridRow(). One panel is used for all of them, so anything it carries
    // from one reading to the next is carried here too.
    PanelState panel;
    LogGridModel reference;
    for (const ReadingRecord &r : JournalBytes::readings(150, 100)) {
        ShowReading(panel, r);
        reference.AddGridRow(panel, r);
    }
    QCOMPARE(session().grid().gridRowCount(), 152);
    // Readings fill rows 1 to 150. Row 0 and the last row are not compared.
    for (int row = 1; row <= 150; ++row)
        for (int c = 0; c < LogGridModel::ColumnCount; ++c)
            QCOMPARE(session().grid().cellText(row, c), reference.cellText(row, c));
    QCOMPARE(session().panel().mainText.text(QLocale()), panel.mainText.text(QLocale()));
    QCOMPARE(session().windowStart(), 51);
    QCOMPARE(session().windowEnd(), 149);
    // A log read from its file has nothing to journal.
    QCOMPARE(m_f.journalFiles(), QStringList());
}

void TestLogSession::commandsWaitWhileALogIsListed_data()
{
    QTest::addColumn<Command>("command");
    QTest::newRow("New") << Command::New;
    QTest::newRow("Open") << Command::Open;
    QTest::newRow("a named file") << Command::OpenFile;
    QTest::newRow("Save") << Command::Save;
    QTest::newRow("Save As") << Command::SaveAs;
    QTest::newRow("Export") << Command::Export;
    QTest::newRow("recovery") << Command::Recover;
}

void TestLogSession::commandsWaitWhileALogIsListed()
{
    QFETCH(Command, command);
    const QString file = logFile(QStringLiteral("log.MAS"), 50);
    // No events are processed between here and the command, so the listing cannot finish before
    // the command is tried.
    QVERIFY(session().openFile(file));
    QCOMPARE(session().busy(), LogSession::Busy::Replaying);
    const QString caption = session().caption();

    // Nothing is scripted, so the command has to be refused before it asks for a file name or
    // about saving.
    QVERIFY(!run(command));
    QCOMPARE(session().busy(), LogSession::Busy::Replaying);
    QVERIFY(prompter().asked.isEmpty());
    QCOMPARE(session().fileName(), file);
    QCOMPARE(session().caption(), caption);
    QCOMPARE(session().log().count(), 50);
    // Save, Save As and Export must not have written a file: log.MAS is the only one, joined by
    // other.MAS when run() itself created it.
    QCOMPARE(QDir(m_f.documents()).entryList(QDir::Files).size(),
             command == Command::OpenFile ? 2 : 1);

    // The refused command must not have cut the listing short; all 50 rows still arrive.
    QTRY_COMPARE(session().busy(), LogSession::Busy::None);
    QCOMPARE(session().grid().readingRowCount(), 50);
}

void TestLogSession::commandsWaitWhileAnExportRuns_data()
{
    commandsWaitWhileALogIsListed_data();
}

void TestLogSession::commandsWaitWhileAnExportRuns()
{
    QFETCH(Command, command);
    m_f.receive(300);
    const QString csv = m_f.path(QStringLiteral("log.csv"));
    QSignalSpy finished(&session(), &LogSession::exportFinished);
    QSignalSpy started(&session(), &LogSession::exportStarted);
    prompter().choose(csv);
    // Returns as soon as the export has begun. The session stays in Busy::Exporting until
    // exportFinished.
    QVERIFY(session().exportLog());
    QCOMPARE(session().busy(), LogSession::Busy::Exporting);
    QVERIFY(!session().readyForReadings());
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().at(0).toInt(), 300);
    // Export has already asked for its file name, so the command is measured against this count
    // rather than against zero.
    const qsizetype asked = prompter().asked.size();

    QVERIFY(!run(command));
    QCOMPARE(prompter().asked.size(), asked);
    // Exporting does not count as saving; the readings are still unsaved.
    QVERIFY(session().isModified());
    QCOMPARE(session().fileName(), QStringLiteral("default.mas"));
    QCOMPARE(session().log().count(), 300);

    // wait() runs the event loop and needs the signal to arrive during the call. The export cannot
    // report its end earlier, as no events have been handled since it began.
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.first().at(0).toBool(), true);
    QCOMPARE(session().busy(), LogSession::Busy::None);
    QCOMPARE(prompter().texts().last(),
             QStringLiteral("Export to:") + csv + QStringLiteral(" complete."));
    QVERIFY(QFileInfo(csv).size() > 0);
}

void TestLogSession::closingWaitsForTheExport()
{
    m_f.receive(300);
    QSignalSpy finished(&session(), &LogSession::exportFinished);
    QSignalSpy closeRequested(&session(), &LogSession::closeRequested);
    prompter().choose(m_f.path(QStringLiteral("log.xls")));
    QVERIFY(session().exportLog());

    // The file is finished first: no question now, one once it is.
    QVERIFY(!session().mayClose());
    // A second refusal on purpose: two attempts to close during one export must lead to a single
    // closeRequested.
    QVERIFY(!session().mayClose());
    QCOMPARE(prompter().texts(), QStringList {QStringLiteral("file:Export to:")});
    QVERIFY(finished.wait(60000));
    QCOMPARE(closeRequested.size(), 1);
    // The request only invites the caller to try again. The question about saving, held back until
    // now, is asked by the next mayClose().
    prompter().answer(Prompter::Answer::No);
    QVERIFY(session().mayClose());
    QCOMPARE(prompter().texts().last(), QStringLiteral("Save before quit?"));

    // An export nobody tried to close during asks for no close.
    prompter().choose(m_f.path(QStringLiteral("again.xls")));
    QVERIFY(session().exportLog());
    QVERIFY(finished.wait(60000));
    // Still 1: the earlier attempt was used up by the first export and does not carry over to this
    // one.
    QCOMPARE(closeRequested.size(), 1);
}

void TestLogSession::closingDuringTheListingGoesOn()
{
    QVERIFY(session().openFile(logFile(QStringLiteral("log.MAS"), 50)));
    QCOMPARE(session().busy(), LogSession::Busy::Replaying);
    // Unlike an export, a listing does not hold up closing. The log came from its file and is
    // unmodified, so there is nothing to ask either.
    QVERIFY(session().mayClose());
    QVERIFY(prompter().asked.isEmpty());
}

void TestLogSession::namedFileIsNotOpenedOverUnsavedReadings()
{
    m_f.receive(3);
    // Noted beforehand, to show at the end that the very same journal is still there and was not
    // replaced.
    const QString journal = session().journal().journalPath();
    // Opening by name does not offer to save as Open does; with unsaved readings it simply
    // refuses.
    QVERIFY(!session().openFile(logFile(QStringLiteral("log.MAS"), 2)));
    QVERIFY(prompter().asked.isEmpty());
    QVERIFY(session().isModified());
    QCOMPARE(session().fileName(), QStringLiteral("default.mas"));
    QCOMPARE(session().log().count(), 3);
    QCOMPARE(m_f.journalFiles(), QStringList(QFileInfo(journal).fileName()));
}

void TestLogSession::namedFileKeepsItsFullPath()
{
    // Given by the name an untitled log has, relative to the current folder.
    const QString file = logFile(QStringLiteral("default.mas"), 2);
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_f.documents()));
    // The result is kept and checked only after the current folder is restored. A QVERIFY failing
    // here would return early and leave the later tests in the wrong folder.
    const bool opened = session().openFile(QStringLiteral("default.mas"));
    QDir::setCurrent(before);
    QVERIFY(opened);
    // The bare name would be indistinguishable from an untitled log, which is also called
    // default.mas. The absolute path is what lets Save know it has a file.
    QCOMPARE(session().fileName(), file);
    QCOMPARE(session().caption(), QStringLiteral("Voltari//") + QDir::toNativeSeparators(file));
    QSignalSpy listed(&session(), &LogSession::replayFinished);
    // The session is not ready for readings while it lists the file, so this has to finish before
    // the next one is received.
    QVERIFY(listed.wait());
    // Its own file: Save writes there without asking for a name.
    m_f.receive(1);
    QVERIFY(session().save());
    QVERIFY(prompter().asked.isEmpty());
    // Two readings from the file and one received, 72 bytes.
    QCOMPARE(QFileInfo(file).size(), 3 * 24);
}

void TestLogSession::recoveryDoesNotReplaceUnsavedReadings()
{
    // A journal another run left behind, and readings of this run.
    QVERIFY(QDir().mkpath(m_f.state()));
    const QString left = QDir(m_f.state()).filePath(QStringLiteral("20240102-143000-1-0.journal"));
    QVERIFY(JournalBytes::write(
        left, JournalBytes::header() + TestRecords::bytesOf(JournalBytes::readings(2))));
    // Starting at index 10 makes these readings differ from the two in the journal left behind.
    m_f.receive(3, 10);
    QVERIFY(!session().recoverJournal());
    QVERIFY(prompter().asked.isEmpty());
    QCOMPARE(session().log().count(), 3);
    // The journal left behind and the session's own. A refused recovery leaves both, so the older
    // one can be offered again later.
    QCOMPARE(m_f.journalFiles().size(), 2);
}

void TestLogSession::shutDownRetiresTheJournal()
{
    m_f.receive(3);
    QCOMPARE(m_f.journalFiles().size(), 1);
    // Cancel stops the closing, and the journal has to stay because the readings are still
    // unsaved.
    prompter().answer(Prompter::Answer::Cancel);
    QVERIFY(!session().mayClose());
    QCOMPARE(m_f.journalFiles().size(), 1);
    prompter().answer(Prompter::Answer::No);
    // No permits closing but does not remove the journal yet. That is left to shutDown(), so if
    // the program died in between, the readings could still be recovered.
    QVERIFY(session().mayClose());
    QCOMPARE(m_f.journalFiles().size(), 1);
    session().shutDown();
    QCOMPARE(m_f.journalFiles(), QStringList());
}

QTEST_GUILESS_MAIN(TestLogSession)
#include "tst_logsession.moc"
