// SPDX-License-Identifier: GPL-3.0-or-later
#include "networktext.h"

namespace NetworkText {

QString printable(QStringView text, qsizetype length)
{
    QString out;
    out.reserve(std::min(text.size(), length) + 8);
    qsizetype shown = 0;
    for (const QChar c : text) {
        if (shown == length) {
            out += QStringLiteral("...");
            break;
        }
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7f && u != u'\\')
            out += c;
        else if (u == u'\\')
            out += QStringLiteral("\\\\");
        else if (u < 0x100)
            out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        ++shown;
    }
    return out;
}

} // namespace NetworkText
