// SPDX-License-Identifier: GPL-3.0-or-later
#include "loggridmodel.h"
#include "panelstate.h"
#include "showreading.h"
#include "testrecords.h"

#include <QSignalSpy>
#include <QTest>

// Checks the log grid from its start-up layout through added readings to reset. A test decodes a
// record into a PanelState with ShowReading and then hands both to AddGridRow, so the row takes
// its values from the panel and its stamps from the record; the order of the two calls matters.
// Grid rows count the headings as row 0 and end with an empty row, while the model's own rows
// leave the headings out. Cells are read singly through cellText or by whole rows through
// rowTexts, and both must agree. The default locale is shared by the tests and set again before
// each.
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
    void stampsInLocales_data();
    void stampsInLocales();
    void rowTextsReuseOneBuffer();
    void scrollsFromTheTwentyThirdReading();
    void resetReturnsToStartUp();

private:
    QStringList row(const LogGridModel &grid, int gridRow) const;
};

// Qt Test calls this before every test function and every data row, so a locale set by one test,
// such as the German one, can't reach the next.
void TestLogGridModel::init()
{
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
    QCOMPARE(
        row(grid, 0),
        QStringList({"Func ", "MainDisp", "Unit", "SubDisp", "Unit", "Time    ", "Date      "}));
    QCOMPARE(row(grid, 1), QStringList(7, QString()));

    // Each width is the length of its heading with the trailing blanks counted: "SubDisp" is 7,
    // the padded time heading 8 and the padded date heading 10.
    const QList<int> widths {5, 8, 4, 7, 4, 8, 10};
    for (int c = 0; c < 7; ++c) {
        QCOMPARE(LogGridModel::columnWidthChars(c), widths[c]);
        QCOMPARE(grid.headerData(c, Qt::Horizontal).toString(), grid.cellText(0, c));
        // Only the two value columns carry an alignment. The others must give an invalid variant,
        // which leaves the choice to the view.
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
    // Dates count days, with 45293 as 2 January 2024, and times are fractions of a day, so 14.5 /
    // 24 is 14:30.
    const double date = 45293.0, time = 14.5 / 24;
    QTest::newRow("DC volts") << TestRecords::make(10, 1, 0, 1234, 0, 2, date, time)
                              << QStringList {"DC",  "1.234",      "V",       "---",
                                              "---", "2:30:00 PM", "1/2/2024"};
    // 7000 is above the range's limit of 6000. The panel then holds the overload text with blanks
    // around it, and the grid must drop them.
    QTest::newRow("overload is trimmed")
        << TestRecords::make(4, 1, 0, 7000, 0, 0, date, time)
        << QStringList {"Res", ".OL", "kΩ", "---", "---", "2:30:00 PM", "1/2/2024"};
    QTest::newRow("non-contact voltage")
        << TestRecords::make(7, 0, 0, 0, 0, 0, date, time)
        << QStringList {"NCV", "-----", "---", "---", "---", "2:30:00 PM", "1/2/2024"};
    QTest::newRow("AC with frequency")
        << TestRecords::make(0, 0, 2, 123, 1500, 0, date, time)
        << QStringList {"AC", "12.3", "A", "1.500", "kHz", "2:30:00 PM", "1/2/2024"};
    QTest::newRow("secondary overload keeps no blanks")
        << TestRecords::make(2, 3, 2, -7000, 6001, 0, date, time)
        << QStringList {"AC", "-700.0", "V", ".OL", "kHz", "2:30:00 PM", "1/2/2024"};
    // Stamps the clock never writes, as a foreign file may hold them.
    QTest::newRow("odd stamps")
        << TestRecords::make(11, 0, 0, 2001, 0, 0, 45293.5, 1.25)
        << QStringList {
               "Diode", ".OL", "V", "---", "---", "12/31/1899 6:00:00 AM", "1/2/2024 12:00:00 PM"};
    // A stamp that is not a number or lies far out of range gives an empty cell, and the value
    // cells of the row are still filled.
    QTest::newRow("invalid stamps") << TestRecords::make(11, 0, 0, -5, 0, 0, qQNaN(), 1e300)
                                    << QStringList {"Diode", "-0.005", "V", "---", "---", "", ""};
}

void TestLogGridModel::rowsCopyThePanel()
{
    QFETCH(ReadingRecord, record);
    QFETCH(QStringList, cells);
    LogGridModel grid;
    PanelState panel;
    // Connected before the row is added, or the insertion would be missed.
    QSignalSpy inserted(&grid, &QAbstractItemModel::rowsInserted);
    ShowReading(panel, record);
    QVERIFY(!grid.AddGridRow(panel, record));
    QCOMPARE(grid.gridRowCount(), 3);
    QCOMPARE(row(grid, 1), cells);
    QCOMPARE(row(grid, 2), QStringList(7, QString()));
    // Model row 0 is grid row 1, as the headings aren't a model row.
    QCOMPARE(grid.data(grid.index(0, 1)).toString(), cells[1]);
    LogGridModel::RowTexts texts;
    grid.rowTexts(1, texts, u'|');
    for (int c = 0; c < LogGridModel::ColumnCount; ++c)
        QCOMPARE(texts.cell(c), cells[c]);
    QCOMPARE(texts.line(), cells.join(u'|'));
    QCOMPARE(inserted.count(), 1);
    // Argument 1 of the signal is the first inserted row. It is 0 because the reading goes in
    // above the empty row, not after it.
    QCOMPARE(inserted[0][1].toInt(), 0);
}

// Function 12 writes nothing to the panel's displays, so its row repeats 1.234 MHz and 50.0 % from
// the reading before. The function name is empty, and the stamps are still the record's own:
// 45294.0 is 3 January and 0.25 is 6 o'clock.
void TestLogGridModel::functionAboveElevenCopiesWhatThePanelStillShows()
{
    LogGridModel grid;
    PanelState panel;
    const ReadingRecord first = TestRecords::make(6, 0, 5, 1234, 500);
    const ReadingRecord unknown = TestRecords::make(12, 0, 0, 99, 99, 2, 45294.0, 0.25);
    for (const auto &r : {first, unknown}) {
        ShowReading(panel, r);
        grid.AddGridRow(panel, r);
    }
    QCOMPARE(row(grid, 2),
             QStringList({"", "1.234", "MHz", "50.0", "%", "6:00:00 AM", "1/3/2024"}));
}

void TestLogGridModel::decimalSeparatorFollowsTheLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    LogGridModel grid;
    PanelState panel;
    const ReadingRecord r = TestRecords::make(0, 0, 2, -123, 1500, 0, 45293.0, 14.5 / 24);
    ShowReading(panel, r);
    grid.AddGridRow(panel, r);
    QCOMPARE(row(grid, 1),
             QStringList({"AC", "-12,3", "A", "1,500", "kHz", "14:30:00", "02.01.2024"}));
}

