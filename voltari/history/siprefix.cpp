// SPDX-License-Identifier: GPL-3.0-or-later
#include "siprefix.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace {

struct Prefix
{
    int exponent;
    char16_t letter;
};

// Largest first: the first one a magnitude reaches is the one that suits it.
constexpr std::array<Prefix, 8> prefixes {{
    {9, u'G'},
    {6, u'M'},
    {3, u'k'},
    {0, 0},
    {-3, u'm'},
    {-6, u'µ'},
    {-9, u'n'},
    {-12, u'p'},
}};

} // namespace

namespace SiPrefix {

int exponentFor(double magnitude)
{
    magnitude = std::fabs(magnitude);
    if (magnitude == 0 || !std::isfinite(magnitude))
        return 0;
    for (const Prefix &p : prefixes) {
        if (magnitude >= std::pow(10.0, p.exponent))
            return p.exponent;
    }
    return prefixes.back().exponent;
}

QString text(int exponent)
{
    for (const Prefix &p : prefixes) {
        if (p.exponent == exponent)
            return p.letter ? QString(QChar(p.letter)) : QString();
    }
    return {};
}

bool exponentOf(QChar prefix, int *exponent)
{
    // The micro sign, the Greek mu and the u of keyboards without either.
    if (prefix == u'u' || prefix == QChar(0x03BC))
        prefix = u'µ';
    for (const Prefix &p : prefixes) {
        if (p.letter && prefix == QChar(p.letter)) {
            *exponent = p.exponent;
            return true;
        }
    }
    return false;
}

QString valueText(double value, QStringView unit, const QLocale &locale, int digits)
{
    if (std::isnan(value))
        return {};
    const int exponent = exponentFor(value);
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString number = plain.toString(value / std::pow(10.0, exponent), 'g', digits);
    return number + u' ' + text(exponent) + unit.toString();
}

} // namespace SiPrefix
