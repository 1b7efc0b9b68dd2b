// SPDX-License-Identifier: GPL-3.0-or-later
#include "limittext.h"

#include "siprefix.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <string>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("LimitText", text);
}

// The SI units of every kind (V, A, Ω, F, Hz, %), from the grid's unit table.
QStringList kindUnits()
{
    QStringList units;
    for (int u = 0; u <= int(Unit::Dashes); ++u) {
        const QString si = QString::fromUtf16(Measurement::scaleOf(Unit(u)).siUnit);
        if (!si.isEmpty() && !units.contains(si))
            units.append(si);
    }
    return units;
}

// Whether `typed` names `unit`. Letters may come in either case, since the
// prefix before them is read first ("mv" is mV); Ω may be spelt out.
bool namesUnit(QStringView typed, QStringView unit)
{
    if (typed.compare(unit, Qt::CaseInsensitive) == 0)
        return true;
    if (unit == u"Ω") {
        return typed == u"\u2126" || typed.compare(u"ohm", Qt::CaseInsensitive) == 0
            || typed.compare(u"ohms", Qt::CaseInsensitive) == 0;
    }
    return false;
}

// The power of ten a suffix such as "mF", "k" or "A" stands for in `unit`.
bool suffixExponent(QStringView suffix, QStringView unit, int *exponent)
{
    if (!unit.isEmpty() && namesUnit(suffix, unit)) {
        *exponent = 0;
        return true;
    }
    int prefix = 0;
    if (suffix.isEmpty() || !SiPrefix::exponentOf(suffix.front(), &prefix))
        return false;
    const QStringView rest = suffix.sliced(1).trimmed();
    if (rest.isEmpty() || (!unit.isEmpty() && namesUnit(rest, unit))) {
        *exponent = prefix;
        return true;
    }
    return false;
}

// The unit of another kind that `suffix` names, with or without a prefix.
QString otherKindsUnit(QStringView suffix, QStringView unit)
{
    for (const QString &other : kindUnits()) {
        int exponent = 0;
        if (other != unit && suffixExponent(suffix, other, &exponent))
            return other;
    }
    return {};
}

// A number in the locale's way with an optional exponent, cut off at the
// first character that cannot continue it. The digits go to `c` in the C
// form from_chars reads, and the exponent to `exponent`.
qsizetype readNumber(QStringView text, const QLocale &locale, std::string *c, int *exponent)
{
    qsizetype i = 0;
    const QString minus = locale.negativeSign();
    if (text.startsWith(u'-') || text.startsWith(u'\u2212')) {
        *c += '-';
        ++i;
    } else if (!minus.isEmpty() && text.startsWith(minus)) {
        *c += '-';
        i += minus.size();
    } else if (text.startsWith(u'+')) {
        ++i;
    }
    const QString point = locale.decimalPoint();
    int digits = 0;
    bool pointSeen = false;
    while (i < text.size()) {
        const QChar ch = text[i];
        if (ch.isDigit() && ch.unicode() < 128) {
            *c += char(ch.unicode());
            ++digits;
            ++i;
        } else if (!pointSeen && text.sliced(i).startsWith(point)) {
            *c += '.';
            pointSeen = true;
            i += point.size();
        } else {
            break;
        }
    }
    if (digits == 0)
        return 0;
    *exponent = 0;
    // An exponent only where digits follow: "2e" is no number with one.
    if (i + 1 < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        bool negative = false;
        if (text[j] == u'-' || text[j] == u'+' || text[j] == u'\u2212') {
            negative = text[j] != u'+';
            ++j;
        }
        const qsizetype start = j;
        int value = 0;
        while (j < text.size() && text[j].isDigit() && text[j].unicode() < 128 && value < 10000)
            value = value * 10 + (text[j++].unicode() - u'0');
        if (j > start) {
            *exponent = negative ? -value : value;
            i = j;
        }
    }
    return i;
}

QString shownUnit(QStringView unit, int exponent)
{
    return SiPrefix::text(exponent) + unit.toString();
}

} // namespace

