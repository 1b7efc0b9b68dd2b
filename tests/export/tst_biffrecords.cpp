// SPDX-License-Identifier: GPL-3.0-or-later
#include "biffrecords.h"

#include <QTest>
#include <QtEndian>

// The shared string table's record layout, byte by byte. Reading whole
// workbooks back is tst_export_workbook's job.
class TestBiffRecords : public QObject
{
    Q_OBJECT

private slots:
    void sharedStringsSplitBetweenCharacters_data();
    void sharedStringsSplitBetweenCharacters();
    void extSstPointsAtEveryBucket();
    void sheetNamesKeepTheirForm_data();
    void sheetNamesKeepTheirForm();
};

namespace {

// One record as found in the written bytes, with its content apart from the four header bytes.
struct Record
{
    quint16 type;
    QByteArray data;
    // Where the record's header starts, counted from the beginning of the bytes given to
    // recordsOf.
    qsizetype at;
};

// Each record is a 16-bit type and a 16-bit size, both little-endian, then that many bytes. Fewer
// than four bytes at the end are ignored, and content cut off by the end comes out shorter than
// its size says.
QList<Record> recordsOf(const QByteArray &bytes)
{
    QList<Record> out;
    for (qsizetype at = 0; at + 4 <= bytes.size();) {
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
        const quint16 size = qFromLittleEndian<quint16>(p + 2);
        out.append({qFromLittleEndian<quint16>(p), bytes.mid(at + 4, size), at});
        // The header is counted even when the size is 0, so the loop always moves on.
        at += 4 + size;
    }
    return out;
}

QString repeated(QChar c, int n)
{
    return QString(n, c);
}

} // namespace

void TestBiffRecords::sharedStringsSplitBetweenCharacters_data()
{
    QTest::addColumn<QStringList>("strings");
    // Sizes leave out the four header bytes. In the first row 8,224 - 8 - 3 leaves room for 8,213
    // of the 9,000 letters, and the CONTINUE has its option byte and the other 787.
    QTest::addColumn<QList<int>>("sizes"); // of SST and each CONTINUE
    QTest::addColumn<QList<int>>("firstBytes"); // of each CONTINUE

    const QChar omega(0x03A9);
    // SST data: 8 bytes of counts, then per string 2 bytes count, 1 byte
    // options and the characters; a record holds at most 8,224 bytes.
    QTest::newRow("8-bit string goes on after its option byte")
        << QStringList {repeated(u'a', 9000)} << QList<int> {8224, 1 + 787} << QList<int> {0};
    // 8,213 bytes are left after the counts and the string's header, enough for 4,106 characters
    // with one byte unused. A full CONTINUE takes 4,111 after its option byte, and 783 remain. The
    // first byte 1 marks 16-bit characters.
    QTest::newRow("16-bit string splits only at whole characters")
        << QStringList {repeated(omega, 9000)}
        << QList<int> {8 + 3 + 4106 * 2, 1 + 4111 * 2, 1 + 783 * 2} << QList<int> {1, 1};
    // The first string ends at 8 + 3 + 8,211 = 8,222. The two bytes left cannot hold the three of
    // the next header, so "xyz" moves whole. The CONTINUE then starts with its length, 3, and not
    // with an option byte.
    QTest::newRow("a string's count and options are never split")
        << QStringList {repeated(u'a', 8211), QStringLiteral("xyz")} << QList<int> {8222, 6}
        << QList<int> {3};
    // Three bytes are left, just enough for the header but for no character, so the string starts
    // in the CONTINUE with its count of 1.
    QTest::newRow("a string does not start without room for a character")
        << QStringList {repeated(u'a', 8210), QString(omega)} << QList<int> {8221, 5}
        << QList<int> {1};
    // 8 + 3 + 8,213 is 8,224 exactly. The next string starts a CONTINUE that has no option byte,
    // as nothing is being carried on.
    QTest::newRow("a string that fills the record exactly")
        << QStringList {repeated(u'a', 8213), QStringLiteral("b")} << QList<int> {8224, 4}
        << QList<int> {1};
    // Found by fuzz_workbook: a reader decodes each record's part apart.
    const QString grin = QStringLiteral("\U0001F600");
    // After 4,105 characters three bytes are left, room for one half of the pair. Both halves go
    // to the CONTINUE, after an option byte of 1.
    QTest::newRow("a surrogate pair is never split")
        << QStringList {repeated(omega, 4105) + grin} << QList<int> {8 + 3 + 4105 * 2, 1 + 2 * 2}
        << QList<int> {1};
    // Five bytes are left: the header and one half would fit. The string moves whole instead, and
    // its count is 2 because it counts UTF-16 units.
    QTest::newRow("a string does not start without room for its surrogate pair")
        << QStringList {repeated(u'a', 8208), grin} << QList<int> {8219, 3 + 2 * 2}
        << QList<int> {2};
    QTest::newRow("Latin-1 beyond ASCII stays 8-bit")
        << QStringList {QStringLiteral("\u00b5F \u00e9")} << QList<int> {8 + 3 + 4}
        << QList<int> {};
    // The "k" takes two bytes as well, so two characters need the same four bytes as the four
    // 8-bit ones in the row above.
    QTest::newRow("one character beyond Latin-1 makes the string 16-bit")
        << QStringList {QStringLiteral("k\u03a9")} << QList<int> {8 + 3 + 4} << QList<int> {};
}

