// SPDX-License-Identifier: GPL-3.0-or-later
#include "loggridmodel.h"
#include "measurementkind.h"
#include "panelstate.h"
#include "testrecords.h"

#include <QLocale>
#include <QTest>

// The state is a column of its own in the test table, and QFETCH needs the enum known as a
// metatype to read it back.
Q_DECLARE_METATYPE(GridValue::State)

namespace {

// The grid's texts are written with the locale's decimal sign, so both kinds of sign are tested
// whatever the machine is set to.
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

} // namespace

// Measurement works from the texts a grid row shows, not from the raw record. The first test gives
// it such texts by hand, the second takes them from a filled grid, and the third checks rows that
// belong to no kind.
class TestMeasurementKind : public QObject
{
    Q_OBJECT

private slots:
    void fromGridTexts_data();
    void fromGridTexts();
    void fromTheGridsRows();
    void leftOut();
};

// The kind expected is the function text followed by the unit without its prefix, so readings in
// mV and V fall into one kind. The value is in that unprefixed unit.
void TestMeasurementKind::fromGridTexts_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("func");
    QTest::addColumn<QString>("mainDisp");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<GridValue::State>("state");
    QTest::addColumn<double>("value");

    // Short names keep the table readable. V is the state of a reading with a value, while the
    // quoted "V" beside it is the unit.
    const auto V = GridValue::Value;
    const auto OL = GridValue::Overload;
    const auto none = GridValue::NoValue;

    QTest::newRow("volts") << english << "DC"
                           << "1.234"
                           << "V"
                           << "DC V" << V << 1.234;
    // The prefix moves into the value: -700.0 mV becomes -0.7 in the kind DC V, the same kind as
    // the case above.
    QTest::newRow("millivolts in volts") << english << "DC"
                                         << "-700.0"
                                         << "mV"
                                         << "DC V" << V << -0.7;
    QTest::newRow("tenth of a millivolt") << english << "AC"
                                          << "0.1"
                                          << "mV"
                                          << "AC V" << V << 0.0001;
    QTest::newRow("whole volts") << english << "DC"
                                 << "-1000"
                                 << "V"
                                 << "DC V" << V << -1000.0;
    QTest::newRow("amperes") << english << "AC"
                             << "12.3"
                             << "A"
                             << "AC A" << V << 12.3;
    QTest::newRow("ohms") << english << "Res"
                          << "600.0"
                          << "Ω"
                          << "Res Ω" << V << 600.0;
    QTest::newRow("kiloohms") << english << "Res"
                              << "1.234"
                              << "kΩ"
                              << "Res Ω" << V << 1234.0;
    QTest::newRow("megaohms") << english << "Res"
                              << "1.50"
                              << "MΩ"
                              << "Res Ω" << V << 1500000.0;
    // Continuity is kept apart from resistance although both are in ohms, because the function is
    // part of the kind. Zero is a real value, not a missing one.
    QTest::newRow("continuity") << english << "Con"
                                << "0.0"
                                << "Ω"
                                << "Con Ω" << V << 0.0;
    QTest::newRow("nanofarads") << english << "Cap"
                                << "4.70"
                                << "nF"
                                << "Cap F" << V << 4.7e-9;
    // The letter u stands for micro here, so 1.000 uF is 1e-6 F.
    QTest::newRow("microfarads") << english << "Cap"
                                 << "1.000"
                                 << "uF"
                                 << "Cap F" << V << 1e-6;
    QTest::newRow("millifarads") << english << "Cap"
                                 << "-0.05"
                                 << "mF"
                                 << "Cap F" << V << -5e-5;
    QTest::newRow("hertz") << english << "Freq"
                           << "60.00"
                           << "Hz"
                           << "Freq Hz" << V << 60.0;
    QTest::newRow("kilohertz") << english << "Freq"
                               << "6.000"
                               << "kHz"
                               << "Freq Hz" << V << 6000.0;
    QTest::newRow("megahertz") << english << "Freq"
                               << "1.234"
                               << "MHz"
                               << "Freq Hz" << V << 1234000.0;
    // Diode readings are in volts but do not mix with DC V or AC V.
    QTest::newRow("diode") << english << "Diode"
                           << "2.000"
                           << "V"
                           << "Diode V" << V << 2.0;
    QTest::newRow("large count") << english << "AC"
                                 << "-32512"
                                 << "V"
                                 << "AC V" << V << -32512.0;

    // The point in an overload text can stand after, before or between the letters, or be missing,
    // and each form has to be recognised. The kind is still worked out from function and unit; the
    // 0.0 is a filler that is not compared.
    QTest::newRow("overload OL.") << english << "Res"
                                  << "OL."
                                  << "Ω"
                                  << "Res Ω" << OL << 0.0;
    QTest::newRow("overload .OL") << english << "Res"
                                  << ".OL"
                                  << "kΩ"
                                  << "Res Ω" << OL << 0.0;
    QTest::newRow("overload O.L") << english << "Cap"
                                  << "O.L"
                                  << "mF"
                                  << "Cap F" << OL << 0.0;
    QTest::newRow("overload OL") << english << "DC"
                                 << "OL"
                                 << "V"
                                 << "DC V" << OL << 0.0;
    // Blanks around the text must not hide an overload.
    QTest::newRow("overload untrimmed") << english << "DC"
                                        << "  .OL "
                                        << "V"
                                        << "DC V" << OL << 0.0;

    // Dashes in place of a unit add nothing to the name, so the kind is the function alone.
    QTest::newRow("NCV") << english << "NCV"
                         << "-----"
                         << "---"
                         << "NCV" << none << 0.0;
    // Dashes in place of digits make a reading without a value, but it still has a kind, made from
    // whatever function and unit are shown.
    QTest::newRow("start-up text") << english << "Res"
                                   << "--.---"
                                   << "V"
                                   << "Res V" << none << 0.0;
    // A range without a row leaves the previous reading's texts: the grid
    // shows DC with 12.34 A, and that is what is counted.
    QTest::newRow("previous text kept") << english << "DC"
                                        << "12.34"
                                        << "A"
                                        << "DC A" << V << 12.34;
    // The kind follows the unit shown even where it does not suit the function, and the prefix
    // still counts: 1.234 kΩ is 1234.
    QTest::newRow("previous unit kept") << english << "Freq"
                                        << "1.234"
                                        << "kΩ"
                                        << "Freq Ω" << V << 1234.0;

    QTest::newRow("comma locale") << german << "Res"
                                  << "1,234"
                                  << "kΩ"
                                  << "Res Ω" << V << 1234.0;
    QTest::newRow("comma locale, millivolts") << german << "DC"
                                              << "-0,5"
                                              << "mV"
                                              << "DC V" << V << -0.0005;
    // Taken as a grouping sign the point would give 1234 V. The text yields no value instead,
    // though the reading keeps its kind.
    QTest::newRow("point in a comma locale") << german << "DC"
                                             << "1.234"
                                             << "V"
                                             << "DC V" << none << 0.0;
    QTest::newRow("two separators") << english << "DC"
                                    << "1.2.3"
                                    << "V"
                                    << "DC V" << none << 0.0;
}

