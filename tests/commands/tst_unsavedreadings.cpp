// SPDX-License-Identifier: GPL-3.0-or-later
#include "logfileio.h"
#include "sessionfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

// Where the unsaved readings come from: received in this run, or restored
// at start-up from the journal a run that ended uncleanly left.
enum class Start { Received, Recovered };
enum class Command { New, Open, Close, Recovery };
// What became of the journal that held them.
enum class Left { Kept, Retired, Declined };

} // namespace

Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Left)

// Every command that can drop unsaved readings, with every answer and a
// save that was cancelled, failed or done: the readings and their journal
// go only once they were written to a file or the user gave them up.
class TestUnsavedReadings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SessionFixture::setUpApplication(); }
    void init() { m_f.open(); }
    void cleanup();

    void table_data();
    void table();
    void dismissedRecoveryIsOfferedAgain();

private:
    LogSession &session() { return *m_f.session; }
    // Three unsaved readings in a log without a file, and their journal:
    // received now, or left by a run that crashed and recovered (or offered
    // only, for the recovery's own rows).
    void prepare(Start start, bool recover);
    void script(const QStringList &steps);

    SessionFixture m_f;
};

void TestUnsavedReadings::cleanup()
{
    const bool unscripted = m_f.prompter->unscripted;
    m_f.close();
    QVERIFY2(!unscripted, "the session asked something the test did not expect");
}

void TestUnsavedReadings::prepare(Start start, bool recover)
{
    m_f.receive(3);
    if (start == Start::Received)
        return;
    // Ends without a clean exit, as a crash would; the next start finds
    // the journal.
    m_f.reopen();
    QCOMPARE(m_f.journalFiles().size(), 1);
    if (!recover)
        return;
    m_f.prompter->answer(Prompter::Answer::Yes);
    QVERIFY(session().recoverJournal());
    QTRY_COMPARE(session().busy(), LogSession::Busy::None);
    m_f.prompter->asked.clear();
}

void TestUnsavedReadings::script(const QStringList &steps)
{
    m_f.prompter->play(steps, [this](const QString &name) { return m_f.path(name); });
}

