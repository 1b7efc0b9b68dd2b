// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

// The component model's date type, also the stamp of reading records: days
// since 30 December 1899 00:00, the fraction being the time of day.
namespace DayCount {

double fromDate(QDate date);
double fromTime(QTime time);

// The calendar day and the time of day a day count stands for. The time part
// of a negative count runs forward from midnight too (-1.25 is 29 December
// 1899, 06:00). Counts outside years 100 to 9999 or not finite give an
// invalid date.
QDate toDate(double dayCount);
QTime toTime(double dayCount);

// The locale's short formats widened to a four-digit year and to seconds.
QString dateFormat(const QLocale &locale);
QString timeFormat(const QLocale &locale);

} // namespace DayCount

// The general date conversion used for display: only the time when the count
// has no whole part, only the date when it has no fraction, otherwise both.
// Dates carry the full year and times their seconds, in one locale's
// conventions. An invalid count gives an empty text. Keeps the last date and
// time it wrote, since consecutive readings mostly share them.
class DayCountFormatter
{
public:
    explicit DayCountFormatter(const QLocale &locale);

    QString text(double dayCount) const;

private:
    QString dateText(QDate date) const;
    QString timeText(QTime time) const;

    QLocale m_locale;
    QString m_dateFormat;
    QString m_timeFormat;
    mutable QDate m_lastDate;
    mutable QString m_lastDateText;
    mutable int m_lastSecond = -1;
    mutable QString m_lastTimeText;
};
