// SPDX-License-Identifier: GPL-3.0-or-later
#include "journalsession.h"
#include "journaltestsupport.h"
#include "scriptedprompter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace JournalBytes;

// Start-up recovery from journals left in the state folder: what is asked,
// what is restored, and what is kept when something does not fit.
class TestJournalRecovery : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before the tests and init() before every test and every data
    // row, so no row sees files left by another.
    void initTestCase();
    void init();
    // Qt Test pairs a slot with the one named like it plus "_data" and runs it once per row.
    // Renaming one without the other breaks the pairing.
    void restores_data();
    void restores();
    void questionFollowsTheLocale_data();
    void questionFollowsTheLocale();
    void notAJournalIsSetAside_data();
    void notAJournalIsSetAside();
    void journalWithoutReadingsGoesQuietly();
    void journalOfARunningInstanceIsLeftAlone();
    void journalOfAnotherMeterIsLeftForItsWindow();
    void declinedJournalIsKeptAndNotOfferedAgain();
    void restoredReadingsStayJournalledUntilSaved();

private:
    // Only builds a path under the state folder and creates nothing. Tests with a single journal
    // take the default name; those with two pass names of their own.
    QString journalPath(const QString &name = QStringLiteral("20240102-143000-000-1-0.journal"))
    {
        return QDir(m_dir->path()).filePath(QStringLiteral("state/") + name);
    }
    // Sorted by name, so a whole list can be compared and an unexpected extra file fails the test
    // as well as a missing one.
    QStringList stateFiles() const
    {
        return QDir(m_dir->filePath(QStringLiteral("state"))).entryList(QDir::Files, QDir::Name);
    }

    // Replaced by init(); dropping the old object deletes its folder and everything the previous
    // row wrote there.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestJournalRecovery::initTestCase()
{
    // recoverAtStartup() is given no locale, and the expected texts spell dates the US way, so the
    // process default is pinned instead of taken from the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestJournalRecovery::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The tests put journals here before any JournalSession exists, so the folder has to be there
    // first.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("state")));
}

void TestJournalRecovery::restores_data()
{
    // What the journal's header says of the log file and what became of that file since: no file
    // named, unchanged, appended to, deleted, or recorded as not existing.
    QTest::addColumn<QString>("base"); // none, intact, changed, gone, missing
    // Kept below the 24 bytes of one record, so the tail can never pass for a complete reading.
    QTest::addColumn<int>("strayBytes");
    QTest::addColumn<int>("fileReadings"); // restored from the log file
    QTest::addColumn<bool>("keepsName");
    QTest::addColumn<QString>("message"); // %1: the log file

    QTest::newRow("untitled") << "none" << 0 << 0 << false << QString();
    QTest::newRow("untitled, cut mid-record")
        << "none" << 10 << 0 << false
        << "The journal ends part way through a reading; that reading could not be recovered.";
    QTest::newRow("file as it was") << "intact" << 0 << 2 << true << QString();
    // 23 bytes is the longest possible fragment, one short of a record.
    QTest::newRow("file as it was, cut mid-record")
        << "intact" << 23 << 2 << true
        << "The journal ends part way through a reading; that reading could not be recovered.";
    // The count in the message covers the journal's 3 readings only. The file's own readings are
    // not restored, and the log loses its name.
    QTest::newRow("file changed since")
        << "changed" << 0 << 0 << false
        << "%1 has changed since these readings were recorded. It was left as it is, and only "
           "the 3 readings recorded after it was read were recovered, as an untitled log.";
    QTest::newRow("file gone") << "gone" << 0 << 0 << false
                               << "%1 is no longer there, so only the 3 readings recorded after "
                                  "it was read were recovered, as an untitled log.";
    // The file was absent when the journal was started and still is, so nothing is lost: the name
    // is kept and no message follows, unlike the row above.
    QTest::newRow("file that did not exist yet") << "missing" << 0 << 0 << true << QString();
}

