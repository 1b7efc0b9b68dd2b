// SPDX-License-Identifier: GPL-3.0-or-later
#include "collectstatus.h"
#include "statusoutput.h"

#include <QTest>

#include <cstdio>

// What `collect` shows while it runs: a block of live lines on a terminal,
// one per meter, the latest meters when there is no room; plain lines
// elsewhere; texts from the network only in printable form.
class TestCollectStatus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void plainLinesOnlyWhenSomethingHappens();
    void liveBlockOnATerminal();
    void shortTerminalShowsTheLatestMeters();
    void meterLine_data();
    void meterLine();
    void summarySaysWhatWasTurnedAway();
    void countsAreSingularOrPlural_data();
    void countsAreSingularOrPlural();

private:
    QString written() const;
    // `second` sets when the meter was last heard from, which decides the meters shown when room
    // is short.
    static Collector::MeterStatus meter(const QString &name, qint64 readings, int second);

    std::FILE *m_file = nullptr;
    // CollectStatus gets a callback that reads this member, so a test can change it while the
    // display is running.
    CollectStatus::Snapshot m_snapshot;
};

void TestCollectStatus::init()
{
    // A temporary file stands in for the terminal; the system removes it when it is closed.
    m_file = std::tmpfile();
    QVERIFY(m_file);
    // Qt Test runs all functions on one object, so meters added by an earlier test have to be
    // cleared.
    m_snapshot = {};
    m_snapshot.broker = QStringLiteral("broker.lab:1883");
    m_snapshot.status.connection = Collector::Status::Connection::Connected;
}

void TestCollectStatus::cleanup()
{
    std::fclose(m_file);
    m_file = nullptr;
}

// Gives the text from the very beginning on each call; a test that wants just the new part cuts
// off the length it saw before.
QString TestCollectStatus::written() const
{
    return writtenTo(m_file);
}

Collector::MeterStatus TestCollectStatus::meter(const QString &name, qint64 readings, int second)
{
    Collector::MeterStatus m;
    m.name = name;
    m.readings = readings;
    m.lastValue = QStringLiteral("1.234");
    m.lastUnit = QStringLiteral("V");
    // The time has an offset of one hour from UTC. Expected lines show 10:15 and not 09:15, so the
    // display must keep the reading's own clock time.
    m.lastTime = QDateTime(QDate(2026, 12, 17), QTime(10, 15, second), Qt::OffsetFromUTC, 3600);
    return m;
}

void TestCollectStatus::plainLinesOnlyWhenSomethingHappens()
{
    {
        // False means the output is no terminal. The inner block ends the object's life before the
        // file is read, so anything its destructor wrote would be seen too.
        CollectStatus status(m_file, false, [this] { return m_snapshot; });
        status.start();
        // 500 new readings must not produce a line; the exact comparison below allows the note and
        // nothing else.
        m_snapshot.meters.push_back(meter("bench1", 500, 1));
        status.note(QStringLiteral("meter bench1: session s begins at reading 1"));
        status.finish();
    }
    QCOMPARE(written(), QStringLiteral("meter bench1: session s begins at reading 1\n"));
}

void TestCollectStatus::liveBlockOnATerminal()
{
    m_snapshot.meters = {meter("bench1", 1, 1), meter("bench2", 2, 2)};
    CollectStatus status(m_file, true, [this] { return m_snapshot; });
    status.start();
    QString out = written();
    QVERIFY2(out.contains(u"broker broker.lab:1883: connected | 2 meters"), qPrintable(out));
    // Each line is cleared to its end with ESC[K before it is drawn, so a shorter text leaves no
    // remains of a longer one.
    QVERIFY2(out.contains(u"\n\033[K  bench2  2 readings | 1.234 V | 10:15:02"), qPrintable(out));
    // A note goes above the block, which is drawn again below it.
    const qsizetype before = out.size();
    status.note(QStringLiteral("something happened"));
    out = written().mid(before);
    // The block has three lines, the header and two meters, with the cursor on the last. Going up
    // two reaches the header, and ESC[J erases from there down before the note is written.
    QVERIFY2(out.startsWith(u"\r\033[2A\r\033[Jsomething happened\n"), qPrintable(out));
    QVERIFY2(out.contains(u"bench2"), qPrintable(out));
    status.finish();
    // Leaves the cursor on a fresh line, so a shell prompt does not land in the block.
    QVERIFY(written().endsWith(u'\n'));
}

void TestCollectStatus::shortTerminalShowsTheLatestMeters()
{
    // bench5 heard from last, bench0 first.
    for (int i = 0; i < 6; ++i)
        m_snapshot.meters.push_back(meter(QStringLiteral("bench%1").arg(i), 10, 10 + i));
    // Four rows hold the header, two meters and the closing count. Of six meters the two heard
    // from last are shown, and 6 - 2 = 4 are counted.
    const QStringList block = CollectStatus::lines(m_snapshot, 4, QLocale::c());
    QCOMPARE(block.size(), 4);
    QVERIFY2(block[1].startsWith(u"  bench4 "), qPrintable(block.join(u'\n')));
    QVERIFY2(block[2].startsWith(u"  bench5 "), qPrintable(block.join(u'\n')));
    QCOMPARE(block[3], QStringLiteral("  ... and 4 more meters"));
}

