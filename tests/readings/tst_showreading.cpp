// SPDX-License-Identifier: GPL-3.0-or-later
#include "panelstate.h"
#include "readingrecord.h"
#include "showreading.h"
#include "testrecords.h"

#include <QLocale>
#include <QTest>

#include <cstdint>

// Checks how a record changes the panel's texts, units, marks and visibility. The tests build a
// record with make or raw, pass it to ShowReading on a new panel and read the result back; those
// on kept text show a second record on the same panel, because a range without a table row leaves
// what was there. The boundary rows are generated from tables of expected ranges. The default
// locale is shared state and is put back to English after each test. The metatype declared here
// lets records travel as columns of test data.
Q_DECLARE_METATYPE(ReadingRecord)

using TestRecords::make;
using TestRecords::raw;

namespace {

// Both locales are named outright, so the separator expected doesn't depend on the machine that
// runs the tests.
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

// One range of the main display as the meter's manual gives it. Counts are
// raw counts; the texts are what the panel must show for +limit, -limit,
// limit + 1 and -(limit + 1). Only the DC functions overload on negative
// readings, so their last column is the overload text again.
struct MainRange
{
    std::uint8_t function;
    // The value of byte 1, except for function 6, which takes it from byte 2.
    std::uint8_t range;
    // The highest count still written as a number. It is in display digits without the point: 6000
    // stands for 6.000, 60.00 or 600.0, depending on the range.
    int limitCount;
    const char16_t *atLimit;
    const char16_t *atNegativeLimit;
    // With the blanks around it, which differ from range to range and are compared exactly.
    const char16_t *overload;
    const char16_t *beyondNegativeLimit;
    const char16_t *unit;
};

// Function 7 has no row, since it shows dashes and no value. As an example, function 2 range 1
// takes 6000 to 6.000, 6001 to the overload text and -6001 to -6.001, while the DC function 10 in
// its range 1 overloads at -6001 too.
const MainRange mainRanges[] = {
    {0, 0, 6000, u"600.0", u"-600.0", u"  OL.", u"-600.1", u"A"},
    {0, 1, 1000, u"1000", u"-1000", u"  OL ", u"-1001", u"A"},
    {1, 0, 6000, u"60.00", u"-60.00", u"  O.L", u"-60.01", u"A"},
    {2, 0, 6000, u"600.0", u"-600.0", u"  OL.", u"-600.1", u"mV"},
    {2, 1, 6000, u"6.000", u"-6.000", u"  .OL ", u"-6.001", u"V"},
    {2, 2, 6000, u"60.00", u"-60.00", u"  O.L ", u"-60.01", u"V"},
    {2, 3, 6000, u"600.0", u"-600.0", u"  OL. ", u"-600.1", u"V"},
    {2, 4, 1000, u"1000", u"-1000", u"  OL", u"-1001", u"V"},
    {3, 0, 6000, u"600.0", u"-600.0", u"  OL.", u"-600.1", u"\u03A9"},
    {4, 0, 6000, u"600.0", u"-600.0", u"  OL.", u"-600.1", u"\u03A9"},
    {4, 1, 6000, u"6.000", u"-6.000", u"  .OL ", u"-6.001", u"k\u03A9"},
    {4, 2, 6000, u"60.00", u"-60.00", u"  O.L ", u"-60.01", u"k\u03A9"},
    {4, 3, 6000, u"600.0", u"-600.0", u"  OL. ", u"-600.1", u"k\u03A9"},
    {4, 4, 6000, u"6.000", u"-6.000", u"  .OL", u"-6.001", u"M\u03A9"},
    {4, 5, 6000, u"60.00", u"-60.00", u"  O.L", u"-60.01", u"M\u03A9"},
    {5, 0, 6000, u"6.000", u"-6.000", u"  .OL", u"-6.001", u"nF"},
    {5, 1, 6000, u"60.00", u"-60.00", u"  O.L", u"-60.01", u"nF"},
    {5, 2, 6000, u"600.0", u"-600.0", u"  OL.", u"-600.1", u"nF"},
    {5, 3, 6000, u"6.000", u"-6.000", u"  .OL", u"-6.001", u"uF"},
    {5, 4, 6000, u"60.00", u"-60.00", u"  O.L", u"-60.01", u"uF"},
    {5, 5, 6000, u"600.0", u"-600.0", u"  OL.", u"-600.1", u"uF"},
    {5, 6, 6000, u"6.000", u"-6.000", u"  .OL", u"-6.001", u"mF"},
    {5, 7, 6000, u"60.00", u"-60.00", u"  O.L", u"-60.01", u"mF"},
    {6, 0, 6000, u"60.00", u"-60.00", u"  O.L", u"-60.01", u"Hz"},
    {6, 1, 6000, u"600.0", u"-600.0", u"  OL.", u"-600.1", u"Hz"},
    // Limit 6 like every other thousandths range, not the unreachable 6000
    // the meter's own table has.
    {6, 2, 6000, u"6.000", u"-6.000", u"  .OL", u"-6.001", u"kHz"},
    {6, 3, 6000, u"60.00", u"-60.00", u"  O.L", u"-60.01", u"kHz"},
    {6, 4, 6000, u"600.0", u"-600.0", u"  O.L", u"-600.1", u"kHz"},
    {6, 5, 6000, u"6.000", u"-6.000", u"  .OL", u"-6.001", u"MHz"},
    {6, 6, 6000, u"60.00", u"-60.00", u"  O.L", u"-60.01", u"MHz"},
    {8, 0, 6000, u"600.0", u"-600.0", u"  OL.", u"  OL.", u"A"},
    {8, 1, 1000, u"1000", u"-1000", u"  OL ", u"  OL ", u"A"},
    {9, 0, 6000, u"60.00", u"-60.00", u"  O.L", u"  O.L", u"A"},
    {10, 0, 6000, u"600.0", u"-600.0", u"  OL.", u"  OL.", u"mV"},
    {10, 1, 6000, u"6.000", u"-6.000", u"  .OL ", u"  .OL ", u"V"},
    {10, 2, 6000, u"60.00", u"-60.00", u"  O.L ", u"  O.L ", u"V"},
    {10, 3, 6000, u"600.0", u"-600.0", u"  OL. ", u"  OL. ", u"V"},
    {10, 4, 1000, u"1000", u"-1000", u"  OL", u"  OL", u"V"},
    {11, 0, 2000, u"2.000", u"-2.000", u"  .OL ", u"-2.001", u"V"},
};

// The secondary display's ranges; negative readings never overload there.
struct SecondaryRange
{
    // The value of byte 2 for functions 0 to 2. The duty cycle doesn't read it.
    std::uint8_t range;
    int limitCount;
    const char16_t *atLimit;
    const char16_t *overload;
    // For the count -(limit + 1), which has to come out as a number.
    const char16_t *beyondNegativeLimit;
    const char16_t *unit;
};

// Shared by functions 0, 1 and 2. Range 2 has one blank before its overload text where the others
// have two.
const SecondaryRange frequencyRanges[] = {
    {0, 6000, u"60.00", u"  O.L ", u"-60.01", u"Hz"},
    {1, 6000, u"600.0", u"  OL.", u"-600.1", u"Hz"},
    {2, 6000, u"6.000", u" .OL ", u"-6.001", u"kHz"},
    {3, 6000, u"60.00", u"  O.L", u"-60.01", u"kHz"},
};
// Counts are tenths of a percent, so 950 is 95.0 and 951 already overloads.
const SecondaryRange dutyCycle = {0, 950, u"95.0", u"  O.L ", u"-95.1", u"%"};

// The panel as it stands after one reading decoded from start-up.
PanelState panelAfter(const ReadingRecord &record)
{
    // A new panel each time, so no text can be left over from an earlier row of data.
    PanelState panel;
    ShowReading(panel, record);
    return panel;
}

} // namespace

