// SPDX-License-Identifier: GPL-3.0-or-later
#include "dayfiles.h"
#include "testrecords.h"

#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>

// Logs laid out as the archive is: a folder per meter, a file per day.
class TestDayFiles : public QObject
{
    Q_OBJECT

private slots:
    void splitsByTheReadingsOwnDates();
    void writesAFilePerDayUnderTheMetersFolder();
};

namespace {

// A reading of `day` (a day count) that the test tells apart by its byte.
ReadingRecord on(double day, std::uint8_t mark)
{
    return TestRecords::raw({0, mark, 0, 0, 0, 0, 0, 0}, day);
}

} // namespace

void TestDayFiles::splitsByTheReadingsOwnDates()
{
    // 45293 is 2 January 2024; a stamp that is not a number has no date.
    const std::vector<ReadingRecord> log {on(45294, 1), on(45293, 2), on(std::nan(""), 3),
                                          on(45294, 4), on(45293, 5)};
    const std::vector<DayFiles::Day> days = DayFiles::split(log);
    QCOMPARE(days.size(), std::size_t(3));
    QCOMPARE(DayFiles::fileName(days[0].date), QStringLiteral("2024-01-02.MAS"));
    QCOMPARE(DayFiles::fileName(days[1].date), QStringLiteral("2024-01-03.MAS"));
    QCOMPARE(DayFiles::fileName(days[2].date), QStringLiteral("undated.MAS"));
    // Each day keeps the log's order.
    auto marks = [](const DayFiles::Day &day) {
        QList<int> list;
        for (const ReadingRecord &r : day.records)
            list << r.payload[1];
        return list;
    };
    QCOMPARE(marks(days[0]), QList<int>({2, 5}));
    QCOMPARE(marks(days[1]), QList<int>({1, 4}));
    QCOMPARE(marks(days[2]), QList<int>({3}));
}

void TestDayFiles::writesAFilePerDayUnderTheMetersFolder()
{
    QTemporaryDir dir;
    const std::vector<ReadingRecord> log {on(45293, 1), on(45294, 2), on(45293, 3)};
    const QStringList paths = DayFiles::paths(dir.path(), QStringLiteral("bench3"), log);
    QCOMPARE(paths,
             QStringList(
                 {dir.filePath("bench3/2024-01-02.MAS"), dir.filePath("bench3/2024-01-03.MAS")}));
    QVERIFY(DayFiles::write(dir.path(), QStringLiteral("bench3"), log).ok);
    std::vector<ReadingRecord> first;
    QVERIFY(ReadLogFile(paths[0], first).ok);
    QCOMPARE(first.size(), std::size_t(2));
    QVERIFY(std::memcmp(&first[1], &log[2], sizeof(ReadingRecord)) == 0);
    // A folder that cannot be made says so.
    QFile blocker(dir.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    const LogFileStatus failed = DayFiles::write(dir.filePath("file"), QStringLiteral("m"), log);
    QVERIFY(!failed.ok);
    QVERIFY2(failed.error.contains(u"cannot create the folder"), qPrintable(failed.error));
}

QTEST_GUILESS_MAIN(TestDayFiles)
#include "tst_dayfiles.moc"
