// SPDX-License-Identifier: GPL-3.0-or-later
#include "sequenceledger.h"

#include <QTest>
#include <QtEndian>

#include <zlib.h>

#include <cstring>

// The ledger of sequence numbers: repeats and gaps per session, kept
// across a reopen of its slots, a new session taking the slot written longest ago, a
// torn write leaving the state before it, and an announcement taken back.
// Numbers come from the network: none sent out of sequence hides the
// readings after it, and none adds an absurd count of missing readings.
class TestSequenceLedger : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void verdicts_data();
    void verdicts();
    void numbersOutOfSequenceHideNothing_data();
    void numbersOutOfSequenceHideNothing();
    void olderLayoutIsStillRead();
    void survivesAReopen();
    void newSessionTakesTheSlotWrittenLongestAgo();
    void tornWriteLeavesTheStateBefore();
    void latestAnnouncementCanBeTakenBack();

private:
    // Attaches `ledger` to the slots, read again as after a restart.
    void open(SequenceLedger &ledger) { ledger.attach(m_slots.data(), SequenceLedger::Slots); }

    QByteArray m_slots;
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
    m_slots = QByteArray(SequenceLedger::Slots * 2 * SequenceLedger::CopySize, '\0');
}

void TestSequenceLedger::verdicts_data()
{
    // Session 1 has readings 1 to 5 written.
    QTest::addColumn<int>("sessionNumber");
    QTest::addColumn<qint64>("seq");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<bool>("newSession");
    QTest::addColumn<qint64>("missing");
    QTest::addColumn<bool>("far");
    constexpr qint64 top = qint64(1) << 53;
    QTest::newRow("the next one") << 1 << qint64(6) << false << false << qint64(0) << false;
    QTest::newRow("the last one again") << 1 << qint64(5) << true << false << qint64(0) << false;
    QTest::newRow("an earlier one again") << 1 << qint64(2) << true << false << qint64(0) << false;
    QTest::newRow("three skipped") << 1 << qint64(9) << false << false << qint64(3) << false;
    QTest::newRow("a new session from 1") << 2 << qint64(1) << false << true << qint64(0) << false;
    QTest::newRow("a new session joined late")
        << 2 << qint64(40) << false << true << qint64(39) << false;
    QTest::newRow("far ahead") << 1 << top << false << false << qint64(0) << true;
    QTest::newRow("a new session far in") << 2 << top << false << true << qint64(0) << true;
}

void TestSequenceLedger::verdicts()
{
    QFETCH(int, sessionNumber);
    QFETCH(qint64, seq);
    SequenceLedger ledger;
    open(ledger);
    for (int i = 1; i <= 5; ++i)
        ledger.announce(session(1), i, 100, i);
    const SequenceLedger::Verdict v = ledger.check(session(sessionNumber), seq);
    QTEST(v.repeat, "repeat");
    QTEST(v.newSession, "newSession");
    QTEST(qint64(v.missing), "missing");
    QTEST(v.far, "far");
}

void TestSequenceLedger::numbersOutOfSequenceHideNothing_data()
{
    // The numbers as they come, each written unless the ledger has it;
    // the ledger is read again from its slots after each one, as after a
    // restart.
    QTest::addColumn<QList<qint64>>("arriving");
    QTest::addColumn<QList<qint64>>("written");
    QTest::addColumn<qint64>("missing"); // counted, all told
    constexpr qint64 x = qint64(1) << 53;
    constexpr qint64 y = qint64(1) << 40;
    QTest::newRow("one far ahead") << QList<qint64> {1, 2, 3, x, 4, 5, x, 4, 6}
                                   << QList<qint64> {1, 2, 3, x, 4, 5, 6} << qint64(0);
    QTest::newRow("two far ahead in a row")
        << QList<qint64> {1, 2, 3, x - 1, x, 4, 5, x, 3, 6}
        << QList<qint64> {1, 2, 3, x - 1, x, 4, 5, 6} << qint64(0);
    QTest::newRow("two jumps of two")
        << QList<qint64> {1, 2, 3, y, y + 1, x - 1, x, 4, 5, 2, 6}
        << QList<qint64> {1, 2, 3, y, y + 1, x - 1, x, 4, 5, 6} << qint64(0);
    QTest::newRow("a near jump, and what it skipped comes")
        << QList<qint64> {1, 2, 3, 30, 4, 5, 30, 31, 5} << QList<qint64> {1, 2, 3, 30, 4, 5, 31}
        << qint64(24);
    QTest::newRow("a run delivered again")
        << QList<qint64> {1, 2, 3, 4, 5, 6, 7, 8, 2, 3, 4, 5, 6, 7, 8, 9}
        << QList<qint64> {1, 2, 3, 4, 5, 6, 7, 8, 9} << qint64(0);
    QTest::newRow("the session did jump")
        << QList<qint64> {1, 2, 3, 500, 501, 502, 500, 501, 3, 503}
        << QList<qint64> {1, 2, 3, 500, 501, 502, 503} << qint64(496);
    QTest::newRow("a jump too far to count")
        << QList<qint64> {1, 2, 3, y, y + 1, y + 2, y + 1, 3}
        << QList<qint64> {1, 2, 3, y, y + 1, y + 2} << qint64(0);
    QTest::newRow("a new session's first number forged")
        << QList<qint64> {x, 1, 2, 3, x, 2} << QList<qint64> {x, 1, 2, 3} << qint64(0);
    QTest::newRow("a new session's first number forged nearby")
        << QList<qint64> {500, 1, 2, 3, 500, 2} << QList<qint64> {500, 1, 2, 3} << qint64(499);
    QList<qint64> lateJoin;
    for (qint64 seq = 40; seq <= 100; ++seq)
        lateJoin << seq;
    QTest::newRow("joined late, then delivered again from far back")
        << (lateJoin + QList<qint64> {45, 60, 101}) << (lateJoin + QList<qint64> {101})
        << qint64(39);
    // Each forged number within the window of the one before: the real
    // readings between them still come, and are written.
    QList<qint64> run;
    for (qint64 seq = 1; seq <= 100; ++seq)
        run << seq;
    QList<qint64> after;
    for (qint64 seq = 101; seq <= 240; ++seq)
        after << seq;
    const QList<qint64> jumps {132, 164, 196, 228};
    QTest::newRow("near jumps in a row")
        << (run + jumps + after) << (run + jumps + after) << qint64(4 * 31);
}

