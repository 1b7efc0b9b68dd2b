// SPDX-License-Identifier: GPL-3.0-or-later
#include "clirun.h"
#include "readingrecord.h"
#include "testrecords.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

// 2 January 2024, 14:30:00.
constexpr double day = 45293.0;
// Times are fractions of a day: 14.5 hours of 24.
constexpr double afternoon = 14.5 / 24;

// The fraction of a day, so 9:05:07 is 32707 s / 86400, about 0.3786.
constexpr double timeOfDay(int h, int m, int s)
{
    return (h * 3600 + m * 60 + s) / 86400.0;
}

// Readings stamped 2 January 2024, 14:30:00 unless restamped with at().
ReadingRecord reading(std::uint8_t function, std::uint8_t mainRange, std::uint8_t secondaryRange,
                      int mainCount, int secondaryCount = 0, std::uint8_t status = 0)
{
    return TestRecords::make(function, mainRange, secondaryRange, mainCount, secondaryCount, status,
                             day, afternoon);
}

// The eight payload bytes as they are, for counts given by their bytes: function, main range,
// secondary range, main count, secondary count, status. Counts have the low byte first: 0x00, 0x81
// is 0x8100, which stands for 33024 - 65536 = -32512.
ReadingRecord raw(std::initializer_list<std::uint8_t> payload)
{
    return TestRecords::raw(payload, day, afternoon);
}

// Works on a copy, so the same reading can be stamped in several ways.
ReadingRecord at(ReadingRecord r, double date, double time)
{
    r.date = date;
    r.time = time;
    return r;
}

// A reading with the line `voltari-cli dump` must print for it, cells
// separated by "|" for legibility. en_US with the full year and seconds.
struct Listed
{
    // Written to the test file; `line` is what must come back for it.
    ReadingRecord record;
    // UTF-8, for the ohm signs. The cells are function, main value and unit, secondary value and
    // unit, time and date.
    const char *line;
};

