// SPDX-License-Identifier: GPL-3.0-or-later
#include "filesizelimit.h"
#include "journal.h"
#include "journalsession.h"
#include "journaltestsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace JournalBytes;

// The journal as it is written: header, whole records, retirement, and a
// journal that cannot be written.
class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and before every row of one, so no test sees the state
    // folder of another.
    void init();
    void untitledLogIsJournalledAsItArrives();
    void journalNamesTheFileTheReadingsExtend();
    void nothingReceivedLeavesNoJournal();
    void retires_data();
    void retires();
    void eachSessionHasItsOwnJournal();
    void journalThatCannotBeWritten_data();
    void journalThatCannotBeWritten();

private:
    // Only a path: init() does not create the folder, so the tests that expect no journal accept a
    // missing folder as well as an empty one.
    QString state() const { return m_dir->filePath(QStringLiteral("state")); }
    // Bare file names without the folder; the list is empty when the folder does not exist.
    QStringList stateFiles() const { return QDir(state()).entryList(QDir::Files); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestJournal::init()
{
    // Assigning destroys the previous QTemporaryDir, which removes its folder with whatever the
    // last test left there.
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestJournal::untitledLogIsJournalledAsItArrives()
{
    JournalSession session(state());
    // Connected before the first reading is handed over, since a spy records only what is emitted
    // after it is made.
    QSignalSpy durable(&session, &JournalSession::durable);
    for (const ReadingRecord &r : readings(3))
        session.readingAppended(r);
    // Three readings may be reported in one signal or in several, so this waits for the running
    // count to reach 3, not for a number of signals. last() needs a list that is not empty.
    QTRY_VERIFY_WITH_TIMEOUT(!durable.isEmpty() && durable.last().at(0).toLongLong() == 3, 5000);
    QVERIFY(session.journalPath().startsWith(state() + QLatin1Char('/')));
    QVERIFY(session.journalPath().endsWith(QLatin1String(".journal")));
    QCOMPARE(contents(session.journalPath()), header() + TestRecords::bytesOf(readings(3)));

    // The fourth reading of the same series, so that the file must equal the header and
    // readings(4). The count goes on from 3 to 4 and does not restart.
    session.readingAppended(readings(1, 3).front());
    QTRY_VERIFY_WITH_TIMEOUT(durable.last().at(0).toLongLong() == 4, 5000);
    QCOMPARE(contents(session.journalPath()), header() + TestRecords::bytesOf(readings(4)));
    // The later reading went into the same file, and nothing else lies beside it.
    QCOMPARE(stateFiles(), QStringList(QFileInfo(session.journalPath()).fileName()));
}

void TestJournal::journalNamesTheFileTheReadingsExtend()
{
    const QString log = m_dir->filePath(QStringLiteral("opened.MAS"));
    // Two records of 24 bytes: the 48 that the journal's header must give as the size of the file,
    // next to its path and time of last change.
    QVERIFY(write(log, TestRecords::bytesOf(readings(2, 50))));
    const QFileInfo info(log);
    JournalSession session(state());
    // Must come before the first reading, because the journal's header names the file those
    // readings extend.
    session.logOpened(log);
    QSignalSpy durable(&session, &JournalSession::durable);
    session.readingAppended(readings(1).front());
    QVERIFY(durable.wait(5000));
    QCOMPARE(contents(session.journalPath()),
             header(log, 48, info.lastModified().toMSecsSinceEpoch())
                 + TestRecords::bytesOf(readings(1)));

    // After a save the next readings extend the saved file.
    const QString saved = m_dir->filePath(QStringLiteral("saved.MAS"));
    // On disk before the session hears of it, as after a real save: three records, so the new
    // header says 72 bytes.
    QVERIFY(write(saved, TestRecords::bytesOf(readings(3))));
    session.logSaved(saved);
    session.readingAppended(readings(1, 7).front());
    QVERIFY(durable.wait(5000));
    QCOMPARE(contents(session.journalPath()),
             header(saved, 72, QFileInfo(saved).lastModified().toMSecsSinceEpoch())
                 + TestRecords::bytesOf(readings(1, 7)));
    // The journal for opened.MAS is gone. Its one reading is not carried into the new journal,
    // which holds only the reading after the save.
    QCOMPARE(stateFiles().size(), 1);
}

void TestJournal::nothingReceivedLeavesNoJournal()
{
    {
        // The inner block ends the session before the folder is looked at, so its destructor may
        // not leave a journal either.
        JournalSession session(state());
        session.logOpened(m_dir->filePath(QStringLiteral("some.MAS")));
        // Opening a log alone starts no journal; the path stays empty until a reading arrives.
        QCOMPARE(session.journalPath(), QString());
    }
    QVERIFY(!QFileInfo::exists(state()) || stateFiles().isEmpty());
}

void TestJournal::retires_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("saved") << "saved";
    QTest::newRow("New") << "cleared";
    QTest::newRow("opened another") << "opened";
    QTest::newRow("clean exit") << "exit";
    QTest::newRow("before it was written") << "early exit";
}

void TestJournal::retires()
{
    QFETCH(QString, action);
    JournalSession session(state());
    QSignalSpy durable(&session, &JournalSession::durable);
    for (const ReadingRecord &r : readings(5))
        session.readingAppended(r);
    // The early exit skips the wait, so the journal is retired while its readings may still be on
    // their way to disk.
    if (action != QLatin1String("early exit"))
        QVERIFY(durable.wait(5000));
    // No such file is made: retiring the journal must not depend on finding the log that was saved
    // or opened.
    const QString path = m_dir->filePath(QStringLiteral("log.MAS"));
    if (action == QLatin1String("saved"))
        session.logSaved(path);
    else if (action == QLatin1String("cleared"))
        session.logCleared();
    else if (action == QLatin1String("opened"))
        session.logOpened(path);
    else
        session.cleanExit();
    // Checked with no turn of the event loop in between, so the journal must be gone by the time
    // the call returns.
    QCOMPARE(session.journalPath(), QString());
    QVERIFY(!QFileInfo::exists(state()) || stateFiles().isEmpty());
}

void TestJournal::eachSessionHasItsOwnJournal()
{
    // Both sessions live in one process and share one folder, so neither of these two may decide
    // the journal's name alone.
    JournalSession first(state());
    JournalSession second(state());
    QSignalSpy firstDurable(&first, &JournalSession::durable);
    QSignalSpy secondDurable(&second, &JournalSession::durable);
    first.readingAppended(readings(1).front());
    second.readingAppended(readings(1, 1).front());
    QTRY_VERIFY_WITH_TIMEOUT(!firstDurable.isEmpty() && !secondDurable.isEmpty(), 5000);
    QVERIFY(first.journalPath() != second.journalPath());
    QCOMPARE(stateFiles().size(), 2);
    // A running instance's journal is not offered to another.
    QVERIFY(JournalRecovery(state()).find().empty());
}

void TestJournal::journalThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("folderIsAFile");
    QTest::addColumn<int>("wholeReadingsKept");
    // -1 means that no journal can exist, and the check of its contents is left out.
    QTest::newRow("folder cannot be made") << true << -1;
    QTest::newRow("disk full after two readings") << false << 2;
}