// A slot named with _data fills the table for the test of the same name, which then runs once for
// each row.
class TestShowReading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void mainDisplay_data();
    void mainDisplay();
    void secondaryDisplay_data();
    void secondaryDisplay();
    void marksAndVisibility_data();
    void marksAndVisibility();
    void autoRangeMark_data();
    void autoRangeMark();
    void mainRangeWithoutRowKeepsText_data();
    void mainRangeWithoutRowKeepsText();
    void secondaryRangeWithoutRowKeepsText_data();
    void secondaryRangeWithoutRowKeepsText();
    void functionAboveElevenChangesOnlyAutoMark_data();
    void functionAboveElevenChangesOnlyAutoMark();
    void negativeCounts_data();
    void negativeCounts();
    void highByte_data();
    void highByte();
    void knownReadings_data();
    void knownReadings();
    void decimalSeparator_data();
    void decimalSeparator();
};

// Needed besides cleanup, which runs only once the first test is over.
void TestShowReading::initTestCase()
{
    QLocale::setDefault(english);
}

// Called after each data row, even a failed one, so the locale that decimalSeparator sets doesn't
// reach another test.
void TestShowReading::cleanup()
{
    QLocale::setDefault(english);
}

void TestShowReading::mainDisplay_data()
{
    QTest::addColumn<ReadingRecord>("record");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("unit");

    // Four rows for each range: both limits and one count beyond each. A limit that is off by one,
    // or a comparison that takes in the limit itself, fails one of them.
    for (const MainRange &r : mainRanges) {
        // Function 6 takes its main range from byte 2; byte 1 is then a
        // range code that would have no row.
        const bool fromByte2 = r.function == 6;
        // Range 9 has no row for function 6, so if byte 1 were read there by mistake, no number
        // would be written and the comparison would fail.
        const std::uint8_t byte1 = fromByte2 ? 9 : r.range;
        const std::uint8_t byte2 = fromByte2 ? r.range : 0;
        // The row's name carries function and range, so a failure points straight to its table
        // row.
        const auto add = [&](const char *what, int count, const char16_t *text) {
            QTest::addRow("function %d range %d, %s", r.function, r.range, what)
                << make(r.function, byte1, byte2, count) << QString::fromUtf16(text)
                << QString::fromUtf16(r.unit);
        };
        add("at limit", r.limitCount, r.atLimit);
        add("one above", r.limitCount + 1, r.overload);
        add("at negative limit", -r.limitCount, r.atNegativeLimit);
        add("one beyond negative limit", -r.limitCount - 1, r.beyondNegativeLimit);
    }
}

