// SPDX-License-Identifier: GPL-3.0-or-later
#include "daycount.h"
#include "readingintake.h"
#include "testmessages.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// What the collector takes from the broker: a reading only when topic and
// message name one meter whose name may be a folder, and the message is a
// reading; everything else turned away under a printable key.
class TestReadingIntake : public QObject
{
    Q_OBJECT

private slots:
    void takesAReading();
    // Qt Test calls a slot ending in _data before the slot of the same name without it, then runs
    // that slot once for each row.
    void turnsAway_data();
    void turnsAway();
    void takesOnlyTimesInfluxCanHold_data();
    void takesOnlyTimesInfluxCanHold();
    void printableEscapesWhatATerminalWouldObey_data();
    void printableEscapesWhatATerminalWouldObey();
};

namespace {

const QUuid session = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));

// The default meter is the one the rows' usual topic names, so a row that changes one thing has
// only that thing wrong.
QByteArray valid(const QString &meter = QStringLiteral("bench1"))
{
    return TestMessages::reading(meter, session, 7, TestMessages::timeAt(0)).encode();
}

// The valid message with one member changed.
QByteArray with(const char *key, const QJsonValue &value)
{
    // Goes through the encoded bytes and back. insert() replaces a member that is already there,
    // so the record inside stays as it was and can contradict the changed member.
    QJsonObject object = QJsonDocument::fromJson(valid()).object();
    object.insert(QLatin1String(key), value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

void TestReadingIntake::takesAReading()
{
    // The prefix here has a slash of its own: "lab/hall" is taken off as a whole, and the level
    // after it, "bench1", is the meter.
    const ReadingIntake in = ReadingIntake::take(u"lab/hall", u"lab/hall/bench1/reading", valid());
    QVERIFY2(in.ok, qPrintable(in.error));
    QCOMPARE(in.meter, QStringLiteral("bench1"));
    QCOMPARE(in.message.seq, 7);
    QCOMPARE(in.message.session, session);
}

void TestReadingIntake::turnsAway_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("payload");
    // Taken from the topic, not from the message, so even a payload that cannot be read is counted
    // under a meter.
    QTest::addColumn<QString>("meter"); // the key it is counted under
    QTest::addColumn<bool>("meterIsValid");
    QTest::addColumn<QString>("error"); // part of the reason

    const QString t = QStringLiteral("voltari/bench1/reading");
    const QString b = QStringLiteral("bench1");
    QTest::newRow("not JSON") << t << QByteArray("{\"v\":1,") << b << true << "not JSON";
    // The length is given because the first byte is a zero: without it the array would end there
    // and the row would test an empty payload.
    QTest::newRow("binary") << t << QByteArray("\x00\xff\x1b[2J", 6) << b << true << "not JSON";
    QTest::newRow("another version") << t << with("v", 2) << b << true << "version 2 is not 1";
    // 23 bytes encode to 32 base64 characters, just as 24 do (7 groups of three and a padded one),
    // so only the decoded size tells them apart.
    QTest::newRow("record of 23 bytes")
        << t << with("record", QString::fromLatin1(QByteArray(23, 'x').toBase64())) << b << true
        << "not 24 bytes";
    QTest::newRow("record not base64")
        << t << with("record", QStringLiteral("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!")) << b << true
        << "not 24 bytes";
    // Only the member beside the record changes. The record still holds the function it was
    // encoded with, and the two must agree.
    QTest::newRow("record of another function")
        << t << with("func", QStringLiteral("AC")) << b << true << "function";
    QTest::newRow("record of another time")
        << t << with("time", QStringLiteral("2026-12-17T10:15:31.000+01:00")) << b << true
        << "stamp";
    QTest::newRow("a value the record does not show")
        << t << with("mainValue", 999.9) << b << true << "\"mainValue\" is 999.9";
    // Each half is valid alone: the topic says bench1, the message bench2. The topic's name is the
    // key.
    QTest::newRow("message names another meter")
        << t << valid(QStringLiteral("bench2")) << b << true << "names meter \"bench2\"";
    // The bad name is in the message, so the key stays bench1 and counts as valid. The reason
    // names the member.
    QTest::newRow("message names ../x")
        << t << with("meter", QStringLiteral("../x")) << b << true << "\"meter\"";
    QTest::newRow("message names a/b")
        << t << with("meter", QStringLiteral("a/b")) << b << true << "\"meter\"";
    // From here on the topic itself is wrong, so meterIsValid is false although the payload is
    // good.
    QTest::newRow("topic name ..")
        << "voltari/../reading" << valid() << ".." << false << "only letters";
    // A leading dash gets a reason of its own, which quotes the name. The leading dot of the next
    // row falls under the rule on characters.
    QTest::newRow("topic name with a leading dash")
        << "voltari/-rf/reading" << valid() << "-rf" << false
        << "\"-rf\" starts with \"-\"; it must start with a letter or a digit";
    QTest::newRow("topic name with a leading dot")
        << "voltari/.hidden/reading" << valid() << ".hidden" << false << "only letters";
    QTest::newRow("topic name with a space")
        << "voltari/a b/reading" << valid() << "a b" << false << "only letters";
    // The key holds the escape spelled out: the single byte 0x1b becomes the four characters \x1b,
    // and the rest, [31m, is printable and stays.
    QTest::newRow("topic name with an escape")
        << "voltari/a\x1b[31m/reading" << valid() << "a\\x1b[31m" << false << "only letters";
    // One character over the limit. The key keeps the first 64 and adds three dots, so a long
    // topic cannot make a key of any length.
    QTest::newRow("topic name of 65 characters")
        << "voltari/" + QString(65, u'a') + "/reading" << valid() << QString(64, u'a') + "..."
        << false << "65 characters";
    // With the prefix not matching there is no meter name to take, and the whole topic becomes the
    // key.
    QTest::newRow("topic under another prefix")
        << "other/bench1/reading" << valid() << "other/bench1/reading" << false << "only letters";
    // Blanks alone are not JSON either, so the expected reason shows that the size is checked
    // before the parser sees the payload.
    QTest::newRow("too long to parse")
        << t << QByteArray(ReadingIntake::MaxPayload + 1, ' ') << b << true << "far fewer";
}

void TestReadingIntake::turnsAway()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, payload);
    QFETCH(QString, error);
    const ReadingIntake in = ReadingIntake::take(u"voltari", topic, payload);
    QVERIFY(!in.ok);
    // QTEST compares with the row's column of that name, which is why these two are not fetched
    // above.
    QTEST(in.meter, "meter");
    QTEST(in.meterIsValid, "meterIsValid");
    QVERIFY2(in.error.contains(error), qPrintable(in.error));
    // Nothing a terminal would act on reaches the reason.
    for (const QChar c : in.error)
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f, qPrintable(in.error));
}

