// SPDX-License-Identifier: GPL-3.0-or-later
#include "recordreading.h"

#include "panelstate.h"
#include "readingrecord.h"
#include "showreading.h"

RecordReading RecordReading::of(const ReadingRecord &record)
{
    PanelState panel;
    ShowReading(panel, record);
    // ShowReading never writes the placeholder: a display still showing it
    // got nothing from this record.
    return {functionNameView(record.functionCode()),
            panel.mainText.kind() != DisplayText::Placeholder,
            panel.mainText,
            panel.mainUnit,
            panel.subText.kind() != DisplayText::Placeholder,
            panel.subText,
            panel.subUnit};
}

MeasurementKind RecordReading::kind() const
{
    return {func.toString(), QString::fromUtf16(Measurement::scaleOf(mainUnit).siUnit)};
}
