/*
 * Turns stored display counts, kinds and units into the text shown for them; unknown kinds and
 * units give an empty string.
 */
#include "displaytext.h"

#include <QLocale>

#include <array>
#include <cstdlib>

namespace {

// Indexed by m_kind, so the order must follow the kinds' numbering; the null slots belong to kinds
// that text() formats from the count.
constexpr std::array<const char16_t *, DisplayText::KindCount> fixedTexts = {
    nullptr,   nullptr,  nullptr, nullptr,  u"--.---", u"---",   u"-----",  u"  OL.",
    u"  OL. ", u"  OL ", u"  OL", u"  O.L", u"  O.L ", u"  .OL", u"  .OL ", u" .OL ",
};

} // namespace

QString unitText(Unit unit)
{
    static constexpr std::array<const char16_t *, 14> texts = {
        u"A",  u"mV", u"V",  u"Ω",   u"kΩ",  u"MΩ", u"nF",
        u"uF", u"mF", u"Hz", u"kHz", u"MHz", u"%",  u"---",
    };
    const auto i = std::size_t(unit);
    return i < texts.size() ? QString::fromUtf16(texts[i]) : QString();
}

// Collects digits from the last one back and pads with zeros up to the one before the point: count
// -5 with 2 decimals stores 5, 0, 0 and gives -0.05.
QString formatShiftedCount(std::int32_t count, int decimals, QStringView decimalPoint)
{
    // Digits of the magnitude, at least one before the point.
    char16_t digits[16];
    int n = 0;
    // Widened to 64 bits, so the smallest 32-bit count has a magnitude too.
    auto magnitude = std::llabs(count);
    do {
        digits[n++] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (n < decimals + 1)
        digits[n++] = u'0';

    QString out;
    out.reserve(n + 2 + decimalPoint.size());
    if (count < 0)
        out += u'-';
    for (int i = n - 1; i >= 0; --i) {
        out += QChar(digits[i]);
        if (i == decimals && decimals > 0)
            out += decimalPoint;
    }
    return out;
}

QString DisplayText::text(const QLocale &locale) const
{
    if (isNumber())
        return formatShiftedCount(m_count, m_kind - Number0, locale.decimalPoint());
    if (m_kind < KindCount)
        return QString::fromUtf16(fixedTexts[m_kind]);
    return {};
}

QString DisplayText::trimmedText(const QLocale &locale) const
{
    return isNumber() ? text(locale) : text(locale).trimmed();
}
