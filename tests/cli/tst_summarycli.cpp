// SPDX-License-Identifier: GPL-3.0-or-later
#include "clirun.h"
#include "readingrecord.h"
#include "testrecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <random>
#include <vector>

namespace {

// Checks the interval summaries of voltari-cli by comparing its outputs with each other over one
// generated log. A Python script checks the exported CSV against what dump lists, the stats table
// has to equal the CSV, and the workbook, read back by a second script, has to agree with the
// stats table. initTestCase() writes the log before the other tests run, and they share its path
// and directory. The charge test brings a small log of its own with figures worked out by hand,
// and the last test covers command lines that must be refused.
constexpr double day = 45293.0; // 2 January 2024

// A run of a few hundred readings, in whole seconds (dump shows no more):
// currents of 0 to 3 A with overloads, a stretch of voltages, a row without
// a Func, pauses shorter and longer than the bridge, and a midnight.
std::vector<ReadingRecord> fixture()
{
    // With a fixed seed std::mt19937 yields the same numbers on every platform, and taking
    // remainders keeps it so; the standard distributions may differ between libraries. The log is
    // thus the same in each run.
    std::mt19937 random(3);
    const int gaps[] = {1, 1, 2, 3, 5, 6, 9};
    std::vector<ReadingRecord> log;
    // 23:55:03 is 297 s before midnight. Each of the 400 steps adds at least 1 s, so the log
    // crosses midnight whatever gaps are drawn.
    int second = 23 * 3600 + 55 * 60 + 3;
    for (int i = 0; i < 400; ++i) {
        second += gaps[random() % std::size(gaps)];
        // Integer division is meant here: it gives the whole days passed. At second 86405 the date
        // is day + 1 and the time is 5 / 86400.0.
        const double date = day + second / 86400;
        const double time = (second % 86400) / 86400.0;
        if (i == 50) {
            log.push_back(TestRecords::make(12, 0, 0, 1, 0, 0, date, time));
        } else if (i >= 120 && i < 160) {
            // Counts of 1000 to 3999 are 1.000 to 3.999 V and so fall on both sides of the 2.5 V
            // limit used below.
            log.push_back(TestRecords::make(10, 1, 0, 1000 + int(random() % 3000), 0, 0, date,
                                            time)); // DC V in thousandths
        } else {
            // About one in 13 is an overload. The others are 0.00 to 2.99 A, which leaves values
            // below 500 mA, between the limits and above 2 A.
            const int count = random() % 13 == 0 ? 7000 : int(random() % 300);
            log.push_back(TestRecords::make(9, 0, 0, count, 0, 0, date, time)); // DC A
        }
    }
    return log;
}

// Returns what the script prints about the workbook as JSON. The object is empty if the script
// doesn't start, takes too long or fails, so callers have to check for that first.
QJsonObject readXlsx(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VOLTARI_XLSXPROBE), path});
    if (!python.waitForFinished(240'000) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace

class TestSummaryCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void csvAgainstDump_data();
    void csvAgainstDump();
    void statsTableIsTheCsv();
    void xlsxHasNumbersDatesAndChart();
    void chargeInStats();
    void refused_data();
    void refused();

private:
    QTemporaryDir m_dir;
    // Path of the log from fixture(), set once in initTestCase() and only read afterwards.
    QString m_log;
};

void TestSummaryCli::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_log = writeTestFile(m_dir, QStringLiteral("run.MAS"), TestRecords::bytesOf(fixture()));
}

void TestSummaryCli::csvAgainstDump_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("limits");

    // The last two columns repeat the options in the form the script takes: the span in seconds,
    // and per base unit a pair of low and high, with null for a limit not given. 500mA becomes 0.5
    // under "A".
    QTest::newRow("10 s, current limits")
        << QStringList {"--every", "10s", "--low", "500mA", "--high", "2A"} << 10
        << QStringLiteral(R"({"A": [0.5, 2.0]})");
    QTest::newRow("1 min, a high voltage") << QStringList {"--every", "1min", "--high", "2.5V"}
                                           << 60 << QStringLiteral(R"({"V": [null, 2.5]})");
    // A span without a unit is in seconds.
    QTest::newRow("1 s, no limits") << QStringList {"--every", "1"} << 1 << QStringLiteral("{}");
}

