// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "readingrecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

struct ShownReading;

// One reading on the broker, as JSON:
//
//   {"v": 1, "meter": "bench3-COM1", "session": "<uuid>", "seq": 17,
//    "time": "2026-12-17T10:15:30.123+01:00",
//    "func": "DC", "main": "1.234", "mainUnit": "V", "sub": "", "subUnit": "---",
//    "mainValue": 1.234, "mainSiUnit": "V", "subValue": null, "subSiUnit": "",
//    "overload": false, "record": "<base64 of the 24-byte log record>"}
//
// The texts are what the panel shows, numbers with '.' for the decimal
// separator whatever the locale; the values the same numbers in SI units
// (null where the panel shows no number), the record the log file's bytes. A
// session is one Start (one `record` run); `seq` counts from 1 within it,
// so a reader tells sessions and repeats apart. Messages come from the
// network: decode() checks everything a reader relies on.
struct ReadingMessage
{
    static constexpr int Version = 1;

    QString meter;
    QUuid session;
    qint64 seq = 0;
    QDateTime time; // arrival, at the zone's offset then
    QString func;
    QString main;
    QString mainUnit;
    QString sub;
    QString subUnit;
    std::optional<double> mainValue;
    QString mainSiUnit;
    std::optional<double> subValue;
    QString subSiUnit;
    bool overload = false;
    ReadingRecord record;

    // The message of a reading as the panel shows it: texts and values
    // both come from the decoded displays, so no text is read back. The
    // time is the record's own stamp at the arrival's offset from UTC, so
    // the two always agree.
    static ReadingMessage fromShown(const QString &meter, const QUuid &session, qint64 seq,
                                    const ShownReading &reading);

    // Compact JSON; numbers as the shortest text that reads back the same
    // double, whatever the locale.
    QByteArray encode() const;

    // Parses and checks a message; on failure returns false with the
    // reason in `error` and leaves `message` unspecified. The texts, units
    // and values must be what the record shows on a panel with no earlier
    // reading (a number's decimal separator may be any locale's). Where the
    // record's range code has no row, the publisher's grid kept the
    // previous reading's texts, which the record cannot vouch for: the
    // message is taken with that display's texts as such a panel shows
    // them ("--.---", no value, no overload).
    static bool decode(QByteArrayView json, ReadingMessage &message, QString &error);
    // The same with a full JSON parser only: what decode() falls back on,
    // and what it must agree with.
    static bool decodeDocument(QByteArrayView json, ReadingMessage &message, QString &error);

    // "2026-12-17T10:15:30.123+01:00": always milliseconds and an offset.
    static QString formatTime(const QDateTime &time);
    // The exact form formatTime writes; an invalid QDateTime otherwise.
    static QDateTime parseTime(QStringView text);

    friend bool operator==(const ReadingMessage &, const ReadingMessage &) = default;
};
