// SPDX-License-Identifier: GPL-3.0-or-later
#include "recordstatus.h"
#include "statusoutput.h"

#include <QSignalSpy>
#include <QTest>

#include <cstdio>

// What `record` shows while it runs: a live line on a terminal, plain lines
// elsewhere.
class TestRecordStatus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void plainLinesOnlyWhenSomethingChanges();
    void liveLineOnATerminal();
    void oneReadingIsCountedAsOne();
    void liveLineSaysHowManyWaitForTheBroker();
    void severalMetersAreEachNamed();

private:
    QString written() const;

    // The stream handed to each RecordStatus and read back by written(). init() opens a new one
    // before every test and cleanup() closes it, so no test sees another's output.
    std::FILE *m_file = nullptr;
};

void TestRecordStatus::init()
{
    // std::tmpfile() gives an empty file that goes away when it is closed, so there is no path to
    // keep or delete.
    m_file = std::tmpfile();
    QVERIFY(m_file);
}

void TestRecordStatus::cleanup()
{
    std::fclose(m_file);
    m_file = nullptr;
}

QString TestRecordStatus::written() const
{
    return writtenTo(m_file);
}

void TestRecordStatus::plainLinesOnlyWhenSomethingChanges()
{
    {
        // The second argument picks the output: false for plain lines, true for the live line. The
        // inner scope destroys the object before the file is compared, so anything written up to
        // its end counts. The 501 readings and finish() add nothing, only the start and the two
        // port messages do.
        RecordStatus status(m_file, false);
        status.started(QStringLiteral("COM2 (/dev/ttyUSB0 - USB Serial (1a86:7523))"));
        for (int i = 1; i <= 500; ++i)
            status.reading(i, QStringLiteral("3.301"), QStringLiteral("V"));
        status.portLost(QStringLiteral("COM2 went away"));
        status.reading(501, QStringLiteral("3.302"), QStringLiteral("V"));
        status.portBack(QStringLiteral("COM2 is back"));
        status.finish();
    }
    QCOMPARE(written(),
             QStringLiteral("recording from COM2 (/dev/ttyUSB0 - USB Serial (1a86:7523))\n"
                            "COM2 went away\n"
                            "COM2 is back\n"));
}

void TestRecordStatus::liveLineOnATerminal()
{
    RecordStatus status(m_file, true);
    status.started(QStringLiteral("COM1 (/dev/pts/3)"));
    // The plain line comes first, then the live line, which starts with a carriage return and the
    // sequence that erases to the end of the row. It ends without a newline, so that the next
    // drawing can replace it in place.
    QCOMPARE(written(),
             QStringLiteral("recording from COM1 (/dev/pts/3)\n\r\x1b[K0 readings | - | 0:00:00 | "
                            "COM1 (/dev/pts/3)"));

    // A burst of readings is drawn once, when the interval is up.
    for (int i = 1; i <= 1000; ++i)
        status.reading(i, QStringLiteral("12.34"), QStringLiteral("kOhm"));
    // The loop never returns to the event loop, so no delayed drawing can have run yet.
    // QTRY_VERIFY below does process events and lets it happen; the last digit of the elapsed time
    // is left open because that wait takes time.
    QVERIFY(!written().contains(QLatin1String("readings | 12")));
    QTRY_VERIFY(written().contains(QLatin1String("1000 readings | 12.34 kOhm | 0:00:0")));
    // One drawing from started() and one for all 1000 readings.
    QCOMPARE(written().count(QStringLiteral("\r\x1b[K")), 2);

    // A plain line goes above the live line, which is drawn again below it.
    status.portLost(QStringLiteral("COM1 went away"));
    const QString shown = written();
    QVERIFY(shown.contains(
        QStringLiteral("\r\x1b[KCOM1 went away\n\r\x1b[K1000 readings | 12.34 kOhm | 0:00:")));
    QVERIFY(shown.endsWith(QStringLiteral(" | COM1 (/dev/pts/3) | waiting for the port")));
    status.finish();
    // finish() keeps the last live line and ends it with a newline, so whatever is printed next
    // begins on a row of its own.
    QVERIFY(written().endsWith(QLatin1String("waiting for the port\n")));
}

