// SPDX-License-Identifier: GPL-3.0-or-later
#include "influxline.h"
#include "influxwriter.h"
#include "testinflux.h"
#include "testmessages.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Readings into a real InfluxDB 1.x that the test starts: every value and
// time read back with the influx client; a database that is away at first
// gets everything, in order, once it is there; a batch it refuses does not
// hold back the rest; what waited survives a new writer.
class TestInfluxWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void everyReadingArrivesWithItsValueAndTime();
    void databaseAwayAtFirstGetsEverythingLater();
    void refusedBatchDoesNotHoldBackTheRest();
    void partialWriteCountsOnlyWhatWasRefused_data();
    void partialWriteCountsOnlyWhatWasRefused();

private:
    // Readings of two meters, values and overloads mixed.
    static std::vector<ReadingMessage> readings(int count, qint64 firstMs);
    // Asks the writer to finish and waits for its finished signal; false means that the signal did
    // not come in 15 s. It comes also when lines are still waiting, so a test must look at
    // status().waiting itself.
    bool finish(InfluxWriter &writer);
    QList<QStringList> rows(TestInflux &influx, const QString &database);

    // One server for the whole run, so tests that use it must each name a database of their own:
    // "lab" and "refused" do not see each other's rows.
    TestInflux m_influx;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestInfluxWriter::initTestCase()
{
    QString error;
    QVERIFY2(m_influx.start(&error), qPrintable(error));
}

// A new folder for each test gives its writer an empty spool. Replacing the pointer deletes the
// folder of the test before.
void TestInfluxWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

std::vector<ReadingMessage> TestInfluxWriter::readings(int count, qint64 firstMs)
{
    std::vector<ReadingMessage> list;
    const QUuid session = QUuid::createUuid();
    for (int i = 0; i < count; ++i) {
        // Above 6.000 V range 1 overloads.
        const int count = i % 7 == 3 ? 6001 + i : 1000 + i * 13;
        list.push_back(TestMessages::reading(i % 2 ? "bench2" : "bench1", session, i + 1,
                                             TestMessages::timeAt(firstMs + i * 77), count));
    }
    return list;
}

