// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class MeterAlarm;
class QSettings;

// A meter's limits, alarm hold and sound, kept in the settings beside its
// name (Meters/<identity>/), so each meter keeps its own.
namespace MeterAlarmSettings {

// Loads the meter's; `takeShared`: a meter without limits of its own takes
// those every meter shared before limits were a meter's (the window's
// first meter, so nobody loses theirs), which are then gone.
void load(QSettings &settings, const QString &meterGroup, MeterAlarm &alarm, bool takeShared);
void save(QSettings &settings, const QString &meterGroup, const MeterAlarm &alarm);

} // namespace MeterAlarmSettings
