// SPDX-License-Identifier: GPL-3.0-or-later
#include "displaytext.h"

#include <QLocale>

#include <array>
#include <cstdlib>
#include <string_view>

namespace {

// Turns units and shown values into text. A value's kind either picks a padded text from this
// table, whose order must therefore follow the kinds, or gives the number of decimals for an
// integer count, so no floating point is involved.
constexpr std::array<std::u16string_view, DisplayText::KindCount> fixedTexts = {
    u"",       u"",      u"",     u"",      u"--.---", u"---",   u"-----",  u"  OL.",
    u"  OL. ", u"  OL ", u"  OL", u"  O.L", u"  O.L ", u"  .OL", u"  .OL ", u" .OL ",
};

} // namespace

QString unitText(Unit unit)
{
    return unitTextView(unit).toString();
}

QString unitSymbol(QStringView panelUnit)
{
    // Only a leading u changes: "uF" becomes "µF". The size test keeps a lone "u" as it is and
    // front() off an empty view.
    if (panelUnit.size() > 1 && panelUnit.front() == u'u')
        return QChar(u'µ') + panelUnit.sliced(1).toString();
    return panelUnit.toString();
}

QStringView unitTextView(Unit unit)
{
    static constexpr std::array<std::u16string_view, 14> texts = {
        u"A",  u"mV", u"V",  u"Ω",   u"kΩ",  u"MΩ", u"nF",
        u"uF", u"mF", u"Hz", u"kHz", u"MHz", u"%",  u"---",
    };
    const auto i = std::size_t(unit);
    // The view points at static text, so it stays valid for the caller; a unit outside the table
    // gives an empty one.
    return i < texts.size() ? QStringView(texts[i]) : QStringView();
}

void appendShiftedCount(TextBuffer &out, std::int32_t count, int decimals, QStringView decimalPoint)
{
    // The text is built backwards from its last digit: the digits of the
    // magnitude, at least one before the point, then the sign.
    char16_t text[24];
    char16_t *begin = std::end(text);
    // Widened to long long first, so the lowest 32-bit count has a magnitude too.
    auto magnitude = std::llabs(count);
    // Count -5 with 3 decimals writes 5, 0, 0, leaves the gap, then writes 0 and the sign; the
    // whole part is "-0" and the result "-0.005".
    for (int place = 0; place <= decimals || magnitude != 0; ++place) {
        if (place == decimals && decimals > 0)
            begin -= 1; // room for the point, filled in below
        *--begin = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    }
    if (count < 0)
        *--begin = u'-';
    if (decimals <= 0) {
        out.append(QStringView(begin, std::end(text)));
        return;
    }
    // The decimal separator of a locale may be longer than one character.
    const qsizetype whole = std::end(text) - begin - decimals - 1;
    out.append(QStringView(begin, whole));
    out.append(decimalPoint);
    out.append(QStringView(std::end(text) - decimals, decimals));
}

QString formatShiftedCount(std::int32_t count, int decimals, QStringView decimalPoint)
{
    TextBuffer out;
    appendShiftedCount(out, count, decimals, decimalPoint);
    return out.toString();
}

QString DisplayText::text(const QLocale &locale) const
{
    // The number kinds follow Number0 in order of decimals, so the difference is the decimal
    // count.
    if (isNumber())
        return formatShiftedCount(m_count, m_kind - Number0, locale.decimalPoint());
    if (m_kind < KindCount)
        return QStringView(fixedTexts[m_kind]).toString();
    return {};
}

QString DisplayText::trimmedText(const QLocale &locale) const
{
    TextBuffer out;
    // The temporary separator string lives until the call returns, long enough for the view taken
    // of it.
    appendTrimmedText(out, isNumber() ? locale.decimalPoint() : QString());
    return out.toString();
}

void DisplayText::appendTrimmedText(TextBuffer &out, QStringView decimalPoint) const
{
    if (isNumber())
        appendShiftedCount(out, m_count, m_kind - Number0, decimalPoint);
    else if (m_kind < KindCount)
        out.append(QStringView(fixedTexts[m_kind]).trimmed());
}
