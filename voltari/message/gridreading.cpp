// SPDX-License-Identifier: GPL-3.0-or-later
#include "gridreading.h"

#include "panelstate.h"
#include "showreading.h"

GridReading GridReading::fromPanel(const PanelState &panel, const ReadingRecord &record,
                                   const QDateTime &arrival, const QLocale &locale)
{
    return {record,
            arrival,
            functionName(record.functionCode()),
            panel.mainText.trimmedText(locale),
            unitText(panel.mainUnit),
            panel.subText.trimmedText(locale),
            unitText(panel.subUnit)};
}