void TestJournalRecovery::restores()
{
    QFETCH(QString, base);
    QFETCH(int, strayBytes);
    QFETCH(int, fileReadings);
    QFETCH(bool, keepsName);
    QFETCH(QString, message);

    const QString logFile = m_dir->filePath(QStringLiteral("log.MAS"));
    // Numbered from 100 so that they differ from the journal's readings, which start at 0; a
    // mix-up of the two sources shows in the byte comparison.
    const QByteArray fileBytes = TestRecords::bytesOf(readings(2, 100));
    QByteArray header = JournalBytes::header();
    if (base != QLatin1String("none")) {
        if (base != QLatin1String("missing")) {
            QVERIFY(write(logFile, fileBytes));
            const QFileInfo info(logFile);
            // The size and time are taken now, before the file is altered or removed below, as
            // they would be when the log was read.
            header = JournalBytes::header(logFile, info.size(),
                                          info.lastModified().toMSecsSinceEpoch());
        } else {
            // Size -1 with time 0 records a named file that did not exist.
            header = JournalBytes::header(logFile, -1, 0);
        }
    }
    const QByteArray journalBytes = TestRecords::bytesOf(readings()) + QByteArray(strayBytes, 'x');
    QVERIFY(write(journalPath(), header + journalBytes));
    QByteArray fileNow = fileBytes;
    // Must come after the header is built. One more reading takes the file from 48 to 72 bytes, so
    // its size no longer matches the header even if the modification time happens to be the same.
    if (base == QLatin1String("changed")) {
        fileNow += TestRecords::bytesOf(readings(1, 200));
        QVERIFY(write(logFile, fileNow));
    } else if (base == QLatin1String("gone")) {
        QVERIFY(QFile::remove(logFile));
    }

    ScriptedPrompter prompter;
    // One answer does for all rows: the message after the question is recorded among the texts but
    // needs no answer, and a second question would set unscripted.
    prompter.answer(Prompter::Answer::Yes);
    JournalSession session(m_dir->filePath(QStringLiteral("state")));
    const std::optional<RestoredLog> restored = session.recoverAtStartup(prompter, "Voltari");

    QVERIFY(restored);
    QStringList expected {QStringLiteral("Voltari was closed before 3 readings recorded from "
                                         "1/2/2024 2:30:00 PM were saved. Recover them?")};
    // The message comes after the question. Only texts with a marker go through arg(), which warns
    // when there is nothing to replace.
    if (!message.isEmpty())
        expected << (message.contains(QLatin1String("%1"))
                         ? message.arg(QDir::toNativeSeparators(logFile))
                         : message);
    QCOMPARE(prompter.texts(), expected);
    QVERIFY(!prompter.unscripted);
    // The file's readings come first, then the journal's three complete ones. For the intact row
    // cut at 23 bytes that is 48 + 72 = 120 bytes; the journal's 95 bytes are trimmed to 72.
    const QByteArray wanted = fileBytes.left(fileReadings * 24) + journalBytes.left(3 * 24);
    QCOMPARE(TestRecords::bytesOf(restored->records), wanted);
    QCOMPARE(restored->fileName, keepsName ? logFile : QString());
    // Holds for every row, since the journal's readings are in no log file yet.
    QVERIFY(restored->modified);
    // The log file is never touched.
    if (base == QLatin1String("intact") || base == QLatin1String("changed"))
        QCOMPARE(contents(logFile), fileNow);
}

void TestJournalRecovery::questionFollowsTheLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("question");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("en_US") << us << 3 << header()
                           << "Voltari was closed before 3 readings recorded from 1/2/2024 "
                              "2:30:00 PM were saved. Recover them?";
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << 3 << header()
                           << "Voltari was closed before 3 readings recorded from 02.01.2024 "
                              "14:30:00 were saved. Recover them?";
    // A single reading changes the wording in four places: "reading", "recorded at", "was" and
    // "it".
    QTest::newRow("one reading") << us << 1 << header()
                                 << "Voltari was closed before 1 reading recorded at 1/2/2024 "
                                    "2:30:00 PM was saved. Recover it?";
    // Whose readings they are, with several meters about.
    QTest::newRow("meter and port")
        << us << 3 << header({}, -1, 0, "bench3-A50285BI", "/dev/ttyUSB0", 2)
        << "Voltari was closed before 3 readings from meter \"bench3-A50285BI\" on COM2 "
           "(/dev/ttyUSB0) recorded from 1/2/2024 2:30:00 PM were saved. Recover them?";
    // With no device path the port stands alone, without the parentheses of the row above.
    QTest::newRow("one reading of a meter")
        << us << 1 << header({}, -1, 0, "bench3-COM1", {}, 1)
        << "Voltari was closed before 1 reading from meter \"bench3-COM1\" on COM1 recorded at "
           "1/2/2024 2:30:00 PM was saved. Recover it?";
    // An older header that has no meter fields must still be read, and gives the same question as
    // a journal with no meter named.
    QTest::newRow("earlier journal without a meter")
        << us << 3 << JournalBytes::headerWithoutMeter()
        << "Voltari was closed before 3 readings recorded from 1/2/2024 "
           "2:30:00 PM were saved. Recover them?";
}

