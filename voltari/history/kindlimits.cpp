// SPDX-License-Identifier: GPL-3.0-or-later
#include "kindlimits.h"

#include <QSettings>

// Keeps limits in two tables, one by kind name and one by unit, and holds only entries with at
// least one side set: storing empty limits removes the entry. A lookup takes the kind's own entry
// whole and turns to the unit's only when there is none, so a kind with just a high limit does not
// inherit the unit's low. Loading and saving cover the kind table alone; unit limits stay as they
// are.
void KindLimits::setLimits(const QString &kindName, const Limits &limits)
{
    if (limits.isSet())
        m_limits.insert(kindName, limits);
    else
        m_limits.remove(kindName);
}

void KindLimits::setUnitLimits(const QString &unit, const Limits &limits)
{
    if (limits.isSet())
        m_unitLimits.insert(unit, limits);
    else
        m_unitLimits.remove(unit);
}

Limits KindLimits::limitsOf(const MeasurementKind &kind) const
{
    const auto own = m_limits.constFind(kind.name());
    if (own != m_limits.cend())
        return *own;
    return m_unitLimits.value(kind.unit);
}

void KindLimits::load(QSettings &settings, const QString &group)
{
    m_limits.clear();
    const int n = settings.beginReadArray(group);
    for (int i = 0; i < n; ++i) {
        settings.setArrayIndex(i);
        Limits l;
        // A missing key leaves that side unset, which differs from a limit of 0.
        if (settings.contains(QStringLiteral("low")))
            l.low = settings.value(QStringLiteral("low")).toDouble();
        if (settings.contains(QStringLiteral("high")))
            l.high = settings.value(QStringLiteral("high")).toDouble();
        setLimits(settings.value(QStringLiteral("kind")).toString(), l);
    }
    settings.endArray();
}

void KindLimits::save(QSettings &settings, const QString &group) const
{
    // Clears old keys first: a "low" since dropped would otherwise stay in its array slot and be
    // loaded again.
    settings.remove(group);
    settings.beginWriteArray(group, int(m_limits.size()));
    int i = 0;
    for (auto it = m_limits.cbegin(); it != m_limits.cend(); ++it, ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("kind"), it.key());
        if (it->low)
            settings.setValue(QStringLiteral("low"), *it->low);
        if (it->high)
            settings.setValue(QStringLiteral("high"), *it->high);
    }
    settings.endArray();
}
