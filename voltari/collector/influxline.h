// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QStringView>

struct ReadingMessage;

// A reading in InfluxDB's line protocol, as Telegraf writes it:
//
//   voltari,kind=DC\ V,meter=bench3-COM1 value=1.234,overload=false 1765966530123000000
//
// measurement "voltari", tags "kind" (the grid's Func text and the SI unit,
// as the History window names kinds; left out when empty) and "meter",
// fields "value" (SI units; left out where the grid shows no number) and
// "overload", and the arrival time in nanoseconds since 1970 UTC.
namespace InfluxLine {

constexpr const char *Measurement = "voltari";

// One line, ended by '\n'.
QByteArray fromMessage(const ReadingMessage &message);

// Escaping: a measurement escapes ',' and ' '; tag keys, tag values and
// field keys also '='. A line end cannot be escaped: it becomes a space. A
// trailing '\' is doubled, or it would escape the separator after it.
QByteArray escapeMeasurement(QStringView text);
QByteArray escapeKey(QStringView text);
// A float field: the shortest text that reads back the same double.
QByteArray floatValue(double value);

} // namespace InfluxLine
