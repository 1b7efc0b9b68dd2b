// SPDX-License-Identifier: GPL-3.0-or-later
#include "csvwriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// CSV quoting: cells hold no commas, quotes or line breaks today, but the
// writer must stay correct when one does.
class TestCsvWriter : public QObject
{
    Q_OBJECT

private slots:
    void fieldQuoting_data();
    void fieldQuoting();
    void rowsEndWithCrLf();
};

void TestCsvWriter::fieldQuoting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << QStringLiteral("1.234") << QByteArray("1.234");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("blanks kept unquoted") << QStringLiteral("  ") << QByteArray("  ");
    QTest::newRow("comma") << QStringLiteral("1,234") << QByteArray("\"1,234\"");
    // The text's two quotes are doubled and the whole field is put in quotes, so the last inner
    // quote and the closing one make three in a row at the end.
    QTest::newRow("quote") << QStringLiteral("say \"OL\"") << QByteArray("\"say \"\"OL\"\"\"");
    QTest::newRow("line feed") << QStringLiteral("two\nlines") << QByteArray("\"two\nlines\"");
    QTest::newRow("carriage return") << QStringLiteral("a\rb") << QByteArray("\"a\rb\"");
    // U+03A9 takes the two UTF-8 bytes CE A9, and a character outside ASCII is no reason for
    // quotes.
    QTest::newRow("UTF-8") << QStringLiteral("k\u03a9") << QByteArray("k\xce\xa9");
}

void TestCsvWriter::fieldQuoting()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QCOMPARE(CsvWriter::field(text), field);
}

void TestCsvWriter::rowsEndWithCrLf()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rows.csv"));
    CsvWriter csv(path);
    QVERIFY(csv.open());
    const QStringList first {"a", "b,c", ""};
    // A cell holding a single quote becomes four: the opening quote, the doubled one and the
    // closing quote.
    const QStringList second {"\"", "d"};
    QVERIFY(csv.writeRow(first));
    QVERIFY(csv.writeRow(second));
    QVERIFY(!QFile::exists(path)); // nothing in place before the commit
    QVERIFY(csv.commit());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The empty third cell of the first row still gets its comma, so the row reads back as three
    // cells, and the last row ends in CR LF like the first.
    QCOMPARE(f.readAll(), QByteArray("a,\"b,c\",\r\n\"\"\"\",d\r\n"));
}

QTEST_GUILESS_MAIN(TestCsvWriter)
#include "tst_csvwriter.moc"
