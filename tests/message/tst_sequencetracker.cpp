// SPDX-License-Identifier: GPL-3.0-or-later
#include "sequencetracker.h"

#include <QTest>

// The follower's tracker of sequence numbers: repeats and gaps per session,
// a new session taking the place of the one used longest ago, and numbers
// from the network that hide nothing: none sent out of sequence hides the
// readings after it, and none adds an absurd count of missing readings.
class TestSequenceTracker : public QObject
{
    Q_OBJECT

private slots:
    void verdicts_data();
    void verdicts();
    void numbersOutOfSequenceHideNothing_data();
    void numbersOutOfSequenceHideNothing();
    void checkTakesNothing();
    void newSessionTakesThePlaceUsedLongestAgo();
    void stateCarriesOverToTheNextRun();
};

namespace {

QUuid session(int n)
{
    return QUuid(uint(n), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
}

} // namespace

void TestSequenceTracker::verdicts_data()
{
    // Session 1 has readings 1 to 5 taken.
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
    QTest::newRow("beyond the largest number")
        << 1 << (top + 5) << false << false << qint64(0) << true;
    QTest::newRow("zero") << 1 << qint64(0) << true << false << qint64(0) << false;
    QTest::newRow("negative") << 1 << qint64(-7) << true << false << qint64(0) << false;
    QTest::newRow("a new session far in") << 2 << top << false << true << qint64(0) << true;
}

void TestSequenceTracker::verdicts()
{
    QFETCH(int, sessionNumber);
    QFETCH(qint64, seq);
    SequenceTracker tracker;
    for (int i = 1; i <= 5; ++i)
        QVERIFY(!tracker.take(session(1), i).repeat);
    const SequenceTracker::Verdict v = tracker.take(session(sessionNumber), seq);
    QTEST(v.repeat, "repeat");
    QTEST(v.newSession, "newSession");
    QTEST(qint64(v.missing), "missing");
    QTEST(v.far, "far");
}

void TestSequenceTracker::numbersOutOfSequenceHideNothing_data()
{
    // The numbers as they come, each taken unless the tracker has it.
    QTest::addColumn<QList<qint64>>("arriving");
    QTest::addColumn<QList<qint64>>("taken");
    QTest::addColumn<qint64>("missing"); // counted, all told
    constexpr qint64 x = qint64(1) << 53;
    constexpr qint64 y = qint64(1) << 40;
    QTest::newRow("one far ahead") << QList<qint64> {1, 2, 3, x, 4, 5, x, 4, 6}
                                   << QList<qint64> {1, 2, 3, x, 4, 5, 6} << qint64(0);
    QTest::newRow("two far ahead in a row")
        << QList<qint64> {1, 2, 3, x - 1, x, 4, 5, x, 3, 6}
        << QList<qint64> {1, 2, 3, x - 1, x, 4, 5, 6} << qint64(0);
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
    // Each forged number within the window of the one before: the real
    // readings between them still come, and are taken.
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

void TestSequenceTracker::numbersOutOfSequenceHideNothing()
{
    QFETCH(QList<qint64>, arriving);
    SequenceTracker tracker;
    QList<qint64> taken;
    qint64 missing = 0;
    for (const qint64 seq : arriving) {
        const SequenceTracker::Verdict v = tracker.take(session(1), seq);
        QVERIFY(v.missing >= 0 && v.missing <= SequenceTracker::MaxCountedGap);
        if (v.repeat)
            continue;
        missing += v.missing - (v.late ? 1 : 0);
        taken << seq;
    }
    QTEST(taken, "taken");
    QTEST(missing, "missing");
}

void TestSequenceTracker::checkTakesNothing()
{
    SequenceTracker tracker;
    QVERIFY(tracker.check(session(1), 1).newSession);
    QVERIFY(tracker.check(session(1), 1).newSession);
    QCOMPARE(tracker.sessionCount(), 0);
    tracker.take(session(1), 1);
    QVERIFY(!tracker.check(session(1), 2).repeat);
    QVERIFY(tracker.check(session(1), 1).repeat);
    QCOMPARE(tracker.lastSeq(session(1)), qint64(1));
}

void TestSequenceTracker::newSessionTakesThePlaceUsedLongestAgo()
{
    // Memory stays bounded however many sessions come: session 1 is used
    // again and kept, session 2 was used longest ago and is forgotten.
    SequenceTracker tracker;
    for (int n = 1; n <= SequenceTracker::Sessions; ++n)
        tracker.take(session(n), 3);
    tracker.take(session(1), 4);
    tracker.take(session(SequenceTracker::Sessions + 1), 1);
    QCOMPARE(tracker.sessionCount(), SequenceTracker::Sessions);
    QCOMPARE(tracker.lastSeq(session(1)), qint64(4));
    QCOMPARE(tracker.lastSeq(session(2)), qint64(0));
    QCOMPARE(tracker.lastSeq(session(3)), qint64(3));
    QVERIFY(tracker.check(session(2), 3).newSession);
}

void TestSequenceTracker::stateCarriesOverToTheNextRun()
{
    SequenceTracker first;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    for (std::int64_t seq = 1; seq <= 100; ++seq)
        first.take(a, seq);
    first.take(b, 1);
    first.take(b, 3); // 2 still to come

    // The next run knows what the first took: the broker's second
    // delivery of it is a repeat, what was never taken is not.
    SequenceTracker next;
    QVERIFY(next.restore(first.state()));
    QCOMPARE(next.state(), first.state());
    QVERIFY(next.take(a, 21).repeat);
    QVERIFY(next.take(a, 100).repeat);
    QVERIFY(!next.take(a, 101).repeat);
    QVERIFY(!next.take(b, 2).repeat);
    QVERIFY(next.take(b, 3).repeat);

    // Anything else is refused and changes nothing.
    QByteArray bytes = first.state();
    const QByteArray before = next.state();
    for (QByteArray bad : {QByteArray(), bytes.left(bytes.size() - 1), bytes + 'x',
                           QByteArray(bytes).replace(0, 4, "ABCD")}) {
        QVERIFY(!next.restore(bad));
        QCOMPARE(next.state(), before);
    }
    // A mark beyond any sequence number a message can carry.
    bytes.replace(8 + 15 * 44 + 16, 8, QByteArray(8, char(0x7f)));
    QVERIFY(!next.restore(bytes));
}

QTEST_GUILESS_MAIN(TestSequenceTracker)
#include "tst_sequencetracker.moc"
