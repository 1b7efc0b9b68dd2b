// SPDX-License-Identifier: GPL-3.0-or-later
#include "meteralarmsettings.h"

#include "meteralarm.h"

#include <QSettings>

namespace {

const QString LimitsKey = QStringLiteral("limits");
const QString HoldKey = QStringLiteral("alarmHoldMs");
const QString SoundKey = QStringLiteral("alarmSound");
// Where limits and the beep were kept for every meter, by History.
const QString SharedLimits = QStringLiteral("HistoryLimits");
const QString SharedSound = QStringLiteral("History/sound");

} // namespace

namespace MeterAlarmSettings {

void load(QSettings &settings, const QString &meterGroup, MeterAlarm &alarm, bool takeShared)
{
    KindLimits limits;
    settings.beginGroup(meterGroup);
    const bool own = settings.contains(LimitsKey + QStringLiteral("/size"));
    limits.load(settings, LimitsKey);
    const qint64 hold = settings.value(HoldKey, 0).toLongLong();
    const bool sound = settings.value(SoundKey, false).toBool();
    settings.endGroup();
    const bool shared = takeShared && !own
        && (settings.contains(SharedLimits + QStringLiteral("/size"))
            || settings.contains(SharedSound));
    if (shared) {
        limits.load(settings, SharedLimits);
        alarm.setSoundOn(settings.value(SharedSound, false).toBool());
    } else {
        alarm.setSoundOn(sound);
    }
    alarm.setLimits(limits);
    alarm.setHoldMs(hold);
    if (shared) {
        save(settings, meterGroup, alarm);
        settings.remove(SharedLimits);
        settings.remove(SharedSound);
    }
}

void save(QSettings &settings, const QString &meterGroup, const MeterAlarm &alarm)
{
    settings.beginGroup(meterGroup);
    alarm.limits().save(settings, LimitsKey);
    settings.setValue(HoldKey, qint64(alarm.holdMs()));
    settings.setValue(SoundKey, alarm.soundOn());
    settings.endGroup();
}

} // namespace MeterAlarmSettings
