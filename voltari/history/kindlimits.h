// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "measurementkind.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

// A kind's optional low and high limit. Overloads count as above a high
// limit: the meter could not show how far above its range they were.
struct Limits
{
    std::optional<double> low;
    std::optional<double> high;

    bool isSet() const { return low || high; }
    bool outside(const GridValue &value) const
    {
        if (value.state == GridValue::Overload)
            return high.has_value();
        if (value.state != GridValue::Value)
            return false;
        return (low && value.value < *low) || (high && value.value > *high);
    }
    friend bool operator==(const Limits &, const Limits &) = default;
};

// The limits of every kind, by kind name, kept in the settings.
class KindLimits
{
public:
    Limits limits(const QString &kindName) const { return m_limits.value(kindName); }
    void setLimits(const QString &kindName, const Limits &limits);

    // Limits given for a unit hold for every kind in it that has none of its
    // own, as the command line gives them ("--high 3.6V": DC V and AC V).
    void setUnitLimits(const QString &unit, const Limits &limits);
    Limits limitsOf(const MeasurementKind &kind) const;
    bool isEmpty() const { return m_limits.isEmpty() && m_unitLimits.isEmpty(); }
    // The kinds with limits of their own.
    QStringList kindNames() const { return m_limits.keys(); }

    // Kept as an array named `group` of the settings' current group:
    // "HistoryLimits" was every meter's, before limits were a meter's own.
    void load(QSettings &settings, const QString &group = QStringLiteral("HistoryLimits"));
    void save(QSettings &settings, const QString &group = QStringLiteral("HistoryLimits")) const;

    friend bool operator==(const KindLimits &, const KindLimits &) = default;

private:
    QHash<QString, Limits> m_limits;
    QHash<QString, Limits> m_unitLimits;
};