void TestJournalRecovery::questionFollowsTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(int, count);
    QFETCH(QByteArray, header);
    QFETCH(QString, question);
    QVERIFY(write(journalPath(), header + TestRecords::bytesOf(readings(count))));
    // Calls the recovery directly, without a session or prompter, so the locale can be passed in
    // and the default set in initTestCase() plays no part.
    const std::vector<FoundJournal> found
        = JournalRecovery(m_dir->filePath(QStringLiteral("state"))).find();
    // Checked first because front() on an empty vector is undefined.
    QCOMPARE(found.size(), std::size_t(1));
    QCOMPARE(JournalRecovery::question(found.front(), locale), question);
}

void TestJournalRecovery::notAJournalIsSetAside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("these are not readings\n");
    // Four well-formed records without a journal header: valid readings alone do not make a
    // journal.
    QTest::newRow("a log file") << TestRecords::bytesOf(readings(4));
    // Everything but the byte at offset 16 stays valid, so the version alone has to cause the
    // refusal.
    QByteArray future = header() + TestRecords::bytesOf(readings());
    future[16] = 3;
    QTest::newRow("another version") << future;
    // Raises the stored path length far beyond the bytes that follow; the reader has to check it
    // against the file before using it.
    QByteArray longPath = header() + TestRecords::bytesOf(readings());
    longPath[40] = char(0xFF);
    longPath[41] = char(0xFF);
    QTest::newRow("path longer than the file") << longPath;
    // The meter's name claims more than the header holds.
    QByteArray longName = header({}, -1, 0, "bench3") + TestRecords::bytesOf(readings());
    // The offset holds only while the header's path is empty, as it is here; a path would move the
    // name's fields.
    longName[49] = char(0x10);
    QTest::newRow("meter name past the header") << longName;
}

void TestJournalRecovery::notAJournalIsSetAside()
{
    // Each row must end the same way: nothing restored, one notice naming both paths, and the file
    // renamed with its bytes unchanged, so its content can still be examined.
    QFETCH(QByteArray, bytes);
    QVERIFY(write(journalPath(), bytes));
    ScriptedPrompter prompter;
    JournalSession session(m_dir->filePath(QStringLiteral("state")));
    QVERIFY(!session.recoverAtStartup(prompter, "Voltari"));
    const QString aside = journalPath() + QStringLiteral(".unreadable");
    QCOMPARE(prompter.texts(),
             QStringList(QStringLiteral("%1 is not a journal of unsaved readings. Nothing was "
                                        "recovered from it; it was renamed %2.")
                             .arg(QDir::toNativeSeparators(journalPath()),
                                  QDir::toNativeSeparators(aside))));
    QCOMPARE(stateFiles(), QStringList(QFileInfo(aside).fileName()));
    QCOMPARE(contents(aside), bytes);
}

void TestJournalRecovery::journalWithoutReadingsGoesQuietly()
{
    // 23 bytes are less than one record, so the journal holds no complete reading. There is
    // nothing to offer, and it is deleted without a word.
    QVERIFY(write(journalPath(), header() + QByteArray(23, '\0')));
    // A leftover ".journal.new" file is cleared away in the same pass.
    QVERIFY(write(journalPath(QStringLiteral("x.journal.new")), header()));
    ScriptedPrompter prompter;
    JournalSession session(m_dir->filePath(QStringLiteral("state")));
    QVERIFY(!session.recoverAtStartup(prompter, "Voltari"));
    QCOMPARE(prompter.texts(), QStringList());
    QCOMPARE(stateFiles(), QStringList());
}

void TestJournalRecovery::journalOfARunningInstanceIsLeftAlone()
{
    const QByteArray bytes = header() + TestRecords::bytesOf(readings());
    QVERIFY(write(journalPath(), bytes));
    // Another instance holds it: a lock on a descriptor of its own.
    const int fd = ::open(QFile::encodeName(journalPath()).constData(), O_RDWR);
    QVERIFY(fd >= 0);
    // flock() locks belong to the open file description, not the process, so this one conflicts
    // with the session's own open of the same file and stands in for a second program. LOCK_NB
    // makes a failure show at once instead of hanging the test.
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ScriptedPrompter prompter;
    JournalSession session(m_dir->filePath(QStringLiteral("state")));
    QVERIFY(!session.recoverAtStartup(prompter, "Voltari"));
    ::close(fd);
    QCOMPARE(prompter.texts(), QStringList());
    QCOMPARE(contents(journalPath()), bytes);
}

