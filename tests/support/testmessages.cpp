// SPDX-License-Identifier: GPL-3.0-or-later
#include "testmessages.h"

#include "panelstate.h"
#include "shownreading.h"
#include "showreading.h"
#include "testrecords.h"

namespace TestMessages {

// Builds test messages by one route: a record's bytes are stamped with a time, shown on a panel,
// and the shown result is packed with meter, session and seq.
ReadingMessage reading(const QString &meter, const QUuid &session, qint64 seq,
                       const QDateTime &time, int count)
{
    return ofRecord(meter, session, seq, time, TestRecords::make(10, 1, 0, count));
}

namespace {

// Rebuilds the record from raw bytes, so that it carries `time` and not the date it was made with;
// a new panel for each call keeps earlier readings out.
ShownReading shownOf(const QDateTime &time, const ReadingRecord &payload)
{
    const ReadingRecord record = ReadingRecord::fromPayload(payload.payload.data(), time);
    PanelState panel;
    ShowReading(panel, record);
    return ShownReading::of(panel, record, time);
}

} // namespace

ReadingMessage ofRecord(const QString &meter, const QUuid &session, qint64 seq,
                        const QDateTime &time, const ReadingRecord &payload)
{
    return ReadingMessage::fromShown(meter, session, seq, shownOf(time, payload));
}

ShownReading shownReading(const QDateTime &time, int count)
{
    return shownOf(time, TestRecords::make(10, 1, 0, count));
}

QDateTime timeAt(qint64 ms)
{
    // addMSecs carries over: timeAt(30000) is 10:16:00.000.
    return QDateTime(QDate(2026, 12, 17), QTime(10, 15, 30), Qt::OffsetFromUTC, 3600).addMSecs(ms);
}

} // namespace TestMessages
