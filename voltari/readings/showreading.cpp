// SPDX-License-Identifier: GPL-3.0-or-later
#include "showreading.h"

#include "readingrecord.h"

#include <array>
#include <cstdlib>
#include <span>
#include <string_view>

namespace {

using K = DisplayText::Kind;

// One range of a display: count / divisor is compared with the limit and
// shown with as many decimals as the divisor has zeros.
struct Range
{
    std::int32_t divisor;
    std::int32_t limit;
    K overload;
    Unit unit;
};

constexpr int decimalsOf(std::int32_t divisor)
{
    return divisor == 1000 ? 3 : divisor == 100 ? 2 : divisor == 10 ? 1 : 0;
}

constexpr std::array acCurrentTwo {
    Range {10, 600, K::OverloadOLDot, Unit::A},
    Range {1, 1000, K::OverloadOLBlank, Unit::A},
};
constexpr std::array currentOne {Range {100, 60, K::OverloadODotL, Unit::A}};
constexpr std::array voltage {
    Range {10, 600, K::OverloadOLDot, Unit::mV},
    Range {1000, 6, K::OverloadDotOLBlank, Unit::V},
    Range {100, 60, K::OverloadODotLBlank, Unit::V},
    Range {10, 600, K::OverloadOLDotBlank, Unit::V},
    Range {1, 1000, K::OverloadOL, Unit::V},
};
constexpr std::array continuity {Range {10, 600, K::OverloadOLDot, Unit::Ohm}};
constexpr std::array resistance {
    Range {10, 600, K::OverloadOLDot, Unit::Ohm},
    Range {1000, 6, K::OverloadDotOLBlank, Unit::kOhm},
    Range {100, 60, K::OverloadODotLBlank, Unit::kOhm},
    Range {10, 600, K::OverloadOLDotBlank, Unit::kOhm},
    Range {1000, 6, K::OverloadDotOL, Unit::MOhm},
    Range {100, 60, K::OverloadODotL, Unit::MOhm},
};
constexpr std::array capacitance {
    Range {1000, 6, K::OverloadDotOL, Unit::nF}, Range {100, 60, K::OverloadODotL, Unit::nF},
    Range {10, 600, K::OverloadOLDot, Unit::nF}, Range {1000, 6, K::OverloadDotOL, Unit::uF},
    Range {100, 60, K::OverloadODotL, Unit::uF}, Range {10, 600, K::OverloadOLDot, Unit::uF},
    Range {1000, 6, K::OverloadDotOL, Unit::mF}, Range {100, 60, K::OverloadODotL, Unit::mF},
};
// Range 2 overloads above 6 like every other range shown in thousandths.
constexpr std::array frequency {
    Range {100, 60, K::OverloadODotL, Unit::Hz},  Range {10, 600, K::OverloadOLDot, Unit::Hz},
    Range {1000, 6, K::OverloadDotOL, Unit::kHz}, Range {100, 60, K::OverloadODotL, Unit::kHz},
    Range {10, 600, K::OverloadODotL, Unit::kHz}, Range {1000, 6, K::OverloadDotOL, Unit::MHz},
    Range {100, 60, K::OverloadODotL, Unit::MHz},
};
constexpr std::array diode {Range {1000, 2, K::OverloadDotOLBlank, Unit::V}};

constexpr std::array signalFrequency {
    Range {100, 60, K::OverloadODotLBlank, Unit::Hz},
    Range {10, 600, K::OverloadOLDot, Unit::Hz},
    Range {1000, 6, K::OverloadShortDotOLBlank, Unit::kHz},
    Range {100, 60, K::OverloadODotL, Unit::kHz},
};
constexpr std::array dutyCycle {Range {10, 95, K::OverloadODotLBlank, Unit::Percent}};

enum class Marks : std::uint8_t { Ac, Buzzer, None, Ncv, Dc, Diode };

// Which byte of the record picks a display's row.
enum class RangeCode : std::uint8_t {
    None, // a single row: no range code is read
    Main, // byte 1, the main range code
    Secondary, // byte 2, the secondary range code
};
using RC = RangeCode;

// How one function code drives the panel.
struct Function
{
    std::span<const Range> main; // empty: no value (non-contact voltage)
    std::span<const Range> secondary; // empty: the secondary display shows dashes
    Marks marks;
    RangeCode mainRange;
    RangeCode secondaryRange;
    bool magnitude; // negative values overload too
    bool unitBeforeRow; // "A" is written even when the range has no row
};

// Frequency (6) takes its main range from byte 2, where the other functions
// keep the secondary range, and shows its duty cycle in a single row.
constexpr std::array<Function, 12> functions {{
    {acCurrentTwo, signalFrequency, Marks::Ac, RC::Main, RC::Secondary, false, true}, // 0
    {currentOne, signalFrequency, Marks::Ac, RC::None, RC::Secondary, false, false}, // 1
    {voltage, signalFrequency, Marks::Ac, RC::Main, RC::Secondary, false, false}, // 2
    {continuity, {}, Marks::Buzzer, RC::None, RC::None, false, false}, // 3
    {resistance, {}, Marks::None, RC::Main, RC::None, false, false}, // 4
    {capacitance, {}, Marks::None, RC::Main, RC::None, false, false}, // 5
    {frequency, dutyCycle, Marks::None, RC::Secondary, RC::None, false, false}, // 6
    {{}, {}, Marks::Ncv, RC::None, RC::None, false, false}, // 7
    {acCurrentTwo, {}, Marks::Dc, RC::Main, RC::None, true, true}, // 8
    {currentOne, {}, Marks::Dc, RC::None, RC::None, true, false}, // 9
    {voltage, {}, Marks::Dc, RC::Main, RC::None, true, false}, // 10
    {diode, {}, Marks::Diode, RC::None, RC::None, false, false}, // 11
}};

const Range *rangeRow(std::span<const Range> rows, RangeCode from, const ReadingRecord &record)
{
    if (from == RangeCode::None)
        return rows.data();
    const std::uint8_t code
        = from == RangeCode::Main ? record.mainRange() : record.secondaryRange();
    return code < rows.size() ? &rows[code] : nullptr;
}

DisplayText valueText(const Range &range, std::int32_t count, bool magnitude)
{
    // Comparing count with limit * divisor is the same test as count / divisor
    // against the limit, without rounding.
    const std::int64_t compared = magnitude ? std::llabs(count) : count;
    if (compared > std::int64_t(range.limit) * range.divisor)
        return DisplayText(range.overload);
    return DisplayText::number(count, decimalsOf(range.divisor));
}

} // namespace

