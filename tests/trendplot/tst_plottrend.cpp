// SPDX-License-Identifier: GPL-3.0-or-later
#include "dispatch.h"
#include "plottrend.h"
#include "readinglog.h"
#include "testrecords.h"
#include "trendinterface.h"

#include <QTest>

namespace Id = TrendInterface::DispId;

// A chart that only records what it is asked to do.
class RecordingChart : public ComponentModel::Dispatch
{
public:
    // One call as it arrived. The arguments are held by value, so a later change to the caller's
    // list doesn't alter what was recorded.
    struct Call
    {
        ComponentModel::DispId member;
        ComponentModel::InvokeKind kind;
        QVariantList args;
    };
    std::vector<Call> calls;

    // Appends to `calls` and reports success without writing a result, so that a test can read
    // back in order what PlotTrend asked for. Property puts and method calls share the list and
    // are told apart by `kind`.
    ComponentModel::HResult invoke(ComponentModel::DispId member, ComponentModel::InvokeKind kind,
                                   QVariantList &args, QVariant *) override
    {
        calls.push_back({member, kind, args});
        return ComponentModel::S_OK;
    }

    // The points passed to DrawLine, as y values.
    QList<float> ys() const
    {
        // DrawLine's arguments are x, y and colour, so y is at index 1.
        QList<float> out;
        for (const Call &c : calls)
            if (c.member == Id::DrawLine)
                out << c.args[1].toFloat();
        return out;
    }
    // The scale puts in order, as "T<value>" and "B<value>".
    QStringList scalePuts() const
    {
        // A put to any property but TopY is labelled "B", so an unexpected one adds an entry and
        // fails the comparison too. 6.0f prints as "T6".
        QStringList out;
        for (const Call &c : calls)
            if (c.kind == ComponentModel::InvokeKind::PropertyPut)
                out << (c.member == Id::TopY ? QStringLiteral("T") : QStringLiteral("B"))
                        + QString::number(c.args[0].toFloat());
        return out;
    }
    // MoveTo and DrawLine as "M x y" and "L x y", in order.
    QStringList trace() const
    {
        QStringList out;
        for (const Call &c : calls)
            if (c.member == Id::MoveTo || c.member == Id::DrawLine)
                out << QStringLiteral("%1 %2 %3")
                           .arg(QChar(c.member == Id::MoveTo ? u'M' : u'L'))
                           .arg(c.args[0].toFloat())
                           .arg(c.args[1].toFloat());
        return out;
    }
    int count(ComponentModel::DispId member) const
    {
        return int(std::count_if(calls.begin(), calls.end(),
                                 [&](const Call &c) { return c.member == member; }));
    }
};

class TestPlotTrend : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot ending in _data first and then runs its partner once for each row.
    // The two names must stay in step, or the test loses its rows.
    void conversions_data();
    void conversions();
    void windowOfNinetyNine();
    void kindChanges_data();
    void kindChanges();
    void readingsOutsideTheirLimitsInTheAlarmColour();
    void oneRangeCurrentResetsTheScaleForOneRun();
    void lastRecordWithoutRowKeepsScaleAndUnit();
    void emptyLog();
    void windows();
};

namespace {

// Appends in list order, so a record's place in the list is its index in the window passed to
// PlotTrend.
ReadingLog logOf(std::initializer_list<ReadingRecord> records)
{
    ReadingLog log;
    for (const ReadingRecord &r : records)
        log.append(r);
    return log;
}

} // namespace