void TestJournalRecovery::journalOfAnotherMeterIsLeftForItsWindow()
{
    // Two windows were killed, each logging a meter of its own.
    const QByteArray a
        = header({}, -1, 0, "bench-a", "/dev/ttyUSB0", 1) + TestRecords::bytesOf(readings());
    // Two readings against A's three, so the restored count tells which journal was used. Both
    // meters are on port 1; only name and device differ.
    const QByteArray b
        = header({}, -1, 0, "bench-b", "/dev/ttyUSB1", 1) + TestRecords::bytesOf(readings(2));
    QVERIFY(write(journalPath(QStringLiteral("20240102-143000-000-1-0.journal")), a));
    QVERIFY(write(journalPath(QStringLiteral("20240102-143000-000-2-0.journal")), b));
    // The window for meter B, started first, is offered B's readings only.
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes);
    JournalSession session(m_dir->filePath(QStringLiteral("state")));
    // The callback decides which journals this window may take. A's file sorts first by name, so
    // it has to be passed over without ending the search.
    const auto restored
        = session.recoverAtStartup(prompter, "Voltari", [](const JournalMeter &meter) {
              return meter.device == QLatin1String("/dev/ttyUSB1");
          });
    QVERIFY(restored);
    QCOMPARE(restored->records.size(), std::size_t(2));
    QCOMPARE(prompter.asked.size(), 1);
    QVERIFY2(prompter.asked[0].text.contains(u"meter \"bench-b\" on COM1 (/dev/ttyUSB1)"),
             qPrintable(prompter.asked[0].text));
    // A's journal waits for its own window.
    QCOMPARE(contents(journalPath(QStringLiteral("20240102-143000-000-1-0.journal"))), a);
}

void TestJournalRecovery::declinedJournalIsKeptAndNotOfferedAgain()
{
    const QByteArray bytes = header() + TestRecords::bytesOf(readings());
    QVERIFY(write(journalPath(), bytes));
    ScriptedPrompter prompter;
    // Only one answer is scripted for two start-ups, since the second must not ask.
    prompter.answer(Prompter::Answer::No);
    {
        // The block destroys the first session before the next one starts on the same folder.
        JournalSession session(m_dir->filePath(QStringLiteral("state")));
        QVERIFY(!session.recoverAtStartup(prompter, "Voltari"));
    }
    QCOMPARE(prompter.asked.size(), 1);
    QCOMPARE(stateFiles(), QStringList("20240102-143000-000-1-0.journal.declined"));
    QCOMPARE(contents(journalPath() + QStringLiteral(".declined")), bytes);

    JournalSession again(m_dir->filePath(QStringLiteral("state")));
    QVERIFY(!again.recoverAtStartup(prompter, "Voltari"));
    // The prompter is shared and its list keeps growing, so a count still at 1 proves the second
    // start asked nothing.
    QCOMPARE(prompter.asked.size(), 1);
}

void TestJournalRecovery::restoredReadingsStayJournalledUntilSaved()
{
    QVERIFY(write(journalPath(), header() + TestRecords::bytesOf(readings())));
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes);
    prompter.answer(Prompter::Answer::Yes);
    const QString state = m_dir->filePath(QStringLiteral("state"));
    {
        JournalSession session(state);
        QVERIFY(session.recoverAtStartup(prompter, "Voltari"));
        // The session carries on in the recovered journal instead of starting a new one, so the
        // readings are on disk throughout.
        QCOMPARE(session.journalPath(), journalPath());
        QSignalSpy durable(&session, &JournalSession::durable);
        // Reading number 3 follows 0 to 2, which is why the second recovery can be compared with
        // readings(4).
        session.readingAppended(readings(1, 3).front());
        // wait() counts only signals emitted after it is called, so durable has to arrive through
        // the event loop and not from within readingAppended().
        QVERIFY(durable.wait(5000));
        // The total includes the three restored readings: 3 + 1 = 4.
        QCOMPARE(durable.last().at(0).toLongLong(), 4);
        // Ends without a clean exit, as a crash would.
    }
    JournalSession session(state);
    const std::optional<RestoredLog> restored = session.recoverAtStartup(prompter, "Voltari");
    QVERIFY(restored);
    QCOMPARE(TestRecords::bytesOf(restored->records), TestRecords::bytesOf(readings(4)));
    QCOMPARE(prompter.texts().last(),
             QStringLiteral("Voltari was closed before 4 readings recorded from 1/2/2024 "
                            "2:30:00 PM were saved. Recover them?"));
    // Saving is what finally removes the journal. The session is only told the file's name here;
    // the test writes no such file.
    session.logSaved(m_dir->filePath(QStringLiteral("saved.MAS")));
    QCOMPARE(stateFiles(), QStringList());
}

// Needs no display, but still provides the application object and event loop that the wait for
// durable depends on.
QTEST_GUILESS_MAIN(TestJournalRecovery)
#include "tst_journalrecovery.moc"