void TestShowReading::mainDisplay()
{
    QFETCH(ReadingRecord, record);
    QFETCH(QString, text);
    QFETCH(QString, unit);

    const PanelState panel = panelAfter(record);
    // Compared with its blanks; the trimmed form on the next line is what the log grid shows.
    QCOMPARE(panel.mainText.text(english), text);
    QCOMPARE(panel.mainText.trimmedText(english), text.trimmed());
    QCOMPARE(unitText(panel.mainUnit), unit);
}

void TestShowReading::secondaryDisplay_data()
{
    QTest::addColumn<ReadingRecord>("record");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("unit");

    // The two range bytes are given apart from the expected range, because the duty cycle has to
    // ignore both.
    const auto addRange = [](std::uint8_t function, std::uint8_t byte1, std::uint8_t byte2,
                             const SecondaryRange &r) {
        const auto add = [&](const char *what, int count, const char16_t *text) {
            QTest::addRow("function %d range %d, %s", function, r.range, what)
                << make(function, byte1, byte2, 0, count) << QString::fromUtf16(text)
                << QString::fromUtf16(r.unit);
        };
        add("at limit", r.limitCount, r.atLimit);
        add("one above", r.limitCount + 1, r.overload);
        // There is no row for the negative limit itself; the count beyond it suffices to show that
        // a negative reading doesn't overload, as -6001 in tenths is -600.1.
        add("one beyond negative limit", -r.limitCount - 1, r.beyondNegativeLimit);
    };
    // These three show a frequency beside their value and pick its range by byte 2.
    for (std::uint8_t function : {0, 1, 2})
        for (const SecondaryRange &r : frequencyRanges)
            addRange(function, 0, r.range, r);
    // The duty cycle has one range whatever the range bytes hold.
    addRange(6, 0xFF, 0xFF, dutyCycle);
    // Byte 2 is 3 here, which selects kHz for functions 0 to 2 and a main range for function 6,
    // yet the secondary unit must stay %.
    addRange(6, 0, 3, dutyCycle);
}

void TestShowReading::secondaryDisplay()
{
    QFETCH(ReadingRecord, record);
    QFETCH(QString, text);
    QFETCH(QString, unit);

    const PanelState panel = panelAfter(record);
    QCOMPARE(panel.subText.text(english), text);
    QCOMPARE(panel.subText.trimmedText(english), text.trimmed());
    QCOMPARE(unitText(panel.subUnit), unit);
    QVERIFY(panel.subTextVisible);
    QVERIFY(panel.subUnitVisible);
}