void TestBiffRecords::sharedStringsSplitBetweenCharacters()
{
    QFETCH(QStringList, strings);
    QFETCH(QList<int>, sizes);
    QFETCH(QList<int>, firstBytes);

    QByteArray bytes;
    Biff::RecordWriter w(bytes);
    // The 7 is the total count stored first. It differs from the number of strings in each row, so
    // the two counts cannot be mistaken for each other.
    Biff::writeSharedStrings(w, std::span<const QString>(strings.cbegin(), strings.cend()), 7, 0);
    const QList<Record> records = recordsOf(bytes);

    // One more than the sizes, for the ExtSst record that follows the strings.
    QCOMPARE(records.size(), sizes.size() + 1);
    QCOMPARE(records.first().type, quint16(Biff::Sst));
    QCOMPARE(qFromLittleEndian<quint32>(records.first().data.constData()), 7u);
    QCOMPARE(qFromLittleEndian<quint32>(records.first().data.constData() + 4),
             quint32(strings.size()));
    for (int i = 0; i < sizes.size(); ++i) {
        QCOMPARE(records[i].type, quint16(i == 0 ? Biff::Sst : Biff::Continue));
        QCOMPARE(records[i].data.size(), sizes[i]);
        if (i > 0)
            QCOMPARE(int(uchar(records[i].data.at(0))), firstBytes[i - 1]);
    }
    QCOMPARE(records.last().type, quint16(Biff::ExtSst));
}

void TestBiffRecords::extSstPointsAtEveryBucket()
{
    // 20 strings in buckets of 8; the third bucket starts in a CONTINUE.
    QStringList strings;
    // String 15 is the last of the second bucket and too long for the SST record, which pushes
    // string 16, the first of the third bucket, into the CONTINUE.
    for (int i = 0; i < 20; ++i)
        strings << (i == 15 ? repeated(u'x', 8300) : QStringLiteral("s%1").arg(i));
    QByteArray bytes("prefix");
    Biff::RecordWriter w(bytes);
    // The 1000 is added to every position in the index. The six bytes of "prefix" count as well,
    // which shows that positions are taken from the start of the buffer.
    Biff::writeSharedStrings(w, std::span<const QString>(strings.cbegin(), strings.cend()), 20,
                             1000);
    const QList<Record> records = recordsOf(bytes.mid(6));
    QCOMPARE(records.size(), 3);
    const QByteArray &ext = records[2].data;
    QCOMPARE(qFromLittleEndian<quint16>(ext.constData()), quint16(8));
    // The bucket size takes two bytes, and 20 strings in eights need three entries of eight bytes.
    QCOMPARE(ext.size(), 2 + 3 * 8);

    const qsizetype sst = 6; // where the SST record starts in `bytes`
    const qsizetype cont = sst + 4 + records[0].data.size();
    // String 0 right after the counts, string 8 after s0..s7 (5 bytes each),
    // and string 16 after what the CONTINUE holds of the long string 15.
    const qsizetype before15 = 8 + 10 * 5 + 5 * 6;
    // before15 is 88, so the SST has room for 8,224 - 88 - 3 = 8,133 letters of string 15. The
    // CONTINUE holds an option byte and the other 167, and string 16 starts 168 bytes into its
    // content.
    const qsizetype remainder = 1 + (8300 - (8224 - before15 - 3));
    const qsizetype expected[3][2] = {
        {sst + 4 + 8, sst},
        {sst + 4 + 8 + 8 * 5, sst},
        {cont + 4 + remainder, cont},
    };
    for (int b = 0; b < 3; ++b) {
        const char *entry = ext.constData() + 2 + 8 * b;
        // An entry has the position in the stream and then the distance from the start of the
        // record, header included. The first bucket gives 1,018 and 12, the third 9,406 and 172.
        QCOMPARE(qint64(qFromLittleEndian<quint32>(entry)), 1000 + expected[b][0]);
        QCOMPARE(qint64(qFromLittleEndian<quint16>(entry + 4)), expected[b][0] - expected[b][1]);
    }
}

void TestBiffRecords::sheetNamesKeepTheirForm_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("stored");
    // The stored form is the length, the option byte and the characters. The size 4 is given
    // because the text has a zero byte, at which a plain C string would end.
    QTest::newRow("two blanks") << QStringLiteral("  ") << QByteArray("\x02\x00  ", 4);
    QTest::newRow("16-bit") << QStringLiteral("\u03a9") << QByteArray("\x01\x01\xa9\x03", 4);
}

void TestBiffRecords::sheetNamesKeepTheirForm()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, stored);
    QByteArray bytes;
    Biff::RecordWriter w(bytes);
    const qsizetype field = Biff::writeBoundSheet(w, name);
    // writeBoundSheet returns where the position field lies, so that it can be filled in later.
    // Four different bytes show that the patch is little-endian and hits that field alone.
    w.patchU32(field, 0x01020304);
    const QList<Record> records = recordsOf(bytes);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].type, quint16(Biff::BoundSheet));
    QCOMPARE(records[0].data, QByteArray("\x04\x03\x02\x01\x00\x00", 6) + stored);
}

QTEST_GUILESS_MAIN(TestBiffRecords)
#include "tst_biffrecords.moc"
