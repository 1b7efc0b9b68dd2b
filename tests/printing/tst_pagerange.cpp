// SPDX-License-Identifier: GPL-3.0-or-later
#include "pagerange.h"

#include <QTest>

// Checks the page arithmetic behind the print dialog without any window, mostly as tables of input
// and expected result. The groups follow the path of a request: readings give a page count, typed
// keys are filtered into a range text, the text and the count give a list of pages, and each page
// gives the records it covers. Pages are doubles throughout, because a fraction such as 1.5 is a
// valid page.
class TestPageRange : public QObject
{
    Q_OBJECT

private slots:
    void pageCounts_data();
    void pageCounts();
    void keyFilter_data();
    void keyFilter();
    void keyFilterLooksAtTheTrimmedText();
    void ranges_data();
    void ranges();
    void spans_data();
    void spans();
};

void TestPageRange::pageCounts_data()
{
    QTest::addColumn<int>("readings");
    QTest::addColumn<int>("listPages");
    QTest::addColumn<int>("trendPages");

    // The count is whole pages plus one, so it is never 0: 47 / 48 + 1 = 1, 48 / 48 + 1 = 2 and 99
    // / 48 + 1 = 3.
    QTest::newRow("empty log") << 0 << 1 << 1;
    QTest::newRow("47") << 47 << 1 << 1;
    QTest::newRow("48 fills a list page") << 48 << 2 << 1;
    QTest::newRow("50") << 50 << 2 << 1;
    // The halves show that the division is cut off, not rounded: 72 / 48 is 1.5 and gives 1 + 1 =
    // 2 pages, where rounding up would give 3.
    QTest::newRow("72 is one and a half list pages") << 72 << 2 << 1;
    QTest::newRow("99") << 99 << 3 << 1;
    QTest::newRow("100 fills a trend page") << 100 << 3 << 2;
    QTest::newRow("120 is two and a half list pages") << 120 << 3 << 2;
    QTest::newRow("150 is one and a half trend pages") << 150 << 4 << 2;
    QTest::newRow("250") << 250 << 6 << 3;
}

void TestPageRange::pageCounts()
{
    QFETCH(int, readings);
    QFETCH(int, listPages);
    QFETCH(int, trendPages);
    QCOMPARE(pageCount(readings, ListRowsPerPage), listPages);
    QCOMPARE(pageCount(readings, TrendRecordsPerPage), trendPages);
}

void TestPageRange::keyFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");

    QTest::newRow("0 in an empty box") << "0"
                                       << "";
    QTest::newRow("10") << "10"
                        << "10";
    QTest::newRow("1,10") << "1,10"
                          << "1,10";
    QTest::newRow("1,0") << "1,0"
                         << "1,0";
    QTest::newRow(", after ,") << "1,,2"
                               << "1,2";
    QTest::newRow(", first") << ",1"
                             << "1";
    QTest::newRow("- after ,") << "1,-2"
                               << "1,2";
    QTest::newRow("- first") << "-1"
                             << "1";
    QTest::newRow("- after -") << "1--2"
                               << "1-2";
    // Unlike a minus after a comma, a comma after a minus is accepted, which allows open ranges.
    QTest::newRow(", after -") << "1-,2"
                               << "1-,2";
    QTest::newRow("ranges") << "1,3-4,5-"
                            << "1,3-4,5-";
    QTest::newRow("a second .") << "1.5."
                                << "1.5";
    // One point is allowed in the whole text, not one for each number. The second is dropped and
    // the 5 after it stays, so 4.5 turns into 45.
    QTest::newRow("a second . anywhere") << "1,2.3,4.5"
                                         << "1,2.3,45";
    QTest::newRow(". first") << ".5"
                             << ".5";
    QTest::newRow("spaces and letters") << "1 a2b"
                                        << "12";
    QTest::newRow("other signs") << "1+2;3/4"
                                 << "1234";
    QTest::newRow("backspace") << "12\b3"
                               << "13";
    QTest::newRow("backspace to empty, then 0") << "1\b0"
                                                << "";
    QTest::newRow("backspace in an empty box") << "\b1"
                                               << "1";
}

// Plays the keys one at a time as a text box would, so every key is judged against what the
// earlier ones left.
void TestPageRange::keyFilter()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QString box;
    for (const QChar key : typed) {
        if (!pageRangeKeyAccepted(box, key))
            continue;
        // Backspace has to pass the filter as well. In an empty box chop() does nothing.
        if (key == u'\b')
            box.chop(1);
        else
            box += key;
    }
    QCOMPARE(box, text);
}

void TestPageRange::keyFilterLooksAtTheTrimmedText()
{
    // Spaces alone count as an empty box, where 0 may not be typed.
    QVERIFY(!pageRangeKeyAccepted(QStringLiteral("  "), u'0'));
    QVERIFY(!pageRangeKeyAccepted(QStringLiteral(" "), u','));
    QVERIFY(!pageRangeKeyAccepted(QStringLiteral("1, "), u','));
    QVERIFY(!pageRangeKeyAccepted(QStringLiteral("1, "), u'-'));
    QVERIFY(!pageRangeKeyAccepted(QStringLiteral("2- "), u'-'));
    // Trimmed, the text ends in 2, and a minus may follow a digit.
    QVERIFY(pageRangeKeyAccepted(QStringLiteral("2 "), u'-'));
    // A pasted point counts wherever it is.
    QVERIFY(!pageRangeKeyAccepted(QStringLiteral(" . "), u'.'));
    QVERIFY(!pageRangeKeyAccepted(QStringLiteral("1"), u' '));
    QVERIFY(!pageRangeKeyAccepted(QStringLiteral("1"), QChar(0x16))); // Ctrl+V
    QVERIFY(!pageRangeKeyAccepted(QStringLiteral("1"), QChar(0x0663))); // another digit 3
}

