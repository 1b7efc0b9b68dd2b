// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "readingmessage.h"
#include "readingrecord.h"
#include "shownreading.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

// Reading messages as `voltari-cli record --publish` sends them, for tests
// that play the publisher.
namespace TestMessages {

// Reading `seq` of `session`: DC volts, the main count `count` (range 1:
// 3.000 V for 3000), arriving at `time`.
ReadingMessage reading(const QString &meter, const QUuid &session, qint64 seq,
                       const QDateTime &time, int count = 1234);

// The same for any record: `payload`'s bytes (TestRecords::make) stamped
// with `time`, its texts as a panel with no earlier reading shows them.
ReadingMessage ofRecord(const QString &meter, const QUuid &session, qint64 seq,
                        const QDateTime &time, const ReadingRecord &payload);

// The grid's row that reading() is made from: what a Publisher is handed.
ShownReading shownReading(const QDateTime &time, int count = 1234);

// 17 December 2026, 10:15:30.000 at UTC+1, plus `ms`.
QDateTime timeAt(qint64 ms);

} // namespace TestMessages
