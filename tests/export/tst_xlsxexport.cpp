// SPDX-License-Identifier: GPL-3.0-or-later
#include "exportlog.h"
#include "filesizelimit.h"
#include "loggridmodel.h"
#include "panelstate.h"
#include "readinglog.h"
#include "testrecords.h"
#include "xlsxexport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The .xlsx export read back by openpyxl, a reader independent of the
// writer: cells as numbers, texts and real stamps, the sheet layout, the
// continuation on further sheets, and failures that leave nothing behind.
class TestXlsxExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void readingCells_data();
    void readingCells();
    void readingsSheetLayout();
    void sheetsInOrder();
    void statistics_data();
    void statistics();
    void chartOfTheMostFrequentKind();
    void decimalCommaGridGivesNumbers();
    void longLogContinuesOnFurtherSheets();
    void sheetsEndWhereTheirRowsEnd_data();
    void sheetsEndWhereTheirRowsEnd();
    void replacesAnExistingFile();
    void emptyLogIsNoData();
    void failureIsReportedAndLeavesNothing_data();
    void failureIsReportedAndLeavesNothing();
    void fullDiskFails();

private:
    // The export takes the grid for its cell texts and the records for what lies behind them, so
    // both have to hold the same readings in the same order. fill() sees to that.
    struct Log
    {
        ReadingLog records;
        std::unique_ptr<LogGridModel> grid = std::make_unique<LogGridModel>();
    };
    static void fill(Log &log, const std::vector<ReadingRecord> &records)
    {
        PanelState panel;
        log.records.replace(records);
        log.grid->AddGridRows(panel, records);
    }
    static QJsonObject probe(const QString &path);
    // Readings one second apart, 1.000, 1.001, ..., written three to a
    // sheet; empty when the export failed.
    QJsonObject writeInSheetsOfThree(int readings);
    static QJsonObject sheet(const QJsonObject &probe, const QString &name);
    // A cell as "type value format", e.g. "number 1.234 0.000".
    static QString cell(const QJsonObject &sheet, int row, int column);
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Hidden entries are listed too, so that a temporary file with a leading dot would show up as
    // left behind.
    QStringList folderEntries() const
    {
        return QDir(m_dir->path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Renewed by init() for each test; files written through path() go here.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lives as long as the test object, because the sample's workbook is written once, before the
    // first init().
    QTemporaryDir m_shared;
    QJsonObject m_sample; // the probe of the sample's workbook
};

// Readings whose grid rows show each kind of cell.
static std::vector<ReadingRecord> sampleRecords()
{
    // Day 45293 is 2 January 2024, and 14.5 / 24 of a day is 14:30.
    const double date = 45293.0, time = 14.5 / 24;
    using TestRecords::make;
    // The order matters. Record n is row n of the Readings sheet, and the statistics list the
    // kinds as they first appear: DC V, Res, NCV, AC A, AC V and Diode in rows 1 to 6. The two AC
    // A readings, 12.3 and 600, make that kind the one with the most values and so the one in the
    // chart.
    return {
        make(10, 1, 0, 1234, 0, 2, date, time), // DC 1.234 V
        make(4, 1, 0, 7000, 0, 0, date, time), // Res .OL kΩ
        make(7, 0, 0, 0, 0, 0, date, time), // NCV -----
        make(0, 0, 2, 123, 1500, 0, date, time), // AC 12.3 A 1.500 kHz
        make(2, 3, 2, -7000, 6001, 0, date, time), // AC -700.0 V .OL kHz
        make(0, 1, 2, 600, 1500, 0, date, 0.75), // AC 600 A
        make(11, 0, 0, 2001, 0, 0, 45293.5, 1.25), // odd stamps
        make(11, 0, 0, -5, 0, 0, qQNaN(), 1e300), // invalid stamps
    };
}

// Runs the probe script on the workbook and parses the JSON it prints. On failure the test is
// marked as failed and an empty object comes back. qFail() does not return by itself, so the
// caller goes on and has to check for the empty object or let its comparisons fail on it.
QJsonObject TestXlsxExport::probe(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VOLTARI_XLSXPROBE), path});
    const bool done = python.waitForFinished(240'000);
    const QByteArray err = python.readAllStandardError();
    // The exit code means something only after a normal exit, so a crash and a timeout are asked
    // for separately.
    if (!done || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        QTest::qFail(qPrintable(QStringLiteral("openpyxl could not read %1 (is python3-openpyxl "
                                               "installed?): %2")
                                    .arg(path, QString::fromUtf8(err))),
                     __FILE__, __LINE__);
        return {};
    }
    // Output that is not valid JSON also ends as an empty object, but without a message of its
    // own.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Gives an empty object when no sheet has the name. Callers rely on that: cell() then yields a
// text that matches no expected cell, and sheetsEndWhereTheirRowsEnd() takes it as the end of its
// loop.
QJsonObject TestXlsxExport::sheet(const QJsonObject &probe, const QString &name)
{
    for (const QJsonValue &s : probe[u"sheets"].toArray()) {
        if (s[u"name"].toString() == name)
            return s.toObject();
    }
    return {};
}

QString TestXlsxExport::cell(const QJsonObject &sheet, int row, int column)
{
    // Indexing past the end of a JSON array gives an undefined value, not a crash. A cell outside
    // the sheet therefore reads as two blanks, while an empty cell within it reads as "NoneType
    // null General".
    const QJsonObject c = sheet[u"rows"][row][column].toObject();
    const QJsonValue v = c[u"v"];
    // 15 digits round away the noise of binary fractions, so a mean of 306.15 prints as that.
    // Trailing zeros are lost: -700.0 prints as -700, and only the format tells that a decimal is
    // shown.
    const QString value = v.isDouble() ? QString::number(v.toDouble(), 'g', 15)
        : v.isNull()                   ? QStringLiteral("null")
                                       : v.toString();
    // All three values go into one arg() call, so a percent sign in a cell's text is not taken for
    // a placeholder.
    return QStringLiteral("%1 %2 %3").arg(c[u"type"].toString(), value, c[u"format"].toString());
}

// Exports the sample once and keeps what openpyxl read; the tests of cells, layout, statistics and
// chart only look at that copy. The locale is set here as well, because this runs before the first
// init() and both the grid texts and the stamp formats follow it.
void TestXlsxExport::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(m_shared.isValid());
    Log log;
    fill(log, sampleRecords());
    const QString out = m_shared.filePath(QStringLiteral("sample.xlsx"));
    // Progress is due once per reading, with done going 1, 2, ... 8 of 8. A failed comparison in
    // the lambda leaves only the lambda, and the export carries on; the count after it catches
    // calls that never came.
    int calls = 0;
    const ExportStatus status
        = exportLog(*log.grid, log.records, out, ExportFormat::Xlsx, [&](int done, int total) {
              ++calls;
              QCOMPARE(done, calls);
              QCOMPARE(total, 8);
          });
    QVERIFY2(status.ok(), qPrintable(status.warningText()));
    QCOMPARE(calls, 8);
    m_sample = probe(out);
    QVERIFY(!m_sample.isEmpty());
}

