// SPDX-License-Identifier: GPL-3.0-or-later
#include "outbox.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

// The outbox file: what waits survives a reopen, the mark moves only past
// messages acknowledged in a row, a torn end is cut off, a damaged message
// is skipped alone, an emptied file is cut back, a link is refused, a
// full disk keeps messages in memory, and what this run appended is sent
// from memory, the file read only after a restart or past the cap.
class TestOutbox : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void waitingMessagesSurviveAReopen();
    void markMovesOnlyPastAcknowledgedInARow();
    void rewindSendsAgainFromTheMark();
    void tornEndIsCutOff_data();
    void tornEndIsCutOff();
    void acknowledgedFileIsCutBack();
    void markPastTheEndMeansNothingWaits();
    void damagedMessageIsSkippedAlone_data();
    void damagedMessageIsSkippedAlone();
    void markPastTheEndWithMessagesSendsThemAll();
    void linkedOutboxIsRefused_data();
    void linkedOutboxIsRefused();
    void foreignFileIsSetAside();
    void secondUserIsRefused();
    void fullDiskKeepsMessagesInMemory();
    void appendedMessagesAreSentFromMemory_data();
    void appendedMessagesAreSentFromMemory();
    void pastTheCapTheFileIsReadInOrder();

private:
    static QByteArray payload(int i) { return QByteArray("{\"n\":") + QByteArray::number(i) + '}'; }
    // The same message as the file has it once rewritten.
    static QByteArray rewritten(int i) { return payload(i).replace('n', 'f'); }
    // Rewrites every message in the file to rewritten(), each still whole
    // and with a matching checksum: a reader of the file sends those.
    void rewriteFile();
    void open(Outbox &outbox, QString *note = nullptr);
    QString path() const { return m_dir->filePath(QStringLiteral("m1.outbox")); }
    // An outbox of `count` messages, closed; the offset of each.
    QList<qint64> fill(int count);
    // Hands out every message that can be sent; their payloads.
    static QList<QByteArray> sendAll(Outbox &outbox, QList<std::uint64_t> *indices = nullptr);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestOutbox::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestOutbox::open(Outbox &outbox, QString *note)
{
    QString error;
    QVERIFY2(outbox.open(m_dir->path(), QStringLiteral("m1"), error, note), qPrintable(error));
}

QList<QByteArray> TestOutbox::sendAll(Outbox &outbox, QList<std::uint64_t> *indices)
{
    QList<QByteArray> sent;
    Outbox::Message m;
    while (outbox.next(m)) {
        sent.append(m.payload);
        if (indices)
            indices->append(m.index);
    }
    return sent;
}

void TestOutbox::waitingMessagesSurviveAReopen()
{
    {
        Outbox outbox;
        open(outbox);
        QString error;
        for (int i = 0; i < 5; ++i)
            QVERIFY(outbox.append(payload(i), error));
        QList<std::uint64_t> indices;
        QCOMPARE(sendAll(outbox, &indices).size(), 5);
        outbox.acknowledge(indices[0]);
        outbox.acknowledge(indices[1]);
        QCOMPARE(outbox.waiting(), 3u);
        QVERIFY(outbox.sync(error));
    }
    Outbox reopened;
    open(reopened);
    QCOMPARE(reopened.waiting(), 3u);
    QCOMPARE(sendAll(reopened), (QList<QByteArray> {payload(2), payload(3), payload(4)}));
}

void TestOutbox::markMovesOnlyPastAcknowledgedInARow()
{
    Outbox outbox;
    open(outbox);
    QString error;
    for (int i = 0; i < 4; ++i)
        outbox.append(payload(i), error);
    QList<std::uint64_t> indices;
    sendAll(outbox, &indices);
    outbox.acknowledge(indices[1]);
    outbox.acknowledge(indices[3]);
    QCOMPARE(outbox.waiting(), 4u);
    QCOMPARE(outbox.inFlight(), std::size_t(2));
    outbox.acknowledge(indices[0]);
    QCOMPARE(outbox.waiting(), 2u);
    outbox.acknowledge(indices[0]); // a repeated acknowledgement changes nothing
    QCOMPARE(outbox.waiting(), 2u);
    QVERIFY(outbox.sync(error));
    outbox.close();

    Outbox reopened;
    open(reopened);
    // 3 was acknowledged but 2 was not: both go again, never 2 alone lost.
    QCOMPARE(sendAll(reopened), (QList<QByteArray> {payload(2), payload(3)}));
}