// Both records of a row have the same function, because a reading of another kind than the last
// one would be left out instead of converted.
void TestPlotTrend::conversions_data()
{
    QTest::addColumn<ReadingRecord>("record"); // plotted first
    QTest::addColumn<ReadingRecord>("last"); // chooses unit and scale
    QTest::addColumn<QString>("unit");
    QTest::addColumn<float>("scale");
    QTest::addColumn<float>("y"); // where `record` plots

    using TestRecords::make;
    // Range 0 counts tenths of a millivolt: 1234 is 123.4 mV, which is 0.1234 V on the ±6 V scale
    // that the last record chooses.
    QTest::newRow("mV into V") << make(10, 0, 0, 1234) << make(10, 1, 0, 1) << QStringLiteral("V")
                               << 6.0f << 0.1234f;
    // 1500 is 1.500 V, or 1500 mV. A converted value may lie beyond the scale; it is passed on
    // unclipped.
    QTest::newRow("V into mV") << make(10, 1, 0, 1500) << make(10, 0, 0, 1) << QStringLiteral("mV")
                               << 600.0f << 1500.0f;
    // 6500 would read 650.0 mV, above the range's 600. It is plotted at 6000 instead, ten times
    // the top of the scale.
    QTest::newRow("overload off the top")
        << make(2, 0, 0, 6500) << make(2, 0, 0, 1) << QStringLiteral("mV") << 600.0f << 6000.0f;
    QTest::newRow("overload converted back")
        << make(2, 0, 0, 6500) << make(2, 1, 0, 1) << QStringLiteral("V") << 6.0f << 6.0f;
    // Only the positive side is replaced: -6500 keeps its own value of -650.0 mV, although it is
    // just as far outside the scale.
    QTest::newRow("negative never overloads")
        << make(2, 0, 0, -6500) << make(2, 0, 0, 1) << QStringLiteral("mV") << 600.0f << -650.0f;
    QTest::newRow("MOhm into kOhm")
        << make(4, 4, 0, 1500) << make(4, 2, 0, 1) << QStringLiteral("kΩ") << 60.0f << 1500.0f;
    // 5000 is 500.0 Ω, hence 0.0005 MΩ: the step from Ω to MΩ is a factor of a million, not a
    // thousand.
    QTest::newRow("Ohm into MOhm")
        << make(4, 0, 0, 5000) << make(4, 5, 0, 1) << QStringLiteral("MΩ") << 60.0f << 0.0005f;
    QTest::newRow("uF into mF") << make(5, 3, 0, 2200) << make(5, 6, 0, 1) << QStringLiteral("mF")
                                << 6.0f << 0.0022f;
    // For function 6 the third argument, the secondary range, picks the unit while the main range
    // stays 0: 1.234 MHz under 5 becomes 1234 kHz under 3.
    QTest::newRow("MHz into kHz") << make(6, 0, 5, 1234) << make(6, 0, 3, 1)
                                  << QStringLiteral("kHz") << 60.0f << 1234.0f;
    // In this row and the next the count is plotted as it is, with no decimals, on a scale of
    // ±1000.
    QTest::newRow("non-contact voltage")
        << make(7, 0, 0, 321) << make(7, 0, 0, 0) << QStringLiteral(" ") << 1000.0f << 321.0f;
    QTest::newRow("current range without row")
        << make(0, 7, 0, 321) << make(0, 7, 0, 0) << QStringLiteral("A") << 1000.0f << 321.0f;
}

void TestPlotTrend::conversions()
{
    QFETCH(ReadingRecord, record);
    QFETCH(ReadingRecord, last);
    QFETCH(QString, unit);
    QFETCH(float, scale);
    QFETCH(float, y);

    RecordingChart chart;
    // A text that no row expects, so a unit box left unwritten fails the comparison.
    QString unitBox = QStringLiteral("?");
    const ReadingLog log = logOf({record, last});
    PlotTrend(chart, unitBox, log, 0, 1);
    QCOMPARE(unitBox, unit);
    QCOMPARE(chart.scalePuts(),
             QStringList({"T" + QString::number(scale), "B" + QString::number(-scale)}));
    // The first line ends at `record`, the reading under test; the one to `last` is not looked at.
    QCOMPARE(chart.ys().first(), y);
    QCOMPARE(chart.calls.front().member, Id::Cls);
}

void TestPlotTrend::windowOfNinetyNine()
{
    ReadingLog log;
    // Reading i has count i and lies i seconds after midnight, so values and times both tell which
    // records were drawn.
    for (int i = 0; i < 150; ++i)
        log.append(TestRecords::make(10, 1, 0, i, 0, 0, 45293.0, i / 86400.0));
    RecordingChart chart;
    QString unit;
    // Both ends belong to the window: 138 - 40 + 1 = 99 readings, which gives 99 lines with x from
    // 0 to 98.
    PlotTrend(chart, unit, log, 40, 138);
    QCOMPARE(chart.count(Id::MoveTo), 1);
    QCOMPARE(chart.count(Id::DrawLine), 99);
    // Cls and the two scale puts take places 0 to 2. The pen then starts at x 0, counted from the
    // window's start and not the log's, with record 40's 0.040 V.
    QCOMPARE(chart.calls[3].member, Id::MoveTo);
    QCOMPARE(chart.calls[3].args, QVariantList({0.0f, 0.040f}));
    // DisplayTime comes last, so the last line is the call before it. Its third argument is the
    // colour used when the caller gives none.
    const RecordingChart::Call &lastLine = chart.calls[chart.calls.size() - 2];
    QCOMPARE(lastLine.args[0].toFloat(), 98.0f);
    QCOMPARE(lastLine.args[2].toUInt(), 192u);
    const RecordingChart::Call &time = chart.calls.back();
    QCOMPARE(time.member, Id::DisplayTime);
    // The times are fractions of a day, without the date that the records also carry.
    QCOMPARE(time.args, QVariantList({40 / 86400.0, 138 / 86400.0}));
}

