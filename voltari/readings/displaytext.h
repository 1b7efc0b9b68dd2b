// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "textbuffer.h"

#include <QString>

#include <cstdint>

class QLocale;

// Units shown by the display panel.
enum class Unit : std::uint8_t {
    A,
    mV,
    V,
    Ohm,
    kOhm,
    MOhm,
    nF,
    uF,
    mF,
    Hz,
    kHz,
    MHz,
    Percent,
    Dashes, // "---" where a display has nothing to show
};

QString unitText(Unit unit);
// The same without a copy, for texts put together in a buffer.
QStringView unitTextView(Unit unit);
// A unit as Voltari's own texts write it (lists, status lines, messages):
// the panel and the grid keep the meter's "uF", the rest says "µF", as the
// History's prefixes do. Other texts stay as they are.
QString unitSymbol(QStringView panelUnit);
inline QString unitSymbol(Unit unit)
{
    return unitSymbol(unitTextView(unit));
}

// A text of the meter's value displays, kept in a compact form so that a
// million listed readings stay small; turned into characters on demand.
// Numbers are whole counts with the decimal point shifted left by 0 to 3
// places, so formatting is exact and needs no floating point.
class DisplayText
{
public:
    enum Kind : std::uint8_t {
        Number0, // count shown with 0 to 3 decimals
        Number1,
        Number2,
        Number3,
        Placeholder, // "--.---", before any reading
        Dashes3, // "---"
        Dashes5, // "-----"
        // Overload texts; the blanks belong to them.
        OverloadOLDot, // "  OL."
        OverloadOLDotBlank, // "  OL. "
        OverloadOLBlank, // "  OL "
        OverloadOL, // "  OL"
        OverloadODotL, // "  O.L"
        OverloadODotLBlank, // "  O.L "
        OverloadDotOL, // "  .OL"
        OverloadDotOLBlank, // "  .OL "
        OverloadShortDotOLBlank, // " .OL "
        KindCount
    };

    constexpr DisplayText() = default;
    constexpr DisplayText(Kind kind, std::int32_t count = 0)
        : m_count(count)
        , m_kind(kind)
    {
    }

    static constexpr DisplayText number(std::int32_t count, int decimals)
    {
        return DisplayText(Kind(Number0 + decimals), count);
    }

    constexpr Kind kind() const { return m_kind; }
    constexpr std::int32_t count() const { return m_count; }
    constexpr bool isNumber() const { return m_kind <= Number3; }

    // The text as the panel shows it, with the locale's decimal separator.
    QString text(const QLocale &locale) const;
    // The same without leading and trailing blanks, as the grid lists it.
    QString trimmedText(const QLocale &locale) const;
    // Appends the trimmed text to `out`, with `decimalPoint` as the decimal
    // separator, for texts put together in a buffer.
    void appendTrimmedText(TextBuffer &out, QStringView decimalPoint) const;

    friend constexpr bool operator==(DisplayText, DisplayText) = default;

private:
    std::int32_t m_count = 0;
    Kind m_kind = Placeholder;
};

// A count with its decimal point shifted left by `decimals` places.
QString formatShiftedCount(std::int32_t count, int decimals, QStringView decimalPoint);
// The same appended to `out`.
void appendShiftedCount(TextBuffer &out, std::int32_t count, int decimals,
                        QStringView decimalPoint);
