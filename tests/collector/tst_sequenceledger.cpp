// SPDX-License-Identifier: GPL-3.0-or-later
#include "sequenceledger.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The ledger of sequence numbers: repeats and gaps per session, kept
// across a reopen, a new session taking the slot written longest ago, a
// torn write leaving the state before it, and an announcement taken back.
class TestSequenceLedger : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void verdicts_data();
    void verdicts();
    void survivesAReopen();
    void newSessionTakesTheSlotWrittenLongestAgo();
    void tornWriteLeavesTheStateBefore();
    void latestAnnouncementCanBeTakenBack();
    void foreignFileIsSetAside();

private:
    // A QVERIFY2 that fails in here returns only from this helper: the test is marked as failed
    // but runs on with a ledger that did not open.
    void open(SequenceLedger &ledger, QString *note = nullptr);
    QString path() const { return m_dir->filePath(QStringLiteral("m1.ledger")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// The same number gives the same session each time, so a reopened ledger can be asked for it.
// Session 0 is not the null id, as the other fields are not zero.
QUuid session(int n)
{
    return QUuid(uint(n), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
}

} // namespace

void TestSequenceLedger::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestSequenceLedger::open(SequenceLedger &ledger, QString *note)
{
    QString error;
    QVERIFY2(ledger.open(path(), error, note), qPrintable(error));
}

// A number up to the last one written is a repeat. Otherwise missing is what lies between: after
// 5, number 9 leaves out 6, 7 and 8. A new session is expected to start at 1, so joining it at 40
// means 39 missing.
void TestSequenceLedger::verdicts_data()
{
    // Session 1 has readings 1 to 5 written.
    QTest::addColumn<int>("sessionNumber");
    QTest::addColumn<qint64>("seq");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<bool>("newSession");
    QTest::addColumn<qint64>("missing");
    QTest::newRow("the next one") << 1 << qint64(6) << false << false << qint64(0);
    QTest::newRow("the last one again") << 1 << qint64(5) << true << false << qint64(0);
    QTest::newRow("an earlier one again") << 1 << qint64(2) << true << false << qint64(0);
    QTest::newRow("three skipped") << 1 << qint64(9) << false << false << qint64(3);
    QTest::newRow("a new session from 1") << 2 << qint64(1) << false << true << qint64(0);
    QTest::newRow("a new session joined late") << 2 << qint64(40) << false << true << qint64(39);
}

void TestSequenceLedger::verdicts()
{
    QFETCH(int, sessionNumber);
    QFETCH(qint64, seq);
    SequenceLedger ledger;
    open(ledger);
    // The arguments are session, sequence number, day and the count of records, as latest() gives
    // them back.
    for (int i = 1; i <= 5; ++i)
        ledger.announce(session(1), i, 100, i);
    const SequenceLedger::Verdict v = ledger.check(session(sessionNumber), seq);
    QTEST(v.repeat, "repeat");
    QTEST(v.newSession, "newSession");
    QTEST(qint64(v.missing), "missing");
}

void TestSequenceLedger::survivesAReopen()
{
    {
        SequenceLedger ledger;
        open(ledger);
        ledger.announce(session(1), 7, 100, 7);
        ledger.announce(session(2), 3, 101, 10);
    }
    // The file has its full size whatever the number of sessions, two here.
    QCOMPARE(QFileInfo(path()).size(), SequenceLedger::FileSize);
    SequenceLedger reopened;
    open(reopened);
    QVERIFY(reopened.check(session(1), 7).repeat);
    QCOMPARE(reopened.check(session(1), 8).missing, 0);
    QVERIFY(reopened.check(session(2), 3).repeat);
    // Latest means written last, not the highest number: session 2 with 3 comes after session 1
    // with 7.
    const SequenceLedger::Write latest = reopened.latest();
    QCOMPARE(latest.session, session(2));
    QCOMPARE(latest.seq, 3);
    QCOMPARE(latest.day, 101);
    QCOMPARE(latest.records, 10);
}

// Fills every slot, then adds one session more. What counts is the last write to a slot, not when
// its session first came, so a session still in use is not pushed out.
void TestSequenceLedger::newSessionTakesTheSlotWrittenLongestAgo()
{
    SequenceLedger ledger;
    open(ledger);
    for (int s = 0; s < SequenceLedger::Slots; ++s)
        ledger.announce(session(s), 1, 100, s + 1);
    // Session 0 was written first, but again since: session 1 is the oldest.
    ledger.announce(session(0), 2, 100, 40);
    ledger.announce(session(99), 1, 100, 41);
    // 0 stands for a session the ledger does not know; real numbers start at 1.
    QCOMPARE(ledger.lastSeq(session(1)), 0);
    QCOMPARE(ledger.lastSeq(session(0)), 2);
    QCOMPARE(ledger.lastSeq(session(2)), 1);
    QCOMPARE(ledger.lastSeq(session(99)), 1);
}

void TestSequenceLedger::tornWriteLeavesTheStateBefore()
{
    {
        SequenceLedger ledger;
        open(ledger);
        ledger.announce(session(1), 5, 100, 5);
        ledger.announce(session(1), 6, 100, 6);
        ledger.announce(session(2), 9, 100, 7);
    }
    // A kill or a power cut tore the latest write of each slot: session
    // 1's second copy, session 2's only one.
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Each slot has two copies, written in turn, so a torn write can only spoil the newer one.
    // Session 1 has 5 in copy 0 and 6 in copy 1; session 2 has 9 in copy 2, the first of the
    // second slot.
    for (const int copy : {1, 2}) {
        QVERIFY(file.seek(SequenceLedger::HeaderSize + copy * SequenceLedger::CopySize + 20));
        file.write("\xff\xff", 2);
    }
    file.close();
    SequenceLedger ledger;
    open(ledger);
    // Session 1 falls back to its other copy. Session 2 had none yet, so it is unknown again.
    QCOMPARE(ledger.lastSeq(session(1)), 5);
    QCOMPARE(ledger.lastSeq(session(2)), 0);
    // The two later writes are both void, which makes the very first one the latest.
    QCOMPARE(ledger.latest().session, session(1));
    QCOMPARE(ledger.latest().records, 5);
}

void TestSequenceLedger::latestAnnouncementCanBeTakenBack()
{
    {
        SequenceLedger ledger;
        open(ledger);
        ledger.announce(session(1), 5, 100, 5);
        // After a gap: taking it back restores 5, not 8.
        ledger.announce(session(1), 9, 100, 6);
        ledger.forgetLatest();
    }
    // Read from the file again, to show that the taking back was stored and not only done in
    // memory.
    SequenceLedger ledger;
    open(ledger);
    QCOMPARE(ledger.lastSeq(session(1)), 5);
    QCOMPARE(ledger.latest().records, 5);
    QVERIFY(!ledger.check(session(1), 9).repeat);
    // Number 9 is judged as if it had never come: new, with 6, 7 and 8 missing before it.
    QCOMPARE(ledger.check(session(1), 9).missing, 3);
}

// The file is renamed, not deleted, and open() still succeeds with an empty ledger, whose latest
// write has the null session.
void TestSequenceLedger::foreignFileIsSetAside()
{
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a ledger at all");
    file.close();
    SequenceLedger ledger;
    QString note;
    open(ledger, &note);
    QVERIFY2(note.contains(u"set aside"), qPrintable(note));
    QVERIFY(QFile::exists(path() + QStringLiteral(".unreadable")));
    QVERIFY(ledger.latest().session.isNull());
}

QTEST_GUILESS_MAIN(TestSequenceLedger)
#include "tst_sequenceledger.moc"