void TestLogGridModel::stampsInLocales_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("date");
    QTest::addColumn<double>("time");
    QTest::addColumn<QString>("timeText");
    QTest::addColumn<QString>("dateText");

    const QLocale c = QLocale::c();
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale fr(QLocale::French, QLocale::France);
    const QLocale ja(QLocale::Japanese, QLocale::Japan);
    const QLocale ar(QLocale::Arabic, QLocale::Egypt); // Arabic-Indic digits
    const QLocale ko(QLocale::Korean, QLocale::SouthKorea); // AM/PM first
    const QLocale bg(QLocale::Bulgarian, QLocale::Bulgaria); // quoted text
    const QLocale fi(QLocale::Finnish, QLocale::Finland); // dots between
    const double newYear = 45292.0; // 1 January 2024
    const double newYearsEve = 45291.0;
    const double afternoon = (13 * 3600 + 4 * 60 + 5) / 86400.0;
    // 23:59:59.999 must be cut to 11:59:59 PM. Rounded to the second it would become midnight.
    const double lastMillisecond = 86'399'999 / 86'400'000.0;
    const double early = 0.1; // 02:24:00

    QTest::newRow("C midnight") << c << newYear << 0.0 << "00:00:00"
                                << "1 Jan 2024";
    QTest::newRow("C new year's eve") << c << newYearsEve << afternoon << "13:04:05"
                                      << "31 Dec 2023";
    QTest::newRow("us midnight") << us << newYear << 0.0 << "12:00:00 AM"
                                 << "1/1/2024";
    QTest::newRow("us last millisecond") << us << newYear << lastMillisecond << "11:59:59 PM"
                                         << "1/1/2024";
    QTest::newRow("us noon") << us << newYear << 0.5 << "12:00:00 PM"
                             << "1/1/2024";
    QTest::newRow("us first hour") << us << newYear << 3599 / 86400.0 << "12:59:59 AM"
                                   << "1/1/2024";
    // Day 0 with no fraction has no date to show, so the date cell holds its time instead,
    // midnight. Day 1 in the next row is an ordinary date again.
    QTest::newRow("us day zero") << us << 0.0 << 0.25 << "6:00:00 AM"
                                 << "12:00:00 AM";
    QTest::newRow("us day one") << us << 1.0 << 0.75 << "6:00:00 PM"
                                << "12/31/1899";
    // 2958465 is the last day that is written, and one more gives an empty cell. The time cell is
    // worked out on its own and is filled either way.
    QTest::newRow("us last day") << us << 2958465.0 << early << "2:24:00 AM"
                                 << "12/31/9999";
    QTest::newRow("us after the last day") << us << 2958466.0 << early << "2:24:00 AM"
                                           << "";
    // The lower end, with the year padded to four digits. The day before it is empty again.
    QTest::newRow("us first day") << us << -657434.0 << early << "2:24:00 AM"
                                  << "1/1/0100";
    QTest::newRow("us before the first day") << us << -657435.0 << early << "2:24:00 AM"
                                             << "";
    QTest::newRow("us not a day") << us << qQNaN() << 0.5 << "12:00:00 PM"
                                  << "";
    QTest::newRow("de midnight") << de << newYear << 0.0 << "00:00:00"
                                 << "01.01.2024";
    QTest::newRow("de new year's eve") << de << newYearsEve << afternoon << "13:04:05"
                                       << "31.12.2023";
    QTest::newRow("fr new year's eve") << fr << newYearsEve << afternoon << "13:04:05"
                                       << "31/12/2023";
    QTest::newRow("ja midnight") << ja << newYear << 0.0 << "0:00:00"
                                 << "2024/01/01";
    QTest::newRow("ar midnight") << ar << newYear << 0.0
                                 << QStringLiteral(u"\u0661\u0662:\u0660\u0660:\u0660\u0660 \u0635")
                                 << QStringLiteral(
                                        u"\u0661\u200f/\u0661\u200f/\u0662\u0660\u0662\u0664");
    QTest::newRow("ar new year's eve")
        << ar << newYearsEve << afternoon
        << QStringLiteral(u"\u0661:\u0660\u0664:\u0660\u0665 \u0645")
        << QStringLiteral(u"\u0663\u0661\u200f/\u0661\u0662\u200f/\u0662\u0660\u0662\u0663");
    QTest::newRow("ar day zero") << ar << 0.0 << 0.25
                                 << QStringLiteral(u"\u0666:\u0660\u0660:\u0660\u0660 \u0635")
                                 << QStringLiteral(
                                        u"\u0661\u0662:\u0660\u0660:\u0660\u0660 \u0635");
    QTest::newRow("ko midnight") << ko << newYear << 0.0 << QStringLiteral(u"\uc624\uc804 12:00:00")
                                 << "2024. 1. 1.";
    QTest::newRow("ko noon") << ko << newYear << 0.5 << QStringLiteral(u"\uc624\ud6c4 12:00:00")
                             << "2024. 1. 1.";
    QTest::newRow("bg new year's eve")
        << bg << newYearsEve << afternoon << QStringLiteral(u"13:04:05 \u0447.")
        << QStringLiteral(u"31.12.2023 \u0433.");
    QTest::newRow("fi new year's eve") << fi << newYearsEve << afternoon << "13.04.05"
                                       << "31.12.2023";
}