void TestOutbox::rewindSendsAgainFromTheMark()
{
    Outbox outbox;
    open(outbox);
    QString error;
    for (int i = 0; i < 3; ++i)
        outbox.append(payload(i), error);
    QList<std::uint64_t> indices;
    sendAll(outbox, &indices);
    outbox.acknowledge(indices[0]);
    outbox.rewind();
    QCOMPARE(outbox.inFlight(), std::size_t(0));
    // An acknowledgement of the old connection no longer counts.
    outbox.acknowledge(indices[2]);
    QCOMPARE(sendAll(outbox), (QList<QByteArray> {payload(1), payload(2)}));
    outbox.append(payload(3), error);
    QCOMPARE(sendAll(outbox), QList<QByteArray> {payload(3)});
}

void TestOutbox::tornEndIsCutOff_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::newRow("half a length") << QByteArray("\x10\x00", 2);
    QTest::newRow("length without payload") << QByteArray("\x10\x00\x00\x00\x01\x02\x03\x04", 8);
    QTest::newRow("zeros") << QByteArray(40, '\0');
    QTest::newRow("wrong checksum") << QByteArray("\x03\x00\x00\x00\x00\x00\x00\x00"
                                                  "abc",
                                                  11);
}

void TestOutbox::tornEndIsCutOff()
{
    QFETCH(QByteArray, tail);
    qint64 whole = 0;
    {
        Outbox outbox;
        open(outbox);
        QString error;
        for (int i = 0; i < 3; ++i)
            outbox.append(payload(i), error);
    }
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::Append));
        whole = file.size();
        file.write(tail);
    }
    Outbox reopened;
    open(reopened);
    QCOMPARE(reopened.waiting(), 3u);
    QCOMPARE(QFile(path()).size(), whole);
    QString error;
    reopened.append(payload(3), error);
    QCOMPARE(sendAll(reopened).last(), payload(3));
}

void TestOutbox::acknowledgedFileIsCutBack()
{
    Outbox outbox;
    open(outbox);
    QString error;
    const QByteArray big(4000, 'x');
    const int count = int(Outbox::CompactBytes / big.size()) + 10;
    for (int i = 0; i < count; ++i)
        outbox.append(big, error);
    QList<std::uint64_t> indices;
    sendAll(outbox, &indices);
    for (std::uint64_t i : indices)
        outbox.acknowledge(i);
    QVERIFY(outbox.sync(error));
    QCOMPARE(QFile(path()).size(), qint64(Outbox::HeaderSize));
    // Life goes on in the emptied file.
    outbox.append(payload(7), error);
    QCOMPARE(sendAll(outbox), QList<QByteArray> {payload(7)});
    outbox.close();
    Outbox reopened;
    open(reopened);
    QCOMPARE(sendAll(reopened), QList<QByteArray> {payload(7)});
}

void TestOutbox::markPastTheEndMeansNothingWaits()
{
    {
        Outbox outbox;
        open(outbox);
        QString error;
        outbox.append(payload(0), error);
    }
    // As a compaction leaves the file when it was stopped before its mark.
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.resize(Outbox::HeaderSize));
    QVERIFY(file.seek(16));
    file.write(QByteArray("\x00\x10\x00\x00\x00\x00\x00\x00", 8));
    file.close();
    Outbox reopened;
    open(reopened);
    QCOMPARE(reopened.waiting(), 0u);
    QString error;
    reopened.append(payload(1), error);
    QCOMPARE(sendAll(reopened), QList<QByteArray> {payload(1)});
}

QList<qint64> TestOutbox::fill(int count)
{
    QList<qint64> offsets;
    Outbox outbox;
    open(outbox);
    QString error;
    for (int i = 0; i < count; ++i) {
        offsets.append(QFile(path()).size());
        outbox.append(payload(i), error);
    }
    return offsets;
}

void TestOutbox::damagedMessageIsSkippedAlone_data()
{
    QTest::addColumn<int>("at"); // the byte flipped, from the start of each message
    QTest::addColumn<int>("count"); // messages damaged in a row, from message 10 on
    QTest::addColumn<int>("skipped");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("said");
    const QString one
        = QStringLiteral("the outbox %1 is damaged: 1 reading that could not be read was skipped");
    QTest::newRow("payload") << 10 << 1 << 1 << true << one;
    QTest::newRow("checksum") << 5 << 1 << 1 << true << one;
    // Too short for two messages, the span held one.
    QTest::newRow("length") << 0 << 1 << 1 << true << one;
    QTest::newRow("length's high byte") << 3 << 1 << 1 << true << one;
    QTest::newRow("three in a row")
        << 10 << 3 << 3 << true
        << "the outbox %1 is damaged: 3 readings that could not be read were skipped";
    // Their lengths do not say how many there were.
    QTest::newRow("three lengths in a row")
        << 0 << 3 << 1 << false
        << "the outbox %1 is damaged: at least 1 reading that could not be read was skipped";
}

