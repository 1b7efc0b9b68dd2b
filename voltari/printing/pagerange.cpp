// SPDX-License-Identifier: GPL-3.0-or-later
#include "pagerange.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// Nearest integer, halves to the even one (the default rounding mode).
double roundHalfEven(double value)
{
    return std::nearbyint(value);
}

// Digits with at most one decimal point, spaces around them allowed.
const QRegularExpression &decimalNumber()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
    return pattern;
}

std::optional<double> numberOf(const QString &text)
{
    if (!decimalNumber().match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Catches digit strings too long for a double.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

int pageCount(int readingCount, int perPage)
{
    const double n = roundHalfEven(double(readingCount) / perPage);
    // Rounding may go up or down, and this evens it out: 100 / 48 rounds to 2, 96 fits in 100, so
    // 3; 72 / 48 rounds to 2, 96 exceeds 72, so 2 stands.
    return int(n * perPage <= readingCount ? n + 1 : n);
}

bool pageRangeKeyAccepted(const QString &boxText, QChar key)
{
    const QString t = boxText.trimmed();
    if ((key >= u'1' && key <= u'9') || key == u'\b')
        return true;
    // A zero is refused only as the very first character, so "10" can be typed.
    if (key == u'0')
        return !t.isEmpty();
    if (key == u',')
        return !t.isEmpty() && !t.endsWith(u',');
    if (key == u'-')
        return !t.isEmpty() && !t.endsWith(u'-') && !t.endsWith(u',');
    if (key == u'.')
        return !boxText.contains(u'.');
    return false;
}

QList<double> allPages(int pageCount)
{
    QList<double> pages;
    for (int k = 1; k <= pageCount; ++k)
        pages << k;
    return pages;
}

QList<double> pagesInRange(const QString &rangeText, int pageCount)
{
    QString s = rangeText.trimmed();
    if (s.endsWith(u'-'))
        s.chop(1);
    QList<double> pages;
    if (s.isEmpty())
        return pages;
    for (const QString &element : s.split(u',')) {
        if (const auto k = numberOf(element)) {
            if (*k <= pageCount)
                pages << *k;
            continue;
        }
        const QStringList parts = element.trimmed().split(u'-');
        if (parts.size() < 2)
            continue;
        // Only the first two parts count: "1-3-9" is read as 1-3.
        const auto a = numberOf(parts[0]);
        const auto b = numberOf(parts[1]);
        if (!a || !b)
            continue;
        // Bounded by the page count before counting, so a range far past
        // the end costs nothing.
        const double from = roundHalfEven(*a);
        // "2-9" in a log of 5 pages gives 2, 3, 4, 5; a reversed range such as "5-2" gives
        // nothing.
        const double to = std::min(roundHalfEven(*b), double(pageCount));
        for (double j = from; j <= to; ++j)
            pages << j;
    }
    return pages;
}

PageSpan pageSpan(PrintForm form, double page, int readingCount)
{
    const int size = perPage(form);
    const double lastPrinted = roundHalfEven(size * page - 1);
    // Far beyond any log, and clear of integer overflow.
    constexpr double bound = std::numeric_limits<int>::max() / 2;
    int last = int(std::clamp(lastPrinted, -bound, bound));
    // Taken before `last` is cut to the log, so a short final page keeps its start: trend page 2
    // of 120 records runs from 100 to 119.
    int first = last - (size - 1);
    if (form == PrintForm::List) {
        if (last > readingCount)
            last = readingCount;
    } else if (last >= readingCount) {
        last = readingCount - 1;
    }
    // Pages below 1 reach back before the log: trend page 0.5 would start at -50.
    if (first < 0)
        first = 0;
    return {first, last};
}