void TestShowReading::marksAndVisibility_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<bool>("ac");
    QTest::addColumn<bool>("dc");
    QTest::addColumn<bool>("buzzer");
    QTest::addColumn<bool>("diode");
    QTest::addColumn<bool>("ncv");
    QTest::addColumn<bool>("mainUnitVisible");
    QTest::addColumn<bool>("secondaryVisible");
    QTest::addColumn<QString>("mainText");
    QTest::addColumn<QString>("mainUnit");
    QTest::addColumn<QString>("subText");
    QTest::addColumn<QString>("subUnit");

    // Ranges 0 and counts 0, so each line also shows how zero is written.
    //                         ac     dc     buzzer diode  ncv    unit   second
    QTest::newRow("0") << 0 << true << false << false << false << false << true << true << "0.0"
                       << "A"
                       << "0.00"
                       << "Hz";
    QTest::newRow("1") << 1 << true << false << false << false << false << true << true << "0.00"
                       << "A"
                       << "0.00"
                       << "Hz";
    QTest::newRow("2") << 2 << true << false << false << false << false << true << true << "0.0"
                       << "mV"
                       << "0.00"
                       << "Hz";
    // A function without a secondary value has dashes for its text and unit, and both are hidden.
    QTest::newRow("3") << 3 << false << false << true << false << false << true << false << "0.0"
                       << "\u03A9"
                       << "---"
                       << "---";
    QTest::newRow("4") << 4 << false << false << false << false << false << true << false << "0.0"
                       << "\u03A9"
                       << "---"
                       << "---";
    QTest::newRow("5") << 5 << false << false << false << false << false << true << false << "0.000"
                       << "nF"
                       << "---"
                       << "---";
    // Function 6 has none of the five marks, and its secondary value is a duty cycle, not a
    // frequency.
    QTest::newRow("6") << 6 << false << false << false << false << false << true << true << "0.00"
                       << "Hz"
                       << "0.0"
                       << "%";
    // The main text is shown but its unit isn't, the only function of the twelve where the two
    // differ.
    QTest::newRow("7") << 7 << false << false << false << false << true << false << false << "-----"
                       << "---"
                       << "---"
                       << "---";
    QTest::newRow("8") << 8 << false << true << false << false << false << true << false << "0.0"
                       << "A"
                       << "---"
                       << "---";
    QTest::newRow("9") << 9 << false << true << false << false << false << true << false << "0.00"
                       << "A"
                       << "---"
                       << "---";
    QTest::newRow("10") << 10 << false << true << false << false << false << true << false << "0.0"
                        << "mV"
                        << "---"
                        << "---";
    // Volts again, but without the DC mark: the diode mark stands alone.
    QTest::newRow("11") << 11 << false << false << false << true << false << true << false
                        << "0.000"
                        << "V"
                        << "---"
                        << "---";
}

void TestShowReading::marksAndVisibility()
{
    QFETCH(int, function);
    QFETCH(bool, ac);
    QFETCH(bool, dc);
    QFETCH(bool, buzzer);
    QFETCH(bool, diode);
    QFETCH(bool, ncv);
    QFETCH(bool, mainUnitVisible);
    QFETCH(bool, secondaryVisible);
    QFETCH(QString, mainText);
    QFETCH(QString, mainUnit);
    QFETCH(QString, subText);
    QFETCH(QString, subUnit);

    // From a panel with every flag set and from one with every flag clear, so
    // that each flag is seen to be driven both ways.
    for (const bool before : {true, false}) {
        PanelState panel;
        panel.mainTextVisible = panel.mainUnitVisible = before;
        panel.subTextVisible = panel.subUnitVisible = before;
        panel.acMark = panel.dcMark = panel.buzzerMark = before;
        panel.diodeMark = panel.ncvMark = before;
        ShowReading(panel, make(std::uint8_t(function), 0, 0, 0, 0));

        QCOMPARE(panel.acMark, ac);
        QCOMPARE(panel.dcMark, dc);
        QCOMPARE(panel.buzzerMark, buzzer);
        QCOMPARE(panel.diodeMark, diode);
        QCOMPARE(panel.ncvMark, ncv);
        // No function sets relMark: it is false after each of the twelve.
        QCOMPARE(panel.relMark, false);
        QCOMPARE(panel.mainTextVisible, true);
        QCOMPARE(panel.mainUnitVisible, mainUnitVisible);
        QCOMPARE(panel.subTextVisible, secondaryVisible);
        QCOMPARE(panel.subUnitVisible, secondaryVisible);
        QCOMPARE(panel.mainText.text(english), mainText);
        QCOMPARE(unitText(panel.mainUnit), mainUnit);
        QCOMPARE(panel.subText.text(english), subText);
        QCOMPARE(unitText(panel.subUnit), subUnit);
    }
}

void TestShowReading::autoRangeMark_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("autoMark");

    // Bit 1 of the status byte is the whole condition: 0x02 sets the mark, and 0xFD, all the other
    // bits, doesn't.
    QTest::newRow("bit 1 set") << 4 << 0 << 0x02 << true;
    QTest::newRow("clear") << 4 << 0 << 0x00 << false;
    QTest::newRow("every bit but bit 1") << 4 << 0 << 0xFD << false;
    QTest::newRow("every bit") << 10 << 0 << 0xFF << true;
    // From here on the rows show that the mark follows the status even when no number is written:
    // function 7 has no value, range 9 has no row, and functions above 11 leave the displays
    // alone.
    QTest::newRow("no value function") << 7 << 0 << 0x02 << true;
    QTest::newRow("range without row") << 4 << 9 << 0x02 << true;
    QTest::newRow("function 12, set") << 12 << 0 << 0x02 << true;
    QTest::newRow("function 255, clear") << 255 << 0 << 0x00 << false;
}

void TestShowReading::autoRangeMark()
{
    QFETCH(int, function);
    QFETCH(int, range);
    QFETCH(int, status);
    QFETCH(bool, autoMark);

    PanelState panel;
    // Starts as the opposite, so the test passes only if ShowReading writes the mark, also when it
    // has to clear it.
    panel.autoMark = !autoMark;
    ShowReading(panel,
                make(std::uint8_t(function), std::uint8_t(range), 0, 100, 0, std::uint8_t(status)));
    QCOMPARE(panel.autoMark, autoMark);
}

