// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace ComponentModel {

// A control's saved settings as the host keeps them in its window's design:
// keys with values, in the order they were written. A value equal to its
// default is never stored, and reading a missing key gives the default, so a
// design holds only what differs from a fresh control.
class PropertyBag
{
public:
    PropertyBag() = default;
    // A design as stored: the values given are kept as they are.
    PropertyBag(std::initializer_list<std::pair<QString, QVariant>> values);

    // The saving side: stores the value, or removes the key when the value
    // equals its default.
    void write(const QString &key, const QVariant &value, const QVariant &defaultValue);
    // The loading side: the stored value, or the default for a missing key.
    QVariant read(const QString &key, const QVariant &defaultValue) const;

    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    void clear() { m_entries.clear(); }

    bool contains(const QString &key) const;
    QVariant value(const QString &key) const;
    QStringList keys() const;
    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    qsizetype indexOf(const QString &key) const;

    QList<std::pair<QString, QVariant>> m_entries;
};

} // namespace ComponentModel
