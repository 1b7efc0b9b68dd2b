// SPDX-License-Identifier: GPL-3.0-or-later
#include "ledgerbook.h"
#include "meterarchive.h"
#include "testmessages.h"

#include "logfileio.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

// One meter's archive: a log per day of the readings' own dates, each
// reading once however often it comes, also after a collector killed
// between announcing and writing a record; a torn record cut off; a full
// disk keeps every whole record; a second session live under the meter's
// name at once kept in a file of its own.
class TestMeterArchive : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readingsGoToTheirDaysFile();
    void repeatsAreWrittenOnce();
    void recordAnnouncedButNotWrittenIsWrittenWhenItComesAgain();
    void tornRecordIsCutOff();
    void linkInsteadOfADayFileIsRefused();
    void hardLinkInsteadOfADayFileIsRefused();
    void linkInsteadOfTheFolderIsRefused();
    void fullDiskKeepsWholeRecords();
    void secondLiveSessionGetsAFileOfItsOwn();

private:
    // Opens a new book on the test's ledger file and an archive on top of it. Failures are only
    // logged and the archive is returned all the same, so a test notices them by the outcome of
    // its writes.
    std::unique_ptr<MeterArchive> openArchive();
    QString folder() const { return m_dir->filePath(QStringLiteral("bench1")); }
    QByteArray contents(const QString &name) const;
    // The record's bytes as they lie in memory, 24 of them, which is also what a day file holds:
    // one record after another with nothing between.
    static QByteArray recordOf(const ReadingMessage &m)
    {
        return QByteArray(reinterpret_cast<const char *>(&m.record), sizeof m.record);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<std::unique_ptr<LedgerBook>> m_books;
    DayOwners m_owners;
    // Qt Test runs all tests on one object, so they share this session. Only the new folder, with
    // its empty ledger, keeps readings of one test from being repeats in the next.
    QUuid m_session = QUuid::createUuid();
};

void TestMeterArchive::init()
{
    m_books.clear();
    m_owners = {};
    m_dir = std::make_unique<QTemporaryDir>();
}

std::unique_ptr<MeterArchive> TestMeterArchive::openArchive()
{
    // Each open reads the book from its file again, as a restart does.
    QString error;
    m_books.push_back(std::make_unique<LedgerBook>());
    if (!m_books.back()->open(m_dir->filePath("ledgers"), error))
        qWarning("%s", qPrintable(error));
    auto archive = std::make_unique<MeterArchive>(folder(), *m_books.back(), "bench1", m_owners);
    if (!archive->open(error))
        qWarning("%s", qPrintable(error));
    return archive;
}

