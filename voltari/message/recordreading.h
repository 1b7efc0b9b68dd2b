// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "displaytext.h"
#include "measurementkind.h"

#include <QStringView>

struct ReadingRecord;

// What a reading record alone says, decoded on a panel that has shown no
// earlier reading (a reader of messages has none to go on). A display whose
// range code has no row, or every display of a function code above 11, is
// left unknown: the meter's grid shows the previous texts there, which the
// record cannot vouch for.
struct RecordReading
{
    QStringView func; // the grid's Func text; empty above 11
    bool mainKnown = false;
    DisplayText main;
    Unit mainUnit = Unit::V;
    bool subKnown = false;
    DisplayText sub;
    Unit subUnit = Unit::kHz;

    static RecordReading of(const ReadingRecord &record);

    // The kind of the main display's reading, as the History window names
    // kinds ("DC V", "Res Ω", "NCV").
    MeasurementKind kind() const;
    GridValue mainValue() const { return Measurement::valueOf(main, mainUnit); }
    GridValue subValue() const { return Measurement::valueOf(sub, subUnit); }
};