// Each line depends on the readings before it: ranges without a row and
// functions above 11 show what the panel still holds.
const std::vector<Listed> &readings()
{
    // Keep the order, and take care when adding an entry: one without a row of its own repeats
    // what the entry before left. After 1.234 MHz and 50.0 %, function 2 with ranges 5 and 4
    // prints just those again. The limits are tested from both sides: in function 0, range 0, a
    // count of 6000 prints 600.0 and 6001 prints OL.; in range 1 the step lies between 1000 and
    // 1001.
    static const std::vector<Listed> list = {
        // Nothing decoded yet: the panel's start-up texts.
        {reading(12, 0, 0, 1234, 1234), "|--.---|V|--.---|kHz|2:30:00 PM|1/2/2024"},
        {reading(4, 9, 0, 1234), "Res|--.---|V|---|---|2:30:00 PM|1/2/2024"},

        // One above the limit in every range of the main display.
        {reading(0, 0, 0, 6001, 1234), "AC|OL.|A|12.34|Hz|2:30:00 PM|1/2/2024"},
        {reading(0, 1, 1, 1001, 1234), "AC|OL|A|123.4|Hz|2:30:00 PM|1/2/2024"},
        {reading(1, 0, 2, 6001, 1234), "AC|O.L|A|1.234|kHz|2:30:00 PM|1/2/2024"},
        {reading(2, 0, 3, 6001, 1234), "AC|OL.|mV|12.34|kHz|2:30:00 PM|1/2/2024"},
        {reading(2, 1, 0, 6001, 6001), "AC|.OL|V|O.L|Hz|2:30:00 PM|1/2/2024"},
        {reading(2, 2, 1, 6001, 6001), "AC|O.L|V|OL.|Hz|2:30:00 PM|1/2/2024"},
        {reading(2, 3, 2, 6001, 6001), "AC|OL.|V|.OL|kHz|2:30:00 PM|1/2/2024"},
        {reading(2, 4, 3, 1001, 6001), "AC|OL|V|O.L|kHz|2:30:00 PM|1/2/2024"},
        {reading(3, 0, 0, 6001), "Con|OL.|Ω|---|---|2:30:00 PM|1/2/2024"},
        {reading(4, 0, 0, 6001), "Res|OL.|Ω|---|---|2:30:00 PM|1/2/2024"},
        {reading(4, 1, 0, 6001), "Res|.OL|kΩ|---|---|2:30:00 PM|1/2/2024"},
        {reading(4, 2, 0, 6001), "Res|O.L|kΩ|---|---|2:30:00 PM|1/2/2024"},
        {reading(4, 3, 0, 6001), "Res|OL.|kΩ|---|---|2:30:00 PM|1/2/2024"},
        {reading(4, 4, 0, 6001), "Res|.OL|MΩ|---|---|2:30:00 PM|1/2/2024"},
        {reading(4, 5, 0, 6001), "Res|O.L|MΩ|---|---|2:30:00 PM|1/2/2024"},
        {reading(5, 0, 0, 6001), "Cap|.OL|nF|---|---|2:30:00 PM|1/2/2024"},
        {reading(5, 1, 0, 6001), "Cap|O.L|nF|---|---|2:30:00 PM|1/2/2024"},
        {reading(5, 2, 0, 6001), "Cap|OL.|nF|---|---|2:30:00 PM|1/2/2024"},
        {reading(5, 3, 0, 6001), "Cap|.OL|uF|---|---|2:30:00 PM|1/2/2024"},
        {reading(5, 4, 0, 6001), "Cap|O.L|uF|---|---|2:30:00 PM|1/2/2024"},
        {reading(5, 5, 0, 6001), "Cap|OL.|uF|---|---|2:30:00 PM|1/2/2024"},
        {reading(5, 6, 0, 6001), "Cap|.OL|mF|---|---|2:30:00 PM|1/2/2024"},
        {reading(5, 7, 0, 6001), "Cap|O.L|mF|---|---|2:30:00 PM|1/2/2024"},
        {reading(6, 0, 0, 6001, 951), "Freq|O.L|Hz|O.L|%|2:30:00 PM|1/2/2024"},
        {reading(6, 0, 1, 6001, 950), "Freq|OL.|Hz|95.0|%|2:30:00 PM|1/2/2024"},
        {reading(6, 0, 2, 6001, -5), "Freq|.OL|kHz|-0.5|%|2:30:00 PM|1/2/2024"},
        {reading(6, 0, 3, 6001, 0), "Freq|O.L|kHz|0.0|%|2:30:00 PM|1/2/2024"},
        {reading(6, 0, 4, 6001, 0), "Freq|O.L|kHz|0.0|%|2:30:00 PM|1/2/2024"},
        {reading(6, 0, 5, 6001, 0), "Freq|.OL|MHz|0.0|%|2:30:00 PM|1/2/2024"},
        {reading(6, 0, 6, 6001, 0), "Freq|O.L|MHz|0.0|%|2:30:00 PM|1/2/2024"},
        {reading(7, 0, 0, 1234), "NCV|-----|---|---|---|2:30:00 PM|1/2/2024"},
        // DC overloads on the magnitude.
        {reading(8, 0, 0, -6001), "DC|OL.|A|---|---|2:30:00 PM|1/2/2024"},
        {reading(8, 1, 0, -1001), "DC|OL|A|---|---|2:30:00 PM|1/2/2024"},
        {reading(9, 0, 0, -6001), "DC|O.L|A|---|---|2:30:00 PM|1/2/2024"},
        {reading(10, 0, 0, -6001), "DC|OL.|mV|---|---|2:30:00 PM|1/2/2024"},
        {reading(10, 1, 0, -6001), "DC|.OL|V|---|---|2:30:00 PM|1/2/2024"},
        {reading(10, 2, 0, 6001), "DC|O.L|V|---|---|2:30:00 PM|1/2/2024"},
        {reading(10, 3, 0, -6001), "DC|OL.|V|---|---|2:30:00 PM|1/2/2024"},
        {reading(10, 4, 0, 1001), "DC|OL|V|---|---|2:30:00 PM|1/2/2024"},
        {reading(11, 0, 0, 2001), "Diode|.OL|V|---|---|2:30:00 PM|1/2/2024"},

        // Values at the limits and below zero.
        {reading(0, 0, 0, 6000, 6000), "AC|600.0|A|60.00|Hz|2:30:00 PM|1/2/2024"},
        {reading(0, 1, 2, 1000, 6000), "AC|1000|A|6.000|kHz|2:30:00 PM|1/2/2024"},
        {reading(1, 0, 3, 6000, 6000), "AC|60.00|A|60.00|kHz|2:30:00 PM|1/2/2024"},
        {reading(2, 0, 1, -7000, 6000), "AC|-700.0|mV|600.0|Hz|2:30:00 PM|1/2/2024"},
        {reading(2, 1, 0, 1234, -5), "AC|1.234|V|-0.05|Hz|2:30:00 PM|1/2/2024"},
        {reading(4, 1, 0, 1234), "Res|1.234|kΩ|---|---|2:30:00 PM|1/2/2024"},
        {reading(5, 7, 0, -5), "Cap|-0.05|mF|---|---|2:30:00 PM|1/2/2024"},
        {reading(6, 9, 5, 1234, 500), "Freq|1.234|MHz|50.0|%|2:30:00 PM|1/2/2024"},
        {reading(6, 0, 2, 6000, 0), "Freq|6.000|kHz|0.0|%|2:30:00 PM|1/2/2024"},
        {reading(8, 0, 0, -6000), "DC|-600.0|A|---|---|2:30:00 PM|1/2/2024"},
        {reading(9, 0, 0, -5), "DC|-0.05|A|---|---|2:30:00 PM|1/2/2024"},
        {reading(10, 1, 0, 1234, 0, 0x02), "DC|1.234|V|---|---|2:30:00 PM|1/2/2024"},
        {reading(10, 4, 0, -1000), "DC|-1000|V|---|---|2:30:00 PM|1/2/2024"},
        {reading(11, 0, 0, 2000), "Diode|2.000|V|---|---|2:30:00 PM|1/2/2024"},
        {reading(3, 0, 0, 0), "Con|0.0|Ω|---|---|2:30:00 PM|1/2/2024"},

        // High bytes: 0x80 counts as +128, above it the count is negative.
        {raw({2, 4, 1, 0x00, 0x81, 0x30, 0xF8, 0}), "AC|-32512|V|-200.0|Hz|2:30:00 PM|1/2/2024"},
        {raw({2, 4, 1, 0x00, 0x80, 0x00, 0x80, 0}), "AC|OL|V|OL.|Hz|2:30:00 PM|1/2/2024"},
        {raw({2, 4, 1, 0xFF, 0xFF, 0xFF, 0x80, 0}), "AC|-1|V|OL.|Hz|2:30:00 PM|1/2/2024"},

        // Ranges without a row keep the texts; functions 0 and 8 write "A".
        {reading(6, 0, 5, 1234, 500), "Freq|1.234|MHz|50.0|%|2:30:00 PM|1/2/2024"},
        {reading(2, 5, 4, 0, 1500), "AC|1.234|MHz|50.0|%|2:30:00 PM|1/2/2024"},
        {reading(8, 2, 0, 0), "DC|1.234|A|---|---|2:30:00 PM|1/2/2024"},
        {reading(1, 0, 6, 1234, 0), "AC|12.34|A|---|---|2:30:00 PM|1/2/2024"},
        {reading(0, 3, 1, 0, 1234), "AC|12.34|A|123.4|Hz|2:30:00 PM|1/2/2024"},
        {reading(10, 7, 0, 0), "DC|12.34|A|---|---|2:30:00 PM|1/2/2024"},
        {reading(6, 0, 9, 0, 123), "Freq|12.34|A|12.3|%|2:30:00 PM|1/2/2024"},
        // Functions above 11: an empty name and the panel's texts as they are.
        {reading(12, 0, 0, 6001, 6001, 0x02), "|12.34|A|12.3|%|2:30:00 PM|1/2/2024"},
        {reading(5, 0, 0, 6001), "Cap|.OL|nF|---|---|2:30:00 PM|1/2/2024"},
        {reading(13, 1, 1, 0, 0), "|.OL|nF|---|---|2:30:00 PM|1/2/2024"},
        {reading(255, 0, 0, 0, 0), "|.OL|nF|---|---|2:30:00 PM|1/2/2024"},

        // Stamps.
        {at(reading(4, 0, 0, 1), 45657.0, timeOfDay(9, 5, 7)),
         "Res|0.1|Ω|---|---|9:05:07 AM|12/31/2024"},
        {at(reading(4, 0, 0, 1), 36525.0, 0.0), "Res|0.1|Ω|---|---|12:00:00 AM|12/31/1999"},
        {at(reading(4, 0, 0, 1), 36585.0, 0.5), "Res|0.1|Ω|---|---|12:00:00 PM|2/29/2000"},
        {at(reading(4, 0, 0, 1), 2.0, timeOfDay(23, 59, 59)),
         "Res|0.1|Ω|---|---|11:59:59 PM|1/1/1900"},
    };
    return list;
}

