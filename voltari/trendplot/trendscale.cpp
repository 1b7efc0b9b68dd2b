// SPDX-License-Identifier: GPL-3.0-or-later
#include "trendscale.h"

#include "readingrecord.h"

#include <array>

namespace {

// Turns a record's function and range codes into the unit, scale, divisor and limit of its trend,
// and its count into a value on that trend. trendRowOf picks a row from constant tables.
// trendValue divides by that row, tests for overload and converts through trendConversion, which
// looks both units up in a second table. trendKindOf uses the same second table to reduce a unit
// to its SI unit, so a function's known ranges count as one kind.
constexpr TrendRow current0 {u"A", 1000, 10, 600};
constexpr TrendRow current1 {u"A", 1000, 1, 1000};
constexpr TrendRow currentOther {u"A", 1000, 0, 0};
constexpr TrendRow currentOne {u"A", 1000, 100, 60};
constexpr std::array voltage {
    TrendRow {u"mV", 600, 10, 600}, TrendRow {u"V", 6, 1000, 6},    TrendRow {u"V", 60, 100, 60},
    TrendRow {u"V", 600, 10, 600},  TrendRow {u"V", 1000, 1, 1000},
};
constexpr TrendRow continuity {u"Ω", 600, 10, 600};
constexpr std::array resistance {
    TrendRow {u"Ω", 600, 10, 600},  TrendRow {u"kΩ", 6, 1000, 6}, TrendRow {u"kΩ", 60, 100, 60},
    TrendRow {u"kΩ", 600, 10, 600}, TrendRow {u"MΩ", 6, 1000, 6}, TrendRow {u"MΩ", 60, 100, 60},
};
constexpr std::array capacitance {
    TrendRow {u"nF", 6, 1000, 6}, TrendRow {u"nF", 60, 100, 60}, TrendRow {u"nF", 600, 10, 600},
    TrendRow {u"uF", 6, 1000, 6}, TrendRow {u"uF", 60, 100, 60}, TrendRow {u"uF", 600, 10, 600},
    TrendRow {u"mF", 6, 1000, 6}, TrendRow {u"mF", 60, 100, 60},
};
constexpr std::array frequency {
    TrendRow {u"Hz", 60, 100, 60},  TrendRow {u"Hz", 600, 10, 600},  TrendRow {u"kHz", 6, 1000, 6},
    TrendRow {u"kHz", 60, 100, 60}, TrendRow {u"kHz", 600, 10, 600}, TrendRow {u"MHz", 6, 1000, 6},
    TrendRow {u"MHz", 60, 100, 60},
};
constexpr TrendRow nonContact {u" ", 1000, 0, 0};
constexpr TrendRow diode {u"V", 6, 1000, 6};
constexpr std::uint8_t DiodeFunction = 11;

// The range code indexes the table directly; one past its end gives no row instead of a read
// beyond the array.
template<std::size_t N>
std::optional<TrendRow> pick(const std::array<TrendRow, N> &rows, std::uint8_t range)
{
    if (range < N)
        return rows[range];
    return std::nullopt;
}

} // namespace

float trendValue(const ReadingRecord &record, QStringView unitText, OverloadPolicy overloads)
{
    float v = float(record.mainCount());
    const auto row = trendRowOf(record);
    if (!row)
        return v;
    // The limit is in the range's own unit, so this test comes before any conversion. In the 6 V
    // range a count of 4000 is 4000 / 1000 = 4; a count of 6200 is 6.2, above 6, and goes off
    // scale.
    if (row->divisor != 0) {
        v = v / float(row->divisor);
        if (overloads == OverloadPolicy::OffScale && v > float(row->limit))
            v = OffScaleValue;
    }
    // With V in the unit box, 500 mV becomes 500 * 0.001 = 0.5.
    if (const auto factor = trendConversion(row->unit, unitText, record.functionCode()))
        v = float(double(v) * *factor);
    return v;
}

bool resetsTrendScale(const ReadingRecord &record)
{
    return record.functionCode() == 1;
}

std::optional<TrendRow> trendRowOf(const ReadingRecord &r)
{
    switch (r.functionCode()) {
    case 0:
    case 8:
        // Range codes above 1 share currentOther, whose divisor of 0 leaves the count as it is.
        return r.mainRange() == 0 ? current0 : r.mainRange() == 1 ? current1 : currentOther;
    case 1:
    case 9:
        return currentOne;
    case 2:
    case 10:
        return pick(voltage, r.mainRange());
    case 3:
        return continuity;
    case 4:
        return pick(resistance, r.mainRange());
    case 5:
        return pick(capacitance, r.mainRange());
    case 6:
        return pick(frequency, r.secondaryRange());
    case 7:
        return nonContact;
    case DiodeFunction:
        return diode;
    default:
        return std::nullopt;
    }
}

namespace {

// A unit's text, the number of its quantity, which two units must share to convert, and its size
// in the SI unit: 1e3 for kΩ.
struct ShownUnit
{
    const char16_t *name;
    int quantity;
    double scale;
    const char16_t *siUnit;
};
constexpr ShownUnit shownUnits[] = {
    {u"mV", 1, 1e-3, u"V"},  {u"V", 1, 1, u"V"},      {u"Ω", 2, 1, u"Ω"},
    {u"kΩ", 2, 1e3, u"Ω"},   {u"MΩ", 2, 1e6, u"Ω"},   {u"nF", 3, 1e-9, u"F"},
    {u"uF", 3, 1e-6, u"F"},  {u"mF", 3, 1e-3, u"F"},  {u"Hz", 4, 1, u"Hz"},
    {u"kHz", 4, 1e3, u"Hz"}, {u"MHz", 4, 1e6, u"Hz"},
};

// Null for a unit outside the table, such as A or the blank of nonContact; those are never
// converted.
const ShownUnit *shownUnit(QStringView name)
{
    for (const ShownUnit &u : shownUnits) {
        if (name == QStringView(u.name))
            return &u;
    }
    return nullptr;
}

} // namespace

TrendKind trendKindOf(const ReadingRecord &record)
{
    const auto row = trendRowOf(record);
    if (!row)
        return {record.functionCode(), {}};
    const ShownUnit *unit = shownUnit(row->unit);
    // A unit outside the table stands for itself, so current keeps A.
    return {record.functionCode(), unit ? QStringView(unit->siUnit) : row->unit};
}

std::optional<double> trendConversion(QStringView from, QStringView shown, std::uint8_t function)
{
    const ShownUnit *a = shownUnit(from);
    const ShownUnit *b = shownUnit(shown);
    // Both pointers lead into the one table, so a == b means the same unit: no factor, and the
    // value stays as it is.
    if (!a || !b || a == b || a->quantity != b->quantity)
        return std::nullopt;
    if (a->quantity == 2 && function != 4)
        return std::nullopt;
    if (function == DiodeFunction)
        return std::nullopt;
    // From kΩ to MΩ this is 1e3 / 1e6 = 0.001, so 600 kΩ becomes 0.6 MΩ.
    return a->scale / b->scale;
}
