// SPDX-License-Identifier: GPL-3.0-or-later
#include "propertybag.h"

#include "variantconvert.h"

namespace ComponentModel {

// Keeps settings as a list of pairs that indexOf searches from the front, so lookups take time in
// proportion to the number of keys. Additions go through setValue, which keeps keys unique; a key
// repeated in the initial list keeps its first place and takes the last value.
PropertyBag::PropertyBag(std::initializer_list<std::pair<QString, QVariant>> values)
{
    for (const auto &[key, value] : values)
        setValue(key, value);
}

void PropertyBag::write(const QString &key, const QVariant &value, const QVariant &defaultValue)
{
    // Numbers compare across types, so an integer 1 matches a default of 1.0. Removing matters
    // when an earlier value is stored: read would otherwise return that instead of the default.
    if (sameValue(value, defaultValue))
        remove(key);
    else
        setValue(key, value);
}

QVariant PropertyBag::read(const QString &key, const QVariant &defaultValue) const
{
    const qsizetype i = indexOf(key);
    return i < 0 ? defaultValue : m_entries.at(i).second;
}

void PropertyBag::setValue(const QString &key, const QVariant &value)
{
    const qsizetype i = indexOf(key);
    if (i < 0)
        m_entries.append({key, value});
    else
        m_entries[i].second = value;
}

void PropertyBag::remove(const QString &key)
{
    const qsizetype i = indexOf(key);
    if (i >= 0)
        m_entries.removeAt(i);
}

bool PropertyBag::contains(const QString &key) const
{
    return indexOf(key) >= 0;
}

QVariant PropertyBag::value(const QString &key) const
{
    // An invalid QVariant can also be a stored value; contains tells the two apart.
    return read(key, QVariant());
}

QStringList PropertyBag::keys() const
{
    QStringList result;
    result.reserve(m_entries.size());
    for (const auto &entry : m_entries)
        result.append(entry.first);
    return result;
}

qsizetype PropertyBag::indexOf(const QString &key) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).first == key)
            return i;
    }
    return -1;
}

} // namespace ComponentModel