void TestSequenceLedger::numbersOutOfSequenceHideNothing()
{
    QFETCH(QList<qint64>, arriving);
    QList<qint64> written;
    qint64 missing = 0;
    qint64 records = 0;
    for (const qint64 seq : arriving) {
        SequenceLedger ledger;
        open(ledger);
        const SequenceLedger::Verdict v = ledger.check(session(1), seq);
        QVERIFY(v.missing >= 0 && v.missing <= SequenceLedger::MaxCountedGap);
        if (v.repeat)
            continue;
        missing += v.missing - (v.late ? 1 : 0);
        ledger.announce(session(1), seq, 100, ++records);
        written << seq;
    }
    QTEST(written, "written");
    QTEST(missing, "missing");
}

void TestSequenceLedger::olderLayoutIsStillRead()
{
    // A slot in the layout before: readings up to 7 of session 1, the
    // latest write to day 100's file, its seventh record.
    char *copy = m_slots.data();
    const QByteArray id = session(1).toRfc4122();
    std::memcpy(copy, id.constData(), 16);
    qToLittleEndian<qint64>(7, copy + 16);
    qToLittleEndian<quint64>(1, copy + 24);
    qToLittleEndian<qint64>(100, copy + 32);
    qToLittleEndian<qint64>(7, copy + 40);
    qToLittleEndian<qint64>(6, copy + 48);
    qToLittleEndian<quint32>(
        quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(copy), 60)), copy + 60);
    SequenceLedger ledger;
    open(ledger);
    QCOMPARE(ledger.lastSeq(session(1)), 7);
    QCOMPARE(ledger.latest().records, 7);
    for (const qint64 seq : {1, 3, 7})
        QVERIFY(ledger.check(session(1), seq).repeat);
    QCOMPARE(ledger.check(session(1), 8).missing, 0);
    ledger.announce(session(1), 8, 100, 8);
    SequenceLedger reopened;
    open(reopened);
    QVERIFY(reopened.check(session(1), 8).repeat);
    QVERIFY(reopened.check(session(1), 7).repeat);
}

void TestSequenceLedger::survivesAReopen()
{
    {
        SequenceLedger ledger;
        open(ledger);
        ledger.announce(session(1), 7, 100, 7);
        ledger.announce(session(2), 3, 101, 10);
    }
    SequenceLedger reopened;
    open(reopened);
    QVERIFY(reopened.check(session(1), 7).repeat);
    QCOMPARE(reopened.check(session(1), 8).missing, 0);
    QVERIFY(reopened.check(session(2), 3).repeat);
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
    for (const int copy : {1, 2})
        std::memcpy(m_slots.data() + copy * SequenceLedger::CopySize + 20, "\xff\xff", 2);
    SequenceLedger ledger;
    open(ledger);
    QCOMPARE(ledger.lastSeq(session(1)), 5);
    QCOMPARE(ledger.lastSeq(session(2)), 0);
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

QTEST_GUILESS_MAIN(TestSequenceLedger)
#include "tst_sequenceledger.moc"