// Each row shows one reading and then a second whose main range has no table row. The number must
// stay from the first; the count 77 would be seen if it were written anyway. The secondary display
// is still updated as the second function asks.
void TestShowReading::mainRangeWithoutRowKeepsText_data()
{
    QTest::addColumn<ReadingRecord>("previous");
    QTest::addColumn<ReadingRecord>("record");
    QTest::addColumn<QString>("mainText");
    QTest::addColumn<QString>("mainUnit");
    QTest::addColumn<QString>("subText");
    QTest::addColumn<QString>("subUnit");

    const ReadingRecord megahertz = make(6, 0, 5, 1234, 500); // 1.234 MHz, 50.0 %
    const ReadingRecord kiloOhmOverload = make(4, 1, 0, 7000); // "  .OL " kΩ

    // Function 0 has only ranges 0 and 1. Its unit is A for both, so A is written without a row,
    // and the panel reads 1.234 A although the number came from MHz.
    QTest::newRow("function 0 writes A") << megahertz << make(0, 2, 0, 77, 0) << "1.234"
                                         << "A"
                                         << "0.00"
                                         << "Hz";
    QTest::newRow("function 0, range 255") << megahertz << make(0, 0xFF, 1, 77, 5) << "1.234"
                                           << "A"
                                           << "0.5"
                                           << "Hz";
    QTest::newRow("function 8 writes A") << megahertz << make(8, 2, 0, 77) << "1.234"
                                         << "A"
                                         << "---"
                                         << "---";
    // The unit of function 2 depends on the range, mV or V, so with no row the old MHz stays as
    // well.
    QTest::newRow("function 2") << megahertz << make(2, 5, 0, 77, 0) << "1.234"
                                << "MHz"
                                << "0.00"
                                << "Hz";
    // Range 6 is the first one past the table; range 9 in the next row lies further out.
    QTest::newRow("function 4, range 6") << megahertz << make(4, 6, 0, 77) << "1.234"
                                         << "MHz"
                                         << "---"
                                         << "---";
    QTest::newRow("function 4, range 9") << megahertz << make(4, 9, 0, 77) << "1.234"
                                         << "MHz"
                                         << "---"
                                         << "---";
    QTest::newRow("function 5") << megahertz << make(5, 8, 0, 77) << "1.234"
                                << "MHz"
                                << "---"
                                << "---";
    // Byte 1 holds 1, which is a valid range, and byte 2 holds 7, which isn't. The main text stays
    // because byte 2 decides, while the duty cycle still turns 123 into 12.3.
    QTest::newRow("function 6 by byte 2") << megahertz << make(6, 1, 7, 77, 123) << "1.234"
                                          << "MHz"
                                          << "12.3"
                                          << "%";
    QTest::newRow("function 10") << megahertz << make(10, 5, 0, 77) << "1.234"
                                 << "MHz"
                                 << "---"
                                 << "---";
    QTest::newRow("overload text kept with blanks")
        << kiloOhmOverload << make(10, 9, 0, 77) << "  .OL "
        << "k\u03A9"
        << "---"
        << "---";
}

void TestShowReading::mainRangeWithoutRowKeepsText()
{
    QFETCH(ReadingRecord, previous);
    QFETCH(ReadingRecord, record);
    QFETCH(QString, mainText);
    QFETCH(QString, mainUnit);
    QFETCH(QString, subText);
    QFETCH(QString, subUnit);

    // The second reading has to go to the same panel, or there would be no text to keep.
    PanelState panel = panelAfter(previous);
    ShowReading(panel, record);
    QCOMPARE(panel.mainText.text(english), mainText);
    QCOMPARE(unitText(panel.mainUnit), mainUnit);
    QCOMPARE(panel.subText.text(english), subText);
    QCOMPARE(unitText(panel.subUnit), subUnit);
    // The marks follow the function even when its range has no row.
    QCOMPARE(panel.dcMark, record.functionCode() >= 8 && record.functionCode() <= 10);
    // Functions 0 to 2 are AC and 8 to 10 DC, so the others must show neither mark.
    QCOMPARE(panel.acMark, record.functionCode() <= 2);
}

