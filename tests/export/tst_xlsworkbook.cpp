// SPDX-License-Identifier: GPL-3.0-or-later
#include "exporttestsupport.h"
#include "xlsworkbook.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

// The workbook writer on its own, read back by xlrd.
class TestXlsWorkbook : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so no row finds a file that
    // an earlier one saved.
    void init();
    void cellsAndLayoutReadBack();
    void stringTableNeedsContinueRecords();
    void sheetNames_data();
    void sheetNames();
    void cellsGoInOrder_data();
    void cellsGoInOrder();
    void aSheetHoldsAtMost65536Rows();
    void loadTakesTheSheetNames();
    void loadRefusesWhatIsNoWorkbook_data();
    void loadRefusesWhatIsNoWorkbook();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // A failed check here returns from this helper only. The calling test goes on to its next
    // line, although it is already marked as failed.
    static void checkLayout(const QJsonObject &sheet);

    // Assigning a new directory in init() deletes the previous one with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestXlsWorkbook::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestXlsWorkbook::checkLayout(const QJsonObject &sheet)
{
    QVERIFY(sheet[u"frozen"].toBool());
    QCOMPARE(sheet[u"frozenRows"].toInt(), 1);
    QCOMPARE(sheet[u"frozenColumns"].toInt(), 0);
    QCOMPARE(sheet[u"defaultColumnWidth"].toInt(), 8);
    // Column A is a little wider than the default 8 characters (8.43 shown).
    const int widthA = sheet[u"columnWidths"][u"0"].toInt();
    // Widths count in 1/256 of a character, so the bounds 2304 and 3072 mean more than 9 and less
    // than 12 characters.
    QVERIFY2(widthA > 9 * 256 && widthA < 12 * 256, qPrintable(QString::number(widthA)));
}

void TestXlsWorkbook::cellsAndLayoutReadBack()
{
    XlsWorkbook book;
    QVERIFY(book.addSheet(QStringLiteral("  ")));
    const QList<QStringList> first = {
        {"Func", "MainDisp", "Unit"},
        {"Res", "1.234", "k\u03a9"},
        {"", "0.5", "M\u03a9"}, // the empty cell stays empty
        {"Cap", "\u00b5 caf\u00e9", "\u03a9"},
    };
    // Row by row and left to right, the one order setText() accepts; see cellsGoInOrder().
    for (int r = 0; r < first.size(); ++r)
        for (int c = 0; c < first[r].size(); ++c)
            QVERIFY(book.setText(0, r, c, first[r][c]));
    QVERIFY(book.addSheet(QStringLiteral("Zweite \u00dcbersicht")));
    QVERIFY(book.setText(1, 0, 0, QStringLiteral("1.234"))); // shared with sheet 1
    // Columns B to F are skipped and must read back empty. The text looks like a date and must
    // still come back as text.
    QVERIFY(book.setText(1, 0, 6, QStringLiteral("1/2/2024")));
    QVERIFY(book.save(path("book.xls")));

    const QJsonObject probe = ExportTest::probe(path("book.xls"));
    QCOMPARE(probe[u"warnings"].toString(), QString());
    // xlrd gives 80 for BIFF8, the format with Unicode strings.
    QCOMPARE(probe[u"biffVersion"].toInt(), 80);
    QCOMPARE(probe[u"strings"][u"problems"].toArray(), QJsonArray());
    // The font height is in twentieths of a point: 200 is 10 points.
    QCOMPARE(probe[u"defaultFont"].toArray(), QJsonArray({"Arial", 200}));
    const QJsonArray sheets = probe[u"sheets"].toArray();
    QCOMPARE(sheets.size(), 2);

    const QJsonObject one = sheets[0].toObject();
    QCOMPARE(one[u"name"].toString(), QStringLiteral("  "));
    // The texts fill three columns but the rows read back have seven, so each expected row gets
    // four empty cells more.
    QList<QStringList> expected = first;
    for (QStringList &row : expected)
        row << QStringList(4, QString());
    QCOMPARE(ExportTest::rowsOf(one), expected);
    QCOMPARE(one[u"cellTypes"].toArray(), QJsonArray({1})); // text, nothing else
    QCOMPARE(one[u"cellFonts"].toArray(), ExportTest::arialTenPoint());
    checkLayout(one);

    const QJsonObject two = sheets[1].toObject();
    QCOMPARE(two[u"name"].toString(), QStringLiteral("Zweite \u00dcbersicht"));
    QCOMPARE(ExportTest::rowsOf(two),
             QList<QStringList>({{"1.234", "", "", "", "", "", "1/2/2024"}}));
    checkLayout(two);
}

