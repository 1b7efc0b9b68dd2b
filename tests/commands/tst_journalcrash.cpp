// SPDX-License-Identifier: GPL-3.0-or-later
#include "journalsession.h"
#include "journaltestsupport.h"
#include "scriptedprompter.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace JournalBytes;

// A recording killed with SIGKILL, then the next start with the same state
// folder: Yes restores exactly the readings that were durable, No keeps the
// journal under its declined name.
class TestJournalCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedRecording_data();
    void killedRecording();

private:
    // What the test saw of one child run. Both fields are read from the child's standard output,
    // so readings can be longer than durable: a reading may be logged without having been reported
    // durable yet.
    struct Run
    {
        QList<QByteArray> readings; // each reading's 24 bytes, as logged
        qint64 durable = 0; // the most the journal reported durable
    };
    // Runs the child until the journal has made `atLeast` readings durable,
    // then kills it.
    Run killAfter(const QString &state, const QString &opened, qint64 atLeast);
};

void TestJournalCrash::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Parses two kinds of line from the child, "reading " followed by hex and "durable " followed by a
// count, and skips others. If the child does not start or ends early, the Run comes back with
// whatever was gathered, so the caller has to check durable before relying on it.
TestJournalCrash::Run TestJournalCrash::killAfter(const QString &state, const QString &opened,
                                                  qint64 atLeast)
{
    Run run;
    QProcess child;
    // Keeps the child's error output out of the stream parsed below and shows it with the test's
    // own.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args {state};
    if (!opened.isEmpty())
        args << opened;
    child.start(QStringLiteral(VOLTARI_JOURNAL_CHILD), args);
    if (!child.waitForStarted(10000))
        return run;
    QByteArray pending;
    auto take = [&] {
        pending += child.readAllStandardOutput();
        qsizetype end;
        // A read can stop in the middle of a line. Only text up to a newline is consumed; the rest
        // stays in pending until the next call completes it.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith("reading "))
                run.readings << QByteArray::fromHex(line.mid(8));
            else if (line.startsWith("durable "))
                run.durable = std::max(run.durable, line.mid(8).toLongLong());
        }
    };
    while (run.durable < atLeast && child.state() == QProcess::Running) {
        child.waitForReadyRead(20000);
        take();
    }
    ::kill(pid_t(child.processId()), SIGKILL);
    // Wait for the end before the last take(): lines the child wrote before it died may still be
    // in the pipe. Without them the journal could hold readings that run.readings lacks, and the
    // upper bound in killedRecording() would fail.
    child.waitForFinished(10000);
    take();
    return run;
}

void TestJournalCrash::killedRecording_data()
{
    QTest::addColumn<bool>("opened"); // the readings extend an opened file
    QTest::addColumn<Prompter::Answer>("answer");
    QTest::newRow("untitled, Yes") << false << Prompter::Answer::Yes;
    QTest::newRow("opened file, Yes") << true << Prompter::Answer::Yes;
    QTest::newRow("untitled, No") << false << Prompter::Answer::No;
}

void TestJournalCrash::killedRecording()
{
    QFETCH(bool, opened);
    QFETCH(Prompter::Answer, answer);
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("state"));
    const QString log = dir.filePath(QStringLiteral("opened.MAS"));
    const QByteArray fileBytes = TestRecords::bytesOf(readings(2, 40));
    if (opened)
        QVERIFY(write(log, fileBytes));

    // An empty name makes killAfter() leave out the second argument, so the child starts with an
    // untitled log.
    const Run run = killAfter(state, opened ? log : QString(), 8);
    QVERIFY2(run.durable >= 8, qPrintable(QString::number(run.durable)));
    QVERIFY(run.readings.size() >= run.durable);
    const QStringList journals = QDir(state).entryList({QStringLiteral("*.journal")});
    QCOMPARE(journals.size(), 1);

    ScriptedPrompter prompter;
    prompter.answer(answer);
    JournalSession session(state);
    const std::optional<RestoredLog> restored = session.recoverAtStartup(prompter, "Voltari");
    QCOMPARE(prompter.asked.size(), 1);

    if (answer == Prompter::Answer::No) {
        QVERIFY(!restored);
        const QString declined = QDir(state).filePath(journals.first() + ".declined");
        QCOMPARE(QDir(state).entryList(QDir::Files), QStringList(journals.first() + ".declined"));
        QVERIFY(contents(declined).startsWith(header()));
        // A second session on the same folder stands for the next start. The prompter is shared,
        // so a repeated question would raise asked.size() to 2.
        JournalSession again(state);
        QVERIFY(!again.recoverAtStartup(prompter, "Voltari"));
        QCOMPARE(prompter.asked.size(), 1);
        return;
    }

    QVERIFY(restored);
    // Every reading that was durable, in order, and nothing that was not
    // logged; what was written after the last report may be there too.
    const QByteArray all = opened ? fileBytes : QByteArray();
    // For an opened file the restored log begins with its 2 readings, 48 bytes. They are cut off
    // here so that only readings from the journal are counted; for an untitled log nothing is cut.
    const QByteArray journalled = TestRecords::bytesOf(restored->records).mid(all.size());
    QCOMPARE(TestRecords::bytesOf(restored->records).left(all.size()), all);
    const qint64 count = journalled.size() / 24;
    // With 8 durable and 11 logged, any count from 8 to 11 passes. 7 would mean a durable reading
    // was lost, 12 that one appeared which the child did not log.
    QVERIFY2(count >= run.durable && count <= run.readings.size(),
             qPrintable(QStringLiteral("%1 restored, %2 durable, %3 logged")
                            .arg(count)
                            .arg(run.durable)
                            .arg(run.readings.size())));
    QCOMPARE(journalled, run.readings.mid(0, count).join());
    const QString question = prompter.texts().first();
    // Only the two ends of the question are compared; the start time between them is left open.
    // The plural wording holds because count is at least 8 here.
    QVERIFY2(question.startsWith(
                 QStringLiteral("Voltari was closed before %1 readings recorded from ").arg(count))
                 && question.endsWith(QLatin1String(" were saved. Recover them?")),
             qPrintable(question));
    QCOMPARE(restored->fileName, opened ? log : QString());
    QVERIFY(restored->modified);
}

QTEST_GUILESS_MAIN(TestJournalCrash)
#include "tst_journalcrash.moc"
