/*
 * Fills a log grid from the meter panel and compares the resulting cells, row counts and signals.
 * In the tests that add readings, ShowReading puts a record on the panel first and AddGridRow then
 * copies the panel's texts into a row, so that order matters. Two row counts are in play: grid
 * rows count the headings as row 0, while the Qt model's rows start beneath them, so grid row 1 is
 * model row 0. The texts depend on the process-wide default locale, which init() sets again before
 * each test.
 */
#include "loggridmodel.h"
#include "panelstate.h"
#include "showreading.h"
#include "testrecords.h"

#include <QSignalSpy>
#include <QTest>

class TestLogGridModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startUpLayout();
    void rowsCopyThePanel_data();
    void rowsCopyThePanel();
    void functionAboveElevenCopiesWhatThePanelStillShows();
    void decimalSeparatorFollowsTheLocale();
    void scrollsFromTheTwentyThirdReading();
    void resetReturnsToStartUp();

private:
    QStringList row(const LogGridModel &grid, int gridRow) const;
};

void TestLogGridModel::init()
{
    // QtTest calls init() before each test function and data row, which undoes the German locale
    // set by decimalSeparatorFollowsTheLocale().
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

QStringList TestLogGridModel::row(const LogGridModel &grid, int gridRow) const
{
    QStringList cells;
    for (int c = 0; c < LogGridModel::ColumnCount; ++c)
        cells << grid.cellText(gridRow, c);
    return cells;
}

void TestLogGridModel::startUpLayout()
{
    LogGridModel grid;
    QCOMPARE(grid.gridRowCount(), 2);
    QCOMPARE(grid.rowCount(), 1); // the empty row; headings are the header
    QCOMPARE(grid.columnCount(), 7);
    // The trailing blanks belong to the headings: each heading is as long as its column is wide,
    // such as "Func " with 5 characters.
    QCOMPARE(
        row(grid, 0),
        QStringList({"Func ", "MainDisp", "Unit", "SubDisp", "Unit", "Time    ", "Date      "}));
    QCOMPARE(row(grid, 1), QStringList(7, QString()));

    const QList<int> widths {5, 8, 4, 7, 4, 8, 10};
    for (int c = 0; c < 7; ++c) {
        QCOMPARE(LogGridModel::columnWidthChars(c), widths[c]);
        QCOMPARE(grid.headerData(c, Qt::Horizontal).toString(), grid.cellText(0, c));
        // An invalid variant leaves the alignment to the view; the two reading columns, 1 and 3,
        // ask for the right.
        const auto align = grid.data(grid.index(0, c), Qt::TextAlignmentRole);
        if (c == 1 || c == 3)
            QCOMPARE(align.value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignTop);
        else
            QVERIFY(!align.isValid());
    }
}

void TestLogGridModel::rowsCopyThePanel_data()
{
    QTest::addColumn<ReadingRecord>("record");
    QTest::addColumn<QStringList>("cells");
    // Dates are day counts and times are fractions of a day: 14.5 / 24 is 2:30 PM. Day 0 is 30
    // December 1899, so a time stamp of 1.25 comes out as 6:00 AM on 31 December 1899.
    const double date = 45293.0, time = 14.5 / 24;
    QTest::newRow("DC volts") << TestRecords::make(10, 1, 0, 1234, 0, 2, date, time)
                              << QStringList {"DC",  "1.234",      "V",       "---",
                                              "---", "2:30:00 PM", "1/2/2024"};
    QTest::newRow("overload is trimmed")
        << TestRecords::make(4, 1, 0, 7000, 0, 0, date, time)
        << QStringList {"Res", ".OL", "kΩ", "---", "---", "2:30:00 PM", "1/2/2024"};
    QTest::newRow("non-contact voltage")
        << TestRecords::make(7, 0, 0, 0, 0, 0, date, time)
        << QStringList {"NCV", "-----", "---", "---", "---", "2:30:00 PM", "1/2/2024"};
    QTest::newRow("AC with frequency")
        << TestRecords::make(0, 0, 2, 123, 1500, 0, date, time)
        << QStringList {"AC", "12.3", "A", "1.500", "kHz", "2:30:00 PM", "1/2/2024"};
    // A main count of -7000 is still shown as a number, while the positive secondary count 6001 is
    // an overload.
    QTest::newRow("secondary overload keeps no blanks")
        << TestRecords::make(2, 3, 2, -7000, 6001, 0, date, time)
        << QStringList {"AC", "-700.0", "V", ".OL", "kHz", "2:30:00 PM", "1/2/2024"};
    // Stamps the clock never writes, as a foreign file may hold them.
    QTest::newRow("odd stamps")
        << TestRecords::make(11, 0, 0, 2001, 0, 0, 45293.5, 1.25)
        << QStringList {
               "Diode", ".OL", "V", "---", "---", "12/31/1899 6:00:00 AM", "1/2/2024 12:00:00 PM"};
    // Stamps that are no number or far out of range give empty cells; the reading itself is still
    // entered.
    QTest::newRow("invalid stamps") << TestRecords::make(11, 0, 0, -5, 0, 0, qQNaN(), 1e300)
                                    << QStringList {"Diode", "-0.005", "V", "---", "---", "", ""};
}

void TestLogGridModel::rowsCopyThePanel()
{
    QFETCH(ReadingRecord, record);
    QFETCH(QStringList, cells);
    LogGridModel grid;
    PanelState panel;
    QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);
    ShowReading(panel, record);
    // False means that the grid need not scroll yet.
    QVERIFY(!grid.AddGridRow(panel, record));
    QCOMPARE(grid.gridRowCount(), 3);
    QCOMPARE(row(grid, 1), cells);
    // The empty row stays last: the reading goes in before it, at model row 0, which is the
    // signal's second argument.
    QCOMPARE(row(grid, 2), QStringList(7, QString()));
    QCOMPARE(grid.data(grid.index(0, 1)).toString(), cells[1]);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted[0][1].toInt(), 0);
}