void ShowReading(PanelState &panel, const ReadingRecord &record)
{
    panel.autoMark = record.autoRanging();

    const std::uint8_t code = record.functionCode();
    if (code >= functions.size())
        return;
    const Function &f = functions[code];

    panel.acMark = f.marks == Marks::Ac;
    panel.dcMark = f.marks == Marks::Dc;
    panel.buzzerMark = f.marks == Marks::Buzzer;
    panel.diodeMark = f.marks == Marks::Diode;
    panel.ncvMark = f.marks == Marks::Ncv;
    panel.relMark = false;
    panel.mainTextVisible = true;
    panel.mainUnitVisible = !f.main.empty();
    if (f.secondary.empty()) {
        panel.subText = DisplayText(DisplayText::Dashes3);
        panel.subUnit = Unit::Dashes;
        panel.subTextVisible = false;
        panel.subUnitVisible = false;
    } else {
        panel.subTextVisible = true;
        panel.subUnitVisible = true;
    }

    if (f.main.empty()) {
        panel.mainText = DisplayText(DisplayText::Dashes5);
        panel.mainUnit = Unit::Dashes;
        return;
    }

    if (f.unitBeforeRow)
        panel.mainUnit = Unit::A;
    if (const Range *row = rangeRow(f.main, f.mainRange, record)) {
        panel.mainText = valueText(*row, record.mainCount(), f.magnitude);
        panel.mainUnit = row->unit;
    }

    if (!f.secondary.empty()) {
        if (const Range *row = rangeRow(f.secondary, f.secondaryRange, record)) {
            panel.subUnit = row->unit;
            panel.subText = valueText(*row, record.secondaryCount(), false);
        }
    }
}

QString functionName(std::uint8_t functionCode)
{
    return functionNameView(functionCode).toString();
}

QStringView functionNameView(std::uint8_t functionCode)
{
    static constexpr std::array<std::u16string_view, 12> names = {
        u"AC", u"AC", u"AC", u"Con", u"Res", u"Cap", u"Freq", u"NCV", u"DC", u"DC", u"DC", u"Diode",
    };
    return functionCode < names.size() ? QStringView(names[functionCode]) : QStringView();
}
