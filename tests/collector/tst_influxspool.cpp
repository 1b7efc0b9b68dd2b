// SPDX-License-Identifier: GPL-3.0-or-later
#include "influxspool.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// The spool of lines for InfluxDB: batches oldest first, whatever waits
// kept across a reopen (also the batch still being written), a torn line
// cut off, and the oldest batches dropped and counted past the limit; a
// link planted in the spool is neither cut nor sent.
class TestInfluxSpool : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void batchesGoOutOldestFirst();
    void whatWaitsSurvivesAReopen();
    void tornLineIsCutOff();
    void oldestBatchesAreDroppedPastTheLimit();
    void linksAreNeitherCutNorSent_data();
    void linksAreNeitherCutNorSent();

private:
    void open(InfluxSpool &spool);
    // All of one length, so a batch's size is known.
    static QByteArray line(int i)
    {
        return QStringLiteral("m v=%1 %1\n").arg(i, 2, 10, QLatin1Char('0')).toLatin1();
    }
    static void append(InfluxSpool &spool, int from, int to);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestInfluxSpool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestInfluxSpool::open(InfluxSpool &spool)
{
    QString error;
    QVERIFY2(spool.open(m_dir->filePath("influx"), error), qPrintable(error));
}

void TestInfluxSpool::append(InfluxSpool &spool, int from, int to)
{
    QString error;
    for (int i = from; i <= to; ++i)
        QVERIFY2(spool.append(line(i), error), qPrintable(error));
}

void TestInfluxSpool::batchesGoOutOldestFirst()
{
    InfluxSpool spool;
    open(spool);
    append(spool, 1, 3);
    QVERIFY(!spool.hasBatch());
    QString error;
    spool.seal();
    append(spool, 4, 5);
    spool.seal();
    QCOMPARE(spool.waiting(), 5);

    InfluxSpool::Batch batch;
    QVERIFY(spool.takeOldest(batch, error));
    QCOMPARE(batch.body, line(1) + line(2) + line(3));
    QCOMPARE(batch.lines, 3);
    // Sending failed: the same batch again.
    spool.abandon();
    InfluxSpool::Batch again;
    QVERIFY(spool.takeOldest(again, error));
    QCOMPARE(again.id, batch.id);
    spool.remove(batch.id);
    QVERIFY(spool.takeOldest(batch, error));
    QCOMPARE(batch.body, line(4) + line(5));
    spool.remove(batch.id);
    QVERIFY(!spool.hasBatch());
    QCOMPARE(spool.waiting(), 0);
    QCOMPARE(QDir(m_dir->filePath("influx")).entryList(QDir::Files), QStringList());
}

void TestInfluxSpool::whatWaitsSurvivesAReopen()
{
    {
        InfluxSpool spool;
        open(spool);
        append(spool, 1, 2);
        QString error;
        spool.seal();
        append(spool, 3, 3); // not sealed: the collector was killed
    }
    InfluxSpool spool;
    open(spool);
    QCOMPARE(spool.waiting(), 3);
    append(spool, 4, 4);
    QString error;
    spool.seal();
    QByteArray sent;
    InfluxSpool::Batch batch;
    while (spool.takeOldest(batch, error)) {
        sent += batch.body;
        spool.remove(batch.id);
    }
    QCOMPARE(sent, line(1) + line(2) + line(3) + line(4));
}

void TestInfluxSpool::tornLineIsCutOff()
{
    {
        InfluxSpool spool;
        open(spool);
        append(spool, 1, 2);
    }
    const QStringList files = QDir(m_dir->filePath("influx")).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QFile file(m_dir->filePath("influx/" + files.first()));
    QVERIFY(file.open(QIODevice::Append));
    file.write("m v=3 3"); // no line end: torn
    file.close();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ends in a torn line")));
    InfluxSpool spool;
    open(spool);
    QCOMPARE(spool.waiting(), 2);
    InfluxSpool::Batch batch;
    QString error;
    QVERIFY(spool.takeOldest(batch, error));
    QCOMPARE(batch.body, line(1) + line(2));
}

void TestInfluxSpool::oldestBatchesAreDroppedPastTheLimit()
{
    const qint64 batchBytes = 3 * line(1).size();
    InfluxSpool spool(3 * batchBytes);
    open(spool);
    QString error;
    for (int b = 0; b < 5; ++b) {
        append(spool, b * 3 + 1, b * 3 + 3);
        spool.seal();
    }
    QCOMPARE(spool.dropped(), 6);
    QCOMPARE(spool.waiting(), 9);
    InfluxSpool::Batch batch;
    QVERIFY(spool.takeOldest(batch, error));
    QCOMPARE(batch.body, line(7) + line(8) + line(9));
    // The batch being sent is not dropped.
    append(spool, 16, 18);
    spool.seal();
    QCOMPARE(spool.dropped(), 9);
    InfluxSpool::Batch next;
    QVERIFY(spool.takeOldest(next, error));
    QCOMPARE(next.id, batch.id);
}

void TestInfluxSpool::linksAreNeitherCutNorSent_data()
{
    QTest::addColumn<bool>("hardLink");
    QTest::newRow("symbolic link") << false;
    QTest::newRow("hard link") << true;
}

void TestInfluxSpool::linksAreNeitherCutNorSent()
{
    QFETCH(bool, hardLink);
    // Someone else's file, whose tail looks torn.
    const QString outside = m_dir->filePath("outside.txt");
    const QByteArray text("secret=1\nno line end");
    {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QVERIFY(QDir().mkpath(m_dir->filePath("influx")));
    const QString planted = m_dir->filePath("influx/0000000000000001.lp");
    if (hardLink)
        QCOMPARE(
            ::link(QFile::encodeName(outside).constData(), QFile::encodeName(planted).constData()),
            0);
    else
        QVERIFY(QFile::link(outside, planted));
    if (hardLink)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("hard link")));
    InfluxSpool spool;
    open(spool);
    QCOMPARE(spool.waiting(), 0);
    InfluxSpool::Batch batch;
    QString error;
    QVERIFY(!spool.takeOldest(batch, error));
    QFile file(outside);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), text);
}

QTEST_GUILESS_MAIN(TestInfluxSpool)
#include "tst_influxspool.moc"
