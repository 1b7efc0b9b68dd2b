// SPDX-License-Identifier: GPL-3.0-or-later
#include "framer.h"

#include <QTest>

using Payload = Framer::Payload;
Q_DECLARE_METATYPE(std::vector<Payload>)

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

std::vector<Payload> frames(std::initializer_list<const char *> payloads)
{
    std::vector<Payload> out;
    for (const char *p : payloads) {
        const QByteArray b = hex(p);
        Payload payload {};
        std::copy_n(b.begin(), std::min<qsizetype>(b.size(), 8), payload.begin());
        out.push_back(payload);
    }
    return out;
}

std::vector<Payload> run(Framer &framer, const QByteArray &stream, int chunk)
{
    std::vector<Payload> out;
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        const QByteArray part = stream.mid(at, chunk);
        framer.push(
            {reinterpret_cast<const std::uint8_t *>(part.constData()), std::size_t(part.size())},
            [&](const Payload &p) { out.push_back(p); });
    }
    return out;
}

} // namespace

class TestFramer : public QObject
{
    Q_OBJECT

private slots:
    void stream_data();
    void stream();
    void shortBlock();
    void resetFromTheFrameHandler();
};

void TestFramer::stream_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<std::vector<Payload>>("expected");
    QTest::addColumn<int>("discarded");

    const char *a = "0a0103d2040000"
                    "02";
    const char *b = "040200e8030000"
                    "00";
    const QByteArray frameA = hex("55") + hex(a);
    const QByteArray frameB = hex("55") + hex(b);

    QTest::newRow("aligned") << frameA + frameB << frames({a, b}) << 0;
    // The block 12 34 55 02 00 00 d2 04 00 has its first start byte at
    // position 3: two more bytes finish that frame and are dropped.
    QTest::newRow("starts mid-frame") << hex("1234"
                                             "550200"
                                             "00d204"
                                             "00"
                                             "0000")
            + frameA << frames({a}) << 11;
    // A payload byte 0x55 that lands at position 1 is taken for a frame.
    QTest::newRow("accidental start byte") << hex("55"
                                                  "0102030405060708")
            + frameB << frames({"0102030405060708", b})
                                           << 0;
    QTest::newRow("no start byte in positions 2 to 9") << hex("010203040506070809"
                                                              "0a0b0c0d0e0f1011")
            + frameA << frames({a}) << 17;
    // The frame that begins at position 9 has eight bytes still to come.
    QTest::newRow("start byte only at position 9") << hex("0102030405060708"
                                                          "55"
                                                          "0000000000000000")
            + frameB << frames({b}) << 17;
    // A payload 0x55 is the first start byte of the block: the realignment
    // lands inside the next frame, and the block after that realigns again.
    QTest::newRow("payload start byte realigns twice")
        << hex("0102550304050607") + frameA + frameB + frameA << frames({a}) << 26;
}

void TestFramer::stream()
{
    QFETCH(QByteArray, stream);
    QFETCH(std::vector<Payload>, expected);
    QFETCH(int, discarded);

    // Whether bytes come all at once or one by one, the frames are the same.
    for (int chunk : {int(stream.size()), 1, 4, 9, 10}) {
        Framer framer;
        QCOMPARE(run(framer, stream, chunk), expected);
        QCOMPARE(int(framer.bytesDiscarded()), discarded);
        QCOMPARE(framer.framesAccepted(), expected.size());
    }
}

void TestFramer::shortBlock()
{
    // A block cut short still counts when it begins with the start byte;
    // what is missing reads as 0.
    const std::uint8_t shortFrame[] = {0x55, 0x0a, 0x01, 0x03};
    const Framer::BlockResult r = Framer::handleBlock(shortFrame);
    QVERIFY(r.accepted);
    QCOMPARE(r.payload, (Payload {0x0a, 0x01, 0x03, 0, 0, 0, 0, 0}));

    const std::uint8_t shortJunk[] = {0x01, 0x02, 0x55};
    const Framer::BlockResult junk = Framer::handleBlock(shortJunk);
    QVERIFY(!junk.accepted);
    QCOMPARE(junk.discard, 2);
    QCOMPARE(Framer::handleBlock({}).discard, 8);
}

void TestFramer::resetFromTheFrameHandler()
{
    // Stop can come from the handler of a frame in the middle of a burst.
    const QByteArray stream = hex("55010203040506070855111213141516171855212223242526272829");
    Framer framer;
    int seen = 0;
    framer.push(
        {reinterpret_cast<const std::uint8_t *>(stream.constData()), std::size_t(stream.size())},
        [&](const Payload &) {
            ++seen;
            framer.reset();
        });
    QCOMPARE(seen, 1);
    QCOMPARE(framer.pendingBytes(), std::size_t(0));
}

QTEST_GUILESS_MAIN(TestFramer)
#include "tst_framer.moc"
