// SPDX-License-Identifier: GPL-3.0-or-later
#include "filesizelimit.h"
#include "logfileio.h"
#include "testrecords.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Writes and reads log files in a temporary folder. A log file is nothing but 24-byte records one
// after another, so its length alone tells how many there are. A save either succeeds completely
// or leaves the previous file as it was.
class TestLogFileIo : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so every row starts with an empty folder and the
    // previous one is removed.
    void init();
    void recordCountFromLength_data();
    void recordCountFromLength();
    void roundTrip();
    void oddLengthPadsTheLastRecordWithZeros();
    void saveReplacesALongerFile();
    void emptyLogIsRefused();
    void failedSaveKeepsThePreviousFile_data();
    void failedSaveKeepsThePreviousFile();
    void fileSizeLimitKeepsThePreviousFile_data();
    void fileSizeLimitKeepsThePreviousFile();
    void saveKeepsThePermissions();
    void readOnlyFileOpens();
    void unreadableFileLeavesTheLogAlone_data();
    void unreadableFileLeavesTheLogAlone();

private:
    static std::vector<ReadingRecord> sampleLog(int n);
    static QByteArray contents(const QString &path);
    static void writeBytes(const QString &path, const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> m_dir;
};

std::vector<ReadingRecord> TestLogFileIo::sampleLog(int n)
{
    // The records depend only on n, so a test can call this again to get an equal log for
    // comparison. Counts start at -500 and rise by 37, which makes the first 14 negative; the day
    // moves on after every 1000 records.
    std::vector<ReadingRecord> log;
    for (int i = 0; i < n; ++i)
        log.push_back(TestRecords::make(std::uint8_t(i % 13), std::uint8_t(i % 7), 2, i * 37 - 500,
                                        i, 2, 45293.0 + i / 1000, (i % 86400) / 86400.0));
    return log;
}

QByteArray TestLogFileIo::contents(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestLogFileIo::writeBytes(const QString &path, const QByteArray &bytes)
{
    // The file is closed when f goes out of scope, so the bytes are in place when the caller goes
    // on.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

void TestLogFileIo::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The count is the length divided by 24, rounded to the nearest whole number. An exact half goes
// to the odd neighbour: 12 bytes are 0.5 and give 1, 84 are 3.5 and give 3, 108 are 4.5 and give
// 5.
void TestLogFileIo::recordCountFromLength_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("count");
    QTest::newRow("empty") << qint64(0) << qint64(0);
    QTest::newRow("11 bytes") << qint64(11) << qint64(0);
    QTest::newRow("12 bytes") << qint64(12) << qint64(1);
    QTest::newRow("one record") << qint64(24) << qint64(1);
    QTest::newRow("3 records + 5") << qint64(3 * 24 + 5) << qint64(3);
    QTest::newRow("3 records + 13") << qint64(3 * 24 + 13) << qint64(4);
    QTest::newRow("3 records + 12 (odd)") << qint64(3 * 24 + 12) << qint64(3);
    QTest::newRow("4 records + 12 (even)") << qint64(4 * 24 + 12) << qint64(5);
    QTest::newRow("4 records + 11") << qint64(4 * 24 + 11) << qint64(4);
    QTest::newRow("4 records + 23") << qint64(4 * 24 + 23) << qint64(5);
    QTest::newRow("a million") << qint64(24'000'000) << qint64(1'000'000);
}

void TestLogFileIo::recordCountFromLength()
{
    QFETCH(qint64, length);
    QFETCH(qint64, count);
    QCOMPARE(logRecordCount(length), count);

    // Files of a few records are read for real too.
    if (length > 200)
        return;
    const QString path = m_dir->filePath("len.mas");
    writeBytes(path, QByteArray(length, '\x5a'));
    std::vector<ReadingRecord> log;
    // Short leftovers are no error: 77 bytes read as three records and the last 5 bytes are
    // dropped, while 11 bytes give an empty log.
    QVERIFY(ReadLogFile(path, log).ok);
    QCOMPARE(qint64(log.size()), count);
}

void TestLogFileIo::roundTrip()
{
    const auto log = sampleLog(1000);
    const QString path = m_dir->filePath("round.mas");
    const LogFileStatus saved = WriteLogFile(path, log);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    const QByteArray bytes = contents(path);
    QCOMPARE(bytes.size(), 1000 * 24);
    // The file is the bare records, with no header or trailer.
    QCOMPARE(bytes, TestRecords::bytesOf(log));

    std::vector<ReadingRecord> loaded;
    QVERIFY(ReadLogFile(path, loaded).ok);
    QVERIFY(loaded == log);

    // Saving what was loaded must give the same file again, so opening and saving a log changes
    // nothing.
    const QString again = m_dir->filePath("again.mas");
    QVERIFY(WriteLogFile(again, loaded).ok);
    QCOMPARE(contents(again), bytes);
}

void TestLogFileIo::oddLengthPadsTheLastRecordWithZeros()
{
    const auto log = sampleLog(2);
    // 48 + 13 = 61 bytes, or 2.54 records, which rounds up to three. The third has 13 bytes from
    // the file and 11 that must be zero, not leftover memory.
    QByteArray bytes = TestRecords::bytesOf(log) + QByteArray(13, '\x11');
    const QString path = m_dir->filePath("odd.mas");
    writeBytes(path, bytes);

    std::vector<ReadingRecord> loaded;
    QVERIFY(ReadLogFile(path, loaded).ok);
    QCOMPARE(loaded.size(), std::size_t(3));
    QVERIFY(loaded[0] == log[0] && loaded[1] == log[1]);
    const QByteArray last(reinterpret_cast<const char *>(&loaded[2]), 24);
    QCOMPARE(last, QByteArray(13, '\x11') + QByteArray(11, '\0'));
}

void TestLogFileIo::saveReplacesALongerFile()
{
    const QString path = m_dir->filePath("long.mas");
    // 1200 bytes are replaced by 72. Any tail left behind would be read as further records.
    writeBytes(path, QByteArray(24 * 50, '\x7f'));
    const auto log = sampleLog(3);
    QVERIFY(WriteLogFile(path, log).ok);
    QCOMPARE(contents(path), TestRecords::bytesOf(log));
}

void TestLogFileIo::emptyLogIsRefused()
{
    const QString path = m_dir->filePath("empty.mas");
    const LogFileStatus status = WriteLogFile(path, {});
    QVERIFY(!status.ok);
    QVERIFY(!status.error.isEmpty());
    // The refusal must come before the file is created, so no empty file appears.
    QVERIFY(!QFile::exists(path));
}

// The first two targets fail for any user. The read-only folder stops only an ordinary user, so
// that row is skipped for root.
void TestLogFileIo::failedSaveKeepsThePreviousFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("needsUnprivileged");
    QTest::newRow("folder that does not exist") << QStringLiteral("missing/log.mas") << false;
    QTest::newRow("target is a folder") << QStringLiteral("folder") << false;
    QTest::newRow("read-only folder") << QStringLiteral("locked/log.mas") << true;
}

