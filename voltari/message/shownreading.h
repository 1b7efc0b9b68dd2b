// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "displaytext.h"
#include "readingrecord.h"

class QDateTime;
struct PanelState;

// One reading as the publisher's panel shows it: the record, the two
// displays once ShowReading has put it on the panel, and the arrival's
// offset from UTC. The displays are kept as decoded, not as the grid's
// texts: a message is made from them in its own fixed form, so the
// program's locale never reaches the network and no text is parsed back.
struct ShownReading
{
    ReadingRecord record;
    // Where the record's range code has no row the panel kept an earlier
    // reading's display; a message says what the panel showed.
    DisplayText main {DisplayText::Placeholder};
    Unit mainUnit = Unit::V;
    DisplayText sub {DisplayText::Placeholder};
    Unit subUnit = Unit::kHz;
    int utcOffset = 0; // seconds ahead of UTC when the reading arrived

    static ShownReading of(const PanelState &panel, const ReadingRecord &record,
                           const QDateTime &arrival);
};