void TestRecordStatus::oneReadingIsCountedAsOne()
{
    RecordStatus status(m_file, false);
    status.started(QStringLiteral("COM1 (/dev/pts/3)"));
    status.reading(1, QStringLiteral("3.301"), QStringLiteral("V"));
    // statusText() gives the live line's text even where only plain lines are written, and at
    // once, so nothing has to be waited for here.
    QVERIFY2(status.statusText().startsWith(u"1 reading | 3.301 V | "),
             qPrintable(status.statusText()));
    status.reading(2, QStringLiteral("3.302"), QStringLiteral("V"));
    QVERIFY2(status.statusText().startsWith(u"2 readings | 3.302 V | "),
             qPrintable(status.statusText()));
}

void TestRecordStatus::liveLineSaysHowManyWaitForTheBroker()
{
    RecordStatus status(m_file, true);
    status.started(QStringLiteral("COM1 (/dev/pts/3)"));
    status.reading(7, QStringLiteral("1.000"), QStringLiteral("V"));
    status.broker(QStringLiteral("Broker: 1,234 readings waiting"));
    QTRY_VERIFY(written().endsWith(
        QStringLiteral(" | COM1 (/dev/pts/3) | Broker: 1,234 readings waiting")));
    QVERIFY(written().contains(QStringLiteral("7 readings | 1.000 V | 0:00:0")));
    // A plain log gets no line for it: the broker's notes say what changes.
    status.finish();
    // This second object writes to the same file, so only the text after what was there before is
    // compared. The first one has to finish beforehand, or its closing newline would land in that
    // part.
    RecordStatus plain(m_file, false);
    const QString before = written();
    plain.started(QStringLiteral("COM1"));
    plain.broker(QStringLiteral("Broker: 3 readings waiting"));
    plain.finish();
    QCOMPARE(written().mid(before.size()), QStringLiteral("recording from COM1\n"));
}

void TestRecordStatus::severalMetersAreEachNamed()
{
    RecordStatus status(m_file, true);
    // The names are set before the first started(); the index passed to the later calls picks the
    // name that goes in front of each line.
    status.setMeters({QStringLiteral("bench1"), QStringLiteral("bench2")});
    status.started(0, QStringLiteral("COM1 (/dev/pts/3)"));
    status.started(1, QStringLiteral("COM2 (/dev/pts/4)"));
    status.reading(0, 12, QStringLiteral("3.301"), QStringLiteral("V"));
    status.reading(1, 1, QStringLiteral("0.25"), QStringLiteral("mA"));
    status.broker(1, QStringLiteral("Broker: connected"));
    status.portLost(1, QStringLiteral("COM2 went away"));
    // The first line has no erase sequence in front because no live line has been drawn yet. The
    // later ones have to clear the live line first.
    QVERIFY(written().startsWith(QStringLiteral("bench1: recording from COM1 (/dev/pts/3)\n")));
    QVERIFY(
        written().contains(QStringLiteral("\r\x1b[Kbench2: recording from COM2 (/dev/pts/4)\n")));
    QVERIFY(written().contains(QStringLiteral("\r\x1b[Kbench2: COM2 went away\n")));
    // The ports are in the lines above; the live line has room for the meters.
    const QString line = status.statusText();
    QVERIFY2(line.startsWith(u"0:00:0"), qPrintable(line));
    // Section 1 onwards leaves out the elapsed time, which may tick during the test. Within a
    // meter the order is fixed: count and value, port, broker, although broker() was called before
    // portLost().
    QCOMPARE(line.section(QStringLiteral(" | "), 1),
             QStringLiteral("bench1: 12 readings, 3.301 V | bench2: 1 reading, 0.25 mA, "
                            "waiting for the port, Broker: connected"));
    status.finish();
    QVERIFY(written().endsWith(QLatin1String("Broker: connected\n")));
}

QTEST_GUILESS_MAIN(TestRecordStatus)
#include "tst_recordstatus.moc"