void TestXlsxExport::init()
{
    // Undoes the German locale that decimalCommaGridGivesNumbers() sets.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestXlsxExport::readingCells_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("cells");
    // A day count below 1 is read back as a time. A date comes back from openpyxl as a datetime at
    // midnight, and only its format shows that it is a date alone.
    const QString time = QStringLiteral("time 14:30:00 h:mm:ss AM/PM");
    const QString date = QStringLiteral("datetime 2024-01-02T00:00:00 m/d/yyyy");
    const QString dashes = QStringLiteral("str --- General");
    QTest::newRow("number with three decimals")
        << 1
        << QStringList {
               "str DC General", "number 1.234 0.000", "str V General", dashes, dashes, time, date};
    // An overload is no number, so the grid's text is written as it stands, with the General
    // format.
    QTest::newRow("overload text")
        << 2
        << QStringList {
               "str Res General", "str .OL General", "str kΩ General", dashes, dashes, time, date};
    QTest::newRow("dashes")
        << 3
        << QStringList {"str NCV General", "str ----- General", dashes, dashes, dashes, time, date};
    // The count 1500 shows in the grid as 1.500: the cell holds 1.5, and the three decimals live
    // in the format.
    QTest::newRow("both displays numbers") << 4
                                           << QStringList {"str AC General",
                                                           "number 12.3 0.0",
                                                           "str A General",
                                                           "number 1.5 0.000",
                                                           "str kHz General",
                                                           time,
                                                           date};
    QTest::newRow("negative and secondary overload") << 5
                                                     << QStringList {"str AC General",
                                                                     "number -700 0.0",
                                                                     "str V General",
                                                                     "str .OL General",
                                                                     "str kHz General",
                                                                     time,
                                                                     date};
    // 0.75 of a day is 18:00. The grid text "600" has no decimals, so the format is "0".
    QTest::newRow("whole number") << 6
                                  << QStringList {"str AC General",
                                                  "number 600 0",
                                                  "str A General",
                                                  "number 1.5 0.000",
                                                  "str kHz General",
                                                  "time 18:00:00 h:mm:ss AM/PM",
                                                  date};
    // The arrival time of 1.25 lies before March 1900 and is written as the grid's text. The date
    // 45293.5 has a day and a fraction, so it becomes a full stamp, with the date and time formats
    // joined by a blank.
    QTest::newRow("stamps no sheet holds stay text")
        << 7
        << QStringList {"str Diode General",
                        "str .OL General",
                        "str V General",
                        dashes,
                        dashes,
                        "str 12/31/1899 6:00:00 AM General",
                        "datetime 2024-01-02T12:00:00 m/d/yyyy h:mm:ss AM/PM"};
    // NaN has no text to fall back on, and neither has 1e300, which is finite but far beyond any
    // calendar. Both cells stay empty; the reading itself, -0.005, is still written.
    QTest::newRow("invalid stamps leave the cells empty")
        << 8
        << QStringList {
               "str Diode General",     "number -0.005 0.000",  "str V General", dashes, dashes,
               "NoneType null General", "NoneType null General"};
}

