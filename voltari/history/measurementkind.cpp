// SPDX-License-Identifier: GPL-3.0-or-later
#include "measurementkind.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace {

// Every unit the panel's main display writes. The prefix is kept as an
// exponent so values are scaled exactly, whatever the digits shown.
constexpr std::array<UnitScale, 14> units {{
    {Unit::A, u"A", u"A", 0},
    {Unit::mV, u"mV", u"V", -3},
    {Unit::V, u"V", u"V", 0},
    {Unit::Ohm, u"Ω", u"Ω", 0},
    {Unit::kOhm, u"kΩ", u"Ω", 3},
    {Unit::MOhm, u"MΩ", u"Ω", 6},
    {Unit::nF, u"nF", u"F", -9},
    {Unit::uF, u"uF", u"F", -6},
    {Unit::mF, u"mF", u"F", -3},
    {Unit::Hz, u"Hz", u"Hz", 0},
    {Unit::kHz, u"kHz", u"Hz", 3},
    {Unit::MHz, u"MHz", u"Hz", 6},
    {Unit::Percent, u"%", u"%", 0},
    {Unit::Dashes, u"---", u"", 0},
}};

// scaleOf(Unit) uses the enumerator's value as a position in this table, so a moved row would
// silently give another unit's prefix. Stopping the build prevents that, and a missing row fails
// too: the zero-filled last row would hold Unit value 0 at position 13.
static_assert(
    [] {
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (std::size_t(units[i].unit) != i)
                return false;
        }
        return true;
    }(),
    "the unit table is indexed by Unit");

// Exact powers of ten as doubles (up to 10^22 every one is exact).
constexpr std::array<double, 23> powersOfTen {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

// A number as the grid writes it: an optional minus, digits and at most
// one decimal separator. Gives the digits as a count and the number of
// decimals, so the caller scales it exactly.
bool parseShown(QStringView text, QStringView decimalPoint, std::int64_t &count, int &decimals)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == u'-';
    if (negative)
        ++i;
    std::int64_t digits = 0;
    int seen = 0;
    // -1 means no separator has been met yet. The same variable therefore rejects a second
    // separator and starts the count of decimals.
    decimals = -1;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            // Eighteen digits stay below 10^18, which fits in 64 bits, so the multiplication below
            // cannot overflow. Leading zeros count towards the limit too.
            if (seen >= 18)
                return false;
            digits = digits * 10 + (c.unicode() - u'0');
            ++seen;
            if (decimals >= 0)
                ++decimals;
            ++i;
        } else if (decimals < 0 && !decimalPoint.isEmpty()
                   && text.sliced(i).startsWith(decimalPoint)) {
            decimals = 0;
            // A locale gives its separator as a string, so the step is its length and not one
            // character.
            i += decimalPoint.size();
        } else {
            return false;
        }
    }
    // An empty text, a lone minus or a lone separator gets here without a digit and is no number.
    if (seen == 0)
        return false;
    count = negative ? -digits : digits;
    // A whole number still has -1 here; the caller subtracts the decimals from an exponent and
    // needs 0. "-12.05" ends as count -1205 with 2 decimals.
    decimals = std::max(decimals, 0);
    return true;
}

bool isOverloadText(QStringView trimmed)
{
    return trimmed == u"OL." || trimmed == u"OL" || trimmed == u"O.L" || trimmed == u".OL";
}

} // namespace

QString MeasurementKind::name() const
{
    return unit.isEmpty() ? func : func + u' ' + unit;
}

namespace Measurement {

// The match is exact and case-sensitive once spaces are trimmed. The pointer leads into the
// constant table, so it stays valid and is not the caller's to free.
const UnitScale *scaleOf(QStringView unitText)
{
    const QStringView trimmed = unitText.trimmed();
    for (const UnitScale &row : units) {
        if (trimmed == QStringView(row.text))
            return &row;
    }
    return nullptr;
}

const UnitScale &scaleOf(Unit unit)
{
    const auto i = std::size_t(unit);
    // A value outside the table falls back to the dashes row, with exponent 0 and no SI unit, so
    // the reference is always to a real row.
    return units[i < units.size() ? i : std::size_t(Unit::Dashes)];
}

MeasurementKind kindOf(QStringView func, QStringView unitText)
{
    const UnitScale *row = scaleOf(unitText);
    // "mV" and "V" both become "V" and so share one kind. The prefix dropped here is applied to
    // the number by valueOf().
    return {func.trimmed().toString(),
            row ? QString::fromUtf16(row->siUnit) : unitText.trimmed().toString()};
}

double scaled(std::int64_t count, int exponent)
{
    const double c = double(count);
    if (exponent >= 0)
        return exponent < int(powersOfTen.size()) ? c * powersOfTen[std::size_t(exponent)]
                                                  : c * std::pow(10.0, exponent);
    // Negative powers of ten have no exact double, so the count is divided by the exact positive
    // power: 3418 with exponent -3 is 3418 / 1000.
    return -exponent < int(powersOfTen.size()) ? c / powersOfTen[std::size_t(-exponent)]
                                               : c * std::pow(10.0, exponent);
}

GridValue valueOf(QStringView mainDisp, QStringView unitText, const QLocale &locale)
{
    const QStringView trimmed = mainDisp.trimmed();
    if (isOverloadText(trimmed))
        return {GridValue::Overload, 0.0};
    std::int64_t count = 0;
    int decimals = 0;
    const QString decimalPoint = locale.decimalPoint();
    // Anything unreadable returns the default GridValue, whose state is NoValue, so a failed parse
    // never passes for a zero.
    if (!parseShown(trimmed, decimalPoint, count, decimals))
        return {};
    const UnitScale *row = scaleOf(unitText);
    // "12.34" in mV is count 1234 with exponent -3 - 2 = -5, which gives 0.01234 V. A unit text
    // outside the table adds no exponent.
    return {GridValue::Value, scaled(count, (row ? row->exponent : 0) - decimals)};
}

GridValue valueOf(DisplayText mainDisp, Unit unit)
{
    if (mainDisp.isNumber()) {
        // The distance from Number0 is the number of decimals, so the number kinds must stay
        // consecutive in the enumeration.
        const int decimals = mainDisp.kind() - DisplayText::Number0;
        return {GridValue::Value, scaled(mainDisp.count(), scaleOf(unit).exponent - decimals)};
    }
    // This range test needs the overload kinds to remain the last ones before KindCount.
    if (mainDisp.kind() >= DisplayText::OverloadOLDot && mainDisp.kind() < DisplayText::KindCount)
        return {GridValue::Overload, 0.0};
    return {};
}

std::optional<ClassifiedReading> classify(QStringView func, QStringView mainDisp,
                                          QStringView unitText, const QLocale &locale)
{
    if (func.trimmed().isEmpty())
        return std::nullopt;
    return ClassifiedReading {kindOf(func, unitText), valueOf(mainDisp, unitText, locale)};
}

} // namespace Measurement
