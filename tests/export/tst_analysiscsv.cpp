// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysiscsv.h"
#include "daycount.h"
#include "exporttestsupport.h"
#include "filesizelimit.h"
#include "isostamps.h"
#include "loggridmodel.h"
#include "measurementkind.h"
#include "panelstate.h"
#include "readinglog.h"
#include "testrecords.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <optional>

// The analysis CSV as the tools it is for read it, against the grid's
// texts, in any locale; its stamps across changes of the clock.
class TestAnalysisCsv : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readBackByPython_data();
    void readBackByPython();
    void sameFileInEveryLocale();
    void valueDigits_data();
    void valueDigits();
    void stampsAcrossClockChanges_data();
    void stampsAcrossClockChanges();
    void emptyLogWritesNothing();
    void failedWriteLeavesNoFile_data();
    void failedWriteLeavesNoFile();

private:
    // The sweep of every function and unit, listed under the default locale.
    struct Listed
    {
        ReadingLog log;
        LogGridModel grid;
        // Log and grid are filled from the same records, because write() takes both. A test that
        // needs a certain locale must set the default before it makes a Listed.
        explicit Listed(const std::vector<ReadingRecord> &records)
        {
            log.replace(records);
            PanelState panel;
            grid.AddGridRows(panel, records);
        }
    };
    QByteArray exported(const std::vector<ReadingRecord> &records);

    QTemporaryDir m_dir;
    // A fixed zone keeps the expected offsets the same whatever zone the machine is set to.
    const QTimeZone m_berlin {"Europe/Berlin"};
};

void TestAnalysisCsv::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_berlin.isValid());
}

void TestAnalysisCsv::cleanupTestCase()
{
    // The default locale belongs to the whole process and the tests leave it as they last set it,
    // so it is put back here, after the last one.
    QLocale::setDefault(QLocale::c());
}

// Returns the bytes of the written file, or an empty array when writing or reading fails, so a
// caller that only compares two results must also check that they aren't empty. The calls share
// one path, out.csv, which is read back before the next call writes it.
QByteArray TestAnalysisCsv::exported(const std::vector<ReadingRecord> &records)
{
    const Listed listed(records);
    const QString path = m_dir.filePath(QStringLiteral("out.csv"));
    if (!AnalysisCsv(m_berlin).write(listed.grid, listed.log, path).ok())
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestAnalysisCsv::readBackByPython_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
}

void TestAnalysisCsv::readBackByPython()
{
    QFETCH(QLocale, locale);
    // This must come before the grid is filled: the texts are made under this locale, and
    // valueOf() below reads them with the same one.
    QLocale::setDefault(locale);
    const std::vector<ReadingRecord> records = ExportTest::sweepLog();
    const Listed listed(records);
    const QString path = m_dir.filePath(QStringLiteral("sweep.csv"));
    QVERIFY(AnalysisCsv(m_berlin).write(listed.grid, listed.log, path).ok());

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VOLTARI_ANALYSISCSVPROBE), path});
    // This is also false when Python could not be started, so a missing interpreter fails here and
    // not at the JSON.
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    QCOMPARE(read[u"header"].toVariant().toStringList(), AnalysisCsv::header());
    const QJsonArray rows = read[u"rows"].toArray();
    // Equal sizes make it valid to index records with the row number in the loop.
    QCOMPARE(rows.size(), qsizetype(records.size()));

    // Both are counted so that a sweep of nothing but empty displays, which could pass the
    // comparisons in the loop, still fails at the end.
    int values = 0;
    int overloads = 0;
    for (int i = 0; i < int(rows.size()); ++i) {
        const QJsonArray row = rows[i].toArray();
        // Row i of the file belongs to grid row i + 1, as gridRow() is asked for the first reading
        // with 1.
        const QStringList grid = ExportTest::gridRow(listed.grid, i + 1);
        const QByteArray where = QByteArray::number(i) + ": " + grid.join(u' ').toUtf8();
        const ReadingRecord &r = records[std::size_t(i)];
        // The record's time is a fraction of a day: 0.5 * 86400000 is 43200000 ms, or 12:00. It is
        // rounded, not cut, because a fraction held as a double can land just below the
        // millisecond it means.
        const QDateTime local(
            DayCount::toDate(r.date),
            QTime::fromMSecsSinceStartOfDay(int(std::llround(r.time * 86400000.0))), m_berlin);
        QVERIFY2(row[0].toString() == local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")),
                 where);
        // The probe splits the stamp into local time and offset in seconds, 3600 for Berlin in
        // winter. That is why its rows have one cell more than the header has names.
        QVERIFY2(row[1].toInt() == local.offsetFromUtc(), where);
        QVERIFY2(row[2].toString() == grid[0], where);
        // Each display's value and unit as the grid's texts give them.
        for (const int d : {0, 1}) {
            // The grid row is the function, then a text and a unit for each display: cells 1 and 2
            // for d = 0, cells 3 and 4 for d = 1. The probe's row has value, unit and overload
            // from cell 3 for d = 0 and from cell 6 for d = 1.
            const QString &text = grid[1 + 2 * d];
            const QString &unit = grid[2 + 2 * d];
            const GridValue expected = Measurement::valueOf(text, unit, locale);
            const int at = 3 + 3 * d;
            // An overload has no number either, so its value cell is null just like that of an
            // empty display; the flag two cells on tells them apart.
            QVERIFY2(row[at].isNull() == !expected.hasValue(), where);
            if (expected.hasValue()) {
                // The comparison is exact on purpose: the digits in the file must read back as the
                // very same double, without a tolerance.
                QVERIFY2(row[at].toDouble() == expected.value, where);
                ++values;
            }
            // An empty display has no unit in the file, while an overload keeps the SI unit of
            // what was being measured.
            const QString siUnit = expected.state == GridValue::NoValue
                ? QString()
                : Measurement::kindOf(grid[0], unit).unit;
            QVERIFY2(row[at + 1].toString() == siUnit, where);
            QVERIFY2(row[at + 2].toInt() == (expected.state == GridValue::Overload), where);
            overloads += expected.state == GridValue::Overload;
        }
    }
    // The sweep reaches values and overloads on both displays.
    QVERIFY(values > 1000);
    QVERIFY(overloads > 10);
}