// A file that cannot be opened gives an empty array, so a missing day file fails the comparison
// with the expected records.
QByteArray TestMeterArchive::contents(const QString &name) const
{
    QFile file(QDir(folder()).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestMeterArchive::readingsGoToTheirDaysFile()
{
    auto archive = openArchive();
    // Just before and after midnight at UTC+1: the days are the meter's.
    const QDateTime evening = TestMessages::timeAt(0).addSecs(13 * 3600 + 44 * 60);
    const ReadingMessage a = TestMessages::reading("bench1", m_session, 1, evening);
    const ReadingMessage b = TestMessages::reading("bench1", m_session, 2, evening.addSecs(1));
    const ReadingMessage c = TestMessages::reading("bench1", m_session, 3, evening.addSecs(3600));
    for (const ReadingMessage &m : {a, b, c})
        QCOMPARE(archive->write(m, 0).outcome, MeterArchive::Result::Written);
    QString error;
    archive->close();
    QCOMPARE(a.time.date(), QDate(2026, 12, 17));
    QCOMPARE(c.time.date(), QDate(2026, 12, 18));
    QCOMPARE(contents("2026-12-17.MAS"), recordOf(a) + recordOf(b));
    QCOMPARE(contents("2026-12-18.MAS"), recordOf(c));
    // An ordinary log that the window and voltari-cli read.
    std::vector<ReadingRecord> records;
    QVERIFY(ReadLogFile(QDir(folder()).filePath("2026-12-17.MAS"), records).ok);
    QCOMPARE(records.size(), 2u);
    QCOMPARE(records[1], b.record);
}

void TestMeterArchive::repeatsAreWrittenOnce()
{
    QByteArray expected;
    {
        auto archive = openArchive();
        for (int seq : {1, 2, 3, 2, 3, 4}) {
            const ReadingMessage m
                = TestMessages::reading("bench1", m_session, seq, TestMessages::timeAt(seq * 100));
            const MeterArchive::Result r = archive->write(m, 0);
            if (r.outcome == MeterArchive::Result::Written)
                expected += recordOf(m);
        }
    }
    // Also after a restart: what the broker or an outbox sends again.
    auto archive = openArchive();
    for (int seq : {3, 4, 5}) {
        const ReadingMessage m
            = TestMessages::reading("bench1", m_session, seq, TestMessages::timeAt(seq * 100));
        const MeterArchive::Result r = archive->write(m, 0);
        QCOMPARE(r.outcome, seq < 5 ? MeterArchive::Result::Repeat : MeterArchive::Result::Written);
        if (r.outcome == MeterArchive::Result::Written)
            expected += recordOf(m);
    }
    QString error;
    archive->close();
    QCOMPARE(expected.size(), 5 * 24);
    QCOMPARE(contents("2026-12-17.MAS"), expected);
}

void TestMeterArchive::recordAnnouncedButNotWrittenIsWrittenWhenItComesAgain()
{
    const auto message = [&](int seq) {
        return TestMessages::reading("bench1", m_session, seq, TestMessages::timeAt(seq * 100));
    };
    {
        auto archive = openArchive();
        for (int seq = 1; seq <= 3; ++seq)
            QCOMPARE(archive->write(message(seq), 0).outcome, MeterArchive::Result::Written);
    }
    // The ledger announced reading 3, the kill came before its record.
    const QString day = QDir(folder()).filePath("2026-12-17.MAS");
    QVERIFY(QFile::resize(day, 2 * 24));
    auto archive = openArchive();
    const MeterArchive::Result again = archive->write(message(3), 0);
    QCOMPARE(again.outcome, MeterArchive::Result::Written);
    QCOMPARE(again.verdict.missing, 0);
    QCOMPARE(archive->write(message(2), 0).outcome, MeterArchive::Result::Repeat);
    QString error;
    archive->close();
    QCOMPARE(contents("2026-12-17.MAS"),
             recordOf(message(1)) + recordOf(message(2)) + recordOf(message(3)));
}

void TestMeterArchive::tornRecordIsCutOff()
{
    QVERIFY(QDir().mkdir(folder()));
    const ReadingMessage first
        = TestMessages::reading("bench1", m_session, 1, TestMessages::timeAt(0));
    {
        QFile file(QDir(folder()).filePath("2026-12-17.MAS"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(recordOf(first) + QByteArray(10, '\0'));
    }
    auto archive = openArchive();
    const ReadingMessage second
        = TestMessages::reading("bench1", m_session, 2, TestMessages::timeAt(100));
    QCOMPARE(archive->write(second, 0).outcome, MeterArchive::Result::Written);
    const QStringList notes = archive->takeNotes();
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.first().contains(u"torn record"), qPrintable(notes.first()));
    QString error;
    archive->close();
    QCOMPARE(contents("2026-12-17.MAS"), recordOf(first) + recordOf(second));
}

void TestMeterArchive::linkInsteadOfADayFileIsRefused()
{
    QVERIFY(QDir().mkdir(folder()));
    const QString outside = m_dir->filePath(QStringLiteral("outside.MAS"));
    QVERIFY(QFile::link(outside, QDir(folder()).filePath("2026-12-17.MAS")));
    auto archive = openArchive();
    const MeterArchive::Result r
        = archive->write(TestMessages::reading("bench1", m_session, 1, TestMessages::timeAt(0)), 0);
    // The meter's own trouble, not the collector's: refused, not failed.
    QCOMPARE(r.outcome, MeterArchive::Result::Refused);
    QVERIFY2(r.error.contains(u"2026-12-17.MAS"), qPrintable(r.error));
    QVERIFY(!QFile::exists(outside));
}

void TestMeterArchive::hardLinkInsteadOfADayFileIsRefused()
{
    QVERIFY(QDir().mkdir(folder()));
    // A file outside, with a torn tail the archive would cut off.
    const QString outside = m_dir->filePath(QStringLiteral("outside.txt"));
    const QByteArray text("someone else's file, 37 bytes long..\n");
    {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QCOMPARE(::link(QFile::encodeName(outside).constData(),
                    QFile::encodeName(QDir(folder()).filePath("2026-12-17.MAS")).constData()),
             0);
    auto archive = openArchive();
    const MeterArchive::Result r
        = archive->write(TestMessages::reading("bench1", m_session, 1, TestMessages::timeAt(0)), 0);
    QCOMPARE(r.outcome, MeterArchive::Result::Refused);
    QVERIFY2(r.error.contains(u"hard link"), qPrintable(r.error));
    QFile file(outside);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), text);
}

void TestMeterArchive::linkInsteadOfTheFolderIsRefused()
{
    const QString outside = m_dir->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkdir(outside));
    QVERIFY(QFile::link(outside, folder()));
    LedgerBook book;
    QString error;
    QVERIFY2(book.open(m_dir->filePath("ledgers"), error), qPrintable(error));
    MeterArchive archive(folder(), book, "bench1", m_owners);
    bool refused = false;
    QVERIFY(!archive.open(error, &refused));
    QVERIFY(refused);
    QVERIFY2(error.contains(u"it is a link"), qPrintable(error));
    QVERIFY(QDir(outside).isEmpty());
}

void TestMeterArchive::fullDiskKeepsWholeRecords()
{
    auto archive = openArchive();
    // A full disk, as a file size limit past the book of ledgers' size
    // that the day file's 176th record runs into.
    constexpr int whole = 175;
    static_assert(whole * 24 > LedgerBook::HeaderSize + LedgerBook::RegionSize);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = whole * 24 + 10;
    ::setrlimit(RLIMIT_FSIZE, &small);
    QList<MeterArchive::Result> results;
    for (int seq = 1; seq <= whole + 2; ++seq)
        results << archive->write(
            TestMessages::reading("bench1", m_session, seq, TestMessages::timeAt(seq * 100)), 0);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    for (int i = 0; i < whole; ++i)
        QCOMPARE(results[i].outcome, MeterArchive::Result::Written);
    QCOMPARE(results[whole].outcome, MeterArchive::Result::Failed);
    QVERIFY2(results[whole].error.contains(u"2026-12-17.MAS: File too large"),
             qPrintable(results[whole].error));
    QString error;
    archive->close();
    QCOMPARE(contents("2026-12-17.MAS").size(), whole * 24);
    // The reading that failed is written when it comes again.
    auto reopened = openArchive();
    QCOMPARE(reopened
                 ->write(TestMessages::reading("bench1", m_session, whole + 1,
                                               TestMessages::timeAt((whole + 1) * 100)),
                         0)
                 .outcome,
             MeterArchive::Result::Written);
}

void TestMeterArchive::secondLiveSessionGetsAFileOfItsOwn()
{
    // Two machines under one name, their readings interleaved as they
    // arrive, before and after a restart of the collector.
    const QUuid other = QUuid::createUuid();
    const auto message = [](const QUuid &session, int seq) {
        return TestMessages::reading("bench1", session, seq, TestMessages::timeAt(seq * 100));
    };
    QByteArray first;
    QByteArray second;
    const auto write = [&](MeterArchive &archive, int seq) {
        for (const QUuid &session : {m_session, other}) {
            const MeterArchive::Result r = archive.write(message(session, seq), seq * 100);
            QCOMPARE(r.outcome, MeterArchive::Result::Written);
            (session == other ? second : first) += recordOf(message(session, seq));
            if (session == other) {
                QCOMPARE(r.sideFile, MeterArchive::sideFileName(QDate(2026, 12, 17), other));
                QCOMPARE(r.owner, m_session);
            }
        }
    };
    const QString sideFile = MeterArchive::sideFileName(QDate(2026, 12, 17), other);
    {
        auto archive = openArchive();
        for (int seq = 1; seq <= 3; ++seq)
            write(*archive, seq);
    }
    // The ledger announced reading 3 of the second session, the kill came
    // before its record: it is written when it comes again.
    QVERIFY(QFile::resize(QDir(folder()).filePath(sideFile), 2 * 24));
    second.chop(24);
    m_owners = {};
    auto archive = openArchive();
    QCOMPARE(archive->write(message(other, 3), 0).outcome, MeterArchive::Result::Written);
    second += recordOf(message(other, 3));
    for (int seq = 4; seq <= 5; ++seq)
        write(*archive, seq);
    archive->close();
    QCOMPARE(contents("2026-12-17.MAS"), first);
    QCOMPARE(contents(sideFile), second);
    QCOMPARE(QDir(folder()).entryList({"*.MAS"}).size(), 2);
}

QTEST_GUILESS_MAIN(TestMeterArchive)
#include "tst_meterarchive.moc"