// Puts in the tabs that the command prints between cells, so no cell in the lists may contain a
// "|" itself.
QStringList linesOf(const std::vector<Listed> &listed)
{
    QStringList lines;
    for (const Listed &l : listed)
        lines << QString::fromUtf8(l.line).replace(u'|', u'\t');
    return lines;
}

// The records back to back in list order, so line n of the output belongs to entry n.
QByteArray fileOf(const std::vector<Listed> &listed)
{
    std::vector<ReadingRecord> records;
    for (const Listed &l : listed)
        records.push_back(l.record);
    return TestRecords::bytesOf(records);
}

using Run = CliRun;

// The newline at the end leaves an empty string after the split, which is removed: "a\nb\n" gives
// two lines. Just one is removed, so a surplus blank line still shows up as a difference. Empty
// output gives an empty list.
QStringList printedLines(const Run &run)
{
    QStringList lines = QString::fromUtf8(run.out).split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// Writes records to a file, runs `voltari-cli dump` on it as a separate process and compares exit
// status, output and error output. The expected texts are fixed strings, not computed by the code
// under test.
class TestDump : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsEveryReading();
    void lengthNotAMultipleOfTheRecord_data();
    void lengthNotAMultipleOfTheRecord();
    void followsTheLocale();
    void emptyFile();
    void failures_data();
    void failures();

private:
    // Returns the path of the new file, ready to be passed to dump().
    QString write(const QString &name, const QByteArray &bytes);
    // The locale is that of the command run. Most expected lines are in en_US form, hence the
    // default.
    Run dump(const QStringList &args, const QString &locale = QStringLiteral("en_US.UTF-8"));

    // One folder for all test functions and rows, removed with the test object. Files with the
    // same name replace each other, as odd.MAS does for each row.
    QTemporaryDir m_dir;
};

