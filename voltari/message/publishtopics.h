// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

// The topics a meter publishes under its prefix (default voltari/<meter>):
//   PREFIX/reading      every reading, QoS 1, not retained, in arrival order
//   PREFIX/state        the latest reading, retained
//   PREFIX/status       "online", retained; "offline" as last will and on a clean stop
//   PREFIX/kind/KIND    the latest reading of one kind ("dc_v", "res_ohm"), retained;
//                       with Home Assistant discovery, each sensor's state
//   PREFIX/alarm        whether the meter is outside a limit now, retained
//   PREFIX/alarm/event  each crossing of a limit and each return, QoS 1, not retained
struct PublishTopics
{
    QString prefix;

    static QString defaultPrefix(const QString &meterName);
    // Empty when `prefix` may be used: not empty, no wildcards, no
    // leading or trailing '/'.
    static QString checkPrefix(QStringView prefix);

    QString reading() const { return prefix + QStringLiteral("/reading"); }
    QString state() const { return prefix + QStringLiteral("/state"); }
    QString status() const { return prefix + QStringLiteral("/status"); }
    QString alarm() const { return prefix + QStringLiteral("/alarm"); }
    QString alarmEvent() const { return prefix + QStringLiteral("/alarm/event"); }
    QString kindState(const QString &kindId) const
    {
        return prefix + QStringLiteral("/kind/") + kindId;
    }

    static constexpr const char *Online = "online";
    static constexpr const char *Offline = "offline";
};