void TestAnalysisCsv::sameFileInEveryLocale()
{
    const std::vector<ReadingRecord> records = ExportTest::sweepLog();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QByteArray english = exported(records);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QByteArray german = exported(records);
    // Two failed exports would both be empty and so compare equal.
    QVERIFY(!english.isEmpty());
    QVERIFY(english == german);
}

// Each line is a row without its stamp. The last three cells belong to the second display, which
// is empty here: no value, no unit, overload 0.
void TestAnalysisCsv::valueDigits_data()
{
    QTest::addColumn<ReadingRecord>("record");
    QTest::addColumn<QByteArray>("line");

    using TestRecords::make;
    // function, range, count: the reading's digits in SI units, no more.
    QTest::newRow("millivolts") << make(10, 0, 0, 1234) << QByteArray("DC,0.1234,V,0,,,0");
    QTest::newRow("negative volts") << make(10, 1, 0, -35) << QByteArray("DC,-0.035,V,0,,,0");
    QTest::newRow("kiloohms") << make(4, 1, 0, 1500) << QByteArray("Res,1500,Ω,0,,,0");
    // Large values are written out with their zeros and no exponent: count 1234 in this range is
    // 12.34 megaohms, so 12340000.
    QTest::newRow("megaohms") << make(4, 5, 0, 1234) << QByteArray("Res,12340000,Ω,0,,,0");
    QTest::newRow("zero kiloohms") << make(4, 3, 0, 0) << QByteArray("Res,0,Ω,0,,,0");
    // Small values get leading zeros instead of an exponent: 2248 counts are 2.248 nF, which is
    // 0.000000002248 F.
    QTest::newRow("nanofarads") << make(5, 0, 0, 2248) << QByteArray("Cap,0.000000002248,F,0,,,0");
    QTest::newRow("overload") << make(10, 1, 0, 6500) << QByteArray("DC,,V,1,,,0");
}

void TestAnalysisCsv::valueDigits()
{
    QFETCH(ReadingRecord, record);
    QFETCH(QByteArray, line);
    // German writes a decimal comma, which would split a value into two cells if the locale
    // reached the file.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QList<QByteArray> lines = exported({record}).split('\n');
    // The header, the one row and the empty piece after the last line feed make three.
    QCOMPARE(lines.size(), 3);
    // Splitting at the line feed leaves the carriage return on the row; it is cut here, and the
    // next line drops the stamp up to the first comma.
    const QByteArray row = lines[1].chopped(1);
    QCOMPARE(row.mid(row.indexOf(',') + 1), line);
}

