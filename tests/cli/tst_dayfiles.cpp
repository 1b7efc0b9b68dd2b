// SPDX-License-Identifier: GPL-3.0-or-later
#include "dayfiles.h"
#include "meterlog.h"

#include "daycount.h"
#include "logfileio.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A meter's folder of `record` with several meters: each reading in the
// file of its own date, the run's mode for a file it has not written yet.
class TestDayFiles : public QObject
{
    Q_OBJECT

private slots:
    void pathByDate_data();
    void pathByDate();
    void modeOnlyForAFileNotWrittenYet_data();
    void modeOnlyForAFileNotWrittenYet();
    void eachReadingGoesToItsDaysFile();

private:
    // The tag identifies a reading after it has been through a file: it is the one payload byte
    // the test sets and looks at again.
    static ReadingRecord at(QDate date, std::uint8_t tag);
};

ReadingRecord TestDayFiles::at(QDate date, std::uint8_t tag)
{
    ReadingRecord r;
    r.payload[0] = tag;
    r.date = DayCount::fromDate(date);
    // The time is the same for all records, so only the date can send two of them to different
    // files. One second before midnight also catches a date that is rounded up.
    r.time = DayCount::fromTime(QTime(23, 59, 59));
    return r;
}

void TestDayFiles::pathByDate_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("path");
    QTest::newRow("new year") << QDate(2027, 1, 4) << "out/bench1/2027-01-04.MAS";
    QTest::newRow("leap day") << QDate(2028, 2, 29) << "out/bench1/2028-02-29.MAS";
    QTest::newRow("last day") << QDate(2026, 12, 31) << "out/bench1/2026-12-31.MAS";
}

void TestDayFiles::pathByDate()
{
    QFETCH(QDate, date);
    const DayFiles days(QStringLiteral("out/bench1"), DayFiles::Mode::CreateNew);
    QTEST(days.pathFor(date), "path");
    // The same date, now converted to a record's day count and back, must name the same file. The
    // leap day row checks that conversion at 29 February.
    QTEST(days.pathFor(at(date, 1)), "path");
}

void TestDayFiles::modeOnlyForAFileNotWrittenYet_data()
{
    QTest::addColumn<DayFiles::Mode>("mode");
    QTest::newRow("new files") << DayFiles::Mode::CreateNew;
    QTest::newRow("--append") << DayFiles::Mode::Append;
    QTest::newRow("--overwrite") << DayFiles::Mode::Overwrite;
}

void TestDayFiles::modeOnlyForAFileNotWrittenYet()
{
    QFETCH(DayFiles::Mode, mode);
    DayFiles days(QStringLiteral("out/m"), mode);
    const QString monday = days.pathFor(QDate(2027, 1, 4));
    const QString tuesday = days.pathFor(QDate(2027, 1, 5));
    // openMode changes the object: it answers with the run's mode once for each path and remembers
    // the path. Swapping these lines would change what the later ones expect.
    QCOMPARE(days.openMode(monday), mode);
    QCOMPARE(days.openMode(tuesday), mode);
    // The clock set back across midnight: Monday's file goes on.
    QCOMPARE(days.openMode(monday), DayFiles::Mode::Append);
    // The list holds each path once, in the order of first opening, so the second question about
    // Monday adds nothing.
    QCOMPARE(days.opened(), (QStringList {monday, tuesday}));
}

void TestDayFiles::eachReadingGoesToItsDaysFile()
{
    QTemporaryDir dir;
    // The folder is not there yet. The log has to create both levels before it can write the first
    // reading.
    const QString folder = dir.filePath(QStringLiteral("out/bench1"));
    const QDate monday(2027, 1, 4);
    MeterLog log(DayFiles(folder, DayFiles::Mode::CreateNew));
    // Over midnight, then a reading stamped Monday again (the clock set back).
    const std::uint8_t tags[] = {1, 2, 3, 4};
    const QDate dates[] = {monday, monday, monday.addDays(1), monday};
    // The dates run Monday, Monday, Tuesday, Monday, so the last round returns to a file that this
    // run has already written.
    for (std::size_t i = 0; i < std::size(tags); ++i) {
        const LogFileStatus written = log.append(at(dates[i], tags[i]));
        QVERIFY2(written.ok, qPrintable(written.error));
    }
    // The log is closed before its files are read back, and closing has a result of its own to
    // check.
    QVERIFY(log.close().ok);
    const QString mondayFile = folder + QStringLiteral("/2027-01-04.MAS");
    const QString tuesdayFile = folder + QStringLiteral("/2027-01-05.MAS");
    QCOMPARE(log.paths(), (QStringList {mondayFile, tuesdayFile}));
    // Returns the tags in file order, or nothing when the file can't be read, which then shows as
    // a failed comparison.
    auto tagsIn = [](const QString &path) {
        std::vector<ReadingRecord> records;
        QByteArray found;
        if (ReadLogFile(path, records).ok) {
            for (const ReadingRecord &r : records)
                found += char(r.payload[0]);
        }
        return found;
    };
    // An overwrite on the return to Monday would leave only tag 4 here.
    QCOMPARE(tagsIn(mondayFile), QByteArray("\x01\x02\x04"));
    QCOMPARE(tagsIn(tuesdayFile), QByteArray("\x03"));
}

QTEST_GUILESS_MAIN(TestDayFiles)
#include "tst_dayfiles.moc"