void TestReadingIntake::takesOnlyTimesInfluxCanHold_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<bool>("taken");
    const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::OffsetFromUTC, 0);
    };
    // InfluxDB's 64-bit nanoseconds, in whole milliseconds.
    QTest::newRow("its first millisecond") << utc(1677, 9, 21, 0, 12, 43, 146) << true;
    QTest::newRow("its last millisecond") << utc(2262, 4, 11, 23, 47, 16, 854) << true;
    // The lowest 64-bit count falls a little after .145 of that second and the highest a little
    // after .854, so .145 is too early and .855 too late.
    QTest::newRow("the one before") << utc(1677, 9, 21, 0, 12, 43, 145) << false;
    QTest::newRow("the one after") << utc(2262, 4, 11, 23, 47, 16, 855) << false;
    // An offset of -3600 seconds puts 22:47:16.854 at 23:47:16.854 UTC, the last millisecond
    // itself.
    QTest::newRow("its last, at UTC-1")
        << QDateTime(QDate(2262, 4, 11), QTime(22, 47, 16, 854), Qt::OffsetFromUTC, -3600) << true;
    // Already 12 April on the local clock, but 23:47:16.855 UTC on the 11th: one millisecond too
    // late.
    QTest::newRow("the one after, at UTC+1")
        << QDateTime(QDate(2262, 4, 12), QTime(0, 47, 16, 855), Qt::OffsetFromUTC, 3600) << false;
    // About 2.5e20 nanoseconds after 1970, where 64 bits with a sign end near 9.2e18.
    QTest::newRow("9999-12-31") << utc(9999, 12, 31, 23, 59, 59, 999) << false;
    QTest::newRow("0001-01-01") << utc(1, 1, 1, 0, 0, 0, 0) << false;
}

void TestReadingIntake::takesOnlyTimesInfluxCanHold()
{
    QFETCH(QDateTime, time);
    QFETCH(bool, taken);
    // The record's stamp is the message's time: only the time is wrong.
    ReadingMessage m = TestMessages::reading("bench1", session, 7, TestMessages::timeAt(0));
    m.time = time;
    // The date and clock of the message's own offset, not of UTC: for the UTC+1 row the record
    // says 12 April, 00:47:16.855.
    m.record.date = DayCount::fromDate(time.date());
    m.record.time = DayCount::fromTime(time.time());
    const QByteArray payload = m.encode();
    const ReadingIntake in = ReadingIntake::take(u"voltari", u"voltari/bench1/reading", payload);
    QCOMPARE(in.ok, taken);
    if (!taken)
        QVERIFY2(in.error.contains(u"outside 1677-09-21 to 2262-04-11"), qPrintable(in.error));
}

void TestReadingIntake::printableEscapesWhatATerminalWouldObey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "bench-1_a"
                           << "bench-1_a";
    QTest::newRow("escape") << "\x1b]0;pwned\x07"
                            << "\\x1b]0;pwned\\x07";
    // The backslash is doubled so that a text which already contains \x0a as four characters
    // cannot be mistaken for an escaped line end.
    QTest::newRow("backslash") << "a\\b"
                               << "a\\\\b";
    // The escape is \x and two digits, 0a; the b after it is the text's own letter.
    QTest::newRow("line end") << "a\nb"
                              << "a\\x0ab";
    QTest::newRow("not ASCII") << QStringLiteral("Ω\u202e") << "\\u03a9\\u202e";
}

void TestReadingIntake::printableEscapesWhatATerminalWouldObey()
{
    QFETCH(QString, text);
    QTEST(ReadingIntake::printable(text), "shown");
}

QTEST_GUILESS_MAIN(TestReadingIntake)
#include "tst_readingintake.moc"