// The reverse case: the main range is valid and changes the number, and the secondary range has no
// row, so its old text and unit stay. A count of 999 would be seen if it were written.
void TestShowReading::secondaryRangeWithoutRowKeepsText_data()
{
    QTest::addColumn<ReadingRecord>("previous");
    QTest::addColumn<ReadingRecord>("record");
    QTest::addColumn<QString>("mainText");
    QTest::addColumn<QString>("subText");
    QTest::addColumn<QString>("subUnit");

    const ReadingRecord duty = make(6, 0, 5, 1234, 500); // 50.0 %
    const ReadingRecord dashes = make(4, 1, 0, 1234); // "---", hidden
    const ReadingRecord kilohertzOverload = make(0, 0, 2, 0, 7000); // " .OL " kHz

    // Frequency ranges end at 3, so 4 is the first without a row. The panel keeps 50.0 % from the
    // duty cycle, even though function 0 shows a frequency.
    QTest::newRow("function 0, range 4") << duty << make(0, 0, 4, 123, 999) << "12.3"
                                         << "50.0"
                                         << "%";
    QTest::newRow("function 1, range 255") << duty << make(1, 0, 0xFF, 123, 999) << "1.23"
                                           << "50.0"
                                           << "%";
    QTest::newRow("function 2, range 5") << duty << make(2, 1, 5, 123, 999) << "0.123"
                                         << "50.0"
                                         << "%";
    // Function 4 had hidden the secondary display. Function 2 shows it again whatever its range,
    // so the dashes become visible although no text was written.
    QTest::newRow("dashes kept, shown") << dashes << make(2, 1, 4, 123, 999) << "0.123"
                                        << "---"
                                        << "---";
    QTest::newRow("overload text kept with blanks")
        << kilohertzOverload << make(1, 0, 9, 123, 999) << "1.23"
        << " .OL "
        << "kHz";
}

void TestShowReading::secondaryRangeWithoutRowKeepsText()
{
    QFETCH(ReadingRecord, previous);
    QFETCH(ReadingRecord, record);
    QFETCH(QString, mainText);
    QFETCH(QString, subText);
    QFETCH(QString, subUnit);

    PanelState panel = panelAfter(previous);
    ShowReading(panel, record);
    QCOMPARE(panel.mainText.text(english), mainText);
    QCOMPARE(panel.subText.text(english), subText);
    QCOMPARE(unitText(panel.subUnit), subUnit);
    QVERIFY(panel.subTextVisible);
    QVERIFY(panel.subUnitVisible);
}

void TestShowReading::functionAboveElevenChangesOnlyAutoMark_data()
{
    QTest::addColumn<ReadingRecord>("previous");
    QTest::addColumn<ReadingRecord>("record");

    const ReadingRecord frequency = make(6, 0, 5, 1234, 500);
    const ReadingRecord ncv = make(7, 0, 0, 0, 0, 0x02);
    // Both counts are over their limits, 6001 over 6000 and 951 over 950, so decoding them like
    // the reading before would change the texts.
    QTest::newRow("12 sets auto") << frequency << make(12, 0, 0, 6001, 951, 0x02);
    // Starts from the NCV reading, whose status has bit 1 set, so here the mark has to go from on
    // to off.
    QTest::newRow("13 clears auto") << ncv << make(13, 1, 2, 1234, 1234, 0x00);
    QTest::newRow("128") << frequency << make(128, 0, 0, -1, -1, 0x02);
    // 0xFD has every bit except the auto-range one, so the mark must be cleared.
    QTest::newRow("255") << ncv << make(255, 0xFF, 0xFF, 0, 0, 0xFD);
}

void TestShowReading::functionAboveElevenChangesOnlyAutoMark()
{
    QFETCH(ReadingRecord, previous);
    QFETCH(ReadingRecord, record);

    PanelState panel = panelAfter(previous);
    // A copy of the panel with only the auto mark changed. Comparing whole panels at the end also
    // catches changes to fields that this test doesn't name.
    PanelState expected = panel;
    expected.autoMark = record.autoRanging();
    // Guards the data: each row must flip the mark, or a ShowReading that ignored the record
    // altogether would pass.
    QVERIFY(panel.autoMark != expected.autoMark);
    ShowReading(panel, record);
    QVERIFY(panel == expected);
}

void TestShowReading::negativeCounts_data()
{
    QTest::addColumn<ReadingRecord>("record");
    QTest::addColumn<QString>("text");

    // A digit before the point and the sign in front, for each format.
    QTest::newRow("-0.005") << make(10, 1, 0, -5) << "-0.005";
    // The same count -5 in hundredths, tenths and units gives -0.05, -0.5 and -5: the sign is kept
    // even when the digit before the point is zero.
    QTest::newRow("-0.05") << make(9, 0, 0, -5) << "-0.05";
    QTest::newRow("-0.5") << make(8, 0, 0, -5) << "-0.5";
    QTest::newRow("-5") << make(8, 1, 0, -5) << "-5";
    QTest::newRow("-1 in tenths") << make(4, 0, 0, -1) << "-0.1";
    // The lowest count the meter can send is 0x00, 0x81; 0x00, 0x80 is +32768.
    QTest::newRow("lowest, capacitance") << make(5, 6, 0, -32512) << "-32.512";
    // The diode range overloads above +2000 only, so a count this far below zero is still a
    // number.
    QTest::newRow("lowest, diode") << make(11, 0, 0, -32512) << "-32.512";
    // DC overloads on either side, and -32512 is beyond -6000.
    QTest::newRow("lowest, DC volts") << make(10, 1, 0, -32512) << "  .OL ";
    // Range 4 is in whole units, so the five digits stand without a point or a group separator.
    QTest::newRow("lowest, AC volts") << make(2, 4, 0, -32512) << "-32512";
}