using Records = std::vector<ReadingRecord>;

void TestPlotTrend::kindChanges_data()
{
    QTest::addColumn<Records>("records");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QStringList>("scale");
    QTest::addColumn<QStringList>("trace");

    using TestRecords::make;
    const auto dcV = [](int count) { return make(10, 1, 0, count); };
    const ReadingRecord ohm = make(3, 0, 0, 1234);
    const ReadingRecord hz = make(6, 0, 3, 500);
    // 2500 in the millivolt range is 250.0 mV, so it joins the volt trace at 0.25. The first
    // reading gets both a move and a line to the same point.
    QTest::newRow("one kind, ranges converted")
        << Records {dcV(1000), make(10, 0, 0, 2500), dcV(3000)} << "V" << QStringList {"T6", "B-6"}
        << QStringList {"M 0 1", "L 0 1", "L 1 0.25", "L 2 3"};
    // The Ω reading at index 2 is skipped but keeps its place on the x axis. The new move at 3
    // lifts the pen, so that no line bridges the gap from 2 to 4.
    QTest::newRow("Ω between V readings")
        << Records {dcV(1000), dcV(2000), ohm, dcV(3000), dcV(4000)} << "V"
        << QStringList {"T6", "B-6"}
        << QStringList {"M 0 1", "L 0 1", "L 1 2", "M 3 3", "L 3 3", "L 4 4"};
    QTest::newRow("V after Hz") << Records {hz, hz, dcV(1000), dcV(2000)} << "V"
                                << QStringList {"T6", "B-6"}
                                << QStringList {"M 2 1", "L 2 1", "L 3 2"};
    // The last record decides the kind for the whole window, so here a single Ω reading drives out
    // both volt readings.
    QTest::newRow("last record of another kind")
        << Records {dcV(1000), dcV(2000), ohm} << "Ω" << QStringList {"T600", "B-600"}
        << QStringList {"M 2 123.4", "L 2 123.4"};
    // Functions 2 and 10 share the unit V, yet count as different kinds: a matching unit is not
    // enough to join two readings.
    QTest::newRow("AC and DC volts apart")
        << Records {make(2, 1, 0, 1000), dcV(2000)} << "V" << QStringList {"T6", "B-6"}
        << QStringList {"M 1 2", "L 1 2"};
    QTest::newRow("continuity and resistance apart")
        << Records {make(4, 0, 0, 1000), ohm} << "Ω" << QStringList {"T600", "B-600"}
        << QStringList {"M 1 123.4", "L 1 123.4"};
    // Left out, a one-range current leaves the scale alone: no kHz on a
    // 1000 A axis.
    QTest::newRow("current before Hz")
        << Records {make(1, 0, 0, 500), hz, hz} << "kHz" << QStringList {"T60", "B-60"}
        << QStringList {"M 1 5", "L 1 5", "L 2 5"};
    // A reading with no neighbour of its kind still gets a move and a line to its own point, as at
    // x 1; the next run starts afresh at 3.
    QTest::newRow("one lone reading of the kind")
        << Records {dcV(1000), ohm, dcV(2000), ohm, ohm} << "Ω" << QStringList {"T600", "B-600"}
        << QStringList {"M 1 123.4", "L 1 123.4", "M 3 123.4", "L 3 123.4", "L 4 123.4"};
}

void TestPlotTrend::kindChanges()
{
    QFETCH(Records, records);
    QFETCH(QString, unit);
    QFETCH(QStringList, scale);
    QFETCH(QStringList, trace);

    ReadingLog log;
    for (qsizetype i = 0; i < qsizetype(records.size()); ++i) {
        ReadingRecord r = records[std::size_t(i)];
        // One second per index, so the end of the time axis can be worked out from the record
        // count alone.
        r.time = double(i) / 86400.0;
        log.append(r);
    }
    RecordingChart chart;
    QString unitBox;
    PlotTrend(chart, unitBox, log, 0, log.count() - 1);
    QCOMPARE(unitBox, unit);
    QCOMPARE(chart.scalePuts(), scale);
    QCOMPARE(chart.trace(), trace);
    // The time axis still spans the whole window.
    QCOMPARE(chart.calls.back().args, QVariantList({0.0, double(log.count() - 1) / 86400.0}));
}

