// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "readingrecord.h"

#include <QDateTime>
#include <QString>

class QLocale;
struct PanelState;

// One reading as the log grid lists it: the record, when it arrived (with
// the zone's offset) and the grid's texts of its row, exactly as shown.
struct GridReading
{
    ReadingRecord record;
    QDateTime arrival;
    QString func;
    QString main;
    QString mainUnit;
    QString sub;
    QString subUnit;

    // The row the grid lists for `record` once ShowReading has put it on
    // the panel: the texts AddGridRow copies, in `locale`'s digits.
    static GridReading fromPanel(const PanelState &panel, const ReadingRecord &record,
                                 const QDateTime &arrival, const QLocale &locale);
};