void TestShowReading::negativeCounts()
{
    QFETCH(ReadingRecord, record);
    QFETCH(QString, text);

    QCOMPARE(panelAfter(record).mainText.text(english), text);
}

void TestShowReading::highByte_data()
{
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("count");
    // Function 2, main range 4 (units, overload above 1000) and secondary
    // range 1 (tenths, overload above 600): neither overloads when negative.
    QTest::addColumn<QString>("mainText");
    QTest::addColumn<QString>("subText");

    // If 0x80 were taken as -128, the count would be -32768 and both displays would show a
    // negative number instead of the overload text.
    QTest::newRow("0x80 is +128") << 0x00 << 0x80 << 32768 << "  OL"
                                  << "  OL.";
    QTest::newRow("0xFF 0x80") << 0xFF << 0x80 << 33023 << "  OL"
                               << "  OL.";
    QTest::newRow("0x81 is negative") << 0x00 << 0x81 << -32512 << "-32512"
                                      << "-3251.2";
    QTest::newRow("minus one") << 0xFF << 0xFF << -1 << "-1"
                               << "-0.1";
    // 0xF8 is -8, so -8 * 256 + 48 = -2000, which is -200.0 in tenths.
    QTest::newRow("minus 2000") << 0x30 << 0xF8 << -2000 << "-2000"
                                << "-200.0";
}

void TestShowReading::highByte()
{
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(int, count);
    QFETCH(QString, mainText);
    QFETCH(QString, subText);

    const auto l = std::uint8_t(low);
    const auto h = std::uint8_t(high);
    // The bytes in order: function 2, main range 4, secondary range 1, the main count low byte
    // first, the secondary count likewise, and status 0. Both counts get the same bytes, so both
    // displays face the same cases.
    const ReadingRecord record = raw({2, 4, 1, l, h, l, h, 0});
    // The decoded counts are checked before the texts, so a failure tells whether the count or its
    // display is wrong.
    QCOMPARE(record.mainCount(), count);
    QCOMPARE(record.secondaryCount(), count);
    const PanelState panel = panelAfter(record);
    QCOMPARE(panel.mainText.text(english), mainText);
    QCOMPARE(panel.subText.text(english), subText);
}

void TestShowReading::knownReadings_data()
{
    QTest::addColumn<ReadingRecord>("record");
    QTest::addColumn<QString>("mainText");
    QTest::addColumn<QString>("mainUnit");
    QTest::addColumn<QString>("subText");
    QTest::addColumn<QString>("subUnit");

    QTest::newRow("DC volts 1.234") << make(10, 1, 0, 1234) << "1.234"
                                    << "V"
                                    << "---"
                                    << "---";
    // DC compares without regard to the sign: 7000 is above 6000. The next row has the same count
    // in AC, where only positive counts overload.
    QTest::newRow("DC volts -7000 overloads") << make(10, 1, 0, -7000) << "  .OL "
                                              << "V"
                                              << "---"
                                              << "---";
    QTest::newRow("AC millivolts -7000 does not") << make(2, 0, 0, -7000, 0) << "-700.0"
                                                  << "mV"
                                                  << "0.00"
                                                  << "Hz";
    QTest::newRow("ohms 6000") << make(4, 0, 0, 6000) << "600.0"
                               << "\u03A9"
                               << "---"
                               << "---";
    QTest::newRow("ohms 6001") << make(4, 0, 0, 6001) << "  OL."
                               << "\u03A9"
                               << "---"
                               << "---";
    QTest::newRow("amps 1000") << make(0, 1, 0, 1000, 0) << "1000"
                               << "A"
                               << "0.00"
                               << "Hz";
    QTest::newRow("amps 1001") << make(0, 1, 0, 1001, 0) << "  OL "
                               << "A"
                               << "0.00"
                               << "Hz";
    QTest::newRow("amps with kilohertz") << make(0, 0, 2, 123, 1500) << "12.3"
                                         << "A"
                                         << "1.500"
                                         << "kHz";
    // For function 6 byte 2 is 5, so the main range is MHz in thousandths, and 500 tenths are 50.0
    // %.
    QTest::newRow("megahertz, duty 50") << make(6, 0, 5, 1234, 500) << "1.234"
                                        << "MHz"
                                        << "50.0"
                                        << "%";
    QTest::newRow("megahertz, duty 96") << make(6, 0, 5, 1234, 960) << "1.234"
                                        << "MHz"
                                        << "  O.L "
                                        << "%";
    QTest::newRow("diode 2000") << make(11, 0, 0, 2000) << "2.000"
                                << "V"
                                << "---"
                                << "---";
    QTest::newRow("diode 2001") << make(11, 0, 0, 2001) << "  .OL "
                                << "V"
                                << "---"
                                << "---";
    // Range 2 has its limit at 6000 counts, which is 6.000 kHz; the next row is one count above.
    QTest::newRow("kilohertz 6000") << make(6, 0, 2, 6000, 0) << "6.000"
                                    << "kHz"
                                    << "0.0"
                                    << "%";
    QTest::newRow("kilohertz 6001") << make(6, 0, 2, 6001, 0) << "  .OL"
                                    << "kHz"
                                    << "0.0"
                                    << "%";
    // Functions with one range read no range code.
    QTest::newRow("function 1, range byte 7") << make(1, 7, 0, 1234, 0) << "12.34"
                                              << "A"
                                              << "0.00"
                                              << "Hz";
    // The 7 must be ignored. Looked up as a range it would find no row, and no number would be
    // written.
    QTest::newRow("function 3, range byte 7") << make(3, 7, 0, 1234) << "123.4"
                                              << "\u03A9"
                                              << "---"
                                              << "---";
    QTest::newRow("function 9, range byte 7") << make(9, 7, 0, 1234) << "12.34"
                                              << "A"
                                              << "---"
                                              << "---";
    QTest::newRow("function 11, range byte 7") << make(11, 7, 0, 1234) << "1.234"
                                               << "V"
                                               << "---"
                                               << "---";
    QTest::newRow("function 7 ignores its count") << make(7, 1, 0, 6001) << "-----"
                                                  << "---"
                                                  << "---"
                                                  << "---";
}

