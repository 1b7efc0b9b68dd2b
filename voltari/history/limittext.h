// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kindlimits.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class QLocale;

// One limit as the user types it beside the chart, or why it is refused.
struct LimitEntry
{
    bool ok = true;
    std::optional<double> value; // in the kind's SI unit; nothing: no limit
    QString error; // a sentence for the user when refused
};

// Both limits of a kind, or why they are refused.
struct LimitsEntry
{
    bool ok = true;
    Limits limits;
    QString error;
};

// Limits typed as the chart shows values: a number in the chart's prefixed
// unit ("3.5" where the axis reads mF), or with a prefix, a unit or both
// ("3.5 mF", "0.2k", "500 A"). Numbers take the locale's decimal separator;
// µ and u both mean micro; Ω may be written ohm. An empty text is no limit.
namespace LimitText {

// `unit` is the kind's SI unit (empty for a kind without one), `shownExponent`
// the power of ten of the prefix the chart shows (-3 for mF).
LimitEntry parse(QStringView text, QStringView unit, int shownExponent, const QLocale &locale);

// Both fields at once; a low limit above the high one is refused.
LimitsEntry parseLimits(QStringView low, QStringView high, QStringView unit, int shownExponent,
                        const QLocale &locale);

// A level that names its own unit, as conditions and the command line's
// limits are typed: "3.0V", "500 mV", "2.5A", "10kohm". Which kind it
// belongs to comes from the unit alone, so a unit is required.
struct Level
{
    bool ok = false;
    double value = 0.0; // in `unit`, without a prefix
    QString unit; // an SI unit of the grid's kinds: V, A, Ω, F, Hz, %
    QString error; // a sentence for the user when refused
};
Level parseLevel(QStringView text, const QLocale &locale);

// Low and high levels as the command line gives them (each with its unit,
// at most one of each per unit) as limits per unit; false with a sentence
// in `error` when one is refused.
bool parseUnitLimits(const QStringList &lows, const QStringList &highs, const QLocale &locale,
                     KindLimits *limits, QString *error);

// A limit as the field shows it, in the chart's prefixed unit: "3.5".
QString text(double value, int shownExponent, const QLocale &locale);

} // namespace LimitText
