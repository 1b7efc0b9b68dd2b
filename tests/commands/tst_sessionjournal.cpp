// SPDX-License-Identifier: GPL-3.0-or-later
#include "sessionfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace JournalBytes;

// The log session tells the journal which log its readings extend, and puts
// a recovered log back under its name.
class TestSessionJournal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SessionFixture::setUpApplication(); }
    void init() { m_f.open(); }
    void cleanup();
    void commandsRetireAndRebaseTheJournal();
    void recoveredLogIsRestoredModified_data();
    void recoveredLogIsRestoredModified();

private:
    LogSession &session() { return *m_f.session; }
    ScriptedPrompter &prompter() { return *m_f.prompter; }

    SessionFixture m_f;
};

void TestSessionJournal::cleanup()
{
    const bool unscripted = m_f.prompter->unscripted;
    m_f.close();
    QVERIFY2(!unscripted, "the session asked something the test did not expect");
}

void TestSessionJournal::commandsRetireAndRebaseTheJournal()
{
    m_f.receive(2, 0);
    QCOMPARE(m_f.journalFiles().size(), 1);

    // Save As retires the journal; later readings extend the saved file.
    const QString saved = m_f.path(QStringLiteral("saved.MAS"));
    prompter().choose(saved);
    QVERIFY(session().save());
    QCOMPARE(m_f.journalFiles(), QStringList());
    m_f.receive(1, 2);
    QCOMPARE(contents(session().journal().journalPath()),
             header(saved, 48, QFileInfo(saved).lastModified().toMSecsSinceEpoch())
                 + TestRecords::bytesOf(readings(1, 2)));

    // Save in place.
    QVERIFY(session().save());
    QCOMPARE(m_f.journalFiles(), QStringList());

    // New after the user's decision.
    m_f.receive(1, 3);
    prompter().answer(Prompter::Answer::No);
    QVERIFY(session().newLog());
    QCOMPARE(m_f.journalFiles(), QStringList());

    // A failed save keeps the journal.
    m_f.receive(1, 4);
    prompter().choose(m_f.path(QStringLiteral("no/such/folder/x.MAS")));
    QVERIFY(session().saveAs());
    QVERIFY(session().isModified());
    QCOMPARE(m_f.journalFiles().size(), 1);

    // Open: the readings are given up, the next ones extend the file.
    prompter().answer(Prompter::Answer::No);
    prompter().choose(saved);
    QVERIFY(session().open());
    QCOMPARE(m_f.journalFiles(), QStringList());
    m_f.receive(1, 5);
    QCOMPARE(contents(session().journal().journalPath()),
             header(saved, 72, QFileInfo(saved).lastModified().toMSecsSinceEpoch())
                 + TestRecords::bytesOf(readings(1, 5)));
}

void TestSessionJournal::recoveredLogIsRestoredModified_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("logFileName");
    QTest::addColumn<QString>("caption"); // empty: the untitled log's
    QTest::newRow("untitled") << QString() << "default.mas" << QString();
    QTest::newRow("with its file") << "/home/u/run.MAS"
                                   << "/home/u/run.MAS"
                                   << "Voltari///home/u/run.MAS";
}

void TestSessionJournal::recoveredLogIsRestoredModified()
{
    QFETCH(QString, fileName);
    QFETCH(QString, logFileName);
    QFETCH(QString, caption);
    // A run that ended uncleanly left three readings; the file they extend
    // did not exist yet.
    QVERIFY(QDir().mkpath(m_f.state()));
    const QString journal
        = QDir(m_f.state()).filePath(QStringLiteral("20240102-143000-1-0.journal"));
    QVERIFY(write(journal, header(fileName, -1, 0) + TestRecords::bytesOf(readings(3))));

    QSignalSpy captions(&session(), &LogSession::captionChanged);
    prompter().answer(Prompter::Answer::Yes);
    QVERIFY(session().recoverJournal());
    QCOMPARE(session().fileName(), logFileName);
    QVERIFY(session().isModified());
    const QString expected = caption.isEmpty() ? m_f.untitledCaption() : caption;
    QCOMPARE(session().caption(), expected);
    QCOMPARE(captions.last().at(0).toString(), expected);
    QCOMPARE(m_f.logBytes(), TestRecords::bytesOf(readings(3)));
    // The restored readings stay in their journal until they are saved.
    QCOMPARE(session().journal().journalPath(), journal);
    QCOMPARE(m_f.journalFiles(), QStringList(QFileInfo(journal).fileName()));
}

QTEST_GUILESS_MAIN(TestSessionJournal)
#include "tst_sessionjournal.moc"