void TestLogGridModel::stampsInLocales()
{
    QFETCH(QLocale, locale);
    QFETCH(double, date);
    QFETCH(double, time);
    QFETCH(QString, timeText);
    QFETCH(QString, dateText);

    QLocale::setDefault(locale);
    LogGridModel grid;
    PanelState panel;
    // Twice, the second time through what the readers kept from the first.
    const ReadingRecord r = TestRecords::make(10, 1, 0, 1234, 0, 0, date, time);
    for (int n = 0; n < 2; ++n) {
        ShowReading(panel, r);
        grid.AddGridRow(panel, r);
    }
    LogGridModel::RowTexts texts;
    // Rows 1 and 2 hold the same record, so a wrong text in row 2 alone points to what was kept.
    // The loop variable hides the member function row here.
    for (int row = 1; row <= 2; ++row) {
        QCOMPARE(grid.cellText(row, 5), timeText);
        QCOMPARE(grid.cellText(row, 6), dateText);
        grid.rowTexts(row, texts);
        QCOMPARE(texts.cell(5), timeText);
        QCOMPARE(texts.cell(6), dateText);
    }
}

// One RowTexts is filled again and again, so a text left over from a longer row would show up in a
// shorter one.
void TestLogGridModel::rowTextsReuseOneBuffer()
{
    LogGridModel grid;
    PanelState panel;
    const std::vector<ReadingRecord> records {
        TestRecords::make(4, 1, 0, 7000, 0, 0, 45293.0, 14.5 / 24),
        TestRecords::make(12, 0, 0, 0, 0, 0, 45294.0, 0.25), // leaves the panel as it was
        TestRecords::make(7, 0, 0, 0, 0, 0, 45293.5, 1.25),
    };
    // No ShowReading here: AddGridRows shows each record on the panel itself before it copies the
    // row, as the kept .OL and kΩ of function 12 prove.
    grid.AddGridRows(panel, records);
    const QList<QStringList> expected {
        {"Func ", "MainDisp", "Unit", "SubDisp", "Unit", "Time    ", "Date      "},
        {"Res", ".OL", "kΩ", "---", "---", "2:30:00 PM", "1/2/2024"},
        {"", ".OL", "kΩ", "---", "---", "6:00:00 AM", "1/3/2024"},
        {"NCV", "-----", "---", "---", "---", "12/31/1899 6:00:00 AM", "1/2/2024 12:00:00 PM"},
        QStringList(7, QString()), // the empty row and anything below it
        QStringList(7, QString()),
    };
    LogGridModel::RowTexts texts;
    // Row 3 has the longest stamps and comes first, so that shorter rows follow it. Row 4 is the
    // empty row, row 5 lies past the five grid rows and must read as empty too, and row 1 comes
    // again after the empties.
    for (int row : {3, 1, 0, 2, 4, 5, 1}) {
        grid.rowTexts(row, texts, u'\t');
        QCOMPARE(texts.line(), expected[row].join(u'\t'));
        for (int c = 0; c < LogGridModel::ColumnCount; ++c)
            QCOMPARE(texts.cell(c), expected[row][c]);
        QCOMPARE(texts.cell(LogGridModel::ColumnCount), QStringView());
    }
}

void TestLogGridModel::scrollsFromTheTwentyThirdReading()
{
    LogGridModel grid;
    PanelState panel;
    const ReadingRecord r = TestRecords::make(3, 0, 0, 10);
    for (int n = 1; n <= 24; ++n) {
        ShowReading(panel, r);
        // The result turns true with reading 23 and stays true for 24. With 22 readings the grid
        // has 24 rows, counting the headings and the empty row.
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
    QCOMPARE(grid.gridRowCount(), 5);
    QSignalSpy reset(&grid, &QAbstractItemModel::modelReset);
    grid.reset();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(grid.gridRowCount(), 2);
    QCOMPARE(row(grid, 1), QStringList(7, QString()));
    QCOMPARE(grid.cellText(0, 0), QStringLiteral("Func "));
}

// A QCoreApplication is enough, as the model is read directly and no view is made.
QTEST_GUILESS_MAIN(TestLogGridModel)
#include "tst_loggridmodel.moc"