void TestLogGridModel::functionAboveElevenCopiesWhatThePanelStillShows()
{
    LogGridModel grid;
    PanelState panel;
    const ReadingRecord first = TestRecords::make(6, 0, 5, 1234, 500);
    const ReadingRecord unknown = TestRecords::make(12, 0, 0, 99, 99, 2, 45294.0, 0.25);
    // Both records go through one panel. Function 12 leaves the texts of the first reading
    // standing, apart from the function name, so its counts of 99 do not appear; date and time do
    // come from the second record.
    for (const auto &r : {first, unknown}) {
        ShowReading(panel, r);
        grid.AddGridRow(panel, r);
    }
    QCOMPARE(row(grid, 2),
             QStringList({"", "1.234", "MHz", "50.0", "%", "6:00:00 AM", "1/3/2024"}));
}

void TestLogGridModel::decimalSeparatorFollowsTheLocale()
{
    // Set before the panel and grid are made, so that the texts they build use the comma, the
    // 24-hour clock and the day-first date.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    LogGridModel grid;
    PanelState panel;
    const ReadingRecord r = TestRecords::make(0, 0, 2, -123, 1500, 0, 45293.0, 14.5 / 24);
    ShowReading(panel, r);
    grid.AddGridRow(panel, r);
    QCOMPARE(row(grid, 1),
             QStringList({"AC", "-12,3", "A", "1,500", "kHz", "14:30:00", "02.01.2024"}));
}

void TestLogGridModel::scrollsFromTheTwentyThirdReading()
{
    LogGridModel grid;
    PanelState panel;
    const ReadingRecord r = TestRecords::make(3, 0, 0, 10);
    for (int n = 1; n <= 24; ++n) {
        ShowReading(panel, r);
        // The answer turns true with the 23rd reading, when the grid has 25 rows with headings and
        // empty row, and stays true for the 24th.
        QCOMPARE(grid.AddGridRow(panel, r), n >= 23);
        QCOMPARE(grid.gridRowCount(), n + 2);
    }
}

void TestLogGridModel::resetReturnsToStartUp()
{
    LogGridModel grid;
    PanelState panel;
    const ReadingRecord r = TestRecords::make(11, 0, 0, 2000);
    for (int n = 0; n < 3; ++n) {
        ShowReading(panel, r);
        grid.AddGridRow(panel, r);
    }
    // Three readings, the headings and the empty row.
    QCOMPARE(grid.gridRowCount(), 5);
    QSignalSpy reset(&grid, &QAbstractItemModel::modelReset);
    grid.reset();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(grid.gridRowCount(), 2);
    QCOMPARE(row(grid, 1), QStringList(7, QString()));
    QCOMPARE(grid.cellText(0, 0), QStringLiteral("Func "));
}

QTEST_GUILESS_MAIN(TestLogGridModel)
#include "tst_loggridmodel.moc"