void TestUnsavedReadings::table_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<Command>("command");
    // Answers in order: "Yes", "No", "Cancel" for questions; a file name
    // for a dialog, "-" for a cancelled one. Saves into "gone/", a folder
    // that does not exist, fail. "b.MAS" holds two readings of its own.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("asked"); // questions, dialogs, "critical" for a failure
    QTest::addColumn<int>("count"); // 3: the unsaved readings; 2: b.MAS's
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QString>("name"); // the log's file; empty: untitled
    QTest::addColumn<Left>("journal");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("written"); // new files holding the readings

    using L = QStringList;
    const QString quit = QStringLiteral("Save before quit?");
    const QString reload = QStringLiteral("Save old file before reloading?");
    const QString save = QStringLiteral("file:Save As");
    const QString open = QStringLiteral("file:Open");
    const QString critical = QStringLiteral("critical");
    const QString none;
    const L nothing;
    const L a {"a.MAS"};

    for (const Start start : {Start::Received, Start::Recovered}) {
        const char *from = start == Start::Received ? "received" : "recovered";
        const auto row = [from](const char *what) -> QTestData & {
            return QTest::addRow("%s, %s", from, what);
        };

        row("New, Cancel") << start << Command::New << L {"Cancel"} << L {quit} << 3 << true << none
                           << Left::Kept << false << nothing;
        row("New, No") << start << Command::New << L {"No"} << L {quit} << 0 << false << none
                       << Left::Retired << false << nothing;
        row("New, Yes, save cancelled") << start << Command::New << L {"Yes", "-"} << L {quit, save}
                                        << 3 << true << none << Left::Kept << false << nothing;
        row("New, Yes, save failed")
            << start << Command::New << L {"Yes", "gone/a.MAS"} << L {quit, save, critical} << 3
            << true << none << Left::Kept << false << nothing;
        row("New, Yes, saved") << start << Command::New << L {"Yes", "a.MAS"} << L {quit, save} << 0
                               << false << none << Left::Retired << false << a;

        row("Open, Cancel") << start << Command::Open << L {"Cancel"} << L {reload} << 3 << true
                            << none << Left::Kept << false << nothing;
        row("Open, No, open cancelled")
            << start << Command::Open << L {"No", "-"} << L {reload, open} << 3 << true << none
            << Left::Kept << false << nothing;
        row("Open, No, opened") << start << Command::Open << L {"No", "b.MAS"} << L {reload, open}
                                << 2 << false << "b.MAS" << Left::Retired << false << nothing;
        row("Open, Yes, save cancelled")
            << start << Command::Open << L {"Yes", "-"} << L {reload, save} << 3 << true << none
            << Left::Kept << false << nothing;
        row("Open, Yes, save failed")
            << start << Command::Open << L {"Yes", "gone/a.MAS"} << L {reload, save, critical} << 3
            << true << none << Left::Kept << false << nothing;
        row("Open, Yes, saved, open cancelled")
            << start << Command::Open << L {"Yes", "a.MAS", "-"} << L {reload, save, open} << 3
            << false << "a.MAS" << Left::Retired << false << a;
        row("Open, Yes, saved, opened")
            << start << Command::Open << L {"Yes", "a.MAS", "b.MAS"} << L {reload, save, open} << 2
            << false << "b.MAS" << Left::Retired << false << a;

        // Closing leaves the log as it is; only the journal and whether
        // the program ends tell the answers apart.
        row("close, Cancel") << start << Command::Close << L {"Cancel"} << L {quit} << 3 << true
                             << none << Left::Kept << false << nothing;
        row("close, No") << start << Command::Close << L {"No"} << L {quit} << 3 << true << none
                         << Left::Retired << true << nothing;
        row("close, Yes, save cancelled")
            << start << Command::Close << L {"Yes", "-"} << L {quit, save} << 3 << true << none
            << Left::Kept << false << nothing;
        row("close, Yes, save failed")
            << start << Command::Close << L {"Yes", "gone/a.MAS"} << L {quit, save, critical} << 3
            << true << none << Left::Kept << false << nothing;
        row("close, Yes, saved") << start << Command::Close << L {"Yes", "a.MAS"} << L {quit, save}
                                 << 3 << true << none << Left::Retired << true << a;
    }

    // The recovery question at start-up: No sets the journal aside, where
    // the readings stay; a question dismissed unanswered leaves it as it is.
    const QString recover = QStringLiteral("Voltari was closed before 3 readings recorded from "
                                           "1/2/2024 2:30:00 PM were saved. Recover them?");
    QTest::newRow("recovery, Yes")
        << Start::Recovered << Command::Recovery << L {"Yes"} << L {recover} << 3 << true << none
        << Left::Kept << false << nothing;
    QTest::newRow("recovery, No") << Start::Recovered << Command::Recovery << L {"No"}
                                  << L {recover} << 0 << false << none << Left::Declined << false
                                  << nothing;
    QTest::newRow("recovery, dismissed")
        << Start::Recovered << Command::Recovery << L {"Cancel"} << L {recover} << 0 << false
        << none << Left::Kept << false << nothing;
}

