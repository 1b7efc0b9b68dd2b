// SPDX-License-Identifier: GPL-3.0-or-later
#include "xlsxsheetrows.h"

#include <QTest>

// The rows of a sheet as written apart from libxlsxwriter: each case one
// row of cells and the XML the library writes for it in constant-memory
// mode.
class TestXlsxSheetRows : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the two by name: oneRow runs once for each row that oneRow_data adds, while
    // repeatedTextsFollowTheirColumn has no table and runs once.
    void oneRow_data();
    void oneRow();
    void repeatedTextsFollowTheirColumn();
};

namespace {

// One cell to write. The numeric flag decides which half counts: text for a text cell, number and
// style for a numeric one. Columns count from 0, so column 2 is C in the XML.
struct Cell
{
    int column;
    bool numeric;
    QString text;
    double number;
    int style;
};
// Text cells get style 0 only to fill the field, since oneRow passes no style on for them.
Cell text(int column, const QString &text)
{
    return {column, false, text, 0.0, 0};
}
Cell number(int column, double value, int style)
{
    return {column, true, {}, value, style};
}

} // namespace

// QList<Cell> travels through the test table as a QVariant, so it needs a metatype. The macro has
// to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Cell>)

void TestXlsxSheetRows::oneRow_data()
{
    // The sheet row counts from 1 and goes into the XML unchanged, unlike the column: row 7 with
    // column 2 gives C7.
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<Cell>>("cells");
    QTest::addColumn<QByteArray>("xml");
    QTest::newRow("text")
        << 2 << QList<Cell> {text(0, QStringLiteral("DC"))}
        << QByteArray(R"(<row r="2"><c r="A2" t="inlineStr"><is><t>DC</t></is></c></row>)");
    QTest::newRow("UTF-8")
        << 7 << QList<Cell> {text(2, QStringLiteral("kΩ"))}
        << QByteArray(R"(<row r="7"><c r="C7" t="inlineStr"><is><t>kΩ</t></is></c></row>)");
    QTest::newRow("markup escaped")
        << 2 << QList<Cell> {text(4, QStringLiteral("<a & b>"))}
        << QByteArray(
               R"(<row r="2"><c r="E2" t="inlineStr"><is><t>&lt;a &amp; b&gt;</t></is></c></row>)");
    QTest::newRow("quotes as they are")
        << 2 << QList<Cell> {text(0, QStringLiteral("\"q'"))}
        << QByteArray(R"(<row r="2"><c r="A2" t="inlineStr"><is><t>"q'</t></is></c></row>)");
    // The hex escape ends at z because z is no hex digit. A letter from a to f there would be
    // taken into the escape and change the character tested.
    QTest::newRow("control character")
        << 2 << QList<Cell> {text(0, QStringLiteral("a\x01z"))}
        << QByteArray(R"(<row r="2"><c r="A2" t="inlineStr"><is><t>a_x0001_z</t></is></c></row>)");
    // Without xml:space="preserve" a reader may drop blanks at the ends of the text, so the
    // attribute is expected just where a text begins or ends with one.
    QTest::newRow("leading blank kept")
        << 3 << QList<Cell> {text(5, QStringLiteral(" 6:00"))}
        << QByteArray(
               R"(<row r="3"><c r="F3" t="inlineStr"><is><t xml:space="preserve"> 6:00</t></is></c></row>)");
    QTest::newRow("trailing blank kept")
        << 3 << QList<Cell> {text(6, QStringLiteral("PM "))}
        << QByteArray(
               R"(<row r="3"><c r="G3" t="inlineStr"><is><t xml:space="preserve">PM </t></is></c></row>)");
    // 1048576 is the last row an xlsx sheet can have.
    QTest::newRow("number with its style")
        << 1048576 << QList<Cell> {number(1, 1.234, 2)}
        << QByteArray(R"(<row r="1048576"><c r="B1048576" s="2"><v>1.234</v></c></row>)");
    // Style 0 leaves out the s attribute, and a whole number is written without a decimal point.
    QTest::newRow("no style") << 2 << QList<Cell> {number(3, -600.0, 0)}
                              << QByteArray(R"(<row r="2"><c r="D2"><v>-600</v></c></row>)");
    // The literal has seventeen digits. Rounded to sixteen it is 0.4166678240740740, and the
    // closing zero is dropped, which leaves the fifteen digits expected.
    QTest::newRow("sixteen significant digits")
        << 2 << QList<Cell> {number(5, 0.41666782407407404, 4)}
        << QByteArray(R"(<row r="2"><c r="F2" s="4"><v>0.416667824074074</v></c></row>)");
    // All sixteen digits stay here, and the exponent is written with a capital E and two digits.
    QTest::newRow("exponent")
        << 2 << QList<Cell> {number(5, 1.157407407474777e-06, 4)}
        << QByteArray(R"(<row r="2"><c r="F2" s="4"><v>1.157407407474777E-06</v></c></row>)");
    QTest::newRow("date") << 2 << QList<Cell> {number(6, 45293.0, 5)}
                          << QByteArray(R"(<row r="2"><c r="G2" s="5"><v>45293</v></c></row>)");
    QTest::newRow("cells in order")
        << 9
        << QList<Cell> {text(0, QStringLiteral("AC")), number(1, 12.3, 5),
                        text(2, QStringLiteral("A"))}
        << QByteArray(R"(<row r="9"><c r="A9" t="inlineStr"><is><t>AC</t></is></c>)"
                      R"(<c r="B9" s="5"><v>12.3</v></c>)"
                      R"(<c r="C9" t="inlineStr"><is><t>A</t></is></c></row>)");
    // A null and an empty string are treated alike. Neither writes a cell, and a row left without
    // cells writes no row element, so the buffer stays empty.
    QTest::newRow("empty texts leave no row")
        << 2 << QList<Cell> {text(0, QString()), text(1, QStringLiteral(""))} << QByteArray();
}

void TestXlsxSheetRows::oneRow()
{
    QFETCH(int, row);
    QFETCH(QList<Cell>, cells);
    QFETCH(QByteArray, xml);
    XlsxSheetRows rows;
    // The cells go between beginRow and endRow, from left to right as the case lists them. The
    // buffer is read after endRow, when the closing tag is in it.
    rows.beginRow(row);
    for (const Cell &c : cells) {
        if (c.numeric)
            rows.number(c.column, c.number, c.style);
        else
            rows.text(c.column, c.text);
    }
    rows.endRow();
    QCOMPARE(QByteArray::fromStdString(rows.buffer()), xml);
}

void TestXlsxSheetRows::repeatedTextsFollowTheirColumn()
{
    XlsxSheetRows rows;
    // The units repeat, change and change back, while column 0 holds the same text throughout. A
    // text carried over from the other column or from an older row would show up in the comparison
    // below.
    const QStringList units {QStringLiteral("V"), QStringLiteral("V"), QStringLiteral("mV"),
                             QStringLiteral("V")};
    for (int r = 0; r < units.size(); ++r) {
        rows.beginRow(r + 2);
        rows.text(0, QStringLiteral("DC"));
        rows.text(2, units[r]);
        rows.endRow();
    }
    // Nothing empties the buffer between rows, so it holds all four, numbered 2 to 5, one straight
    // after the other.
    QCOMPARE(QByteArray::fromStdString(rows.buffer()),
             QByteArray(R"(<row r="2"><c r="A2" t="inlineStr"><is><t>DC</t></is></c>)"
                        R"(<c r="C2" t="inlineStr"><is><t>V</t></is></c></row>)"
                        R"(<row r="3"><c r="A3" t="inlineStr"><is><t>DC</t></is></c>)"
                        R"(<c r="C3" t="inlineStr"><is><t>V</t></is></c></row>)"
                        R"(<row r="4"><c r="A4" t="inlineStr"><is><t>DC</t></is></c>)"
                        R"(<c r="C4" t="inlineStr"><is><t>mV</t></is></c></row>)"
                        R"(<row r="5"><c r="A5" t="inlineStr"><is><t>DC</t></is></c>)"
                        R"(<c r="C5" t="inlineStr"><is><t>V</t></is></c></row>)"));
}

QTEST_GUILESS_MAIN(TestXlsxSheetRows)
#include "tst_xlsxsheetrows.moc"
