// SPDX-License-Identifier: GPL-3.0-or-later
#include "clirun.h"
#include "readingrecord.h"
#include "testrecords.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

namespace {

// 2 January 2024 and the day after.
constexpr double day = 45293.0;
// Dates count whole days, so the next day is one more; the time within the day is kept apart from
// it.
constexpr double nextDay = 45294.0;

// Time as a fraction of a day: 14:30:00 is 52200 s, and 52200 / 86400.0 is about 0.6042. The
// divisor has to be floating point, since the sum is an integer and would otherwise divide to 0.
constexpr double timeOfDay(int h, int m, int s)
{
    return (h * 3600 + m * 60 + s) / 86400.0;
}

// Readings differ mostly in their second, so the day and 14:30 are defaults; only the reading
// after midnight passes its own.
ReadingRecord reading(std::uint8_t function, std::uint8_t mainRange, int mainCount, int second,
                      double date = day, int hour = 14, int minute = 30)
{
    return TestRecords::make(function, mainRange, 0, mainCount, 0, 0, date,
                             timeOfDay(hour, minute, second));
}

// A log of four kinds, a function above 11, overloads, prefixes and a
// reading on the next day.
std::vector<ReadingRecord> fixture()
{
    // The order matters: the expected tables list the kinds as they first appear here, DC, Res,
    // NCV, AC. The ranges within a kind differ on purpose, so the figures only agree once all
    // values are in the base unit, 500.0 mV as 0.5 V.
    return {
        reading(10, 1, 1500, 0), // DC 1.500 V
        reading(4, 1, 1000, 1), // Res 1.000 kΩ
        reading(10, 0, 5000, 2), // DC 500.0 mV
        reading(7, 0, 0, 3), // NCV
        reading(10, 1, -7000, 4), // DC .OL
        reading(12, 0, 9999, 5), // no Func: left out
        reading(4, 2, 300, 6), // Res 3.00 kΩ
        reading(2, 0, 1, 7), // AC 0.1 mV
        reading(4, 1, 6001, 8), // Res .OL
        reading(10, 2, 250, 8, nextDay, 0, 0), // DC 2.50 V after midnight
    };
}

using Run = CliRun;

} // namespace

class TestStats : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void figuresPerKind_data();
    void figuresPerKind();
    void emptyLog();
    void failures_data();
    void failures();

private:
    QString write(const QString &name, const QByteArray &bytes);
    Run stats(const QStringList &args, const QString &locale = QStringLiteral("en_US.UTF-8"));

    // Holds every log the tests write and is deleted together with the test object.
    QTemporaryDir m_dir;
};

void TestStats::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists(QStringLiteral(VOLTARI_BIN_DIR "/voltari-cli")),
             "voltari-cli is not built");
}

QString TestStats::write(const QString &name, const QByteArray &bytes)
{
    return writeTestFile(m_dir, name, bytes);
}

Run TestStats::stats(const QStringList &args, const QString &locale)
{
    return runCli(QStringLiteral("stats"), args, locale);
}

void TestStats::figuresPerKind_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    // Cells separated by "|" for legibility. DC V: 1.5, 0.5, 2.5 (mean 1.5,
    // deviation 1); Res Ω: 1000, 3000 (deviation sqrt(2,000,000)); AC V one
    // value of 0.1 mV; NCV none.
    const QString header = QStringLiteral(
        "Func|Unit|Readings|Overloads|Min|Max|Mean|StdDev|From|To|Charge(Ah)|Charge(mAh)\n");
    // Readings includes the overloads, Min to StdDev do not: DC has 4 readings, but its mean is
    // (1.5 + 0.5 + 2.5) / 3. Overloads do count for the times, as Res ends at 2:30:08, the stamp
    // of its .OL. The deviation divides by n - 1, for Res 2,000,000 / 1, so the single AC value
    // has none and its cell stays empty. The charge cells are empty because the log has no
    // current.
    QTest::newRow("en_US")
        << QStringLiteral("en_US.UTF-8")
        << header
            + QStringLiteral(
                "DC|V|4|1|0.5|2.5|1.5|1|1/2/2024 2:30:00 PM|1/3/2024 12:00:08 AM||\n"
                "Res|Ω|3|1|1000|3000|2000|1414.21|1/2/2024 2:30:01 PM|1/2/2024 2:30:08 "
                "PM||\n"
                "NCV||1|0|||||1/2/2024 2:30:03 PM|1/2/2024 2:30:03 PM||\n"
                "AC|V|1|0|0.0001|0.0001|0.0001||1/2/2024 2:30:07 PM|1/2/2024 2:30:07 PM||\n");
    // Numbers keep their point; the stamps follow the locale as the grid does.
    QTest::newRow("de_DE")
        << QStringLiteral("de_DE.UTF-8")
        << header
            + QStringLiteral(
                "DC|V|4|1|0.5|2.5|1.5|1|02.01.2024 14:30:00|03.01.2024 00:00:08||\n"
                "Res|Ω|3|1|1000|3000|2000|1414.21|02.01.2024 14:30:01|02.01.2024 "
                "14:30:08||\n"
                "NCV||1|0|||||02.01.2024 14:30:03|02.01.2024 14:30:03||\n"
                "AC|V|1|0|0.0001|0.0001|0.0001||02.01.2024 14:30:07|02.01.2024 14:30:07||\n");
}

void TestStats::figuresPerKind()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);

    const QString path = write(QStringLiteral("kinds.MAS"), TestRecords::bytesOf(fixture()));
    const Run run = stats({path}, locale);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    // Comparing lists of lines makes a failure point at the first line that differs. Both texts
    // end in a newline, so both lists end with the same empty entry.
    QCOMPARE(QString::fromUtf8(run.out).split(u'\n'), expected.replace(u'|', u'\t').split(u'\n'));
}

void TestStats::emptyLog()
{
    // A file of zero bytes is a valid log without readings: the header still comes and the exit
    // code is 0.
    const Run run = stats({write(QStringLiteral("empty.MAS"), {})});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out,
             QByteArray("Func\tUnit\tReadings\tOverloads\tMin\tMax\tMean\tStdDev\tFrom\tTo\tCharge("
                        "Ah)\tCharge(mAh)\n"));
}

void TestStats::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");

    // A file that can't be read gives 1, a wrong command line gives 2. filePath() only builds the
    // name, so none.MAS doesn't exist.
    QTest::newRow("missing file") << QStringList {m_dir.filePath(QStringLiteral("none.MAS"))} << 1;
    QTest::newRow("no file named") << QStringList {} << 2;
    QTest::newRow("an option") << QStringList {QStringLiteral("--all")} << 2;
}

void TestStats::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);

    const Run run = stats(args);
    QCOMPARE(run.exitCode, exitCode);
    // On failure standard output stays empty, without even the header, and the reason goes to
    // standard error.
    QCOMPARE(run.out, QByteArray());
    QVERIFY(!run.err.trimmed().isEmpty());
}

QTEST_GUILESS_MAIN(TestStats)
#include "tst_stats.moc"