void TestXlsxExport::readingCells()
{
    QFETCH(int, row);
    QFETCH(QStringList, cells);
    const QJsonObject readings = sheet(m_sample, QStringLiteral("Readings"));
    QStringList written;
    for (int c = 0; c < 7; ++c)
        written << cell(readings, row, c);
    QCOMPARE(written, cells);
}

void TestXlsxExport::readingsSheetLayout()
{
    QCOMPARE(m_sample[u"warnings"].toArray(), QJsonArray());
    const QJsonObject readings = m_sample[u"sheets"][0].toObject();
    QCOMPARE(readings[u"name"].toString(), QStringLiteral("Readings"));
    QCOMPARE(readings[u"kind"].toString(), QStringLiteral("worksheet"));
    QStringList header;
    for (int c = 0; c < 7; ++c)
        header << cell(readings, 0, c);
    QCOMPARE(header,
             QStringList({"str Func General", "str MainDisp General", "str Unit General",
                          "str SubDisp General", "str Unit General", "str Time General",
                          "str Date General"}));
    // A2 is the first cell that scrolls: the header row stays in view and no column is frozen.
    QCOMPARE(readings[u"frozen"].toString(), QStringLiteral("A2"));
    // The filter spans the header and the eight readings, rows 1 to 9, over all seven columns.
    QCOMPARE(readings[u"filter"].toString(), QStringLiteral("A1:G9"));
    QCOMPARE(readings[u"maxRow"].toInt(), 9);
    QCOMPARE(readings[u"maxColumn"].toInt(), 7);
    // Each column at least as wide as its widest text: "MainDisp", the odd
    // stamp "12/31/1899 6:00:00 AM" and "1/2/2024 12:00:00 PM".
    const QJsonObject widths = readings[u"columnWidths"].toObject();
    // The bounds are the lengths of those texts: 8, 21 and 20 characters.
    QVERIFY(widths[u"B"].toDouble() >= 8);
    QVERIFY(widths[u"F"].toDouble() >= 21);
    QVERIFY(widths[u"G"].toDouble() >= 20);
    // The longest text in column A is "Diode", with 5 characters, so a single width for all
    // columns would fail here.
    QVERIFY(widths[u"A"].toDouble() < widths[u"B"].toDouble());
}