using Pages = QList<double>;

void TestPageRange::ranges_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<Pages>("pages");

    QTest::newRow("1,3-4") << "1,3-4" << 5 << Pages {1, 3, 4};
    // An open range does not run on to the last page.
    QTest::newRow("2- is page 2 alone") << "2-" << 3 << Pages {2};
    QTest::newRow("7 of 3 pages") << "7" << 3 << Pages {};
    QTest::newRow("4-2") << "4-2" << 3 << Pages {};
    // A single page is checked against the upper end only, so 0 stays while 7 of 3 pages is
    // dropped.
    QTest::newRow("1,0") << "1,0" << 3 << Pages {1, 0};
    QTest::newRow("1.5") << "1.5" << 3 << Pages {1.5};
    // The end is cut to the page count, so a huge number cannot produce a huge list. The next row
    // goes beyond the range of a 32-bit int.
    QTest::newRow("1-2000000000") << "1-2000000000" << 3 << Pages {1, 2, 3};
    QTest::newRow("1-99999999999999") << "1-99999999999999" << 2 << Pages {1, 2};
    QTest::newRow("all written out") << "1-3" << 3 << Pages {1, 2, 3};
    QTest::newRow("a range past the end") << "2-5" << 3 << Pages {2, 3};
    QTest::newRow("order and repeats kept") << "3,1,3,2-3" << 5 << Pages {3, 1, 3, 2, 3};
    QTest::newRow("a second - ignored") << "1-3-5" << 9 << Pages {1, 2, 3};
    QTest::newRow("spaces around") << " 2 , 3 - 4 " << 5 << Pages {2, 3, 4};
    // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. A single page such as 1.5
    // is left unrounded.
    QTest::newRow("range ends to even") << "2.5-3.5" << 9 << Pages {2, 3, 4};
    QTest::newRow("a page past the count") << "3.5" << 3 << Pages {};
    QTest::newRow("empty box") << "" << 3 << Pages {};
    QTest::newRow("a trailing comma") << "1," << 3 << Pages {1};
    // Before a comma an open range gives no page, unlike "2-" at the end of the text.
    QTest::newRow("3- between commas") << "3-,1" << 5 << Pages {1};
    QTest::newRow("no number") << "a,.,-" << 5 << Pages {};
}

void TestPageRange::ranges()
{
    QFETCH(QString, range);
    QFETCH(int, pageCount);
    QFETCH(Pages, pages);
    QCOMPARE(pagesInRange(range, pageCount), pages);
}

// First and last count records from 0 and both are included. A last that is one less than first
// means that the page has no records.
void TestPageRange::spans_data()
{
    QTest::addColumn<PrintForm>("form");
    QTest::addColumn<double>("page");
    QTest::addColumn<int>("readings");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");

    const PrintForm list = PrintForm::List;
    const PrintForm trend = PrintForm::Trend;
    QTest::newRow("list 1 of 100") << list << 1.0 << 100 << 0 << 47;
    QTest::newRow("list 2 of 100") << list << 2.0 << 100 << 48 << 95;
    // Record 100 does not exist: on its last page the list runs one row past the readings, to the
    // grid's empty row.
    QTest::newRow("list 3 of 100: to the empty row") << list << 3.0 << 100 << 96 << 100;
    QTest::newRow("list 2 of 48: the empty row") << list << 2.0 << 48 << 48 << 48;
    QTest::newRow("list 1 of an empty log") << list << 1.0 << 0 << 0 << 0;
    // Page 0 would span records -48 to -1. The start is raised to 0 and the end stays, which
    // leaves nothing to print.
    QTest::newRow("list page 0: headings only") << list << 0.0 << 100 << 0 << -1;
    // (1.5 - 1) * 48 = 24 is the first record, and 48 rows end at 71.
    QTest::newRow("list page 1.5: grid rows 25 to 72") << list << 1.5 << 200 << 24 << 71;
    QTest::newRow("trend 1 of 250") << trend << 1.0 << 250 << 0 << 99;
    QTest::newRow("trend 3 of 250") << trend << 3.0 << 250 << 200 << 249;
    // pageCount() gives two trend pages for 100 readings, and the second one is this page without
    // records.
    QTest::newRow("trend 2 of 100: no record") << trend << 2.0 << 100 << 100 << 99;
    QTest::newRow("trend 1 of an empty log") << trend << 1.0 << 0 << 0 << -1;
}

void TestPageRange::spans()
{
    QFETCH(PrintForm, form);
    QFETCH(double, page);
    QFETCH(int, readings);
    QFETCH(int, first);
    QFETCH(int, last);
    const PageSpan span = pageSpan(form, page, readings);
    QCOMPARE(span.first, first);
    QCOMPARE(span.last, last);
}

// Only text and numbers are tested, so an application object without a GUI will do.
QTEST_GUILESS_MAIN(TestPageRange)
#include "tst_pagerange.moc"
