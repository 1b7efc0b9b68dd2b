// SPDX-License-Identifier: GPL-3.0-or-later
#include "stamptexts.h"

#include <QTime>

#include <array>

namespace {

// Builds stamp texts from parts prepared once per locale. The constructor cuts the locale's time
// format into pieces, compares their joined output with QLocale, and drops them all on a mismatch.
// After that, appendTime picks one ready text per piece, or asks the general formatter when there
// are no pieces. Whole days and other counts go through that formatter too. Once constructed, the
// object is only read; what changes sits in the caller's Memory, which should stay with one
// StampTexts because its formatter is built from that object's locale.
constexpr std::int32_t msPerDay = 86'400'000;

// One past the end of the quoted text that starts at `at` ('' alone is
// one apostrophe; inside quotes '' stands for one too).
qsizetype quotedEnd(QStringView format, qsizetype at)
{
    // For 'o''clock' starting at 0 the doubled apostrophe at 2 and 3 is stepped over and the
    // result is 10. A quote that is never closed runs to the end of the format.
    qsizetype i = at + 1;
    if (i < format.size() && format[i] == u'\'')
        return i + 1;
    while (i < format.size()) {
        if (format[i] == u'\'') {
            if (i + 1 < format.size() && format[i + 1] == u'\'') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}

// An AM/PM text outside quoted text makes "h" a 12-hour clock.
bool showsAmPm(QStringView format)
{
    // Quoted stretches are jumped over, so the letter a in a literal word does not switch the
    // clock to 12 hours.
    for (qsizetype i = 0; i < format.size();) {
        if (format[i] == u'\'') {
            i = quotedEnd(format, i);
            continue;
        }
        if (format[i] == u'a' || format[i] == u'A')
            return true;
        ++i;
    }
    return false;
}

} // namespace

StampTexts::StampTexts(const QLocale &locale)
    : m_locale(locale)
{
    const QString format = DayCount::timeFormat(locale);
    // A refused format may leave some pieces behind, and a non-empty list means "prepared", hence
    // the clear.
    if (!prepareTimes(format)) {
        m_timePieces.clear();
        return;
    }
    // The pieces must say what QLocale says, hour by hour, else they are
    // not used.
    static constexpr std::array<std::array<int, 2>, 4> minutesSeconds {
        {{0, 0}, {1, 2}, {34, 56}, {59, 59}}};
    // Tries 96 times, four in each hour, so every hour text and AM/PM text is compared. The pieces
    // are non-empty here, so appendTime never touches the Memory.
    for (int hour = 0; hour < 24; ++hour) {
        for (const auto [minute, second] : minutesSeconds) {
            TextBuffer text;
            Memory unused;
            appendTime(text, ((hour * 60 + minute) * 60 + second) * 1000, unused);
            if (text.view() != locale.toString(QTime(hour, minute, second), format)) {
                m_timePieces.clear();
                return;
            }
        }
    }
}

bool StampTexts::prepareTimes(const QString &format)
{
    // Decided before the loop because the AM/PM text may come after the hour it affects, as in
    // "h:mm AP".
    const bool twelveHour = showsAmPm(format);
    // Format text between the fields, given to QLocale as one piece.
    QString between;
    const auto endBetween = [&] {
        if (!between.isEmpty())
            m_timePieces.push_back({Piece::Fixed, {m_locale.toString(QTime(0, 0), between)}});
        between.clear();
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            const qsizetype end = quotedEnd(format, i);
            // The apostrophes are kept, so that QLocale still sees literal text when the piece is
            // made.
            between += QStringView(format).sliced(i, end - i);
            i = end;
            continue;
        }
        if (c == u'h' || c == u'H' || c == u'm' || c == u's') {
            // Fields are one or two letters; more letters start another.
            const qsizetype n = i + 1 < format.size() && format[i + 1] == c ? 2 : 1;
            const QString token = format.sliced(i, n);
            endBetween();
            Piece piece {c == u'm' ? Piece::Minute : c == u's' ? Piece::Second : Piece::Hour, {}};
            const int count = piece.by == Piece::Hour ? 24 : 60;
            // Texts are stored in order of value, so appendTime can index them directly. A lone
            // "h" token would print 24-hour numbers, so on a 12-hour clock hour 0 is asked for as
            // 12 and hour 13 as 1.
            for (int v = 0; v < count; ++v) {
                QTime time;
                if (piece.by == Piece::Minute)
                    time = QTime(0, v);
                else if (piece.by == Piece::Second)
                    time = QTime(0, 0, v);
                else if (c == u'h' && twelveHour)
                    time = QTime(v % 12 == 0 ? 12 : v % 12, 0);
                else
                    time = QTime(v, 0);
                piece.texts.push_back(m_locale.toString(time, token));
            }
            m_timePieces.push_back(std::move(piece));
            i += n;
            continue;
        }
        if (c == u'a' || c == u'A') {
            const qsizetype n
                = i + 1 < format.size() && (format[i + 1] == u'p' || format[i + 1] == u'P') ? 2 : 1;
            const QString token = format.sliced(i, n);
            endBetween();
            Piece piece {Piece::Hour, {}};
            for (int hour = 0; hour < 24; ++hour)
                piece.texts.push_back(m_locale.toString(QTime(hour, 0), token));
            m_timePieces.push_back(std::move(piece));
            i += n;
            continue;
        }
        // Milliseconds, time zones and anything else are left to QLocale.
        if (c.unicode() < 128 && c.isLetter())
            return false;
        between += c;
        ++i;
    }
    endBetween();
    return !m_timePieces.empty();
}

DayCountFormatter &StampTexts::general(Memory &memory) const
{
    if (!memory.m_general)
        memory.m_general.emplace(m_locale);
    return *memory.m_general;
}

void StampTexts::appendTime(TextBuffer &out, std::int32_t msOfDay, Memory &memory) const
{
    if (m_timePieces.empty()) {
        out.append(general(memory).text(double(msOfDay) / msPerDay));
        return;
    }
    const std::int32_t seconds = msOfDay / 1000;
    // The order follows Piece::By, with index 0 for fixed texts. 48,896,000 ms is 48,896 s, giving
    // 13, 34 and 56. A full 86,400,000 would give hour 24, beyond the 24 prepared texts.
    const std::array<std::int32_t, 4> values {0, seconds / 3600, seconds / 60 % 60, seconds % 60};
    for (const Piece &piece : m_timePieces)
        out.append(piece.texts[std::size_t(values[piece.by])]);
}

void StampTexts::appendDay(TextBuffer &out, std::int32_t day, Memory &memory) const
{
    // The flag is needed because day 0 is a valid day and equals the initial m_day.
    if (!memory.m_hasDay || memory.m_day != day) {
        memory.m_dayText = general(memory).text(double(day));
        memory.m_day = day;
        memory.m_hasDay = true;
    }
    out.append(memory.m_dayText);
}

void StampTexts::appendGeneral(TextBuffer &out, double dayCount, Memory &memory) const
{
    out.append(general(memory).text(dayCount));
}
