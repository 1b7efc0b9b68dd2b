// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class MeterAlarm;
class QSettings;

// A meter's limits, alarm hold and sound, kept in the settings beside its
// name (Meters/<identity>/), so each meter keeps its own.
namespace MeterAlarmSettings {

// Whether the meter of `meterGroup` has limits kept.
bool has(QSettings &settings, const QString &meterGroup);
void load(QSettings &settings, const QString &meterGroup, MeterAlarm &alarm);
void save(QSettings &settings, const QString &meterGroup, const MeterAlarm &alarm);
// The limits and beep every meter shared before limits were a meter's
// own, given to `alarm` when it has no limits; false when there were
// none. `forget`: they are gone from the settings then (kept elsewhere).
bool takeShared(QSettings &settings, MeterAlarm &alarm, bool forget);

} // namespace MeterAlarmSettings
