// SPDX-License-Identifier: GPL-3.0-or-later
#include "dayfilerouter.h"
#include "meterlog.h"

#include "daycount.h"
#include "logfileio.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A meter's folder of `record` with several meters: each reading in the
// file of its own date, the run's mode for a file it has not written yet.
class TestDayFileRouter : public QObject
{
    Q_OBJECT

private slots:
    void pathByDate_data();
    void pathByDate();
    void modeOnlyForAFileNotWrittenYet_data();
    void modeOnlyForAFileNotWrittenYet();
    void eachReadingGoesToItsDaysFile();

private:
    // Puts the tag in the first payload byte, so that a log read back can be checked as a row of
    // tags.
    static ReadingRecord at(QDate date, std::uint8_t tag);
};

ReadingRecord TestDayFileRouter::at(QDate date, std::uint8_t tag)
{
    ReadingRecord r;
    r.payload[0] = tag;
    r.date = DayCount::fromDate(date);
    // Each record gets the last second of its day. A date rounded up on the way to the file name
    // would show as the next day's file.
    r.time = DayCount::fromTime(QTime(23, 59, 59));
    return r;
}

void TestDayFileRouter::pathByDate_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("path");
    QTest::newRow("new year") << QDate(2027, 1, 4) << "out/bench1/2027-01-04.MAS";
    QTest::newRow("leap day") << QDate(2028, 2, 29) << "out/bench1/2028-02-29.MAS";
    QTest::newRow("last day") << QDate(2026, 12, 31) << "out/bench1/2026-12-31.MAS";
}

void TestDayFileRouter::pathByDate()
{
    QFETCH(QDate, date);
    const DayFileRouter days(QStringLiteral("out/bench1"), DayFileRouter::Mode::CreateNew);
    QTEST(days.pathFor(date), "path");
    // The record overload has to agree with the date one. Here the date has gone through the day
    // count of a record first.
    QTEST(days.pathFor(at(date, 1)), "path");
}

void TestDayFileRouter::modeOnlyForAFileNotWrittenYet_data()
{
    QTest::addColumn<DayFileRouter::Mode>("mode");
    QTest::newRow("new files") << DayFileRouter::Mode::CreateNew;
    QTest::newRow("--append") << DayFileRouter::Mode::Append;
    QTest::newRow("--overwrite") << DayFileRouter::Mode::Overwrite;
}

void TestDayFileRouter::modeOnlyForAFileNotWrittenYet()
{
    QFETCH(DayFileRouter::Mode, mode);
    DayFileRouter days(QStringLiteral("out/m"), mode);
    const QString monday = days.pathFor(QDate(2027, 1, 4));
    const QString tuesday = days.pathFor(QDate(2027, 1, 5));
    // Asking is what marks a file as written, so the order of these calls matters: the first
    // question about each path gets the run's mode, a later one gets Append.
    QCOMPARE(days.openMode(monday), mode);
    QCOMPARE(days.openMode(tuesday), mode);
    // The clock set back across midnight: Monday's file goes on.
    QCOMPARE(days.openMode(monday), DayFileRouter::Mode::Append);
    // Monday was asked for twice but is listed once, at the place of its first opening.
    QCOMPARE(days.opened(), (QStringList {monday, tuesday}));
}

void TestDayFileRouter::eachReadingGoesToItsDaysFile()
{
    QTemporaryDir dir;
    // Nothing in the test makes out/bench1, so the first append succeeds only if the folder is
    // created on the way.
    const QString folder = dir.filePath(QStringLiteral("out/bench1"));
    const QDate monday(2027, 1, 4);
    MeterLog log(DayFileRouter(folder, DayFileRouter::Mode::CreateNew));
    // Over midnight, then a reading stamped Monday again (the clock set back).
    const std::uint8_t tags[] = {1, 2, 3, 4};
    const QDate dates[] = {monday, monday, monday.addDays(1), monday};
    // Tags 1 and 2 go to Monday, 3 to Tuesday and 4 to Monday again, by when Monday's file exists
    // although the run's mode is CreateNew.
    for (std::size_t i = 0; i < std::size(tags); ++i) {
        const LogFileStatus written = log.append(at(dates[i], tags[i]));
        QVERIFY2(written.ok, qPrintable(written.error));
    }
    QVERIFY(log.close().ok);
    const QString mondayFile = folder + QStringLiteral("/2027-01-04.MAS");
    const QString tuesdayFile = folder + QStringLiteral("/2027-01-05.MAS");
    QCOMPARE(log.paths(), (QStringList {mondayFile, tuesdayFile}));
    // A file that can't be read gives no tags, so it fails the comparisons below.
    auto tagsIn = [](const QString &path) {
        std::vector<ReadingRecord> records;
        QByteArray found;
        if (ReadLogFile(path, records).ok) {
            for (const ReadingRecord &r : records)
                found += char(r.payload[0]);
        }
        return found;
    };
    // Tag 4 stands behind 1 and 2: the return to Monday neither emptied the file nor started
    // another.
    QCOMPARE(tagsIn(mondayFile), QByteArray("\x01\x02\x04"));
    QCOMPARE(tagsIn(tuesdayFile), QByteArray("\x03"));
}

QTEST_GUILESS_MAIN(TestDayFileRouter)
#include "tst_dayfilerouter.moc"
