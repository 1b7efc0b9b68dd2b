// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdlg.h"
#include "exportit.h"
#include "scriptedprompter.h"

#include <QTest>

// The save dialog's rules without a dialog: filter conversion, pairs, and
// what the caller gets back on confirmation and on cancel.
class TestCdlg : public QObject
{
    Q_OBJECT

private slots:
    void convertFilter_data();
    void convertFilter();
    void filterPair_data();
    void filterPair();
    void nameFilters_data();
    void nameFilters();
    void confirmedSaveFillsTheOutputs();
    void cancelClearsTheOutputs();
};

namespace {
const QChar Nul(0);
// The text comes in by value, so the replacement works on a copy. No table text may need a real
// tilde, since each one turns into a NUL.
QString withNuls(QString text)
{
    return text.replace(u'~', Nul);
}
} // namespace

void TestCdlg::convertFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("converted"); // "~" stands for NUL
    QTest::newRow("the export's filter") << QStringLiteral("Excel Workbook (*.xls)|*.xls")
                                         << QStringLiteral("Excel Workbook (*.xls)~*.xls~~");
    // A colon parts texts just as a bar does: "Logs:*.mas|All:*.*" gives four texts, with two NULs
    // after the last one.
    QTest::newRow("colon splits too")
        << QStringLiteral("Logs:*.mas|All:*.*") << QStringLiteral("Logs~*.mas~All~*.*~~");
    QTest::newRow("empty") << QString() << QStringLiteral("~~");
}

void TestCdlg::convertFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, converted);
    QCOMPARE(CDLG::convertFilter(filter), withNuls(converted));
}

void TestCdlg::filterPair_data()
{
    QTest::addColumn<QString>("converted");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("pair");
    // Pairs count from 1: the first is "Workbook" with "*.xls", the second "CSV" with "*.csv". The
    // NUL inside a pair stays, the one after it is left out.
    const QString two = QStringLiteral("Workbook~*.xls~CSV~*.csv~~");
    QTest::newRow("first") << two << 1 << QStringLiteral("Workbook~*.xls");
    QTest::newRow("second") << two << 2 << QStringLiteral("CSV~*.csv");
    // A description without a pattern makes no pair, so the result is empty rather than the lone
    // text.
    QTest::newRow("no NUL at all") << QStringLiteral("Workbook") << 1 << QString();
    QTest::newRow("pattern without closing NUL")
        << QStringLiteral("Workbook~*.xls") << 1 << QStringLiteral("Workbook~*.xls");
    QTest::newRow("past the last") << QStringLiteral("Workbook~*.xls") << 2 << QString();
}

void TestCdlg::filterPair()
{
    QFETCH(QString, converted);
    QFETCH(int, n);
    QFETCH(QString, pair);
    QCOMPARE(CDLG::FilterPair(withNuls(converted), n), withNuls(pair));
}

void TestCdlg::nameFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("nameFilters");
    QTest::newRow("description names its pattern")
        << QStringLiteral("Excel Workbook (*.xls)|*.xls|CSV (*.csv)|*.csv")
        << QStringList {"Excel Workbook (*.xls)", "CSV (*.csv)"};
    // This row takes the real ExportFilter constant, so changing its wording or the order of its
    // formats fails here.
    QTest::newRow("the export's filter")
        << QString::fromLatin1(ExportFilter)
        << QStringList {"Excel Workbook (*.xls)", "Excel Workbook 2007+ (*.xlsx)",
                        "Comma-separated values (*.csv)", "Analysis CSV (*.csv)"};
    // A description that doesn't show its pattern gets it in brackets: "*.mas;*.MAS" is joined by
    // a blank instead of the semicolon, and "*.*" turns into "*".
    QTest::newRow("patterns added") << QStringLiteral("Logs|*.mas;*.MAS|All files|*.*")
                                    << QStringList {"Logs (*.mas *.MAS)", "All files (*)"};
}

void TestCdlg::nameFilters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, nameFilters);
    // nameFilters() is given the NUL-parted form, so a change in convertFilter() can fail this
    // test too.
    QCOMPARE(CDLG::nameFilters(CDLG::convertFilter(filter)), nameFilters);
}

void TestCdlg::confirmedSaveFillsTheOutputs()
{
    ScriptedPrompter prompter;
    // The scripted answer counts filters from 0, so 1 picks the CSV filter.
    prompter.choose(QStringLiteral("/data/run 3.csv"), 1);
    CDLG dlg(prompter);
    QString fileName;
    QString title;
    QString filter = QStringLiteral("Excel Workbook (*.xls)|*.xls|CSV (*.csv)|*.csv");
    // The caller's index counts from 1 while the request's counts from 0: this 1 is asked as 0,
    // and the scripted 1 comes back as 2.
    int index = 1;
    int flags = 0x20 | 0x40 | 0x800;
    QVERIFY(dlg.VBGetSaveFileName(fileName, title, true, filter, index, QStringLiteral("/data"),
                                  QStringLiteral("Export to:"), QStringLiteral("*.xls"), -1,
                                  flags));
    // A failed QCOMPARE leaves the test function, so front() below is not reached with an empty
    // list.
    QCOMPARE(prompter.asked.size(), 1);
    const Prompter::FileRequest &asked = prompter.asked.front().request;
    QCOMPARE(asked.mode, Prompter::FileRequest::Save);
    QCOMPARE(asked.filters, QStringList({"Excel Workbook (*.xls)", "CSV (*.csv)"}));
    QCOMPARE(asked.filterIndex, 0);
    QCOMPARE(asked.directory, QStringLiteral("/data"));
    QCOMPARE(asked.title, QStringLiteral("Export to:"));
    QCOMPARE(asked.defaultSuffix, QStringLiteral("xls"));
    QVERIFY(asked.confirmOverwrite);

    QCOMPARE(dlg.APIReturn(), 1);
    QCOMPARE(fileName, QStringLiteral("/data/run 3.csv"));
    QCOMPARE(title, QStringLiteral("run 3.csv"));
    QCOMPARE(index, 2);
    // The filter argument goes both ways: the whole list goes in, and the chosen pair comes back
    // with a NUL between its texts and none at the end.
    QCOMPARE(filter, withNuls(QStringLiteral("CSV (*.csv)~*.csv")));
    // Overwrite prompt and hidden read-only box; no hook, no template.
    QCOMPARE(flags, 0x2 | 0x4 | 0x800);
}

void TestCdlg::cancelClearsTheOutputs()
{
    ScriptedPrompter prompter;
    prompter.cancelDialog();
    CDLG dlg(prompter);
    // The outputs start filled, so the checks below can tell clearing from leaving alone.
    QString fileName = QStringLiteral("left over.xls");
    QString title = QStringLiteral("left over.xls");
    QString filter = QStringLiteral("Excel Workbook (*.xls)|*.xls");
    int index = 1;
    int flags = 0x800;
    QVERIFY(!dlg.VBGetSaveFileName(fileName, title, true, filter, index, QString(), QString(),
                                   QString(), -1, flags));
    QCOMPARE(dlg.APIReturn(), 0);
    QCOMPARE(fileName, QString());
    QCOMPARE(title, QString());
    QCOMPARE(filter, QString());
    QCOMPARE(index, 0);
    // Even 0x800, which a confirmed save hands back, is dropped on cancel.
    QCOMPARE(flags, 0);
}

QTEST_GUILESS_MAIN(TestCdlg)
#include "tst_cdlg.moc"
