// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "readingmessage.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// What the collector takes from the broker: a message on PREFIX/<meter>/reading
// is a reading only when the topic's meter name may be a folder name, the
// message decodes, the message names the same meter, and its time is one
// InfluxDB can hold (1677 to 2262: any working clock's). Anything else is
// turned away with the reason, under a key safe to print and to count by.
struct ReadingIntake
{
    // Messages this long are no readings (one is about 450 bytes); they
    // are turned away before any parsing.
    static constexpr qsizetype MaxPayload = 16 * 1024;

    bool ok = false;
    // The meter the message is counted under: the topic's name when it may
    // be used, otherwise that name made printable.
    QString meter;
    bool meterIsValid = false;
    QString error; // why it was turned away
    ReadingMessage message;

    // `payloadSize`: the size the message had when its payload was
    // dropped on the way for being too long; -1: `payload` is all of it.
    static ReadingIntake take(QStringView prefix, QStringView topic, QByteArrayView payload,
                              qint64 payloadSize = -1);

    // `text` as it may be printed: control and other unprintable
    // characters as \x.. or \u...., at most `length` characters.
    static QString printable(QStringView text, qsizetype length = 64);
};
