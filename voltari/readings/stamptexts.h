// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "daycount.h"
#include "textbuffer.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The log grid's texts of arrival stamps, exactly as DayCountFormatter
// writes them, made without asking the locale for every cell: a time of day
// is put together from pieces of the locale's time format prepared once
// (the hours, minutes and seconds in the locale's digits, its AM/PM texts
// and the text between them), and a day's text is kept while the days
// repeat. A time format the pieces cannot express is formatted as before.
class StampTexts
{
public:
    // What a reader of many stamps keeps from one to the next: the last day
    // and its text, and a formatter for everything else. Each reader (and
    // each thread) has its own, so the prepared pieces are only read.
    class Memory
    {
    private:
        friend class StampTexts;
        bool m_hasDay = false;
        std::int32_t m_day = 0;
        QString m_dayText;
        std::optional<DayCountFormatter> m_general;
    };

    explicit StampTexts(const QLocale &locale);

    // The text of a time of day alone, `msOfDay` from 0 to 86,399,999: the
    // general text of msOfDay / 86,400,000 days.
    void appendTime(TextBuffer &out, std::int32_t msOfDay, Memory &memory) const;
    // The general text of a whole day count (day 0 shows as midnight).
    void appendDay(TextBuffer &out, std::int32_t day, Memory &memory) const;
    // The general text of any day count.
    void appendGeneral(TextBuffer &out, double dayCount, Memory &memory) const;

    // False when the locale's time format holds something the pieces do not
    // express, so that times go through QLocale one by one.
    bool timesPrepared() const { return !m_timePieces.empty(); }

private:
    // A piece of a time text: a fixed text, or a text per hour, minute or
    // second.
    struct Piece
    {
        enum By : std::uint8_t { Fixed, Hour, Minute, Second };
        By by;
        std::vector<QString> texts;
    };

    bool prepareTimes(const QString &format);
    DayCountFormatter &general(Memory &memory) const;

    QLocale m_locale;
    std::vector<Piece> m_timePieces;
};