void TestXlsxExport::sheetsInOrder()
{
    QStringList sheets;
    for (const QJsonValue &s : m_sample[u"sheets"].toArray())
        sheets << s[u"name"].toString() + u' ' + s[u"kind"].toString() + u' '
                + s[u"state"].toString();
    // The chart's points need a sheet of their own; it comes last and is hidden.
    QCOMPARE(sheets,
             QStringList({"Readings worksheet visible", "Statistics worksheet visible",
                          "Chart chart visible", "Chart data worksheet hidden"}));
}

void TestXlsxExport::statistics_data()
{
    // The figures of voltari-cli stats for the sample, per kind in the order
    // of their first readings: Func, Unit, Readings, Overloads, Min, Max,
    // Mean, (StdDev apart), From, To.
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("cells");
    const QString none = QStringLiteral("NoneType null General");
    const QString from = QStringLiteral("datetime 2024-01-02T14:30:00 m/d/yyyy h:mm:ss AM/PM");
    QTest::newRow("header") << 0 << QStringList {"str Func General",     "str Unit General",
                                                 "str Readings General", "str Overloads General",
                                                 "str Min General",      "str Max General",
                                                 "str Mean General",     "str From General",
                                                 "str To General"};
    // With a single value Min, Max and Mean are all that value, and From equals To.
    QTest::newRow("one value") << 1
                               << QStringList {"str DC General",
                                               "str V General",
                                               "number 1 General",
                                               "number 0 General",
                                               "number 1.234 General",
                                               "number 1.234 General",
                                               "number 1.234 General",
                                               from,
                                               from};
    // The reading counts, but an overload has no value, so the figures stay empty. The unit is the
    // plain ohm, although the grid shows kΩ.
    QTest::newRow("an overload only") << 2
                                      << QStringList {"str Res General",
                                                      "str Ω General",
                                                      "number 1 General",
                                                      "number 1 General",
                                                      none,
                                                      none,
                                                      none,
                                                      from,
                                                      from};
    // The dashes are neither a value nor an overload: one reading, no overloads and no figures.
    // The kind has no unit, so that cell is empty too.
    QTest::newRow("no unit") << 3 << QStringList {"str NCV General",
                                                  none,
                                                  "number 1 General",
                                                  "number 0 General",
                                                  none,
                                                  none,
                                                  none,
                                                  from,
                                                  from};
    // The mean is (12.3 + 600) / 2 = 306.15. From and To are the arrivals of the two readings,
    // 14:30 and 18:00, even though an AC V reading lies between them.
    QTest::newRow("two values") << 4
                                << QStringList {
                                       "str AC General",
                                       "str A General",
                                       "number 2 General",
                                       "number 0 General",
                                       "number 12.3 General",
                                       "number 600 General",
                                       "number 306.15 General",
                                       from,
                                       "datetime 2024-01-02T18:00:00 m/d/yyyy h:mm:ss AM/PM"};
    // A stamp is the sum of date and time: 45293.5 + 1.25 = 45294.75, which is 3 January 2024 at
    // 18:00. The second reading's date is NaN, so To stays empty. Its -0.005 is the only value, as
    // the first reading is an overload.
    QTest::newRow("an invalid stamp")
        << 6
        << QStringList {"str Diode General",
                        "str V General",
                        "number 2 General",
                        "number 1 General",
                        "number -0.005 General",
                        "number -0.005 General",
                        "number -0.005 General",
                        "datetime 2024-01-03T18:00:00 m/d/yyyy h:mm:ss AM/PM",
                        none};
}

