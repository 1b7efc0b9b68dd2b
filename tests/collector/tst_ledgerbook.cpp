// SPDX-License-Identifier: GPL-3.0-or-later
#include "ledgerbook.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

#include <cstring>

// Every meter's ledger in one file: each meter finds its own again after
// a reopen, a region whose making was cut short is made again without
// touching the others, a file that is no book is set aside, and a book of
// the layout before is still read.
class TestLedgerBook : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void eachMeterFindsItsLedgerAgain();
    void regionCutShortIsMadeAgain_data();
    void regionCutShortIsMadeAgain();
    void foreignFileIsSetAside();
    void bookOfTheLayoutBeforeIsStillRead();
    void fullBookRefusesOnlyNewMeters();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("ledgers")); }
    void open(LedgerBook &book, QString *note = nullptr);
    void attach(LedgerBook &book, const QString &meter, SequenceLedger &ledger,
                bool *created = nullptr);

    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

QUuid session(int n)
{
    return QUuid(uint(n), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
}

constexpr std::int64_t Day = 2461392;

} // namespace

void TestLedgerBook::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestLedgerBook::open(LedgerBook &book, QString *note)
{
    QString error;
    QVERIFY2(book.open(path(), error, note), qPrintable(error));
}

void TestLedgerBook::attach(LedgerBook &book, const QString &meter, SequenceLedger &ledger,
                            bool *created)
{
    QString error;
    QVERIFY2(book.attach(meter, ledger, error, created), qPrintable(error));
}

void TestLedgerBook::eachMeterFindsItsLedgerAgain()
{
    const QStringList meters {"bench1-COM1", "b", QString(64, u'x')};
    {
        LedgerBook book;
        open(book);
        for (int m = 0; m < meters.size(); ++m) {
            SequenceLedger ledger;
            bool created = false;
            attach(book, meters[m], ledger, &created);
            QVERIFY(created);
            ledger.announce(session(m + 1), 10 * (m + 1), Day, m + 1);
        }
    }
    // A few meters to a page, not a page each.
    QCOMPARE(QFileInfo(path()).size(),
             LedgerBook::HeaderSize + meters.size() * LedgerBook::RegionSize);
    LedgerBook book;
    open(book);
    QCOMPARE(book.regions(), meters.size());
    for (int m = meters.size() - 1; m >= 0; --m) {
        SequenceLedger ledger;
        bool created = true;
        attach(book, meters[m], ledger, &created);
        QVERIFY(!created);
        QCOMPARE(ledger.lastSeq(session(m + 1)), 10 * (m + 1));
        QCOMPARE(ledger.lastSeq(session(1 + (m + 1) % meters.size())), 0);
    }
}

void TestLedgerBook::regionCutShortIsMadeAgain_data()
{
    QTest::addColumn<bool>("tornName"); // else: the file ends inside a region
    QTest::newRow("name not whole") << true;
    QTest::newRow("region not whole") << false;
}

void TestLedgerBook::regionCutShortIsMadeAgain()
{
    QFETCH(bool, tornName);
    {
        LedgerBook book;
        open(book);
        for (const char *meter : {"a", "b"}) {
            SequenceLedger ledger;
            attach(book, meter, ledger);
            ledger.announce(session(1), 5, Day, 5);
        }
    }
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (tornName) {
        // Meter b's region: its name's check no longer holds.
        QVERIFY(file.seek(LedgerBook::HeaderSize + LedgerBook::RegionSize + 1));
        file.write("X");
    } else {
        QVERIFY(file.resize(file.size() - 100));
    }
    file.close();

    LedgerBook book;
    open(book);
    SequenceLedger a;
    SequenceLedger b;
    bool created = false;
    attach(book, "a", a, &created);
    QVERIFY(!created);
    QCOMPARE(a.lastSeq(session(1)), 5);
    attach(book, "b", b, &created);
    QVERIFY(created);
    QCOMPARE(b.lastSeq(session(1)), 0);
    QCOMPARE(book.regions(), 2);
    b.announce(session(1), 7, Day, 1);
    QCOMPARE(a.lastSeq(session(1)), 5);
}

void TestLedgerBook::foreignFileIsSetAside()
{
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a book of ledgers at all, and longer than a header is, too...........");
    file.close();
    LedgerBook book;
    QString note;
    open(book, &note);
    QVERIFY2(note.contains(u"set aside"), qPrintable(note));
    QVERIFY(QFile::exists(path() + QStringLiteral(".unreadable")));
    SequenceLedger ledger;
    bool created = false;
    attach(book, "a", ledger, &created);
    QVERIFY(created);
}

void TestLedgerBook::bookOfTheLayoutBeforeIsStillRead()
{
    // A book as the collector before wrote it: meter "a" with readings up
    // to 9 of session 1 in its first slot.
    QByteArray file(LedgerBook::HeaderSize + LedgerBook::RegionSize, '\0');
    file.replace(0, 16, "VOLTARI LEDGERS1");
    char *region = file.data() + LedgerBook::HeaderSize;
    region[0] = 'a';
    qToLittleEndian<quint32>(1, region + 64);
    const auto crc = [](const char *data, int size) {
        return quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(data), size));
    };
    qToLittleEndian<quint32>(crc(region, 68), region + 68);
    char *copy = region + LedgerBook::NameSize;
    const QByteArray id = session(1).toRfc4122();
    std::memcpy(copy, id.constData(), 16);
    qToLittleEndian<qint64>(9, copy + 16);
    qToLittleEndian<quint64>(1, copy + 24);
    qToLittleEndian<qint64>(Day, copy + 32);
    qToLittleEndian<qint64>(9, copy + 40);
    qToLittleEndian<quint32>(crc(copy, 60), copy + 60);
    {
        QFile out(path());
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }
    LedgerBook book;
    QString note;
    open(book, &note);
    QVERIFY2(note.isEmpty(), qPrintable(note));
    SequenceLedger ledger;
    bool created = true;
    attach(book, "a", ledger, &created);
    QVERIFY(!created);
    QVERIFY(ledger.check(session(1), 9).repeat);
    QVERIFY(ledger.check(session(1), 2).repeat);
    QCOMPARE(ledger.check(session(1), 10).missing, 0);
    QCOMPARE(ledger.latest().records, 9);
    book.close();
    QFile in(path());
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.read(16), QByteArray("VOLTARI LEDGERS2"));
}

void TestLedgerBook::fullBookRefusesOnlyNewMeters()
{
    {
        LedgerBook book(2);
        open(book);
        for (const char *meter : {"a", "b"}) {
            SequenceLedger ledger;
            attach(book, meter, ledger);
            ledger.announce(session(1), 5, Day, 5);
        }
        // Asked before, so the collector makes nothing for a meter refused.
        QVERIFY(book.hasRoomFor("a"));
        QVERIFY(!book.hasRoomFor("c"));
        SequenceLedger ledger;
        QString error;
        bool full = false;
        QVERIFY(!book.attach("c", ledger, error, nullptr, &full));
        QVERIFY(full);
        QVERIFY2(error.contains(u"holds as many meters as it can (2)"), qPrintable(error));
    }
    // Read again with the same room, the meters it had are all there.
    LedgerBook book(2);
    open(book);
    for (const char *meter : {"a", "b"}) {
        SequenceLedger ledger;
        bool created = true;
        attach(book, meter, ledger, &created);
        QVERIFY(!created);
        QCOMPARE(ledger.lastSeq(session(1)), 5);
    }
}

QTEST_GUILESS_MAIN(TestLedgerBook)
#include "tst_ledgerbook.moc"
