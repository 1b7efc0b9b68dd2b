// SPDX-License-Identifier: GPL-3.0-or-later
// Spans of time as users type them for intervals and run lengths.

#include "durationtext.h"

#include <QTest>

// Checks the conversion between typed durations and milliseconds in both directions, each with its
// own table of rows. Parsing must either give the exact count or refuse with a message that quotes
// the input, while writing must give the exact text. The two tables are independent, so the
// written form need not match what was typed: 1.5h is read as 5,400,000 ms, which is written as 1
// h 30 min.
class TestDurationText : public QObject
{
    Q_OBJECT

private slots:
    void parsed_data();
    void parsed();
    void writtenBack_data();
    void writtenBack();
};

void TestDurationText::parsed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("ms"); // -1: refused

    QTest::newRow("seconds") << "10s" << qint64(10'000);
    QTest::newRow("bare number is seconds") << "5" << qint64(5'000);
    QTest::newRow("minutes, spaced") << "1 min" << qint64(60'000);
    QTest::newRow("fraction of an hour") << "1.5h" << qint64(5'400'000);
    QTest::newRow("milliseconds") << "250ms" << qint64(250);
    QTest::newRow("a day, upper case") << "1D" << qint64(86'400'000);
    // Zero and negative spans are refused, which leaves -1 free to mark refusal in this table.
    QTest::newRow("zero") << "0s" << qint64(-1);
    QTest::newRow("negative") << "-5s" << qint64(-1);
    QTest::newRow("unknown unit") << "5 weeks" << qint64(-1);
    QTest::newRow("no number") << "min" << qint64(-1);
    QTest::newRow("past a year") << "400d" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
}

void TestDurationText::parsed()
{
    QFETCH(QString, text);
    QFETCH(qint64, ms);
    QString error;
    const auto parsed = DurationText::parseMs(text, &error);
    if (ms < 0) {
        QVERIFY(!parsed);
        QVERIFY(error.contains(text.trimmed()));
    } else {
        // With value_or, an unexpected refusal shows up as a mismatch against -1 instead of
        // reading an empty optional.
        QCOMPARE(parsed.value_or(-1), ms);
    }
}

void TestDurationText::writtenBack_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("seconds") << qint64(10'000) << "10 s";
    QTest::newRow("an hour and a half") << qint64(5'400'000) << "1 h 30 min";
    // 1,500 ms is not a whole number of seconds, so it is written in milliseconds rather than as
    // 1.5 s.
    QTest::newRow("milliseconds") << qint64(1'500) << "1500 ms";
}

void TestDurationText::writtenBack()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(DurationText::text(ms), text);
}

QTEST_GUILESS_MAIN(TestDurationText)
#include "tst_durationtext.moc"