void TestOutbox::damagedMessageIsSkippedAlone()
{
    QFETCH(int, at);
    QFETCH(int, count);
    QFETCH(int, skipped);
    QFETCH(bool, exact);
    QFETCH(QString, said);
    const QList<qint64> offsets = fill(100);
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        for (int i = 10; i < 10 + count; ++i) {
            QVERIFY(file.seek(offsets[i] + at));
            char byte = 0;
            QVERIFY(file.getChar(&byte));
            QVERIFY(file.seek(offsets[i] + at));
            QVERIFY(file.putChar(char(byte ^ 0x40)));
        }
    }
    QList<QByteArray> expected;
    for (int i = 0; i < 100; ++i) {
        if (i < 10 || i >= 10 + count)
            expected.append(payload(i));
    }
    {
        Outbox outbox;
        QString note;
        open(outbox, &note);
        QCOMPARE(outbox.waiting(), std::uint64_t(100 - count));
        QCOMPARE(outbox.skipped(), std::uint64_t(skipped));
        QCOMPARE(outbox.skippedIsExact(), exact);
        QVERIFY2(note.contains(said.arg(path())), qPrintable(note));
        QList<std::uint64_t> indices;
        QCOMPARE(sendAll(outbox, &indices), expected);
        // Acknowledged, the damage is behind the mark for good.
        for (std::uint64_t i : indices.mid(0, 50))
            outbox.acknowledge(i);
        QString error;
        QVERIFY(outbox.sync(error));
    }
    Outbox reopened;
    QString note;
    open(reopened, &note);
    QCOMPARE(sendAll(reopened), expected.mid(50));
    QCOMPARE(reopened.skipped(), 0u);
    QVERIFY2(note.isEmpty(), qPrintable(note));
}

void TestOutbox::markPastTheEndWithMessagesSendsThemAll()
{
    fill(100);
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(16));
    file.write(QByteArray("\x00\x00\x00\x01\x00\x00\x00\x00", 8));
    file.close();
    Outbox reopened;
    QString note;
    open(reopened, &note);
    QCOMPARE(reopened.waiting(), 100u);
    QCOMPARE(sendAll(reopened).size(), 100);
    QVERIFY2(note.contains(u"damaged mark"), qPrintable(note));
}

void TestOutbox::linkedOutboxIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("words");
    QTest::newRow("symbolic link") << "symlink"
                                   << "symbolic link";
    QTest::newRow("hard link") << "hardlink"
                               << "hard link";
}

void TestOutbox::linkedOutboxIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, words);
    const QString target = m_dir->filePath(QStringLiteral("precious"));
    const QByteArray precious = "somebody's file, not an outbox";
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(precious);
    }
    if (kind == u"symlink")
        QVERIFY(QFile::link(target, path()));
    else
        QCOMPARE(
            ::link(QFile::encodeName(target).constData(), QFile::encodeName(path()).constData()),
            0);
    Outbox outbox;
    QString error;
    QVERIFY(!outbox.open(m_dir->path(), QStringLiteral("m1"), error));
    QVERIFY2(error.contains(words), qPrintable(error));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), precious);
    QVERIFY(!QFile::exists(path() + QStringLiteral(".unreadable")));
}

void TestOutbox::foreignFileIsSetAside()
{
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not an outbox at all, but somebody's notes");
    file.close();
    Outbox outbox;
    QString note;
    open(outbox, &note);
    QVERIFY2(note.contains(u"set aside"), qPrintable(note));
    QVERIFY(QFile::exists(path() + QStringLiteral(".unreadable")));
    QCOMPARE(outbox.waiting(), 0u);
}

void TestOutbox::secondUserIsRefused()
{
    Outbox first;
    open(first);
    Outbox second;
    QString error;
    QVERIFY(!second.open(m_dir->path(), QStringLiteral("m1"), error));
    QVERIFY2(error.contains(u"in use"), qPrintable(error));
    first.close();
    QVERIFY(second.open(m_dir->path(), QStringLiteral("m1"), error));
}

