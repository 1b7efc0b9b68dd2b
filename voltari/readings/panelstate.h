// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "displaytext.h"

// What the meter-like display panel shows: the two value texts with their
// units, which of them are visible, and the mode marks. The panel widget
// draws it; the log grid copies its texts.
struct PanelState
{
    DisplayText mainText {DisplayText::Placeholder};
    Unit mainUnit = Unit::V;
    DisplayText subText {DisplayText::Placeholder};
    Unit subUnit = Unit::kHz;

    bool mainTextVisible = true;
    bool mainUnitVisible = false;
    bool subTextVisible = true;
    bool subUnitVisible = false;

    bool autoMark = false;
    bool relMark = false; // no status bit drives it; kept for the panel's layout
    bool acMark = false;
    bool dcMark = false;
    bool buzzerMark = false;
    bool diodeMark = false;
    bool ncvMark = false;

    // What New puts back: the dashes in both value texts; the rest stays.
    void resetValues()
    {
        mainText = DisplayText(DisplayText::Placeholder);
        subText = DisplayText(DisplayText::Placeholder);
    }

    friend bool operator==(const PanelState &, const PanelState &) = default;
};