void TestPlotTrend::readingsOutsideTheirLimitsInTheAlarmColour()
{
    ReadingLog log;
    // With the threshold at 3600 the two middle readings are outside. The first reading has a line
    // of its own, so four readings give four colours.
    const int counts[] = {3300, 4100, 4200, 3300};
    for (const int c : counts)
        log.append(TestRecords::make(10, 1, 0, c));
    RecordingChart chart;
    QString unit;
    PlotTrend(chart, unit, log, 0, 3, DefaultTraceColour,
              [](const ReadingRecord &r) { return r.mainCount() > 3600; });
    QList<uint> colours;
    for (const RecordingChart::Call &c : chart.calls)
        if (c.member == Id::DrawLine)
            colours << c.args[2].toUInt();
    // The line to each reading outside, and only those, in the alarm colour.
    QCOMPARE(
        colours,
        (QList<uint> {DefaultTraceColour, AlarmTraceColour, AlarmTraceColour, DefaultTraceColour}));
}

void TestPlotTrend::oneRangeCurrentResetsTheScaleForOneRun()
{
    using TestRecords::make;
    const ReadingLog log = logOf({make(1, 0, 0, 500), make(1, 0, 0, 300)});
    RecordingChart chart;
    QString unit;
    PlotTrend(chart, unit, log, 0, 1);
    // The opening top and bottom puts are followed by one bottom-and-top pair for each of the two
    // readings. The list fixes the order of the puts as well as their values.
    QCOMPARE(chart.scalePuts(),
             QStringList({"T1000", "B-1000", "B-1000", "T1000", "B-1000", "T1000"}));
    QCOMPARE(chart.ys(), QList<float>({5.0f, 3.0f}));
}

void TestPlotTrend::lastRecordWithoutRowKeepsScaleAndUnit()
{
    using TestRecords::make;
    // Function 12 supplies neither unit nor scale, so the box must keep the "V" it was given and
    // the chart must get no puts.
    const ReadingLog log = logOf({make(12, 0, 0, 50), make(12, 0, 0, 77)});
    RecordingChart chart;
    QString unit = QStringLiteral("V");
    PlotTrend(chart, unit, log, 0, 1);
    QCOMPARE(unit, QStringLiteral("V"));
    QVERIFY(chart.scalePuts().isEmpty());
    // Raw counts, whatever the box shows.
    QCOMPARE(chart.ys(), QList<float>({50.0f, 77.0f}));
}

void TestPlotTrend::emptyLog()
{
    RecordingChart chart;
    // Starts as "V" so that the "A" expected below proves that the box was written even without a
    // reading.
    QString unit = QStringLiteral("V");
    PlotTrend(chart, unit, ReadingLog(), 0, 0);
    QCOMPARE(unit, QStringLiteral("A"));
    QCOMPARE(chart.scalePuts(), QStringList({"T1000", "B-1000"}));
    QCOMPARE(chart.count(Id::MoveTo), 1);
    // A single point at zero is still drawn, but with no records there are no times to display.
    QCOMPARE(chart.ys(), QList<float>({0.0f}));
    QCOMPARE(chart.count(Id::DisplayTime), 0);
}

void TestPlotTrend::windows()
{
    QCOMPARE(newestWindow(0).end, 0);
    // 99 readings just fit: the window starts at 0 and the scroll bar stays put.
    const TrendWindow w99 = newestWindow(99);
    QCOMPARE(w99.start, 0);
    QVERIFY(!w99.movesScrollBar);
    // From 100 readings on the start is the count less 98: 100 gives 2, 101 gives 3 and 149 gives
    // 51. The start therefore goes from 0 to 2 and never takes the value 1.
    const TrendWindow w100 = newestWindow(100);
    QCOMPARE(w100.start, 2);
    QCOMPARE(w100.scrollMax, 2);
    QVERIFY(w100.movesScrollBar);
    QCOMPARE(newestWindow(101).start, 3);
    QCOMPARE(newestWindow(149).start, 51);
    // The end is inclusive, 40 + 98 = 138: the same 99 readings that windowOfNinetyNine draws.
    QCOMPARE(scrolledWindow(40).end, 138);
}

// The chart is a recording object and not a widget, so the tests run without a GUI application or
// a display.
QTEST_GUILESS_MAIN(TestPlotTrend)
#include "tst_plottrend.moc"