void TestAnalysisCsv::stampsAcrossClockChanges_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QStringList>("stamps"); // local times, in order of arrival
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("winter and summer")
        << QByteArray("Europe/Berlin")
        << QStringList {"2027-01-04 13:47:37.125", "2027-07-04 13:47:37.000"}
        << QStringList {"2027-01-04T13:47:37.125+01:00", "2027-07-04T13:47:37.000+02:00"};
    // The local hour from 02:00 to 03:00 doesn't exist that night, so these two stamps are one
    // millisecond apart although the offset changes between them.
    QTest::newRow("clock set forward")
        << QByteArray("Europe/Berlin")
        << QStringList {"2027-03-28 01:59:59.999", "2027-03-28 03:00:00.000"}
        << QStringList {"2027-03-28T01:59:59.999+01:00", "2027-03-28T03:00:00.000+02:00"};
    // Only the order tells the two passes apart. The step back from 02:59:59.999 to 02:00:00.000
    // marks the second pass, so 02:30 is written first with +02:00 and later with +01:00.
    QTest::newRow("clock set back: the hour twice")
        << QByteArray("Europe/Berlin")
        << QStringList {"2027-10-31 01:59:00.000", "2027-10-31 02:30:00.000",
                        "2027-10-31 02:59:59.999", "2027-10-31 02:00:00.000",
                        "2027-10-31 02:30:00.000", "2027-10-31 03:00:00.000"}
        << QStringList {"2027-10-31T01:59:00.000+02:00", "2027-10-31T02:30:00.000+02:00",
                        "2027-10-31T02:59:59.999+02:00", "2027-10-31T02:00:00.000+01:00",
                        "2027-10-31T02:30:00.000+01:00", "2027-10-31T03:00:00.000+01:00"};
    QTest::newRow("west of Greenwich")
        << QByteArray("America/New_York") << QStringList {"2027-01-04 23:59:59.999"}
        << QStringList {"2027-01-04T23:59:59.999-05:00"};
    QTest::newRow("half hours") << QByteArray("Asia/Kolkata")
                                << QStringList {"2027-01-04 00:00:00.000"}
                                << QStringList {"2027-01-04T00:00:00.000+05:30"};
    QTest::newRow("UTC") << QByteArray("UTC") << QStringList {"1999-12-31 23:59:59.500"}
                         << QStringList {"1999-12-31T23:59:59.500+00:00"};
}

void TestAnalysisCsv::stampsAcrossClockChanges()
{
    QFETCH(QByteArray, zone);
    QFETCH(QStringList, stamps);
    QFETCH(QStringList, texts);
    const QTimeZone timeZone(zone);
    QVERIFY(timeZone.isValid());
    // One object takes all the stamps of a row in turn; a new one for each stamp could not know
    // that the clock had gone back.
    IsoStamps iso(timeZone);
    QStringList written;
    for (const QString &stamp : stamps) {
        const QDateTime local
            = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        QVERIFY(local.isValid());
        TextBuffer out;
        QVERIFY(iso.append(out, std::int32_t(DayCount::fromDate(local.date())),
                           local.time().msecsSinceStartOfDay()));
        written << out.toString();
    }
    QCOMPARE(written, texts);
}

void TestAnalysisCsv::emptyLogWritesNothing()
{
    const QString path = m_dir.filePath(QStringLiteral("empty.csv"));
    const ExportStatus status = AnalysisCsv(m_berlin).write(LogGridModel(), ReadingLog(), path);
    QCOMPARE(status.code, ExportStatus::NoData);
    // No file at all is expected, not one that holds just the header.
    QVERIFY(!QFile::exists(path));
}

void TestAnalysisCsv::failedWriteLeavesNoFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("sizeLimit"); // bytes a file may hold; 0: no limit
    // The sweep's file is far longer than 4096 bytes, so the write fails partway, while the
    // missing folder below fails it from the start.
    QTest::newRow("disk full") << QStringLiteral("full.csv") << 4096;
    QTest::newRow("missing folder") << QStringLiteral("none/out.csv") << 0;
}

void TestAnalysisCsv::failedWriteLeavesNoFile()
{
    QFETCH(QString, name);
    QFETCH(int, sizeLimit);
    const Listed listed(ExportTest::sweepLog());
    const QString path = m_dir.filePath(name);
    ExportStatus status;
    {
        // The inner block ends the limit's life before the checks, so it covers the export alone.
        // The optional stays empty for the row without a limit.
        std::optional<FileSizeLimit> limit;
        if (sizeLimit > 0) {
            limit.emplace(rlim_t(sizeLimit));
            QVERIFY(limit->isActive());
        }
        status = AnalysisCsv(m_berlin).write(listed.grid, listed.log, path);
    }
    QCOMPARE(status.code, ExportStatus::Failed);
    QVERIFY2(status.warningText().contains(path), qPrintable(status.warningText()));
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestAnalysisCsv)
#include "tst_analysiscsv.moc"