void TestSummaryCli::csvAgainstDump()
{
    QFETCH(QStringList, options);
    QFETCH(int, seconds);
    QFETCH(QString, limits);

    const CliRun dump = runCli(QStringLiteral("dump"), {m_log}, QStringLiteral("en_US.UTF-8"));
    QCOMPARE(dump.exitCode, 0);
    const QString dumpPath = writeTestFile(m_dir, QStringLiteral("run.txt"), dump.out);
    const QString csv = m_dir.filePath(QStringLiteral("summary.csv"));
    // The export runs under a locale with a decimal comma, the dump under one with a point, so a
    // number written the locale's way would show up in the comparison. The log comes before the
    // output file.
    const CliRun run = runCli(QStringLiteral("export"), options + QStringList {m_log, csv},
                              QStringLiteral("de_DE.UTF-8"));
    QVERIFY2(run.exitCode == 0, run.err.constData());

    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(VOLTARI_SUMMARYCHECK), dumpPath, csv, QString::number(seconds), limits});
    QVERIFY(python.waitForFinished(120'000));
    QVERIFY2(python.exitCode() == 0,
             (python.readAllStandardOutput() + python.readAllStandardError()).constData());
}

void TestSummaryCli::statsTableIsTheCsv()
{
    const QStringList options {"--every", "10s", "--high", "2A"};
    const QString csv = m_dir.filePath(QStringLiteral("table.csv"));
    const CliRun exported = runCli(QStringLiteral("export"), options + QStringList {m_log, csv},
                                   QStringLiteral("C.UTF-8"));
    QCOMPARE(exported.exitCode, 0);
    const CliRun stats
        = runCli(QStringLiteral("stats"), options + QStringList {m_log}, QStringLiteral("C.UTF-8"));
    QCOMPARE(stats.exitCode, 0);
    // Opened without the Text flag, so the CSV's line ends arrive as written and can be replaced
    // explicitly below.
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // No cell holds a comma, a quote or a tab, so the two differ only so.
    QByteArray expected = file.readAll();
    expected.replace("\r\n", "\n").replace(',', '\t');
    QCOMPARE(stats.out, expected);
}

void TestSummaryCli::xlsxHasNumbersDatesAndChart()
{
    const QString xlsx = m_dir.filePath(QStringLiteral("summary.xlsx"));
    const CliRun run
        = runCli(QStringLiteral("export"), {"--every", "1min", "--high", "2A", m_log, xlsx},
                 QStringLiteral("en_US.UTF-8"));
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const CliRun stats = runCli(QStringLiteral("stats"), {"--every", "1min", "--high", "2A", m_log},
                                QStringLiteral("en_US.UTF-8"));
    // Trimming drops the last newline; otherwise an empty line would be counted and the number of
    // rows would not match.
    QList<QByteArray> lines = stats.out.trimmed().split('\n');

    const QJsonObject book = readXlsx(xlsx);
    QVERIFY2(!book.isEmpty(), "openpyxl could not read the workbook");
    QCOMPARE(book[u"warnings"].toArray(), QJsonArray());
    const QJsonArray sheets = book[u"sheets"].toArray();
    QStringList names;
    for (const QJsonValue &s : sheets)
        names.append(s[u"name"].toString());
    // The sheets are used by position further down, the first for the rows and the third for the
    // chart, so their order is checked before that.
    QCOMPARE(names, (QStringList {"Summary", "Chart data", "Chart"}));

    const QJsonArray rows = sheets[0][u"rows"].toArray();
    QCOMPARE(rows.size(), lines.size());
    // Row 0 is the header in both tables.
    for (int r = 1; r < rows.size(); ++r) {
        const QJsonArray cells = rows[r].toArray();
        const QList<QByteArray> text = lines[r].split('\t');
        QCOMPARE(cells[0][u"type"].toString(), QStringLiteral("datetime"));
        QCOMPARE(cells[0][u"v"].toString(), QString::fromUtf8(text[0]));
        for (int c : {3, 4, 5, 6, 7, 8, 9, 10}) {
            // Where stats leaves a cell empty, the workbook has to have no value either, and not a
            // zero.
            if (text[c].isEmpty()) {
                QCOMPARE(cells[c][u"v"].type(), QJsonValue::Null);
                continue;
            }
            QCOMPARE(cells[c][u"type"].toString(), QStringLiteral("number"));
            // The workbook may hold more digits than stats prints, so half a unit of the last
            // printed decimal is allowed. For "1.234" the exponent is -5 + 1 + 1 = -3, which gives
            // 0.0005. Without a point indexOf() returns -1 and the bound is tighter: 0.005 for
            // "12". The 1e-12 absorbs binary rounding.
            QVERIFY2(std::fabs(cells[c][u"v"].toDouble() - text[c].toDouble())
                         <= 0.5 * std::pow(10.0, -text[c].size() + text[c].indexOf('.') + 1)
                             + 1e-12,
                     qPrintable(QStringLiteral("row %1 column %2").arg(r).arg(c)));
        }
    }
    const QJsonArray charts = sheets[2][u"charts"].toArray();
    QCOMPARE(charts.size(), 1);
    QCOMPARE(charts[0][u"type"].toString(), QStringLiteral("ScatterChart"));
    QCOMPARE(charts[0][u"series"].toArray().size(), 3); // minimum, mean, maximum
}

void TestSummaryCli::chargeInStats()
{
    // 1.00 A, 2.00 A, 2.00 A a second apart: 1.5 + 2 A·s; 6 s later 1.00 A
    // is not joined; 3.5 A·s is 0.97222 mAh.
    const auto at = [](int second, int count) {
        // 36000 s is 10:00:00, well away from midnight, and a count of 100 is 1.00 A.
        return TestRecords::make(9, 0, 0, count, 0, 0, day, (36000 + second) / 86400.0);
    };
    const QString path
        = writeTestFile(m_dir, QStringLiteral("charge.MAS"),
                        TestRecords::bytesOf({at(0, 100), at(1, 200), at(2, 200), at(8, 100)}));
    const CliRun run = runCli(QStringLiteral("stats"), {path}, QStringLiteral("C.UTF-8"));
    QCOMPARE(run.exitCode, 0);
    const QList<QByteArray> cells = run.out.split('\n').value(1).split('\t');
    QCOMPARE(cells.size(), 12);
    // People read stats: six significant digits.
    QCOMPARE(cells[10], QByteArray("0.000972222"));
    QCOMPARE(cells[11], QByteArray("0.972222"));
}

void TestSummaryCli::refused_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");

    // Code 2 stands for a command line that is refused, 1 for a log that can't be read. An
    // argument starting with @ is a file name that refused() places in the test directory.
    QTest::newRow("no span") << "export" << QStringList {"--every", "soon"} << 2;
    QTest::newRow("below a second") << "stats" << QStringList {"--every", "500ms"} << 2;
    QTest::newRow("no value") << "stats" << QStringList {"--every"} << 2;
    QTest::newRow("a level without unit")
        << "export" << QStringList {"--every", "1min", "--low", "3"} << 2;
    QTest::newRow("two highs of a unit")
        << "stats" << QStringList {"--every", "1min", "--high", "1A", "--high", "2A"} << 2;
    QTest::newRow("an .xls summary")
        << "export" << QStringList {"--every", "1min", "@out.xls"} << 2;
    QTest::newRow("a missing log") << "stats" << QStringList {"--every", "1min", "@none.MAS"} << 1;
}