namespace LimitText {

LimitEntry parse(QStringView text, QStringView unit, int shownExponent, const QLocale &locale)
{
    const QStringView typed = text.trimmed();
    if (typed.isEmpty())
        return {};
    const auto refuse = [&](const QString &error) { return LimitEntry {false, {}, error}; };
    const QString notAValue = unit.isEmpty()
        ? tr("\"%1\" is not a number.").arg(typed)
        : tr("\"%1\" is not a value in %2.").arg(typed, shownUnit(unit, shownExponent));

    std::string c;
    int written = 0;
    const qsizetype used = readNumber(typed, locale, &c, &written);
    if (used == 0)
        return refuse(notAValue);
    const QStringView suffix = typed.sliced(used).trimmed();
    int exponent = shownExponent;
    if (!suffix.isEmpty() && !suffixExponent(suffix, unit, &exponent)) {
        const QString other = otherKindsUnit(suffix, unit);
        if (!other.isEmpty() && !unit.isEmpty())
            return refuse(tr("\"%1\" is in %2, not in %3.").arg(typed, other, unit));
        return refuse(notAValue);
    }
    // The digits with the whole power of ten, read as one decimal: "3.5" in
    // mF is the double nearest 0.0035, as a grid text of 3.500 mF is.
    c += 'e' + std::to_string(written + exponent);
    double value = 0;
    const auto [end, error] = std::from_chars(c.data(), c.data() + c.size(), value);
    if (error != std::errc() || end != c.data() + c.size() || !std::isfinite(value))
        return refuse(notAValue);
    return {true, value, {}};
}

LimitsEntry parseLimits(QStringView low, QStringView high, QStringView unit, int shownExponent,
                        const QLocale &locale)
{
    const LimitEntry l = parse(low, unit, shownExponent, locale);
    if (!l.ok)
        return {false, {}, l.error};
    const LimitEntry h = parse(high, unit, shownExponent, locale);
    if (!h.ok)
        return {false, {}, h.error};
    if (l.value && h.value && *l.value > *h.value) {
        return {false,
                {},
                tr("The low limit, %1, is above the high limit, %2.")
                    .arg(SiPrefix::valueText(*l.value, unit, locale),
                         SiPrefix::valueText(*h.value, unit, locale))};
    }
    return {true, {l.value, h.value}, {}};
}

Level parseLevel(QStringView text, const QLocale &locale)
{
    const QStringView typed = text.trimmed();
    const auto refuse = [&](const QString &error) { return Level {false, 0.0, {}, error}; };
    std::string c;
    int written = 0;
    const qsizetype used = readNumber(typed, locale, &c, &written);
    const QStringView suffix = used == 0 ? QStringView() : typed.sliced(used).trimmed();
    // The unit alone, or one prefix letter before it: a bare "k" names no kind.
    for (const QString &unit : kindUnits()) {
        int exponent = 0;
        const bool named = namesUnit(suffix, unit)
            || (suffix.size() > 1 && SiPrefix::exponentOf(suffix.front(), &exponent)
                && namesUnit(suffix.sliced(1).trimmed(), unit));
        if (!named)
            continue;
        const LimitEntry entry = parse(typed, unit, 0, locale);
        if (!entry.ok || !entry.value)
            break;
        return {true, *entry.value, unit, {}};
    }
    return refuse(
        tr("\"%1\" is not a level with its unit, such as 3.0V, 500mV or 2.5A.").arg(typed));
}

bool parseUnitLimits(const QStringList &lows, const QStringList &highs, const QLocale &locale,
                     KindLimits *limits, QString *error)
{
    QHash<QString, Limits> byUnit;
    const auto take = [&](const QStringList &texts, bool high) {
        for (const QString &text : texts) {
            const Level level = parseLevel(text, locale);
            if (!level.ok) {
                *error = level.error;
                return false;
            }
            std::optional<double> &slot = high ? byUnit[level.unit].high : byUnit[level.unit].low;
            if (slot) {
                *error = (high ? tr("More than one high limit in %1.")
                               : tr("More than one low limit in %1."))
                             .arg(level.unit);
                return false;
            }
            slot = level.value;
        }
        return true;
    };
    if (!take(lows, false) || !take(highs, true))
        return false;
    for (auto it = byUnit.cbegin(); it != byUnit.cend(); ++it) {
        if (it->low && it->high && *it->low > *it->high) {
            *error = tr("The low limit, %1, is above the high limit, %2.")
                         .arg(SiPrefix::valueText(*it->low, it.key(), locale),
                              SiPrefix::valueText(*it->high, it.key(), locale));
            return false;
        }
        limits->setUnitLimits(it.key(), *it);
    }
    return true;
}

QString text(double value, int shownExponent, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value / std::pow(10.0, shownExponent), 'g', 12);
}

} // namespace LimitText