void TestXlsWorkbook::stringTableNeedsContinueRecords()
{
    // Thousands of distinct texts of every length and both forms, and a few
    // longer than a record, so that strings cross record ends everywhere.
    QStringList texts;
    // The leading number keeps the texts distinct, i % 37 sets a run of 0 to 36 letters, and an
    // ohm sign on every third forces the two-byte form. So 38 gives "38m", and 39 gives "39nn"
    // with an ohm sign.
    for (int i = 0; i < 4000; ++i) {
        QString text = QString::number(i) + QString(i % 37, QChar(u'a' + i % 26));
        if (i % 3 == 0)
            text += QChar(0x03A9);
        texts << text;
    }
    texts << QString(9000, u'x') << QString(9001, QChar(0x2126)) << QString(20000, u'\u00e9');

    XlsWorkbook book;
    QVERIFY(book.addSheet(QStringLiteral("Sheet1")));
    // Seven texts to a row: text 9 goes to row 1, column 2. This also keeps the cells in ascending
    // order.
    for (int i = 0; i < texts.size(); ++i)
        QVERIFY(book.setText(0, i / 7, i % 7, texts[i]));
    QVERIFY(book.save(path("strings.xls")));

    const QJsonObject probe = ExportTest::probe(path("strings.xls"), 1000);
    QCOMPARE(probe[u"warnings"].toString(), QString());
    QCOMPARE(probe[u"strings"][u"problems"].toArray(), QJsonArray());
    // The three long texts alone take about 47000 bytes, more than five records' worth, so a table
    // that was split correctly passes this easily.
    QVERIFY(probe[u"strings"][u"continues"].toInt() > 3);
    const QList<QStringList> rows = ExportTest::rowsOf(probe[u"sheets"][0].toObject());
    QStringList read;
    for (const QStringList &row : rows)
        read << row;
    // The 4003 texts fill 571 rows and six cells of the next, which reads back as 572 * 7 = 4004
    // cells. The resize drops the blank one at the end; were texts missing, it would pad with
    // empty strings and the comparison would fail.
    read.resize(texts.size());
    QCOMPARE(read, texts);
}

void TestXlsWorkbook::sheetNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("two blanks") << QStringLiteral("  ") << true;
    QTest::newRow("31 characters") << QString(31, u'n') << true;
    QTest::newRow("32 characters") << QString(32, u'n') << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("bracket") << QStringLiteral("a[1]") << false;
    QTest::newRow("colon") << QStringLiteral("a:b") << false;
    QTest::newRow("slash") << QStringLiteral("a/b") << false;
    QTest::newRow("leading apostrophe") << QStringLiteral("'a") << false;
    // Compared with "Sheet1", which sheetNames() adds first: names that differ only in case count
    // as equal.
    QTest::newRow("same name in other case") << QStringLiteral("SHEET1") << false;
    QTest::newRow("other name") << QStringLiteral("Sheet2") << true;
}

void TestXlsWorkbook::sheetNames()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    XlsWorkbook book;
    QVERIFY(book.addSheet(QStringLiteral("Sheet1")));
    // A refused name adds no sheet but marks the workbook as failed, and from then on save()
    // refuses as well.
    QCOMPARE(book.addSheet(name), accepted);
    QCOMPARE(book.sheetCount(), accepted ? 2 : 1);
    QCOMPARE(book.hasFailed(), !accepted);
    if (!accepted)
        QVERIFY(!book.save(path("names.xls")));
}