void TestDump::initTestCase()
{
    // Sets the default for the test process itself; the command gets its locale through dump().
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(m_dir.isValid());
    // Stops here with a clear message; otherwise each test would fail for want of a program to
    // run.
    QVERIFY2(QFile::exists(QStringLiteral(VOLTARI_BIN_DIR "/voltari-cli")),
             "voltari-cli is not built");
}

QString TestDump::write(const QString &name, const QByteArray &bytes)
{
    return writeTestFile(m_dir, name, bytes);
}

Run TestDump::dump(const QStringList &args, const QString &locale)
{
    return runCli(QStringLiteral("dump"), args, locale);
}

// All entries go into one file and one run, because many of them depend on the display state left
// by those before.
void TestDump::listsEveryReading()
{
    const QString path = write(QStringLiteral("readings.MAS"), fileOf(readings()));
    const Run run = dump({path});
    QCOMPARE(run.exitCode, 0);
    // Unknown functions and ranges are listed without a warning.
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QVERIFY(run.out.endsWith('\n'));
    QVERIFY(!run.out.contains('\r'));
    // Compares the lists as a whole, so a missing or surplus line fails as well as a wrong one.
    QCOMPARE(printedLines(run), linesOf(readings()));
}

void TestDump::lengthNotAMultipleOfTheRecord_data()
{
    // Whole records before the tail; 3 at most, the length of `whole` in the test.
    QTest::addColumn<int>("records");
    // Bytes of a further record that follow them.
    QTest::addColumn<int>("tail");
    // Whether the tail must appear as a line of its own.
    QTest::addColumn<bool>("tailListed");

    // The record count is length / 24 rounded to nearest, halves to an even
    // last index.
    QTest::newRow("5 bytes over: dropped") << 3 << 5 << false;
    QTest::newRow("11 bytes over: dropped") << 3 << 11 << false;
    // 85 bytes are 3.54 records, which rounds to 4; the last is filled up with zeros.
    QTest::newRow("13 bytes over: a zero-padded record") << 3 << 13 << true;
    // 84 bytes are 3.5 records, so the last index would be 2.5; the even neighbour is 2, which
    // makes three records.
    QTest::newRow("12 over an odd count: dropped") << 3 << 12 << false;
    // 60 bytes are 2.5 records and a last index of 1.5, which goes to 2: again three records, but
    // this time the third is the tail.
    QTest::newRow("12 over an even count: a zero-padded record") << 2 << 12 << true;
    // 11 / 24 is below a half and rounds to no record at all.
    QTest::newRow("11 bytes alone: empty") << 0 << 11 << false;
    // A half again: the last index of -0.5 goes to 0, so there is one record.
    QTest::newRow("12 bytes alone: one record") << 0 << 12 << true;
}

