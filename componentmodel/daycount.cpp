// SPDX-License-Identifier: GPL-3.0-or-later
#include "daycount.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// Converts between Qt dates and times and a double whose whole part counts days from the epoch and
// whose fraction, taken without its sign, is the time of day. The free functions each handle one
// half of such a count. DayCountFormatter takes its patterns from dateFormat and timeFormat once,
// then splits each count with toDate and toTime. It rewrites its cached texts inside const
// methods, so threads sharing one formatter need a lock.
constexpr qint64 msPerDay = 86'400'000;
const QDate epoch(1899, 12, 30);

// The span the day-count encoding covers: 1 January 100 to 31 December 9999.
constexpr double firstDay = -657'434.0;
// Exclusive, so that 31 December 9999 keeps its times: 2'958'465.75 passes and 2'958'466.0 does
// not.
constexpr double lastDay = 2'958'466.0;

bool inRange(double v)
{
    return std::isfinite(v) && v >= firstDay && v < lastDay;
}

// Index of `token` in `format` outside quoted literal text, or -1.
qsizetype findToken(const QString &format, QChar token)
{
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'\'')
            quoted = !quoted;
        else if (!quoted && format[i] == token)
            return i;
    }
    return -1;
}

} // namespace

namespace DayCount {

double fromDate(QDate date)
{
    return double(epoch.daysTo(date));
}

double fromTime(QTime time)
{
    return double(time.msecsSinceStartOfDay()) / double(msPerDay);
}

QDate toDate(double dayCount)
{
    if (!inRange(dayCount))
        return {};
    // Truncation, not floor: -1.25 must give day -1, 29 December, where floor would give the 28th.
    return epoch.addDays(qint64(std::trunc(dayCount)));
}

QTime toTime(double dayCount)
{
    if (!inRange(dayCount))
        return {};
    // For -1.25 this is 0.25, hence 06:00. A fraction within half a millisecond of 1 would round
    // to a full day, which is no valid QTime, so the result is capped at 23:59:59.999.
    const double fraction = std::fabs(dayCount - std::trunc(dayCount));
    // Round to the millisecond first so that a stored 14:30:00 that is a hair
    // below its exact value in binary still reads 14:30:00.
    const qint64 ms = std::min(std::llround(fraction * double(msPerDay)), msPerDay - 1);
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

QString dateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(u"yyyy"))
        format.replace(QRegularExpression(QStringLiteral("(?<!y)yy(?!y)")), QStringLiteral("yyyy"));
    return format;
}

QString timeFormat(const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (findToken(format, u's') >= 0)
        return format;
    const qsizetype minutes = findToken(format, u'm');
    if (minutes < 0)
        return QStringLiteral("HH:mm:ss");
    qsizetype afterMinutes = minutes;
    while (afterMinutes < format.size() && format[afterMinutes] == u'm')
        ++afterMinutes;
    // Seconds follow the minutes with the separator the locale puts between
    // hours and minutes.
    qsizetype sepStart = minutes;
    // For "h:mm AP" this stops just after the h, the separator is ":" and the result is "h:mm:ss
    // AP". Without an hour letter before the minutes it reaches 0 and ":" is used.
    while (sepStart > 0 && format[sepStart - 1] != u'h' && format[sepStart - 1] != u'H')
        --sepStart;
    const QString separator
        = sepStart > 0 ? format.mid(sepStart, minutes - sepStart) : QStringLiteral(":");
    format.insert(afterMinutes, separator + QStringLiteral("ss"));
    return format;
}

} // namespace DayCount

DayCountFormatter::DayCountFormatter(const QLocale &locale)
    : m_locale(locale)
    , m_dateFormat(DayCount::dateFormat(locale))
    , m_timeFormat(DayCount::timeFormat(locale))
{
}

QString DayCountFormatter::text(double dayCount) const
{
    const QDate date = DayCount::toDate(dayCount);
    if (!date.isValid())
        return {};
    // A count of exactly 0.0 has neither part and is shown as the time midnight.
    const bool hasDate = std::trunc(dayCount) != 0.0;
    const bool hasTime = dayCount != std::trunc(dayCount);
    if (!hasDate)
        return timeText(DayCount::toTime(dayCount));
    if (!hasTime)
        return dateText(date);
    return dateText(date) + u' ' + timeText(DayCount::toTime(dayCount));
}

QString DayCountFormatter::dateText(QDate date) const
{
    if (date != m_lastDate) {
        m_lastDate = date;
        m_lastDateText = m_locale.toString(date, m_dateFormat);
    }
    return m_lastDateText;
}

QString DayCountFormatter::timeText(QTime time) const
{
    const int second = time.msecsSinceStartOfDay() / 1000;
    // Readings within one second share a text. The initial -1 matches no real second, so the first
    // call always formats.
    if (second != m_lastSecond) {
        m_lastSecond = second;
        m_lastTimeText = m_locale.toString(time, m_timeFormat);
    }
    return m_lastTimeText;
}