void TestLogFileIo::failedSaveKeepsThePreviousFile()
{
    QFETCH(QString, target);
    QFETCH(bool, needsUnprivileged);
    if (needsUnprivileged && ::geteuid() == 0)
        QSKIP("permissions do not bind the super-user");

    QVERIFY(QDir(m_dir->path()).mkpath("folder"));
    QVERIFY(QDir(m_dir->path()).mkpath("locked"));
    const QString locked = m_dir->filePath("locked/log.mas");
    const QByteArray previous = TestRecords::bytesOf(sampleLog(5));
    // Written while the folder still allows it; the next step takes the write permission away.
    writeBytes(locked, previous);
    // Without write permission on the folder no entry can be created, renamed or removed in it,
    // though the files inside can still be read.
    QVERIFY(QFile::setPermissions(m_dir->filePath("locked"), QFile::ReadOwner | QFile::ExeOwner));

    const LogFileStatus status = WriteLogFile(m_dir->filePath(target), sampleLog(9));
    // Permissions come back before the checks, because a failed check returns at once and would
    // leave a folder that cannot be cleaned up.
    QFile::setPermissions(m_dir->filePath("locked"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!status.ok);
    QVERIFY(!status.error.isEmpty());
    QCOMPARE(contents(locked), previous);
    // A failed save must not leave a temporary file beside the log either.
    QCOMPARE(QDir(m_dir->filePath("locked")).entryList(QDir::Files), QStringList("log.mas"));
}

void TestLogFileIo::fileSizeLimitKeepsThePreviousFile_data()
{
    QTest::addColumn<int>("readings");
    // Small logs fail only when the data reach the disk, large ones at once.
    QTest::newRow("small log") << 43;
    // 1000 records are 24,000 bytes and the small log's 43 are 1032, so both exceed the limit of
    // 512.
    QTest::newRow("large log") << 1000;
}

void TestLogFileIo::fileSizeLimitKeepsThePreviousFile()
{
    // A full disk, simulated with a file size limit the write runs into.
    QFETCH(int, readings);
    const QString path = m_dir->filePath("full.mas");
    const QByteArray previous = TestRecords::bytesOf(sampleLog(3));
    // The 72 bytes of the previous file are written before the limit is set.
    writeBytes(path, previous);

    FileSizeLimit fullDisk(512);
    QVERIFY(fullDisk.isActive());
    const LogFileStatus status = WriteLogFile(path, sampleLog(readings));
    // Lifted before the checks, so that it cannot affect anything written after the save.
    fullDisk.lift();

    QVERIFY(!status.ok);
    QVERIFY(!status.error.isEmpty());
    QCOMPARE(contents(path), previous);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList("full.mas"));
}

void TestLogFileIo::saveKeepsThePermissions()
{
    const QString path = m_dir->filePath("perm.mas");
    writeBytes(path, QByteArray(24, '\1'));
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path, perms));
    QVERIFY(WriteLogFile(path, sampleLog(2)).ok);
    // On Unix, Qt also reports the current user's own rights. They were not part of what was set,
    // so they are masked out before comparing.
    QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), perms);
}

void TestLogFileIo::readOnlyFileOpens()
{
    const auto log = sampleLog(4);
    const QString path = m_dir->filePath("ro.mas");
    writeBytes(path, TestRecords::bytesOf(log));
    // No write permission for anyone: reading a log must not ask for write access.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    std::vector<ReadingRecord> loaded;
    QVERIFY(ReadLogFile(path, loaded).ok);
    QVERIFY(loaded == log);
}

void TestLogFileIo::unreadableFileLeavesTheLogAlone_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << QStringLiteral("nothing-here.mas");
    QTest::newRow("folder") << QStringLiteral("sub");
}

void TestLogFileIo::unreadableFileLeavesTheLogAlone()
{
    QFETCH(QString, name);
    QVERIFY(QDir(m_dir->path()).mkpath("sub"));
    // The log starts with records in it, so a read that clears or fills it before failing would be
    // noticed.
    std::vector<ReadingRecord> log = sampleLog(2);
    const LogFileStatus status = ReadLogFile(m_dir->filePath(name), log);
    QVERIFY(!status.ok);
    QVERIFY(!status.error.isEmpty());
    QVERIFY(log == sampleLog(2));
}

QTEST_GUILESS_MAIN(TestLogFileIo)
#include "tst_logfileio.moc"
