// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QStringView>
#include <QtGlobal>

class QDateTime;
struct ReadingMessage;

// A reading in InfluxDB's line protocol, as Telegraf writes it:
//
//   voltari,kind=DC\ V,meter=bench3-COM1 value=1.234,overload=false 1765966530123000000
//
// measurement "voltari", tags "kind" (the Func text and the SI unit of the
// main display, as the History window names kinds) and "meter", fields
// "value" (SI units; left out where the display shows no number) and
// "overload", and the arrival time in nanoseconds since 1970 UTC. Kind,
// value and overload come from the record alone: the message's texts are
// the publisher's word, the record is what the archive keeps.
namespace InfluxLine {

constexpr const char *Measurement = "voltari";

// InfluxDB keeps times as 64-bit nanoseconds since 1970 and keeps the two
// lowest and the highest for itself; in whole milliseconds that is
// 1677-09-21T00:12:43.146Z to 2262-04-11T23:47:16.854Z.
constexpr qint64 FirstMs = -9'223'372'036'854;
constexpr qint64 LastMs = 9'223'372'036'854;
bool holdsTime(const QDateTime &time);

// One line, ended by '\n'. Empty where the record's main display has no
// reading of its own (a range code without a row, a function code above
// 11) or the time is one InfluxDB cannot hold.
QByteArray fromMessage(const ReadingMessage &message);

// Escaping as InfluxDB 1.x reads it: a measurement escapes ',' and ' ';
// tag keys, tag values and field keys also '='. A line end cannot be
// escaped: it becomes an (escaped) space. Other backslashes are taken as
// they are, but a trailing one would escape the separator after it and
// cannot itself be escaped: it is dropped.
QByteArray escapeMeasurement(QStringView text);
QByteArray escapeKey(QStringView text);
// A float field: the shortest text that reads back the same double.
QByteArray floatValue(double value);

} // namespace InfluxLine
