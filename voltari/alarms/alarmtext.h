// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "limitwatch.h"

#include <QByteArray>
#include <QLocale>
#include <QProcessEnvironment>
#include <QString>

// What an alarm says, wherever it goes: the broker's messages, the
// command line's environment, a person's notification.
namespace AlarmText {

// The version of the broker's alarm messages.
constexpr int Version = 1;

// The event of a crossing or return (QoS 1, not retained): version, meter,
// kind, value (null for an overload, with "overload": true), unit, limit
// ("low"/"high"), limit_value, state ("outside"/"inside"), time (ISO 8601
// with the offset).
QByteArray eventJson(const QString &meter, const AlarmEvent &event);
// The retained state: the event that stands, or {"version", "meter",
// "state": "inside"} while none does.
QByteArray stateJson(const QString &meter, const AlarmEvent *standing);

// The reading for a command run on a crossing: VOLTARI_METER, _KIND,
// _VALUE (SI, C locale; "OL" for an overload), _UNIT, _LIMIT, _LIMIT_VALUE,
// _STATE, _TIME.
void addToEnvironment(const QString &meter, const AlarmEvent &event, QProcessEnvironment &env);

// A value as a person reads it: "3.75 V", "OL".
QString valueText(const AlarmEvent &event, const QLocale &locale);
// "Meter bench: DC V above its high limit"
QString summary(const QString &meter, const AlarmEvent &event);
// "3.75 V is above the high limit of 3.6 V."
QString body(const AlarmEvent &event, const QLocale &locale);

} // namespace AlarmText