void TestCollectStatus::meterLine_data()
{
    QTest::addColumn<Collector::MeterStatus>("status");
    QTest::addColumn<QString>("line");
    Collector::MeterStatus plain = meter("bench1", 12345, 30);
    QTest::newRow("readings") << plain << "  bench1  12,345 readings | 1.234 V | 10:15:30";
    Collector::MeterStatus troubled = plain;
    troubled.missing = 3;
    troubled.rejected = 1;
    QTest::newRow("troubles")
        << troubled << "  bench1  12,345 readings | 1.234 V | 10:15:30 | 3 missing | 1 bad";
    Collector::MeterStatus hostile = plain;
    // A terminal would take these bytes as an order to clear the screen. The expected line has the
    // escape byte spelled out as the four characters \x1b.
    hostile.lastValue = QStringLiteral("\x1b[2J");
    QTest::newRow("escape in the value")
        << hostile << "  bench1  12,345 readings | \\x1b[2J V | 10:15:30";
    // No good reading has come from this meter, so value and time are absent and shown as dashes.
    Collector::MeterStatus quiet;
    quiet.name = QStringLiteral("bench9");
    quiet.rejected = 2;
    QTest::newRow("only bad messages") << quiet << "  bench9  0 readings | - | - | 2 bad";
    Collector::MeterStatus refused;
    refused.name = QStringLiteral("bench8");
    refused.refused = 4;
    QTest::newRow("refused") << refused << "  bench8  0 readings | - | - | 4 refused";
    Collector::MeterStatus once = meter("bench1", 1, 30);
    once.repeats = 1;
    QTest::newRow("one of each") << once << "  bench1  1 reading | 1.234 V | 10:15:30 | 1 repeat";
}

void TestCollectStatus::summarySaysWhatWasTurnedAway()
{
    CollectStatus::Snapshot s;
    s.broker = QStringLiteral("broker.lab:1883");
    s.status.written = 2;
    s.status.refused = 3;
    s.status.pastLimit = 1200;
    s.status.maxMeters = 10000;
    s.meters.push_back(meter("bench1", 2, 30));
    const QLocale english(QLocale::English);
    // Refused messages end the header line; those past the meter limit are left to the summary.
    QVERIFY2(CollectStatus::headerLine(s, english).endsWith(u"2 readings | 3 refused"),
             qPrintable(CollectStatus::headerLine(s, english)));
    const QStringList lines = CollectStatus::summary(s, QStringLiteral("/srv/a"), english);
    // One line for the meter, one for the messages past the limit and one for the total.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[1],
             QStringLiteral("1,200 messages of meters past the limit of 10,000 were turned away"));
}

// The row "none" has neither meters nor messages past the limit, so its summary shrinks to the
// total alone.
void TestCollectStatus::countsAreSingularOrPlural_data()
{
    QTest::addColumn<int>("meters");
    QTest::addColumn<qint64>("readings"); // each meter's
    QTest::addColumn<qint64>("pastLimit");
    QTest::addColumn<QStringList>("said"); // the header's end, then the summary

    QTest::newRow("one") << 1 << qint64(1) << qint64(1)
                         << QStringList {"| 1 meter | 1 reading", "meter bench0: 1 reading written",
                                         "1 message of meters past the limit of 10,000 was "
                                         "turned away",
                                         "1 reading from 1 meter archived in /srv/a"};
    QTest::newRow("none") << 0 << qint64(0) << qint64(0)
                          << QStringList {"| 0 meters | 0 readings",
                                          "0 readings from 0 meters archived in /srv/a"};
    QTest::newRow("several")
        << 2 << qint64(1000) << qint64(2)
        << QStringList {"| 2 meters | 2,000 readings", "meter bench0: 1,000 readings written",
                        "meter bench1: 1,000 readings written",
                        "2 messages of meters past the limit of 10,000 were turned away",
                        "2,000 readings from 2 meters archived in /srv/a"};
}

void TestCollectStatus::countsAreSingularOrPlural()
{
    QFETCH(int, meters);
    QFETCH(qint64, readings);
    QFETCH(qint64, pastLimit);
    QFETCH(QStringList, said);

    CollectStatus::Snapshot s;
    s.broker = QStringLiteral("broker.lab:1883");
    s.status.maxMeters = 10000;
    s.status.pastLimit = pastLimit;
    for (int i = 0; i < meters; ++i) {
        s.meters.push_back(meter(QStringLiteral("bench%1").arg(i), readings, 30));
        // The total is a field of its own and not summed from the meters by this test's checks, so
        // it is kept in step here: two meters with 1,000 readings make 2,000.
        s.status.written += readings;
    }
    const QLocale english(QLocale::English);
    const QString header = CollectStatus::headerLine(s, english);
    // takeFirst() removes the header's text, so that what remains in `said` is exactly the summary
    // compared next.
    QVERIFY2(header.endsWith(said.takeFirst()), qPrintable(header));
    QCOMPARE(CollectStatus::summary(s, QStringLiteral("/srv/a"), english), said);
}

void TestCollectStatus::meterLine()
{
    QFETCH(Collector::MeterStatus, status);
    // QTEST fetches the "line" column of the current row itself, so only the status needs a
    // QFETCH.
    QTEST(CollectStatus::meterLine(status, QLocale(QLocale::English)), "line");
}

QTEST_GUILESS_MAIN(TestCollectStatus)
#include "tst_collectstatus.moc"
