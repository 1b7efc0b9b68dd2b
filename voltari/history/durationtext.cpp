// SPDX-License-Identifier: GPL-3.0-or-later
#include "durationtext.h"

#include <QCoreApplication>
#include <QStringList>

#include <cmath>

namespace {

struct UnitMs
{
    const char16_t *name;
    qint64 ms;
};

// The whole suffix has to match an entry, in either case: "MIN" is found, while "m" matches
// nothing and is rejected.
constexpr UnitMs units[] = {
    {u"ms", 1},       {u"s", 1000},      {u"sec", 1000},     {u"min", 60'000},
    {u"h", 3600'000}, {u"hr", 3600'000}, {u"d", 86'400'000},
};

constexpr qint64 yearMs = 366LL * 86'400'000;

} // namespace

namespace DurationText {

std::optional<qint64> parseMs(QStringView text, QString *error)
{
    const QStringView typed = text.trimmed();
    qsizetype split = 0;
    while (split < typed.size() && (typed[split].isDigit() || typed[split] == u'.'))
        ++split;
    bool ok = false;
    const double number = typed.first(split).toDouble(&ok);
    const QStringView suffix = typed.sliced(split).trimmed();
    // Zero marks an unknown suffix, as no unit lasts 0 ms.
    qint64 unitMs = suffix.isEmpty() ? 1000 : 0;
    for (const UnitMs &u : units) {
        if (suffix.compare(QStringView(u.name), Qt::CaseInsensitive) == 0)
            unitMs = u.ms;
    }
    const double ms = number * double(unitMs);
    // The lower bound is tested after rounding, so "0.5ms" becomes 1 ms and "0.4ms" is refused.
    if (!ok || unitMs == 0 || !std::isfinite(ms) || std::llround(ms) < 1 || ms > double(yearMs)) {
        if (error) {
            *error = QCoreApplication::translate(
                         "DurationText",
                         "\"%1\" is not a span of time such as 10s, 1min or 1h (at most a year).")
                         .arg(typed);
        }
        return std::nullopt;
    }
    return std::llround(ms);
}

QString text(qint64 ms)
{
    if (ms % 1000 != 0)
        return QStringLiteral("%1 ms").arg(ms);
    qint64 s = ms / 1000;
    QStringList parts;
    // Each call leaves its remainder to the next, so the units must go from large to small: 5400 s
    // gives "1 h", then "30 min".
    const auto take = [&](qint64 unit, const char *name) {
        if (s >= unit) {
            parts.append(QStringLiteral("%1 %2").arg(s / unit).arg(QLatin1String(name)));
            s %= unit;
        }
    };
    take(86400, "d");
    take(3600, "h");
    take(60, "min");
    take(1, "s");
    return parts.join(u' ');
}

} // namespace DurationText