void TestJournal::journalThatCannotBeWritten()
{
    QFETCH(bool, folderIsAFile);
    QFETCH(int, wholeReadingsKept);
    QString folder = state();
    if (folderIsAFile) {
        QVERIFY(write(m_dir->filePath(QStringLiteral("file")), "x"));
        // A path below a regular file, where no folder can be created.
        folder = m_dir->filePath(QStringLiteral("file/state"));
    }

    // A full disk: a file size limit that the third reading runs into.
    std::optional<FileSizeLimit> limit;
    if (!folderIsAFile) {
        // Room for the header, two records of 24 bytes and 10 bytes of the third. Those 10 must
        // not remain: the contents are compared with two whole readings.
        limit.emplace(header().size() + 2 * 24 + 10);
        // Without a working limit all five readings would fit and the wait for writeFailed would
        // only time out.
        QVERIFY(limit->isActive());
    }
    JournalSession session(folder);
    QSignalSpy failed(&session, &JournalSession::writeFailed);
    for (const ReadingRecord &r : readings(5))
        session.readingAppended(r);
    QVERIFY(failed.wait(5000));
    QVERIFY(session.hasFailed());
    const QString message = failed.first().at(0).toString();
    // The beginning and the end are compared, but not the cause between them, which differs
    // between the two rows.
    QVERIFY2(message.startsWith(
                 QStringLiteral("The readings cannot be kept safe on disk as they arrive (%1: ")
                     .arg(QDir::toNativeSeparators(folder))),
             qPrintable(message));
    QVERIFY(message.endsWith(QLatin1String("). Acquisition goes on; save the log to keep them.")));
    // The journal keeps the whole readings that fitted.
    if (wholeReadingsKept >= 0)
        QCOMPARE(contents(session.journalPath()),
                 header() + TestRecords::bytesOf(readings(wholeReadingsKept)));

    // Readings go on arriving; after New the next journal fails as well,
    // and the user hears of it once.
    session.readingAppended(readings(1, 5).front());
    session.logCleared();
    for (const ReadingRecord &r : readings(3, 6))
        session.readingAppended(r);
    QTRY_VERIFY_WITH_TIMEOUT(session.hasFailed(), 5000);
    // Delivers what is already queued for this thread, so that a second writeFailed waiting there
    // would reach the spy before its signals are counted.
    QCoreApplication::sendPostedEvents();
    // Does nothing in the row that set no limit.
    limit.reset();
    QCOMPARE(failed.size(), 1);
    session.cleanExit();
    // In the disk-full row a clean exit must remove even a journal whose writing failed; in the
    // other row the folder was never there.
    QVERIFY(!QFileInfo::exists(folder) || QDir(folder).entryList(QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
