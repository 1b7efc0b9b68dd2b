// SPDX-License-Identifier: GPL-3.0-or-later
#include "filesizelimit.h"
#include "journaltestsupport.h"
#include "logappender.h"
#include "recordfile.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace JournalBytes;

// A log file that grows by whole records as readings arrive.
class TestRecordFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void opensAsAsked_data();
    void opensAsAsked();
    void eachReadingIsOnDiskAtOnce();
    void fullDiskKeepsEveryWholeRecord();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before every test function and every data row. Replacing the pointer deletes
// the previous directory with its files, so a row that needs no existing file really starts
// without one.
void TestRecordFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestRecordFile::opensAsAsked_data()
{
    QTest::addColumn<QByteArray>("before"); // "-": no file
    QTest::addColumn<RecordFile::Mode>("mode");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QByteArray>("after"); // once two readings were appended

    // The second argument is the index of the first reading, so the old records differ from the
    // new ones and a row can tell kept bytes from written ones.
    const QByteArray old = TestRecords::bytesOf(readings(2, 10));
    const QByteArray two = TestRecords::bytesOf(readings(2));
    QTest::newRow("new file") << QByteArray("-") << RecordFile::Mode::CreateNew << true << two;
    QTest::newRow("new file, one exists") << old << RecordFile::Mode::CreateNew << false << old;
    QTest::newRow("append to nothing")
        << QByteArray("-") << RecordFile::Mode::Append << true << two;
    QTest::newRow("append") << old << RecordFile::Mode::Append << true << old + two;
    // Three stray bytes after two 24-byte records make 51, not a whole number of records; the open
    // must fail and leave even the stray bytes in place.
    QTest::newRow("append to a cut record")
        << old + "abc" << RecordFile::Mode::Append << false << old + "abc";
    // The old content is twice as long as the new, so a tail left untruncated would show.
    QTest::newRow("overwrite") << old + old << RecordFile::Mode::Overwrite << true << two;
}

void TestRecordFile::opensAsAsked()
{
    QFETCH(QByteArray, before);
    QFETCH(RecordFile::Mode, mode);
    QFETCH(bool, opens);
    QFETCH(QByteArray, after);
    const QString path = m_dir->filePath(QStringLiteral("out.MAS"));
    if (before != "-")
        QVERIFY(write(path, before));

    LogAppender appender;
    const LogFileStatus status = appender.open(path, mode);
    QCOMPARE(status.ok, opens);
    QCOMPARE(status.error.isEmpty(), opens);
    if (opens) {
        for (const ReadingRecord &r : readings(2))
            QVERIFY(appender.append(r).ok);
        // The count includes records already in the file: the "append" row ends with 96 bytes,
        // hence 4.
        QCOMPARE(appender.recordCount(), qint64(after.size() / 24));
        QVERIFY(appender.close().ok);
    }
    // Checked after a refused open too, which must not have changed the file.
    QCOMPARE(contents(path), after);
}

void TestRecordFile::eachReadingIsOnDiskAtOnce()
{
    const QString path = m_dir->filePath(QStringLiteral("live.MAS"));
    LogAppender appender;
    QVERIFY(appender.open(path, RecordFile::Mode::CreateNew).ok);
    const auto records = readings(3);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(appender.append(records[std::size_t(i)]).ok);
        // The appender is still open here, so a record held back in a buffer until close would
        // fail this.
        QCOMPARE(contents(path), TestRecords::bytesOf(readings(i + 1)));
    }
}

void TestRecordFile::fullDiskKeepsEveryWholeRecord()
{
    const QString path = m_dir->filePath(QStringLiteral("full.MAS"));
    RecordFile file;
    QVERIFY(file.open(path, RecordFile::Mode::CreateNew).ok);
    QVERIFY(file.append(readings(1)).ok);

    // The limit is 82 bytes. With 24 already written, two of the four new records fit, up to 72,
    // and the third has room for only 10 bytes.
    FileSizeLimit fullDisk(3 * 24 + 10);
    QVERIFY(fullDisk.isActive());
    const LogFileStatus status = file.append(readings(4, 1));
    fullDisk.lift();

    QVERIFY(!status.ok);
    QVERIFY(!status.error.isEmpty());
    // One record from the first append plus two from the failed one; the partial third must be
    // neither counted nor left in the file.
    QCOMPARE(file.recordCount(), qint64(3));
    QCOMPARE(contents(path), TestRecords::bytesOf(readings(3)));
}

QTEST_GUILESS_MAIN(TestRecordFile)
#include "tst_recordfile.moc"
