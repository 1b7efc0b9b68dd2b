// SPDX-License-Identifier: GPL-3.0-or-later
#include "shownreading.h"

#include "panelstate.h"

#include <QDateTime>

// Takes only the UTC offset from the arrival; the displays are read as they stand, so the panel
// must already show this record.
ShownReading ShownReading::of(const PanelState &panel, const ReadingRecord &record,
                              const QDateTime &arrival)
{
    return {record,        panel.mainText, panel.mainUnit,
            panel.subText, panel.subUnit,  arrival.offsetFromUtc()};
}
