// SPDX-License-Identifier: GPL-3.0-or-later
#include "retrypause.h"

#include <QTest>

// The pause before a broker is tried again: doubling up to the longest,
// back to the first only after a connection that stayed up long enough.
class TestRetryPause : public QObject
{
    Q_OBJECT

private slots:
    void pauses_data();
    void pauses();
};

void TestRetryPause::pauses_data()
{
    // Events at times in ms: "f@T" a failure, "c@T" a connection up,
    // "r" a reset; the pauses the failures give.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<int>>("pauses");
    QTest::newRow("refused again and again")
        << QStringList {"f@0", "f@100", "f@300", "f@700", "f@1500"}
        << QList<int> {250, 500, 1000, 1000, 1000};
    QTest::newRow("accepted, then broken at once")
        << QStringList {"c@0", "f@10", "c@300", "f@310", "c@900", "f@910"}
        << QList<int> {250, 500, 1000};
    QTest::newRow("up long enough: the first pause again")
        << QStringList {"f@0", "f@250", "c@750", "f@10750", "f@11000"}
        << QList<int> {250, 500, 250, 500};
    QTest::newRow("up just short of healthy")
        << QStringList {"f@0", "c@250", "f@10249"} << QList<int> {250, 500};
    QTest::newRow("a start begins again")
        << QStringList {"f@0", "f@250", "r", "f@750"} << QList<int> {250, 500, 250};
}

void TestRetryPause::pauses()
{
    QFETCH(QStringList, events);
    QFETCH(QList<int>, pauses);
    RetryPause pause(250, 1000, 10000);
    QList<int> got;
    for (const QString &e : events) {
        const qint64 at = e.section(u'@', 1).toLongLong();
        if (e.startsWith(u'f'))
            got << pause.failed(at);
        else if (e.startsWith(u'c'))
            pause.connected(at);
        else
            pause.reset();
    }
    QCOMPARE(got, pauses);
}

QTEST_GUILESS_MAIN(TestRetryPause)
#include "tst_retrypause.moc"