void TestSummaryCli::refused()
{
    QFETCH(QString, command);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);

    // Completes the row's options into a full command line. "no span" becomes --every soon, the
    // log, refused.csv. In "no value" the log's path comes right after --every.
    QStringList args;
    bool named = false;
    for (const QString &o : options) {
        named = named || o.startsWith(u'@');
        args.append(o.startsWith(u'@') ? m_dir.filePath(o.mid(1)) : o);
    }
    // A row that names a file itself doesn't get the log appended, so in "a missing log" none.MAS
    // is the only input.
    if (!named)
        args.append(m_log);
    if (command == u"export" && !options.last().startsWith(u'@'))
        args.append(m_dir.filePath(QStringLiteral("refused.csv")));
    // Here the named file is the output, so the log still has to go in front of it: --every 1min,
    // the log, out.xls.
    if (command == u"export" && options.last() == u"@out.xls")
        args.insert(args.size() - 1, m_log);
    const CliRun run = runCli(command, args, QStringLiteral("C.UTF-8"));
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(!run.err.trimmed().isEmpty());
    QCOMPARE(run.out, QByteArray());
    // A refused export must not leave a file behind, not even an empty one. The directory is
    // shared by all rows, so a file left by an earlier row would fail the later ones too.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("refused.csv"))));
}

QTEST_GUILESS_MAIN(TestSummaryCli)
#include "tst_summarycli.moc"
