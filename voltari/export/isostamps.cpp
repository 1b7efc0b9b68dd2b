// SPDX-License-Identifier: GPL-3.0-or-later
#include "isostamps.h"

#include "daycount.h"

#include <QDateTime>

#include <cstdlib>

namespace {

constexpr qint64 MsPerDay = 86'400'000;
constexpr std::int32_t UnixEpochDay = 25569; // 1 January 1970 as a day count

void appendDigits(TextBuffer &out, int value, int digits)
{
    char16_t text[8];
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out.append(QStringView(text, digits));
}

} // namespace

IsoStamps::IsoStamps(QTimeZone zone)
    : m_zone(std::move(zone))
{
}

bool IsoStamps::load(std::int32_t day)
{
    const QDate date = DayCount::toDate(double(day));
    if (!date.isValid() || date.year() < 1)
        return false;
    m_day.day = day;
    m_day.dateText = date.toString(QStringLiteral("yyyy-MM-dd")) + u'T';
    // The day's local midnight lies within 14 hours of its UTC midnight, its
    // end within as many after: any change of offset in between concerns it.
    const qint64 localMidnight = qint64(day - UnixEpochDay) * MsPerDay;
    const qint64 from = localMidnight - 14 * 3'600'000;
    const qint64 to = localMidnight + MsPerDay + 14 * 3'600'000;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(from, Qt::UTC);
    m_day.offsetBefore = m_zone.offsetFromUtc(start);
    m_day.offsetAfter = m_day.offsetBefore;
    m_day.transition = std::numeric_limits<qint64>::max();
    if (m_zone.hasTransitions()) {
        const QTimeZone::OffsetData next = m_zone.nextTransition(start);
        if (next.atUtc.isValid() && next.atUtc.toMSecsSinceEpoch() < to) {
            m_day.transition = next.atUtc.toMSecsSinceEpoch();
            m_day.offsetAfter = next.offsetFromUtc;
        }
    }
    return true;
}

int IsoStamps::offsetOf(qint64 localMs)
{
    const qint64 before = localMs - qint64(m_day.offsetBefore) * 1000;
    const qint64 after = localMs - qint64(m_day.offsetAfter) * 1000;
    const bool beforeFits = before < m_day.transition;
    const bool afterFits = after >= m_day.transition;
    int offset = m_day.offsetBefore;
    if (beforeFits && afterFits) {
        // Set back: the first pass unless the stamps have gone back in time.
        if (before < m_lastUtc)
            offset = m_day.offsetAfter;
    } else if (!beforeFits) {
        // After the change, or in the hour skipped when the clock went
        // forward, which a clock of this zone never shows.
        offset = m_day.offsetAfter;
    }
    m_lastUtc = localMs - qint64(offset) * 1000;
    return offset;
}

bool IsoStamps::append(TextBuffer &out, std::int32_t day, std::int32_t msOfDay)
{
    if (day != m_day.day && !load(day))
        return false;
    const int offset = offsetOf(qint64(day - UnixEpochDay) * MsPerDay + msOfDay);
    out.append(m_day.dateText);
    appendDigits(out, msOfDay / 3'600'000, 2);
    out.append(u':');
    appendDigits(out, msOfDay / 60'000 % 60, 2);
    out.append(u':');
    appendDigits(out, msOfDay / 1000 % 60, 2);
    out.append(u'.');
    appendDigits(out, msOfDay % 1000, 3);
    out.append(offset < 0 ? u'-' : u'+');
    const int east = std::abs(offset);
    appendDigits(out, east / 3600, 2);
    out.append(u':');
    appendDigits(out, east / 60 % 60, 2);
    // Offsets of whole minutes are all that zones have used since 1972.
    if (east % 60 != 0) {
        out.append(u':');
        appendDigits(out, east % 60, 2);
    }
    return true;
}
