// SPDX-License-Identifier: GPL-3.0-or-later
#include "deflatespool.h"

#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

#include <string>

// Deflated pieces of text in the spool: with a deflated head and tail each
// piece makes one raw deflate stream that inflates to the text it was given,
// whatever the number of blocks it was deflated in, with the checksum and
// length of the whole.
class TestDeflateSpool : public QObject
{
    Q_OBJECT

private slots:
    void pieceBetweenHeadAndTail_data();
    void pieceBetweenHeadAndTail();
};

namespace {

std::string inflateRaw(const std::string &deflated)
{
    z_stream stream {};
    if (inflateInit2(&stream, -15) != Z_OK)
        return {};
    std::string out;
    std::string chunk(1 << 16, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(deflated.data()));
    stream.avail_in = uInt(deflated.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk.data());
        stream.avail_out = uInt(chunk.size());
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk.data(), chunk.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END && stream.avail_in == 0 ? out : std::string("not one stream");
}

// Rows of text in blocks of about `blockSize` bytes.
std::vector<std::string> rowBlocks(int rows, std::size_t blockSize)
{
    std::vector<std::string> blocks(1);
    for (int r = 0; r < rows; ++r) {
        if (blocks.back().size() >= blockSize)
            blocks.emplace_back();
        blocks.back() += "<row r=\"" + std::to_string(r) + "\"><c><v>"
            + std::to_string(r * 7 % 1000) + "</v></c></row>";
    }
    return blocks;
}

} // namespace

void TestDeflateSpool::pieceBetweenHeadAndTail_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("blockSize");
    QTest::newRow("one small block") << 3 << 1000;
    QTest::newRow("blocks on all workers") << 200'000 << int(DeflateSpool::BlockSize);
    QTest::newRow("more blocks than slots") << 50'000 << 100'000;
}

void TestDeflateSpool::pieceBetweenHeadAndTail()
{
    QFETCH(int, rows);
    QFETCH(int, blockSize);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    DeflateSpool spool(dir.path(), QStringLiteral("Cannot write"));
    QVERIFY(spool.open());

    // A piece before, to see that each piece is read from its own place.
    std::string before = "<before/>";
    DeflateSpool::Piece first;
    QVERIFY(spool.write(before));
    QVERIFY(before.empty());
    QVERIFY(spool.endPiece(&first));

    std::string text;
    for (std::string &block : rowBlocks(rows, std::size_t(blockSize))) {
        text += block;
        QVERIFY(spool.write(block));
    }
    DeflateSpool::Piece piece;
    QVERIFY(spool.endPiece(&piece));
    QCOMPARE(piece.offset, first.size);
    QCOMPARE(piece.length, std::uint64_t(text.size()));

    const DeflateSpool::Deflated head = DeflateSpool::deflate("<sheetData>", false);
    const DeflateSpool::Deflated tail = DeflateSpool::deflate("</sheetData>", true);
    std::string deflated = head.bytes;
    QVERIFY(spool.read(piece, [&](const char *data, std::size_t size) {
        deflated.append(data, size);
        return true;
    }));
    QCOMPARE(std::int64_t(deflated.size() - head.bytes.size()), piece.size);
    deflated += tail.bytes;
    const std::string whole = "<sheetData>" + text + "</sheetData>";
    QVERIFY(inflateRaw(deflated) == whole);

    uLong crc = crc32_combine(head.crc, piece.crc, z_off_t(piece.length));
    crc = crc32_combine(crc, tail.crc, z_off_t(tail.length));
    QCOMPARE(crc, crc32_z(0, reinterpret_cast<const Bytef *>(whole.data()), whole.size()));
}

QTEST_GUILESS_MAIN(TestDeflateSpool)
#include "tst_deflatespool.moc"
