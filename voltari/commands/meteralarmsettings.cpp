// SPDX-License-Identifier: GPL-3.0-or-later
#include "meteralarmsettings.h"

#include "meteralarm.h"

#include <QSettings>

namespace {

// Moves one meter's limits, hold time and sound flag between QSettings and a MeterAlarm. load()
// and save() use the same three keys inside the meter's group, so a key changed for one must
// change for both. takeShared() instead reads the older keys that stand outside the meters'
// groups.
const QString LimitsKey = QStringLiteral("limits");
const QString HoldKey = QStringLiteral("alarmHoldMs");
const QString SoundKey = QStringLiteral("alarmSound");
// Where limits and the beep were kept for every meter, by History.
const QString SharedLimits = QStringLiteral("HistoryLimits");
const QString SharedSound = QStringLiteral("History/sound");

} // namespace

namespace MeterAlarmSettings {

bool has(QSettings &settings, const QString &meterGroup)
{
    // The group is joined to the key as it stands, so it must end in a slash, as
    // Meters/<identity>/ does. A kept hold or sound without limits does not count.
    return settings.contains(meterGroup + LimitsKey + QStringLiteral("/size"));
}

void load(QSettings &settings, const QString &meterGroup, MeterAlarm &alarm)
{
    KindLimits limits;
    settings.beginGroup(meterGroup);
    limits.load(settings, LimitsKey);
    alarm.setHoldMs(settings.value(HoldKey, 0).toLongLong());
    alarm.setSoundOn(settings.value(SoundKey, false).toBool());
    settings.endGroup();
    alarm.setLimits(limits);
}

void save(QSettings &settings, const QString &meterGroup, const MeterAlarm &alarm)
{
    settings.beginGroup(meterGroup);
    alarm.limits().save(settings, LimitsKey);
    settings.setValue(HoldKey, qint64(alarm.holdMs()));
    settings.setValue(SoundKey, alarm.soundOn());
    settings.endGroup();
}

bool takeShared(QSettings &settings, MeterAlarm &alarm, bool forget)
{
    if (!settings.contains(SharedLimits + QStringLiteral("/size"))
        && !settings.contains(SharedSound))
        return false;
    // An alarm with limits of its own keeps them and its sound; true still tells the caller that
    // shared values were found.
    if (alarm.limits().isEmpty()) {
        KindLimits limits;
        limits.load(settings, SharedLimits);
        alarm.setLimits(limits);
        alarm.setSoundOn(settings.value(SharedSound, false).toBool());
    }
    if (forget) {
        settings.remove(SharedLimits);
        settings.remove(SharedSound);
    }
    return true;
}

} // namespace MeterAlarmSettings