void TestOutbox::fullDiskKeepsMessagesInMemory()
{
    Outbox outbox;
    open(outbox);
    QString error;
    QVERIFY(outbox.append(payload(0), error));
    // A file size limit stands in for a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before {};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit limited = before;
    limited.rlim_cur = rlim_t(QFile(path()).size() + 5);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool second = outbox.append(payload(1), error);
    const bool third = outbox.append(payload(2), error);
    setrlimit(RLIMIT_FSIZE, &before);
    QVERIFY(!second);
    QVERIFY2(error.contains(u"wait in memory"), qPrintable(error));
    QVERIFY(third); // reported once
    QCOMPARE(outbox.inMemory(), std::size_t(2));
    QCOMPARE(outbox.waiting(), 3u);
    QList<std::uint64_t> indices;
    QCOMPARE(sendAll(outbox, &indices), (QList<QByteArray> {payload(0), payload(1), payload(2)}));
    for (std::uint64_t i : indices)
        outbox.acknowledge(i);
    QCOMPARE(outbox.waiting(), 0u);
    QCOMPARE(outbox.inMemory(), std::size_t(0));
}

namespace {

// zlib's CRC-32, which the outbox keeps with each message.
quint32 crc32Of(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

void TestOutbox::rewriteFile()
{
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    for (qsizetype at = Outbox::HeaderSize; at + 8 <= bytes.size();) {
        const qsizetype length = qFromLittleEndian<quint32>(bytes.constData() + at);
        const QByteArray changed = bytes.mid(at + 8, length).replace('n', 'f');
        bytes.replace(at + 8, length, changed);
        qToLittleEndian<quint32>(crc32Of(changed), bytes.data() + at + 4);
        at += 8 + length;
    }
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), bytes.size());
}

void TestOutbox::appendedMessagesAreSentFromMemory_data()
{
    QTest::addColumn<bool>("cut"); // the file cut back to its header, or rewritten
    QTest::newRow("file rewritten") << false;
    QTest::newRow("file cut to its header") << true;
}

void TestOutbox::appendedMessagesAreSentFromMemory()
{
    QFETCH(bool, cut);
    const QList<QByteArray> appended {payload(0), payload(1), payload(2)};
    {
        Outbox outbox;
        open(outbox);
        QString error;
        for (const QByteArray &p : appended)
            QVERIFY(outbox.append(p, error));
        QVERIFY(outbox.sync(error));
        QCOMPARE(outbox.inTail(), std::size_t(3));
        // What the file holds now is not what was appended: only a read
        // of the file would send it.
        if (cut)
            QVERIFY(QFile(path()).resize(Outbox::HeaderSize));
        else
            rewriteFile();
        QList<std::uint64_t> indices;
        QCOMPARE(sendAll(outbox, &indices), appended);
        // A new connection sends them again, from memory too.
        outbox.rewind();
        QCOMPARE(sendAll(outbox, &indices), appended);
        outbox.acknowledge(indices[3]);
        QCOMPARE(outbox.inTail(), std::size_t(2));
    }
    // A restart has only the file to go on.
    Outbox reopened;
    open(reopened);
    QCOMPARE(reopened.inTail(), std::size_t(0));
    QCOMPARE(sendAll(reopened),
             cut ? QList<QByteArray>() : (QList<QByteArray> {rewritten(1), rewritten(2)}));
}

void TestOutbox::pastTheCapTheFileIsReadInOrder()
{
    // Room for three of these payloads in memory.
    const qsizetype size = payload(10).size();
    Outbox outbox(std::size_t(3 * size));
    open(outbox);
    QString error;
    for (int i = 10; i < 20; ++i)
        QVERIFY(outbox.append(payload(i), error));
    QCOMPARE(outbox.inTail(), std::size_t(3));
    QCOMPARE(outbox.tailBytes(), std::size_t(3 * size));
    rewriteFile();
    // The oldest come from the file, the newest from memory, in order.
    QList<QByteArray> expected;
    for (int i = 10; i < 20; ++i)
        expected.append(i < 17 ? rewritten(i) : payload(i));
    QList<std::uint64_t> indices;
    QCOMPARE(sendAll(outbox, &indices), expected);
    // Half acknowledged, the rest from the mark on, as a new connection
    // sends them.
    for (std::uint64_t i : indices.mid(0, 5))
        outbox.acknowledge(i);
    outbox.rewind();
    QCOMPARE(sendAll(outbox, &indices), expected.mid(5));
    for (std::uint64_t i : indices.mid(10))
        outbox.acknowledge(i);
    QCOMPARE(outbox.waiting(), 0u);
    QCOMPARE(outbox.inTail(), std::size_t(0));
    QCOMPARE(outbox.tailBytes(), std::size_t(0));
    // Appends go on after the file's end, the newest still in memory.
    for (int i = 20; i < 25; ++i)
        outbox.append(payload(i), error);
    QCOMPARE(sendAll(outbox),
             (QList<QByteArray> {payload(20), payload(21), payload(22), payload(23), payload(24)}));
}

QTEST_GUILESS_MAIN(TestOutbox)
#include "tst_outbox.moc"
