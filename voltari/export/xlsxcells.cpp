// SPDX-License-Identifier: GPL-3.0-or-later
#include "xlsxcells.h"

#include <cmath>

namespace XlsxCells {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Day counts from 1 March 1900, the first day on which a spreadsheet's day
// number (which counts a 29 February 1900) equals the day count, to the
// last day of 9999.
constexpr double FirstSharedDay = 61.0;
constexpr double EndOfYear9999 = 2958466.0;

} // namespace

std::optional<Number> number(QStringView text)
{
    qsizetype i = 0;
    const bool negative = text.startsWith(u'-');
    if (negative)
        ++i;
    const qsizetype intStart = i;
    double whole = 0.0;
    while (i < text.size() && isDigit(text[i]))
        whole = whole * 10 + (text[i++].unicode() - u'0');
    if (i == intStart)
        return std::nullopt;
    double fraction = 0.0;
    double scale = 1.0;
    int decimals = 0;
    if (i < text.size()) {
        const qsizetype sepStart = i;
        while (i < text.size() && !isDigit(text[i]) && text[i] != u'-')
            ++i;
        if (i == sepStart || i - sepStart > 4 || i == text.size())
            return std::nullopt;
        while (i < text.size() && isDigit(text[i])) {
            fraction = fraction * 10 + (text[i++].unicode() - u'0');
            scale *= 10;
            ++decimals;
        }
        if (i != text.size())
            return std::nullopt;
    }
    // Whole digits over a power of ten: the nearest double to what the
    // grid shows, as a spreadsheet would read the text.
    const double magnitude = (whole * scale + fraction) / scale;
    return Number {negative ? -magnitude : magnitude, decimals};
}

QByteArray numberFormat(int decimals)
{
    QByteArray format("0");
    if (decimals > 0)
        format += '.' + QByteArray(decimals, '0');
    return format;
}

QByteArray stampFormat(const QString &qtFormat)
{
    QString out;
    for (qsizetype i = 0; i < qtFormat.size();) {
        const QChar c = qtFormat[i];
        qsizetype run = 1;
        while (i + run < qtFormat.size() && qtFormat[i + run] == c)
            ++run;
        if (c == u'\'') {
            // Quoted text, '' being a quote of its own.
            if (run >= 2 && run % 2 == 0) {
                out += QString(run / 2, u'\'').prepend(u'\\');
                i += run;
                continue;
            }
            qsizetype end = i + 1;
            QString literal;
            while (end < qtFormat.size()) {
                if (qtFormat[end] == u'\'') {
                    if (end + 1 < qtFormat.size() && qtFormat[end + 1] == u'\'') {
                        literal += u'\'';
                        end += 2;
                        continue;
                    }
                    break;
                }
                literal += qtFormat[end++];
            }
            if (!literal.isEmpty())
                out += u'"' + literal + u'"';
            i = end + 1;
            continue;
        }
        switch (c.unicode()) {
        case u'd':
        case u's':
            out += QString(std::min<qsizetype>(run, c == u'd' ? 4 : 2), c);
            break;
        case u'M':
            out += QString(std::min<qsizetype>(run, 4), u'm');
            break;
        case u'm':
            out += QString(std::min<qsizetype>(run, 2), u'm');
            break;
        case u'y':
            out += run >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy");
            break;
        case u'h':
        case u'H':
            out += QString(std::min<qsizetype>(run, 2), u'h');
            break;
        case u'z':
            // Milliseconds belong to the seconds before them.
            if (out.endsWith(u'.'))
                out += QString(run >= 3 ? 3 : 1, u'0');
            break;
        case u'A':
        case u'a':
            if (i + 1 < qtFormat.size() && (qtFormat[i + 1] == u'P' || qtFormat[i + 1] == u'p')) {
                ++run;
            }
            // As in Qt, the AM/PM mark makes the hours count to twelve.
            out += QStringLiteral("AM/PM");
            break;
        case u't':
            break; // time zones have no place in a spreadsheet format
        default:
            for (qsizetype k = 0; k < run; ++k) {
                if (c == u' ' || c == u':' || c == u'/' || c == u'-' || c == u'.' || c == u',')
                    out += c;
                else
                    out += u'\\' + QString(c);
            }
            break;
        }
        i += run;
    }
    // A separator left dangling by a dropped time zone.
    while (out.endsWith(u' '))
        out.chop(1);
    return out.toUtf8();
}

Stamp stampKind(double dayCount)
{
    if (!std::isfinite(dayCount))
        return Stamp::Text;
    if (dayCount >= 0.0 && dayCount < 1.0)
        return Stamp::Time;
    if (dayCount < FirstSharedDay || dayCount >= EndOfYear9999)
        return Stamp::Text;
    return dayCount == std::trunc(dayCount) ? Stamp::Date : Stamp::DateTime;
}

} // namespace XlsxCells
