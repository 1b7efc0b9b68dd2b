// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "displaytext.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

class QLocale;

// One row of the unit table: a unit as the grid writes it, the SI unit it
// belongs to and the power of ten of its prefix (mV: V, -3; kΩ: Ω, 3).
struct UnitScale
{
    Unit unit;
    const char16_t *text;
    const char16_t *siUnit; // empty where the grid shows no unit ("---")
    int exponent;
};

// A kind of measurement: the grid's Func text with the SI unit of its Unit
// cell, such as "DC V", "AC A" or "Res Ω".
struct MeasurementKind
{
    QString func;
    QString unit; // SI unit; empty for a function without a value (NCV)

    // "DC V"; the Func text alone when there is no unit.
    QString name() const;

    friend bool operator==(const MeasurementKind &, const MeasurementKind &) = default;
};

// What a MainDisp text holds, in the SI unit of its kind.
struct GridValue
{
    enum State : std::uint8_t {
        Value,
        Overload, // one of the overload texts
        NoValue, // dashes, the start-up text, anything that is not a number
    };

    State state = NoValue;
    double value = 0.0; // only meaningful for Value

    bool hasValue() const { return state == Value; }
    friend bool operator==(const GridValue &, const GridValue &) = default;
};

// One listed reading as the history counts it.
struct ClassifiedReading
{
    MeasurementKind kind;
    GridValue value;
};

// Kinds and SI values from the log grid's texts, so that what is counted
// and charted is what the grid shows. One table serves the History window,
// the statistics and the workbook export.
namespace Measurement {

// Readings further apart than this belong to separate runs: acquisition
// stopped in between. The chart does not join them, and neither a charge
// nor a time outside limits is counted across them.
inline constexpr std::int64_t BridgeMs = 5000;

// The table row of a grid unit; null for a text the grid never writes.
const UnitScale *scaleOf(QStringView unitText);
const UnitScale &scaleOf(Unit unit);

// The kind of a grid row from its Func and Unit cells. A unit text not in
// the table is taken as it stands, without a prefix.
MeasurementKind kindOf(QStringView func, QStringView unitText);

// The MainDisp cell's value in the SI unit of the Unit cell. Numbers carry
// the locale's decimal separator, as the grid writes them.
GridValue valueOf(QStringView mainDisp, QStringView unitText, const QLocale &locale);
// The same from the compact form the grid keeps its texts in.
GridValue valueOf(DisplayText mainDisp, Unit unit);

// A grid row by its Func, MainDisp and Unit cells; nothing for a row with an
// empty Func (function codes above 11), which the history leaves out.
std::optional<ClassifiedReading> classify(QStringView func, QStringView mainDisp,
                                          QStringView unitText, const QLocale &locale);

// count × 10^exponent, as the nearest double to that decimal: one exact
// multiplication or one correctly rounded division.
double scaled(std::int64_t count, int exponent);

} // namespace Measurement