void TestXlsxExport::statistics()
{
    QFETCH(int, row);
    QFETCH(QStringList, cells);
    const QJsonObject statistics = sheet(m_sample, QStringLiteral("Statistics"));
    // The header and six kinds, one row each.
    QCOMPARE(statistics[u"maxRow"].toInt(), 7);
    QCOMPARE(statistics[u"frozen"].toString(), QStringLiteral("A2"));
    QStringList written;
    for (int c = 0; c < 10; ++c) {
        // A deviation rarely has a short decimal form, so it is left out of the text comparison
        // and compared with a tolerance instead.
        if (c != 7) // StdDev, compared below
            written << cell(statistics, row, c);
    }
    QCOMPARE(written, cells);
}

void TestXlsxExport::chartOfTheMostFrequentKind()
{
    // Sample standard deviation of 12.3 and 600.
    const QJsonObject statistics = sheet(m_sample, QStringLiteral("Statistics"));
    QCOMPARE(cell(statistics, 0, 7), QStringLiteral("str StdDev General"));
    // Both values lie 293.85 from their mean of 306.15. Divided by n - 1 = 1, the sum of squares
    // gives 293.85 times the root of 2, about 415.5667; dividing by n would give 293.85.
    QVERIFY(qAbs(statistics[u"rows"][4][7][u"v"].toDouble() - 415.566655303334) < 1e-9);
    // With one value n - 1 is 0, so the cell is left empty.
    QCOMPARE(cell(statistics, 1, 7), QStringLiteral("NoneType null General"));

    // "AC A" has the most values (two); its points and the line over them.
    const QJsonObject chart = sheet(m_sample, QStringLiteral("Chart"));
    const QJsonArray charts = chart[u"charts"].toArray();
    QCOMPARE(charts.size(), 1);
    QCOMPARE(charts[0][u"type"].toString(), QStringLiteral("ScatterChart"));
    const QJsonArray series = charts[0][u"series"].toArray();
    QCOMPARE(series.size(), 1);
    // Row 1 of the data sheet holds the headings, so the two points are rows 2 and 3: times in
    // column A, values in column B.
    QCOMPARE(series[0][u"x"].toString(), QStringLiteral("'Chart data'!$A$2:$A$3"));
    QCOMPARE(series[0][u"y"].toString(), QStringLiteral("'Chart data'!$B$2:$B$3"));
    // The times sit below the plot, not where the time axis crosses zero,
    // which is mid-plot once values go negative.
    QCOMPARE(charts[0][u"axes"][u"x_axis"][u"tickLblPos"].toString(), QStringLiteral("low"));
    const QJsonObject data = sheet(m_sample, QStringLiteral("Chart data"));
    const QString stamp = QStringLiteral("datetime 2024-01-02T%1 m/d/yyyy h:mm:ss AM/PM");
    QCOMPARE(QStringList({cell(data, 0, 0), cell(data, 0, 1), cell(data, 1, 0), cell(data, 1, 1),
                          cell(data, 2, 0), cell(data, 2, 1)}),
             QStringList({"str Arrival General", "str AC A General", stamp.arg("14:30:00"),
                          "number 12.3 General", stamp.arg("18:00:00"), "number 600 General"}));
    // The heading and the two points, nothing after them.
    QCOMPARE(data[u"maxRow"].toInt(), 3);
}