void TestXlsWorkbook::cellsGoInOrder_data()
{
    QTest::addColumn<int>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("accepted");
    // After B2 has been set on the second sheet:
    QTest::newRow("right of it") << 1 << 1 << 2 << true;
    QTest::newRow("next row, first column") << 1 << 2 << 0 << true;
    QTest::newRow("the same cell") << 1 << 1 << 1 << false;
    QTest::newRow("left of it") << 1 << 1 << 0 << false;
    // The column is further right, but the row counts first.
    QTest::newRow("a row above") << 1 << 0 << 5 << false;
    // Row 9 is still free on the first sheet; what rules it out is that a later sheet has already
    // been started.
    QTest::newRow("the first sheet") << 0 << 9 << 0 << false;
    QTest::newRow("no such sheet") << 2 << 9 << 0 << false;
    // Sheet and row are in order here, so only the column's range can refuse it: the last valid
    // index is 255.
    QTest::newRow("column 257") << 1 << 3 << 256 << false;
}

void TestXlsWorkbook::cellsGoInOrder()
{
    QFETCH(int, sheet);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, accepted);
    XlsWorkbook book;
    QVERIFY(book.addSheet(QStringLiteral("a")));
    QVERIFY(book.setText(0, 0, 0, QStringLiteral("x")));
    QVERIFY(book.addSheet(QStringLiteral("b")));
    QVERIFY(book.setText(1, 1, 1, QStringLiteral("y")));
    QCOMPARE(book.setText(sheet, row, column, QStringLiteral("z")), accepted);
    // A refused cell sticks: the workbook will not be saved without it.
    QCOMPARE(book.save(path("order.xls")), accepted);
    // The refused save must not leave even an empty or partial file.
    QCOMPARE(QFile::exists(path("order.xls")), accepted);
    if (!accepted)
        QVERIFY(!book.error().description.isEmpty());
}

void TestXlsWorkbook::aSheetHoldsAtMost65536Rows()
{
    XlsWorkbook book;
    QVERIFY(book.addSheet(QStringLiteral("a")));
    // Indexes start at 0, so 65535 is the last of the 65536 rows. Jumping over empty rows is
    // allowed.
    QVERIFY(book.setText(0, 65535, 6, QStringLiteral("last")));
    QVERIFY(!book.setText(0, 65536, 0, QStringLiteral("beyond")));
}

void TestXlsWorkbook::loadTakesTheSheetNames()
{
    XlsWorkbook written;
    QVERIFY(written.addSheet(QStringLiteral("Sheet1")));
    // The ohm sign does not fit the one-byte form, so load() has to read names in both forms.
    QVERIFY(written.addSheet(QStringLiteral("k\u03a9 readings")));
    QVERIFY(written.setText(1, 0, 0, QStringLiteral("dropped on loading")));
    QVERIFY(written.save(path("two.xls")));

    XlsWorkbook book;
    QVERIFY(book.load(path("two.xls")));
    QCOMPARE(book.sheetCount(), 2);
    QCOMPARE(book.sheetName(0), QStringLiteral("Sheet1"));
    QCOMPARE(book.sheetName(1), QStringLiteral("k\u03a9 readings"));
}

void TestXlsWorkbook::loadRefusesWhatIsNoWorkbook_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<int>("number");
    QTest::newRow("no file") << QByteArray() << int(ExportError::PathNotFound);
    QTest::newRow("text") << QByteArray("Func,MainDisp\r\n") << int(ExportError::BadFileFormat);
}

void TestXlsWorkbook::loadRefusesWhatIsNoWorkbook()
{
    QFETCH(QByteArray, content);
    QFETCH(int, number);
    // Without content nothing is written and the path stays missing. Otherwise the file closes at
    // the end of this block, which flushes the text to disk before load() opens it.
    if (!content.isEmpty()) {
        QFile f(path("not.xls"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    XlsWorkbook book;
    QVERIFY(!book.load(path("not.xls")));
    QCOMPARE(book.error().number, number);
    QVERIFY(book.error().description.contains(path("not.xls")));
}

QTEST_GUILESS_MAIN(TestXlsWorkbook)
#include "tst_xlsworkbook.moc"