// Runs classify on the texts of one case. The result is tested before it is dereferenced, since
// classify can return nothing, as leftOut shows.
void TestMeasurementKind::fromGridTexts()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, func);
    QFETCH(QString, mainDisp);
    QFETCH(QString, unit);
    QFETCH(QString, kind);
    QFETCH(GridValue::State, state);
    QFETCH(double, value);

    const auto reading = Measurement::classify(func, mainDisp, unit, locale);
    QVERIFY(reading);
    QCOMPARE(reading->kind.name(), kind);
    QCOMPARE(reading->value.state, state);
    // Only a reading with a value has a number worth comparing; for the other states the table
    // holds a filler.
    if (state == GridValue::Value) {
        // The nearest double to the decimal shown, not merely close to it.
        QVERIFY2(reading->value.value == value,
                 qPrintable(QString::number(reading->value.value, 'g', 17)));
    }
}

// Fills a grid with records and reads each row back in two ways, through mainCell and through the
// cell texts. Both must lead to the value listed, so the two ways of reading the grid cannot drift
// apart.
void TestMeasurementKind::fromTheGridsRows()
{
    // Each row as the grid lists it, with the kind and value it stands for.
    struct Row
    {
        ReadingRecord record;
        const char16_t *kind;
        GridValue value;
    };
    using TestRecords::make;
    // The order matters, because a record whose range has no row keeps the texts of the one
    // before. The first has nothing before it and shows the start-up texts. The record made with
    // 10, 7 ends in 0 yet is expected to be 12.34 A, left over from the AC record above it. Moving
    // or inserting records changes what these expect.
    const Row rows[] = {
        {make(4, 9, 0, 1234), u"Res V", {}}, // no row yet: the start-up texts
        {make(10, 0, 0, 5), u"DC V", {GridValue::Value, 0.0005}},
        {make(10, 1, 0, 1500), u"DC V", {GridValue::Value, 1.5}},
        {make(10, 1, 0, -7000), u"DC V", {GridValue::Overload, 0.0}},
        {make(4, 4, 0, 1500), u"Res Ω", {GridValue::Value, 1500000.0}},
        {make(4, 1, 0, 6001), u"Res Ω", {GridValue::Overload, 0.0}},
        {make(5, 0, 0, 4700), u"Cap F", {GridValue::Value, 4.7e-9}},
        {make(7, 0, 0, 0), u"NCV", {}},
        {make(1, 0, 0, 1234), u"AC A", {GridValue::Value, 12.34}},
        {make(10, 7, 0, 0), u"DC A", {GridValue::Value, 12.34}}, // range without a row
        {make(6, 0, 4, 1234), u"Freq Hz", {GridValue::Value, 123400.0}},
    };

    // Neither the grid nor the valueOf call below is given a locale, so the default is set to the
    // one that classify is passed. It stays set for the rest of the program.
    QLocale::setDefault(english);
    PanelState panel;
    LogGridModel grid;
    std::vector<ReadingRecord> records;
    for (const Row &row : rows)
        records.push_back(row.record);
    // All records go in with one call and one panel, in the order listed, so that texts can carry
    // over from one to the next.
    grid.AddGridRows(panel, records);

    for (int i = 0; i < int(std::size(rows)); ++i) {
        // mainCell counts the readings from 0 and cellText from 1, so reading 0 is mainCell(0) but
        // cellText(1, ...). Columns 0 to 2 of cellText are the function, the display and the unit,
        // in the order classify takes them.
        const LogGridModel::MainCell cell = grid.mainCell(i);
        const GridValue fromCell = Measurement::valueOf(cell.text, cell.unit);
        const auto fromTexts = Measurement::classify(
            grid.cellText(i + 1, 0), grid.cellText(i + 1, 1), grid.cellText(i + 1, 2), english);
        // A missing result has to stop the test here, before the lines below dereference it.
        QVERIFY(fromTexts);
        QCOMPARE(fromTexts->kind.name(), QString::fromUtf16(rows[i].kind));
        // GridValue is compared as a whole, so for overloads and missing values the number has to
        // match the listed one as well as the state.
        QCOMPARE(fromTexts->value, rows[i].value);
        QCOMPARE(fromCell, rows[i].value);
    }
}

// Without a function text there is no kind to count the reading under, so classify returns
// nothing, however good the value and unit are.
void TestMeasurementKind::leftOut()
{
    QVERIFY(!Measurement::classify(u"", u"12.34", u"A", english));
    // A blank counts as no function, and an overload is left out just as a value is.
    QVERIFY(!Measurement::classify(u" ", u"OL", u"V", english));
}

QTEST_GUILESS_MAIN(TestMeasurementKind)
#include "tst_measurementkind.moc"