void TestXlsxExport::decimalCommaGridGivesNumbers()
{
    // Has to come before fill(), as the grid makes its texts in the locale of that moment.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Log log;
    fill(log, {TestRecords::make(10, 1, 0, 1234, 0, 2, 45293.0, 14.5 / 24)});
    QCOMPARE(log.grid->cellText(1, 1), QStringLiteral("1,234"));
    const QString out = path(QStringLiteral("komma.xlsx"));
    QVERIFY(exportLog(*log.grid, log.records, out, ExportFormat::Xlsx).ok());
    const QJsonObject readings = sheet(probe(out), QStringLiteral("Readings"));
    // The text "1,234" is read as the number 1.234. The format still has a point, because number
    // formats in the file are written the same way for every locale.
    QCOMPARE(cell(readings, 1, 1), QStringLiteral("number 1.234 0.000"));
    QCOMPARE(cell(readings, 1, 5), QStringLiteral("time 14:30:00 hh:mm:ss"));
    QCOMPARE(cell(readings, 1, 6), QStringLiteral("datetime 2024-01-02T00:00:00 dd.mm.yyyy"));
}

void TestXlsxExport::longLogContinuesOnFurtherSheets()
{
    // Seven readings at three to a sheet are spread 3, 3 and 1.
    const QJsonObject book = writeInSheetsOfThree(7);
    QVERIFY(!book.isEmpty());
    QStringList names;
    for (const QJsonValue &s : book[u"sheets"].toArray()) {
        // Leaves out the statistics and the chart's sheets; what remains has to be in order.
        if (s[u"kind"].toString() == u"worksheet" && s[u"name"].toString().startsWith(u"Readings"))
            names << s[u"name"].toString();
    }
    QCOMPARE(names, QStringList({"Readings", "Readings (2)", "Readings (3)"}));
    const QList<QStringList> expected {
        {"number 1 0.000", "number 1.001 0.000", "number 1.002 0.000"},
        {"number 1.003 0.000", "number 1.004 0.000", "number 1.005 0.000"},
        {"number 1.006 0.000"},
    };
    for (int n = 0; n < 3; ++n) {
        const QJsonObject s = sheet(book, names[n]);
        QCOMPARE(cell(s, 0, 0), QStringLiteral("str Func General"));
        QCOMPARE(s[u"frozen"].toString(), QStringLiteral("A2"));
        // One more than the readings, since each sheet repeats the header.
        QCOMPARE(s[u"maxRow"].toInt(), int(expected[n].size()) + 1);
        QStringList values;
        for (int r = 1; r <= expected[n].size(); ++r)
            values << cell(s, r, 1);
        QCOMPARE(values, expected[n]);
    }
    // The last reading is number 6 counted from 0, hence six seconds after 8:00.
    QCOMPARE(cell(sheet(book, names[2]), 1, 5), QStringLiteral("time 08:00:06 h:mm:ss AM/PM"));

    // The chart's points continue in further column pairs the same way,
    // each pair a series of the one line.
    QStringList series;
    // Points 1 to 3 stand in columns A and B, 4 to 6 in C and D, and the seventh in E and F. Each
    // range ends at its own last point, so the last series has a single row and draws no blanks.
    for (const QJsonValue &s :
         sheet(book, QStringLiteral("Chart"))[u"charts"][0][u"series"].toArray())
        series << s[u"x"].toString() + u' ' + s[u"y"].toString();
    QCOMPARE(series,
             QStringList({"'Chart data'!$A$2:$A$4 'Chart data'!$B$2:$B$4",
                          "'Chart data'!$C$2:$C$4 'Chart data'!$D$2:$D$4",
                          "'Chart data'!$E$2:$E$2 'Chart data'!$F$2:$F$2"}));
}