void TestUnsavedReadings::table()
{
    QFETCH(Start, start);
    QFETCH(Command, command);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, asked);
    QFETCH(int, count);
    QFETCH(bool, modified);
    QFETCH(QString, name);
    QFETCH(Left, journal);
    QFETCH(bool, closed);
    QFETCH(QStringList, written);

    prepare(start, command != Command::Recovery);
    const std::vector<ReadingRecord> unsaved = JournalBytes::readings(3);
    const std::vector<ReadingRecord> other = JournalBytes::readings(2, 500);
    QVERIFY(WriteLogFile(m_f.path(QStringLiteral("b.MAS")), other).ok);
    const QStringList journalsBefore = m_f.journalFiles();
    QCOMPARE(journalsBefore.size(), 1);
    const QString journalPath = QDir(m_f.state()).filePath(journalsBefore.first());
    const QByteArray journalBytes = JournalBytes::contents(journalPath);
    QVERIFY(journalBytes.endsWith(TestRecords::bytesOf(unsaved)));
    if (command != Command::Recovery) {
        QCOMPARE(session().log().count(), 3);
        QVERIFY(session().isModified());
    }

    script(steps);
    bool hasClosed = false;
    switch (command) {
    case Command::New:
        QVERIFY(session().newLog());
        break;
    case Command::Open:
        QVERIFY(session().open());
        break;
    case Command::Close:
        hasClosed = session().mayClose();
        if (hasClosed)
            session().shutDown();
        break;
    case Command::Recovery:
        session().recoverJournal();
        break;
    }
    QTRY_COMPARE(session().busy(), LogSession::Busy::None);

    QStringList texts;
    for (const ScriptedPrompter::Asked &a : m_f.prompter->asked)
        texts << (a.icon == Prompter::Icon::Critical ? QStringLiteral("critical") : a.text);
    QCOMPARE(texts, asked);
    QVERIFY(m_f.prompter->scriptDone());
    QCOMPARE(hasClosed, closed);

    // The log, its flag and its caption.
    QCOMPARE(session().log().count(), count);
    if (count == 3)
        QCOMPARE(m_f.logBytes(), TestRecords::bytesOf(unsaved));
    else if (count == 2)
        QCOMPARE(m_f.logBytes(), TestRecords::bytesOf(other));
    QCOMPARE(session().grid().readingRowCount(), count);
    QCOMPARE(session().isModified(), modified);
    QCOMPARE(session().fileName(), name.isEmpty() ? QStringLiteral("default.mas") : m_f.path(name));
    QCOMPARE(session().caption(),
             name.isEmpty()
                 ? m_f.untitledCaption()
                 : QStringLiteral("Voltari//") + QDir::toNativeSeparators(m_f.path(name)));

    // The journal on disk.
    switch (journal) {
    case Left::Kept:
        QCOMPARE(m_f.journalFiles(), journalsBefore);
        QCOMPARE(JournalBytes::contents(journalPath), journalBytes);
        break;
    case Left::Retired:
        QCOMPARE(m_f.journalFiles(), QStringList());
        break;
    case Left::Declined:
        QCOMPARE(m_f.journalFiles(), QStringList(journalsBefore.first() + ".declined"));
        QCOMPARE(JournalBytes::contents(journalPath + ".declined"), journalBytes);
        break;
    }

    // What was written holds the unsaved readings; nothing else was written.
    QCOMPARE(QDir(m_f.documents()).entryList(QDir::Files | QDir::Hidden),
             QStringList(written) << QStringLiteral("b.MAS"));
    for (const QString &file : written)
        QCOMPARE(JournalBytes::contents(m_f.path(file)), TestRecords::bytesOf(unsaved));
    QCOMPARE(JournalBytes::contents(m_f.path(QStringLiteral("b.MAS"))),
             TestRecords::bytesOf(other));
}

void TestUnsavedReadings::dismissedRecoveryIsOfferedAgain()
{
    prepare(Start::Recovered, false);
    m_f.prompter->answer(Prompter::Answer::Cancel);
    QVERIFY(!session().recoverJournal());
    m_f.reopen();
    m_f.prompter->answer(Prompter::Answer::Yes);
    QVERIFY(session().recoverJournal());
    QCOMPARE(m_f.logBytes(), TestRecords::bytesOf(JournalBytes::readings(3)));
    QVERIFY(session().isModified());
}

QTEST_GUILESS_MAIN(TestUnsavedReadings)
#include "tst_unsavedreadings.moc"