bool TestInfluxWriter::finish(InfluxWriter &writer)
{
    // QSignalSpy::wait() counts only signals that arrive while it runs, so finished has to come
    // from the event loop, after finish() has returned. The wait is longer than the 10'000 given
    // to the writer, which leaves it room to give up by itself.
    QSignalSpy finished(&writer, &InfluxWriter::finished);
    writer.finish(10'000);
    return finished.wait(15'000);
}

// Each row starts with the measurement's name and the time, which the query need not ask for; the
// four selected columns follow at indexes 2 to 5. A failed query is only logged, and the caller's
// check of the row count has to catch it.
QList<QStringList> TestInfluxWriter::rows(TestInflux &influx, const QString &database)
{
    QList<QStringList> found;
    QString error;
    if (!influx.query(database, QStringLiteral("SELECT meter, kind, value, overload FROM voltari"),
                      &found, &error))
        qWarning("%s", qPrintable(error));
    return found;
}

void TestInfluxWriter::everyReadingArrivesWithItsValueAndTime()
{
    // The database does not exist yet: the writer creates it.
    InfluxTarget target;
    QString error;
    QVERIFY(InfluxTarget::parse(m_influx.url(QStringLiteral("lab")), target, error));
    InfluxWriter writer(target);
    QVERIFY2(writer.open(m_dir->filePath("influx"), error), qPrintable(error));
    const std::vector<ReadingMessage> sent = readings(40, 0);
    for (const ReadingMessage &m : sent)
        writer.add(InfluxLine::fromMessage(m));
    QVERIFY(finish(writer));
    QCOMPARE(writer.status().written, 40);
    QCOMPARE(writer.status().waiting, 0);

    const QList<QStringList> got = rows(m_influx, QStringLiteral("lab"));
    QCOMPARE(got.size(), qsizetype(sent.size()));
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // name, time, meter, kind, value, overload; in time order.
        const QStringList &row = got[qsizetype(i)];
        const ReadingMessage &m = sent[i];
        QCOMPARE(row.size(), 6);
        // InfluxDB keeps nanoseconds and the message milliseconds: 77 ms become 77'000'000 ns. The
        // comparison is in whole numbers, as a double could not hold such a time exactly.
        QCOMPARE(row[1].toLongLong(), m.time.toMSecsSinceEpoch() * 1'000'000);
        QCOMPARE(row[2], m.meter);
        QCOMPARE(row[3], QStringLiteral("DC V"));
        // An overloaded reading has no value field in its line, so the database gives back an
        // empty column, not a zero.
        if (m.mainValue)
            QCOMPARE(row[4].toDouble(), *m.mainValue);
        else
            QCOMPARE(row[4], QString());
        QCOMPARE(row[5], m.overload ? QStringLiteral("true") : QStringLiteral("false"));
    }
}

// The thirty readings come in three parts: 0 to 9 go to a writer that ends with the database away,
// 10 to 19 to a second one while it is still away, 20 to 29 once it has been started.
void TestInfluxWriter::databaseAwayAtFirstGetsEverythingLater()
{
    TestInflux later;
    // The port is chosen before a server exists, because the target needs a fixed address now;
    // later.start() is given the same one.
    const std::uint16_t port = ServerProcess::freePort();
    InfluxTarget target;
    QString error;
    QVERIFY(
        InfluxTarget::parse(QStringLiteral("http://127.0.0.1:%1/away").arg(port), target, error));
    const std::vector<ReadingMessage> sent = readings(30, 60'000);
    {
        // Nothing listens: the lines wait, and the writer goes away.
        InfluxWriter writer(target);
        // The spy is there before open(), so that no early note is lost.
        QSignalSpy notes(&writer, &InfluxWriter::note);
        QVERIFY(writer.open(m_dir->filePath("influx"), error));
        for (std::size_t i = 0; i < 10; ++i)
            writer.add(InfluxLine::fromMessage(sent[i]));
        QTRY_VERIFY_WITH_TIMEOUT(writer.status().failing, 10'000);
        QVERIFY2(notes.size() >= 1
                     && notes.first().first().toString().contains(u"cannot reach InfluxDB"),
                 qPrintable(notes.value(0).value(0).toString()));
        // Finishing works without a database too: the ten lines stay in the spool and are not
        // dropped.
        QVERIFY(finish(writer));
        QCOMPARE(writer.status().waiting, 10);
    }
    // A new writer on the same spool, the database still away; it comes up
    // while the writer tries again.
    InfluxWriter writer(target);
    QVERIFY(writer.open(m_dir->filePath("influx"), error));
    for (std::size_t i = 10; i < 20; ++i)
        writer.add(InfluxLine::fromMessage(sent[i]));
    QTRY_VERIFY_WITH_TIMEOUT(writer.status().failing, 10'000);
    QVERIFY2(later.start(&error, port), qPrintable(error));
    for (std::size_t i = 20; i < sent.size(); ++i)
        writer.add(InfluxLine::fromMessage(sent[i]));
    // The second writer was given only twenty readings, so 30 written means that it also sent the
    // ten left by the first. The long limit leaves time for its next try.
    QTRY_COMPARE_WITH_TIMEOUT(writer.status().written, 30, 30'000);
    QVERIFY(!writer.status().failing);
    const QList<QStringList> got = rows(later, QStringLiteral("away"));
    QCOMPARE(got.size(), 30);
    for (std::size_t i = 0; i < sent.size(); ++i)
        QCOMPARE(got[qsizetype(i)][1].toLongLong(), sent[i].time.toMSecsSinceEpoch() * 1'000'000);
}

void TestInfluxWriter::refusedBatchDoesNotHoldBackTheRest()
{
    InfluxTarget target;
    QString error;
    QVERIFY(InfluxTarget::parse(m_influx.url(QStringLiteral("refused")), target, error));
    InfluxWriter writer(target);
    QSignalSpy notes(&writer, &InfluxWriter::note);
    QVERIFY(writer.open(m_dir->filePath("influx"), error));
    const std::vector<ReadingMessage> sent = readings(4, 120'000);
    writer.add(InfluxLine::fromMessage(sent[0]));
    QTRY_COMPARE_WITH_TIMEOUT(writer.status().written, 1, 10'000);
    // "value" is a float in this shard: a string is refused for good.
    writer.add("voltari,meter=bench1 value=\"text\" "
               + QByteArray::number(sent[0].time.toMSecsSinceEpoch() * 1'000'000 + 1) + '\n');
    QTRY_VERIFY_WITH_TIMEOUT(writer.status().waiting == 0, 10'000);
    for (std::size_t i = 1; i < sent.size(); ++i)
        writer.add(InfluxLine::fromMessage(sent[i]));
    QVERIFY(finish(writer));
    QCOMPARE(writer.status().written, 4);
    bool refusedSaid = false;
    for (const QList<QVariant> &note : std::as_const(notes))
        refusedSaid = refusedSaid || note.first().toString().contains(u"refused 1 reading:");
    QVERIFY(refusedSaid);
    QCOMPARE(rows(m_influx, QStringLiteral("refused")).size(), 4);
}

void TestInfluxWriter::partialWriteCountsOnlyWhatWasRefused_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QByteArray>("bad"); // the line, without its time
    // A point InfluxDB parses but will not keep is counted in its answer's
    // "dropped=N"; a line it cannot parse is named in the reason instead.
    QTest::newRow("a field of another type")
        << "conflict" << QByteArray("voltari,meter=bench1 value=\"text\"");
    QTest::newRow("a line it cannot parse")
        << "unparsed" << QByteArray("voltari,kind=a b,meter=bench1 overload=false");
}

void TestInfluxWriter::partialWriteCountsOnlyWhatWasRefused()
{
    QFETCH(QString, database);
    QFETCH(QByteArray, bad);
    InfluxTarget target;
    QString error;
    QVERIFY(InfluxTarget::parse(m_influx.url(database), target, error));
    InfluxWriter writer(target);
    QSignalSpy notes(&writer, &InfluxWriter::note);
    QVERIFY(writer.open(m_dir->filePath("influx"), error));
    const std::vector<ReadingMessage> sent = readings(15, 180'000);
    // The first reading makes "value" a float field.
    writer.add(InfluxLine::fromMessage(sent[0]));
    QTRY_COMPARE_WITH_TIMEOUT(writer.status().written, 1, 10'000);
    // One batch of fifteen lines, the eighth bad.
    for (std::size_t i = 1; i < sent.size(); ++i) {
        writer.add(InfluxLine::fromMessage(sent[i]));
        if (i == 7)
            writer.add(bad + ' '
                       + QByteArray::number(sent[i].time.toMSecsSinceEpoch() * 1'000'000 + 1)
                       + '\n');
    }
    QVERIFY(finish(writer));
    QCOMPARE(writer.status().written, 15);
    QCOMPARE(writer.status().refused, 1);
    QCOMPARE(writer.status().waiting, 0);
    QStringList said;
    for (const QList<QVariant> &note : std::as_const(notes))
        said += note.first().toString();
    QVERIFY2(said.join(u'\n').contains(u"refused 1 of 15 readings"), qPrintable(said.join(u'\n')));
    QCOMPARE(rows(m_influx, database).size(), 15);
}

QTEST_GUILESS_MAIN(TestInfluxWriter)
#include "tst_influxwriter.moc"