void TestXlsxExport::sheetsEndWhereTheirRowsEnd_data()
{
    // Per sheet of readings: its stated dimension, its filter, its rows
    // (header included) and the MainDisp of its last row; the stated
    // dimension of the chart's points, in column pairs of three.
    QTest::addColumn<int>("readings");
    QTest::addColumn<QStringList>("sheets");
    QTest::addColumn<QString>("chartData");
    // A sheet filled exactly must not bring an empty one after it. Three readings and the header
    // make rows 1 to 4.
    QTest::newRow("one full sheet")
        << 3 << QStringList {"A1:G4 A1:G4 4 number 1.002 0.000"} << "A1:B4";
    // The fourth reading opens a second sheet of two rows. The chart's points stay on one sheet:
    // the second pair of columns has one point, but the first pair still reaches row 4, hence
    // A1:D4.
    QTest::newRow("one reading over")
        << 4 << QStringList {"A1:G4 A1:G4 4 number 1.002 0.000", "A1:G2 A1:G2 2 number 1.003 0.000"}
        << "A1:D4";
    QTest::newRow("two full sheets")
        << 6 << QStringList {"A1:G4 A1:G4 4 number 1.002 0.000", "A1:G4 A1:G4 4 number 1.005 0.000"}
        << "A1:D4";
}

void TestXlsxExport::sheetsEndWhereTheirRowsEnd()
{
    QFETCH(int, readings);
    QFETCH(QStringList, sheets);
    QFETCH(QString, chartData);
    const QJsonObject book = writeInSheetsOfThree(readings);
    QVERIFY(!book.isEmpty());
    QCOMPARE(book[u"warnings"].toArray(), QJsonArray());
    QStringList written;
    // Asks for sheet after sheet by the writer's own naming until one is missing, so a sheet too
    // many appears in the list as surely as one too few.
    for (int n = 1; !sheet(book, XlsxExport::readingsSheetName(n)).isEmpty(); ++n) {
        const QJsonObject s = sheet(book, XlsxExport::readingsSheetName(n));
        // Counted from the cells that were read, not taken from the stated dimension, so the two
        // check each other.
        const int rows = int(s[u"rows"].toArray().size());
        written << QStringLiteral("%1 %2 %3 %4")
                       .arg(s[u"dimension"].toString(), s[u"filter"].toString())
                       .arg(rows)
                       .arg(cell(s, rows - 1, 1));
    }
    QCOMPARE(written, sheets);
    QCOMPARE(sheet(book, QStringLiteral("Chart data"))[u"dimension"].toString(), chartData);
}

