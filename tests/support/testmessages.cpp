// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmessages.h"

#include "gridreading.h"
#include "panelstate.h"
#include "showreading.h"
#include "testrecords.h"

#include <QLocale>

namespace TestMessages {

ReadingMessage reading(const QString &meter, const QUuid &session, qint64 seq,
                       const QDateTime &time, int count)
{
    return ofRecord(meter, session, seq, time, TestRecords::make(10, 1, 0, count));
}

namespace {

GridReading rowOf(const QDateTime &time, const ReadingRecord &payload)
{
    const ReadingRecord record = ReadingRecord::fromPayload(payload.payload.data(), time);
    PanelState panel;
    ShowReading(panel, record);
    return GridReading::fromPanel(panel, record, time, QLocale::c());
}

} // namespace

ReadingMessage ofRecord(const QString &meter, const QUuid &session, qint64 seq,
                        const QDateTime &time, const ReadingRecord &payload)
{
    return ReadingMessage::fromReading(meter, session, seq, rowOf(time, payload), QLocale::c());
}

GridReading gridReading(const QDateTime &time, int count)
{
    return rowOf(time, TestRecords::make(10, 1, 0, count));
}

QDateTime timeAt(qint64 ms)
{
    return QDateTime(QDate(2026, 12, 17), QTime(10, 15, 30), Qt::OffsetFromUTC, 3600).addMSecs(ms);
}

} // namespace TestMessages