// Builds a file from some whole records and a piece of another, and expects a normal end in all
// cases: an odd length is no error.
void TestDump::lengthNotAMultipleOfTheRecord()
{
    QFETCH(int, records);
    QFETCH(int, tail);
    QFETCH(bool, tailListed);

    const std::vector<Listed> whole = {
        {reading(4, 1, 0, 1234), "Res|1.234|kΩ|---|---|2:30:00 PM|1/2/2024"},
        {reading(10, 2, 0, -5), "DC|-0.05|V|---|---|2:30:00 PM|1/2/2024"},
        {reading(6, 0, 5, 1234, 500), "Freq|1.234|MHz|50.0|%|2:30:00 PM|1/2/2024"},
    };
    // The tail is the start of a reading cut inside its date: the payload and
    // the date's low bytes (zero for a whole day), no time. Both stamps come
    // out as a day count of (nearly) zero and list as a midnight.
    const ReadingRecord cut = reading(10, 1, 0, -1234);
    // With 12 or 13 bytes the 8 payload bytes are complete, so the values can be listed; what is
    // missing belongs to the stamps.
    const QByteArray tailBytes = TestRecords::bytesOf({cut}).left(tail);
    // The first `records` entries; with 0 the file consists of the tail alone.
    const std::vector<Listed> kept(whole.begin(), whole.begin() + records);

    QStringList expected = linesOf(kept);
    // The values come from the cut record, -1234 shown as -1.234 V. Its date cell holds a time
    // too, because a day count of zero is listed as a midnight and not as a date.
    if (tailListed)
        expected << QStringLiteral("DC\t-1.234\tV\t---\t---\t12:00:00 AM\t12:00:00 AM");

    const QString path = write(QStringLiteral("odd.MAS"), fileOf(kept) + tailBytes);
    const Run run = dump({path});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(printedLines(run), expected);
}

// German has a decimal comma, a 24-hour clock and day.month.year. The texts for overload do not
// change, and -32512 gets no thousands separator.
void TestDump::followsTheLocale()
{
    const std::vector<Listed> listed = {
        {reading(0, 0, 2, 123, 1500), "AC|12,3|A|1,500|kHz|14:30:00|02.01.2024"},
        {reading(2, 4, 1, -32512, -5), "AC|-32512|V|-0,5|Hz|14:30:00|02.01.2024"},
        {at(reading(1, 0, 2, 6001, 6001), 45657.0, timeOfDay(9, 5, 7)),
         "AC|O.L|A|.OL|kHz|09:05:07|31.12.2024"},
    };
    const QString path = write(QStringLiteral("comma.MAS"), fileOf(listed));
    // The locale applies to this one run; the records in the file are the same for any locale.
    const Run run = dump({path}, QStringLiteral("de_DE.UTF-8"));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(printedLines(run), linesOf(listed));
}

// No records is a valid content: status 0 and not a word on either channel.
void TestDump::emptyFile()
{
    const Run run = dump({write(QStringLiteral("empty.MAS"), {})});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err, QByteArray());
}

void TestDump::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");

    // This name is not written by any test, so opening it fails, which is status 1.
    QTest::newRow("missing file") << QStringList {m_dir.filePath(QStringLiteral("none.MAS"))} << 1;
    QTest::newRow("no file named") << QStringList {} << 2;
    // Neither file exists, yet the status is 2 and not 1: the number of arguments is checked
    // before a file is opened.
    QTest::newRow("two files named") << QStringList {m_dir.filePath(QStringLiteral("a.MAS")),
                                                     m_dir.filePath(QStringLiteral("b.MAS"))}
                                     << 2;
}

// The reason must go to standard error and leave standard output empty, so that a script reading
// the list does not take a message for a reading.
void TestDump::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);

    const Run run = dump(args);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, QByteArray());
    // The wording is left open here; there just has to be some.
    QVERIFY(!run.err.trimmed().isEmpty());
}

// The test needs no display: it runs with a QCoreApplication and starts the command as a child
// process.
QTEST_GUILESS_MAIN(TestDump)
#include "tst_dump.moc"