void TestShowReading::knownReadings()
{
    QFETCH(ReadingRecord, record);
    QFETCH(QString, mainText);
    QFETCH(QString, mainUnit);
    QFETCH(QString, subText);
    QFETCH(QString, subUnit);

    const PanelState panel = panelAfter(record);
    QCOMPARE(panel.mainText.text(english), mainText);
    QCOMPARE(unitText(panel.mainUnit), mainUnit);
    QCOMPARE(panel.subText.text(english), subText);
    QCOMPARE(unitText(panel.subUnit), subUnit);
}

void TestShowReading::decimalSeparator_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<ReadingRecord>("record");
    QTest::addColumn<QString>("mainText");
    QTest::addColumn<QString>("subText");

    QTest::newRow("en_US thousandths") << english << make(0, 0, 2, 123, 1500) << "12.3"
                                       << "1.500";
    // Same record as the row before, so the separator is all that changes.
    QTest::newRow("de_DE thousandths") << german << make(0, 0, 2, 123, 1500) << "12,3"
                                       << "1,500";
    QTest::newRow("de_DE negative") << german << make(2, 0, 1, -7000, -5) << "-700,0"
                                    << "-0,5";
    // Whole numbers carry no group separator in either locale.
    QTest::newRow("en_US 1000") << english << make(0, 1, 0, 1000, 0) << "1000"
                                << "0.00";
    QTest::newRow("de_DE 1000") << german << make(0, 1, 0, 1000, 0) << "1000"
                                << "0,00";
    QTest::newRow("de_DE -32512") << german << make(2, 4, 0, -32512, 0) << "-32512"
                                  << "0,00";
    // The overload texts are the meter's segments, not numbers.
    QTest::newRow("de_DE overload") << german << make(1, 0, 2, 6001, 6001) << "  O.L"
                                    << " .OL ";
    // Dashes are fixed text as well and pass through unchanged.
    QTest::newRow("de_DE dashes") << german << make(7, 0, 0, 0) << "-----"
                                  << "---";
}

void TestShowReading::decimalSeparator()
{
    QFETCH(QLocale, locale);
    QFETCH(ReadingRecord, record);
    QFETCH(QString, mainText);
    QFETCH(QString, subText);

    // Set before the reading is decoded, and passed to text() as well, so the two agree whichever
    // of them the panel goes by. cleanup() puts English back.
    QLocale::setDefault(locale);
    const PanelState panel = panelAfter(record);
    QCOMPARE(panel.mainText.text(locale), mainText);
    QCOMPARE(panel.mainText.trimmedText(locale), mainText.trimmed());
    QCOMPARE(panel.subText.text(locale), subText);
}

// No GUI application is needed: the tests read the panel's state directly and nothing is drawn.
QTEST_GUILESS_MAIN(TestShowReading)
#include "tst_showreading.moc"