void TestXlsxExport::replacesAnExistingFile()
{
    QFile old(path(QStringLiteral("out.xlsx")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Not the start of a zip archive: if any of it survived in front of the new content, openpyxl
    // could not open the file.
    old.write("not a workbook");
    // Closing flushes the text now. Left open, the buffer would be written after the export, on
    // top of its result.
    old.close();
    Log log;
    fill(log, sampleRecords());
    QVERIFY(exportLog(*log.grid, log.records, old.fileName(), ExportFormat::Xlsx).ok());
    QCOMPARE(cell(sheet(probe(old.fileName()), QStringLiteral("Readings")), 1, 0),
             QStringLiteral("str DC General"));
    // One entry means that no temporary file is left beside the result.
    QCOMPARE(folderEntries(), QStringList {"out.xlsx"});
    // A new file's permissions, not a temporary's owner-only ones.
    QVERIFY(QFileInfo(old.fileName()).permissions() & QFile::ReadOther);
}

void TestXlsxExport::emptyLogIsNoData()
{
    Log log;
    const ExportStatus status
        = exportLog(*log.grid, log.records, path(QStringLiteral("e.xlsx")), ExportFormat::Xlsx);
    // An empty log has a code of its own, apart from Failed, and no file may be created for it.
    QCOMPARE(status.code, ExportStatus::NoData);
    QVERIFY(folderEntries().isEmpty());
}

void TestXlsxExport::failureIsReportedAndLeavesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::newRow("missing folder") << "missing/out.xlsx" << int(ExportError::PathNotFound);
    // The name is taken by a folder, which a file cannot replace.
    QTest::newRow("onto a folder") << "folder.xlsx" << int(ExportError::FileAccess);
}

void TestXlsxExport::failureIsReportedAndLeavesNothing()
{
    QFETCH(QString, name);
    QFETCH(int, number);
    // Made for both rows, so the folder's contents are the same at the end whichever of them ran.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.xlsx")));
    Log log;
    fill(log, sampleRecords());
    const ExportStatus status = exportLog(*log.grid, log.records, path(name), ExportFormat::Xlsx);
    QCOMPARE(status.code, ExportStatus::Failed);
    // The failure is reported under this routine name, which is also the one in the warning text.
    QCOMPARE(status.routine, QStringLiteral("ExportIt"));
    QCOMPARE(status.error.number, number);
    QVERIFY(status.warningText().startsWith(
        QStringLiteral("%1:Error in ExportIt.  Error Message: ").arg(number)));
    QVERIFY(status.warningText().contains(path(name)));
    // Neither a part of the workbook nor a temporary file may remain, and the folder that was in
    // the way must still be there.
    QCOMPARE(folderEntries(), QStringList {"folder.xlsx"});
    QVERIFY(QFileInfo(path("folder.xlsx")).isDir());
}

void TestXlsxExport::fullDiskFails()
{
    // A full disk, as a file size limit.
    Log log;
    std::vector<ReadingRecord> records;
    // The values vary over twelve functions and thousands of counts so that the file does not
    // compress to something below the limit. The stamps advance by a second per reading and stay
    // within the day, as 40000 is less than 86400.
    for (int i = 0; i < 40000; ++i)
        records.push_back(TestRecords::make(std::uint8_t(i % 12), 1, 0, i % 5000, i % 999, 2,
                                            45293.0, (i % 86400) / 86400.0));
    fill(log, records);
    // Set only after the grid is filled, so that it affects nothing but the export.
    FileSizeLimit fullDisk(256 * 1024);
    // Without a limit in force the export would succeed and the test would fail for the wrong
    // reason.
    QVERIFY(fullDisk.isActive());
    const ExportStatus status
        = exportLog(*log.grid, log.records, path(QStringLiteral("big.xlsx")), ExportFormat::Xlsx);
    // Lifted before the checks, so that whatever the test writes from here on is not limited too.
    fullDisk.lift();
    QCOMPARE(status.code, ExportStatus::Failed);
    QVERIFY2(
        status.warningText().startsWith(QStringLiteral("61:Error in ExportIt.  Error Message: ")),
        qPrintable(status.warningText()));
    QVERIFY(folderEntries().isEmpty());
}

// Uses the writer directly, as the sheet size has to be set before write(). With three rows to a
// sheet, a handful of readings is enough to reach the breaks between sheets.
QJsonObject TestXlsxExport::writeInSheetsOfThree(int readings)
{
    Log log;
    std::vector<ReadingRecord> records;
    // Reading i has the count 1000 + i, shown as 1.000, 1.001 and so on, and arrives i seconds
    // after 8:00. Value and time thus both tell which reading a cell came from.
    for (int i = 0; i < readings; ++i)
        records.push_back(
            TestRecords::make(10, 1, 0, 1000 + i, 0, 2, 45293.0, (8 * 3600 + i) / 86400.0));
    fill(log, records);
    XlsxExport writer(*log.grid, log.records);
    writer.setRowsPerSheet(3);
    const QString out = path(QStringLiteral("sheets-of-three-%1.xlsx").arg(readings));
    // A failed export is not reported here; the callers check for the empty object.
    if (!writer.write(out).ok())
        return {};
    return probe(out);
}

QTEST_GUILESS_MAIN(TestXlsxExport)
#include "tst_xlsxexport.moc"
