// SPDX-License-Identifier: GPL-3.0-or-later
#include "xlsxcells.h"

#include <QTest>

#include <cmath>

// How grid texts and stamps become .xlsx cells: the number reading, the
// number formats, the date and time formats and the stamps a sheet holds.
class TestXlsxCells : public QObject
{
    Q_OBJECT

private slots:
    void numbers_data();
    void numbers();
    void numberFormats_data();
    void numberFormats();
    void stampFormats_data();
    void stampFormats();
    void stampKinds_data();
    void stampKinds();
};

// A number is an optional minus, digits, and optionally a separator with digits after it; nothing
// may follow. The decimals are the digits after the separator, so "-700.0" gives -700 with 1
// decimal, and the cell can later show the same digits as the grid. In refused rows the value and
// decimals are only fillers.
void TestXlsxCells::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::newRow("three decimals") << "1.234" << true << 1.234 << 3;
    QTest::newRow("whole") << "600" << true << 600.0 << 0;
    QTest::newRow("negative") << "-700.0" << true << -700.0 << 1;
    QTest::newRow("negative below one") << "-0.005" << true << -0.005 << 3;
    // The grid writes numbers in the user's locale, so a comma and the Arabic separator count as a
    // decimal point too.
    QTest::newRow("decimal comma") << "12,34" << true << 12.34 << 2;
    QTest::newRow("Arabic separator") << "0٫123" << true << 0.123 << 3;
    QTest::newRow("zero") << "0.000" << true << 0.0 << 3;
    QTest::newRow("overload OL.") << "OL." << false << 0.0 << 0;
    QTest::newRow("overload .OL") << ".OL" << false << 0.0 << 0;
    QTest::newRow("overload O.L") << "O.L" << false << 0.0 << 0;
    QTest::newRow("dashes") << "---" << false << 0.0 << 0;
    QTest::newRow("five dashes") << "-----" << false << 0.0 << 0;
    QTest::newRow("placeholder") << "--.---" << false << 0.0 << 0;
    QTest::newRow("empty") << "" << false << 0.0 << 0;
    QTest::newRow("minus alone") << "-" << false << 0.0 << 0;
    QTest::newRow("point without decimals") << "12." << false << 0.0 << 0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0 << 0;
    QTest::newRow("trailing blank") << "12 " << false << 0.0 << 0;
}

void TestXlsxCells::numbers()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, value);
    QFETCH(int, decimals);
    const auto number = XlsxCells::number(text);
    QCOMPARE(number.has_value(), isNumber);
    // Only a result that holds a value may be dereferenced.
    if (isNumber) {
        QCOMPARE(number->value, value);
        QCOMPARE(number->decimals, decimals);
    }
}

// One zero per decimal keeps trailing zeros visible: 1.5 in the format "0.000" shows as 1.500.
// Without decimals there is no point either.
void TestXlsxCells::numberFormats_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("0") << 0 << QByteArray("0");
    QTest::newRow("1") << 1 << QByteArray("0.0");
    QTest::newRow("3") << 3 << QByteArray("0.000");
}

void TestXlsxCells::numberFormats()
{
    QFETCH(int, decimals);
    QFETCH(QByteArray, format);
    QCOMPARE(XlsxCells::numberFormat(decimals), format);
}

void TestXlsxCells::stampFormats_data()
{
    QTest::addColumn<QString>("qt");
    QTest::addColumn<QByteArray>("xlsx");
    // Qt tells months (M) from minutes (m) by case; a sheet format writes both as m and tells them
    // apart by the hours or seconds next to them.
    QTest::newRow("US date") << "M/d/yyyy" << QByteArray("m/d/yyyy");
    QTest::newRow("UK date") << "dd/MM/yyyy" << QByteArray("dd/mm/yyyy");
    QTest::newRow("German date") << "dd.MM.yyyy" << QByteArray("dd.mm.yyyy");
    QTest::newRow("ISO date") << "yyyy-MM-dd" << QByteArray("yyyy-mm-dd");
    QTest::newRow("two-digit year") << "d/M/yy" << QByteArray("d/m/yy");
    QTest::newRow("24-hour time") << "HH:mm:ss" << QByteArray("hh:mm:ss");
    QTest::newRow("12-hour time") << "h:mm:ss AP" << QByteArray("h:mm:ss AM/PM");
    QTest::newRow("lower-case mark") << "h:mm:ss ap" << QByteArray("h:mm:ss AM/PM");
    QTest::newRow("milliseconds") << "HH:mm:ss.zzz" << QByteArray("hh:mm:ss.000");
    // Qt quotes literal text in single quotes, a sheet format in double quotes. The quoted h must
    // not turn into an hour.
    QTest::newRow("quoted text") << "H 'h' mm" << QByteArray("h \"h\" mm");
    // Two single quotes in Qt stand for one literal quote, which the sheet format escapes with a
    // backslash.
    QTest::newRow("quote") << "d''M" << QByteArray("d\\'m");
    // The blank before the zone goes with it, so that no format ends in a blank.
    QTest::newRow("time zone dropped") << "HH:mm:ss t" << QByteArray("hh:mm:ss");
    QTest::newRow("other letters escaped") << "yyyy年M月d日" << QByteArray("yyyy\\年m\\月d\\日");
    QTest::newRow("narrow blank escaped")
        << QStringLiteral("h:mm:ss\u202FAP") << QByteArray("h:mm:ss\\\u202FAM/PM");
}

void TestXlsxCells::stampFormats()
{
    QFETCH(QString, qt);
    QFETCH(QByteArray, xlsx);
    QCOMPARE(XlsxCells::stampFormat(qt), xlsx);
}

void TestXlsxCells::stampKinds_data()
{
    QTest::addColumn<double>("dayCount");
    QTest::addColumn<int>("kind");
    using S = XlsxCells::Stamp;
    // Day counts from 0 up to but not including 1 are a time alone. From 61 on, a whole number is
    // a date and a fraction makes it both.
    QTest::newRow("midnight") << 0.0 << int(S::Time);
    QTest::newRow("half past two") << 14.5 / 24 << int(S::Time);
    QTest::newRow("a day") << 45293.0 << int(S::Date);
    QTest::newRow("a day at noon") << 45293.5 << int(S::DateTime);
    QTest::newRow("1 March 1900") << 61.0 << int(S::Date);
    // Sheets count a 29 February 1900 that never was, as day 60. Day counts agree with theirs only
    // from 61, 1 March 1900, on; an earlier stamp would show a wrong day and therefore stays text.
    QTest::newRow("28 February 1900") << 60.0 << int(S::Text);
    QTest::newRow("31 December 1899, 6:00") << 1.25 << int(S::Text);
    QTest::newRow("before 1899") << -1.25 << int(S::Text);
    // The last day a sheet can show, 31 December 9999; one day more is text again.
    QTest::newRow("last day of 9999") << 2958465.0 << int(S::Date);
    QTest::newRow("year 10000") << 2958466.0 << int(S::Text);
    // Comparisons with NaN are false, so a range check has to be written such that NaN falls out
    // of it.
    QTest::newRow("not a number") << qQNaN() << int(S::Text);
    QTest::newRow("infinite") << qInf() << int(S::Text);
}

void TestXlsxCells::stampKinds()
{
    QFETCH(double, dayCount);
    QFETCH(int, kind);
    QCOMPARE(int(XlsxCells::stampKind(dayCount)), kind);
}

// The functions under test need no application object, so none is created.
QTEST_APPLESS_MAIN(TestXlsxCells)
#include "tst_xlsxcells.moc"
