// SPDX-License-Identifier: GPL-3.0-or-later
#include "collectstatus.h"

#include "countedtext.h"
#include "readingintake.h"

#include <algorithm>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Shows on a stdio stream how a collector is doing: a block redrawn in place on a terminal, notes
// that scroll by above it, and the texts of a closing summary. Each redraw fetches a new Snapshot
// through m_source and formats it, so no figures are kept here. redraw, clearBlock and finish
// share m_drawnLines, the height of the block on screen, and rely on the cursor resting on its
// last line. Nothing is drawn before start() or after finish(), and without a terminal only notes
// are written.
QString connectionText(Collector::Status::Connection connection)
{
    switch (connection) {
    case Collector::Status::Connection::Connecting:
        return QStringLiteral("connecting");
    case Collector::Status::Connection::Connected:
        return QStringLiteral("connected");
    case Collector::Status::Connection::Failing:
        return QStringLiteral("not connected");
    case Collector::Status::Connection::Stopped:
        return QStringLiteral("stopped");
    }
    // Reached only by a value that no case names. Leaving out a default lets the compiler warn
    // when a new connection state is not handled here.
    return {};
}

// "12 missing, 3 bad", the parts that are not 0.
QString troubles(const Collector::MeterStatus &m, const QLocale &locale, const QString &separator)
{
    // Joining at the end puts the separator only between parts. With all four counts at 0 the
    // result is empty, which the callers test before they add a bar or parentheses.
    QStringList parts;
    if (m.missing > 0)
        parts << QStringLiteral("%1 missing").arg(locale.toString(m.missing));
    if (m.repeats > 0)
        parts << CountedText::of(m.repeats, "repeat", "repeats", locale);
    if (m.rejected > 0)
        parts << QStringLiteral("%1 bad").arg(locale.toString(m.rejected));
    if (m.refused > 0)
        parts << QStringLiteral("%1 refused").arg(locale.toString(m.refused));
    return parts.join(separator);
}

} // namespace

CollectStatus::CollectStatus(std::FILE *out, bool terminal, Source source, QObject *parent)
    : QObject(parent)
    , m_out(out)
    , m_terminal(terminal)
    , m_source(std::move(source))
{
    // Only prepared here; start() sets the timer going, and only on a terminal.
    m_redraw.setInterval(RedrawIntervalMs);
    connect(&m_redraw, &QTimer::timeout, this, &CollectStatus::redraw);
}

CollectStatus::~CollectStatus()
{
    // Does nothing if finish() was already called or start() never was. Otherwise it draws a last
    // time, so whatever m_source reads must still exist.
    finish();
}

QString CollectStatus::headerLine(const Snapshot &s, const QLocale &locale)
{
    QString line = QStringLiteral("broker %1: %2 | %3 | %4")
                       .arg(s.broker, connectionText(s.status.connection),
                            CountedText::of(qint64(s.meters.size()), "meter", "meters", locale),
                            CountedText::of(s.status.written, "reading", "readings", locale));
    if (s.status.missing > 0)
        line += QStringLiteral(" | %1 missing").arg(locale.toString(s.status.missing));
    if (s.status.rejected > 0)
        line += QStringLiteral(" | %1 bad").arg(locale.toString(s.status.rejected));
    if (s.status.refused > 0)
        line += QStringLiteral(" | %1 refused").arg(locale.toString(s.status.refused));
    // For example, " | InfluxDB: away, 12 waiting" while writes fail, or " | InfluxDB: up to date"
    // with nothing waiting.
    if (s.status.influx) {
        const InfluxWriter::Status &i = s.status.influxStatus;
        line
            += QStringLiteral(" | InfluxDB: %1%2")
                   .arg(i.failing ? QStringLiteral("away, ") : QString())
                   .arg(i.waiting > 0 ? QStringLiteral("%1 waiting").arg(locale.toString(i.waiting))
                                      : QStringLiteral("up to date"));
    }
    return line;
}

QString CollectStatus::meterLine(const Collector::MeterStatus &m, const QLocale &locale)
{
    // The texts come from the network: only their printable form is shown.
    const QString value = m.readings > 0 ? QStringLiteral("%1 %2")
                                               .arg(ReadingIntake::printable(m.lastValue, 16),
                                                    ReadingIntake::printable(m.lastUnit, 8))
                                               .trimmed()
                                         : QStringLiteral("-");
    // All four texts go in with one arg() call, which does not search inserted text for markers: a
    // value of "%4" from the network is shown as it is.
    QString line
        = QStringLiteral("  %1  %2 | %3 | %4")
              .arg(m.name, CountedText::of(m.readings, "reading", "readings", locale), value,
                   m.lastTime.isValid() ? m.lastTime.toString(QStringLiteral("HH:mm:ss"))
                                        : QStringLiteral("-"));
    if (const QString t = troubles(m, locale, QStringLiteral(" | ")); !t.isEmpty())
        line += QStringLiteral(" | ") + t;
    return line;
}

QStringList CollectStatus::lines(const Snapshot &s, int rows, const QLocale &locale)
{
    QStringList out {headerLine(s, locale)};
    // Pointers into the snapshot, so sorting and cutting neither copy the meters nor change their
    // order in it.
    std::vector<const Collector::MeterStatus *> shown;
    for (const Collector::MeterStatus &m : s.meters)
        shown.push_back(&m);
    // The header takes one row. The max() keeps a rows of 0 from wrapping round to a huge unsigned
    // number.
    const std::size_t room = std::size_t(std::max(rows - 1, 0));
    std::size_t hidden = 0;
    if (shown.size() > room) {
        // The meters heard from last, in name order; a line says how many
        // more there are.
        const std::size_t keep = room > 0 ? room - 1 : 0;
        // With rows 5 and 10 meters, room is 4 and keep is 3: the header, 3 meters and "... and 7
        // more meters" fill the 5 rows.
        std::stable_sort(shown.begin(), shown.end(),
                         [](const auto *a, const auto *b) { return a->lastTime > b->lastTime; });
        hidden = shown.size() - keep;
        shown.resize(keep);
        // Back to name order, so that the lines do not change places each time a reading arrives.
        std::sort(shown.begin(), shown.end(),
                  [](const auto *a, const auto *b) { return a->name < b->name; });
    }
    for (const Collector::MeterStatus *m : shown)
        out << meterLine(*m, locale);
    // With no room beyond the header, even this line is left out.
    if (hidden > 0 && room > 0)
        out << QStringLiteral("  ... and %1")
                   .arg(CountedText::of(qint64(hidden), "more meter", "more meters", locale));
    return out;
}

QStringList CollectStatus::summary(const Snapshot &s, const QString &folder, const QLocale &locale)
{
    QStringList out;
    for (const Collector::MeterStatus &m : s.meters) {
        QString line = QStringLiteral("meter %1: %2 written")
                           .arg(m.name, CountedText::of(m.readings, "reading", "readings", locale));
        if (const QString t = troubles(m, locale, QStringLiteral(", ")); !t.isEmpty())
            line += QStringLiteral(" (%1)").arg(t);
        out << line;
    }
    // One message over a limit of 64 gives "1 message of meters past the limit of 64 was turned
    // away".
    if (s.status.pastLimit > 0)
        out << QStringLiteral("%1 of meters past the limit of %2 %3 turned away")
                   .arg(CountedText::of(s.status.pastLimit, "message", "messages", locale),
                        locale.toString(s.status.maxMeters),
                        s.status.pastLimit == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    out << QStringLiteral("%1 from %2 archived in %3")
               .arg(CountedText::of(s.status.written, "reading", "readings", locale),
                    CountedText::of(qint64(s.meters.size()), "meter", "meters", locale), folder);
    return out;
}

void CollectStatus::clearBlock()
{
    if (m_drawnLines == 0)
        return;
    // The cursor is on the block's last line, so 4 lines need 3 steps up. A single line must skip
    // this, as terminals take a count of 0 as 1.
    if (m_drawnLines > 1)
        std::fprintf(m_out, "\r\033[%dA", m_drawnLines - 1);
    std::fputs("\r\033[J", m_out);
    m_drawnLines = 0;
}

void CollectStatus::note(const QString &line)
{
    // The note takes the place of the block, which is then drawn anew beneath it. With no block on
    // screen this is a plain print.
    clearBlock();
    std::fprintf(m_out, "%s\n", qUtf8Printable(line));
    std::fflush(m_out);
    if (m_running)
        redraw();
}

void CollectStatus::start()
{
    // Set before redraw(), which returns at once while it is false.
    m_running = true;
    if (m_terminal) {
        m_redraw.start();
        redraw();
    }
}

void CollectStatus::finish()
{
    if (!m_running)
        return;
    m_redraw.stop();
    // Draws the final state, and so has to come before m_running is cleared.
    redraw();
    m_running = false;
    // The newline leaves the block standing and puts later output below it. With the count at 0, a
    // later note() does not erase it.
    if (m_drawnLines > 0) {
        std::fputs("\n", m_out);
        std::fflush(m_out);
        m_drawnLines = 0;
    }
}

void CollectStatus::redraw()
{
    if (!m_terminal || !m_running)
        return;
    winsize size {};
    // Kept when the size cannot be read or is 2 rows or fewer. Otherwise one row stays free, so 24
    // rows allow a block of 23; a block taller than the screen could not be reached again by
    // moving up. Columns at 0 means no cutting.
    int rows = 25;
    int columns = 0;
    if (::ioctl(::fileno(m_out), TIOCGWINSZ, &size) == 0) {
        if (size.ws_row > 2)
            rows = size.ws_row - 1;
        columns = size.ws_col;
    }
    QStringList block = lines(m_source(), rows, m_locale);
    QByteArray text;
    // Goes up to the block's first line and overwrites it line by line. Collecting everything in
    // one buffer, rather than clearing first, avoids flicker.
    if (m_drawnLines > 1)
        text += "\r\033[" + QByteArray::number(m_drawnLines - 1) + 'A';
    text += '\r';
    for (qsizetype i = 0; i < block.size(); ++i) {
        // One terminal line each: cut what the terminal is too narrow for.
        if (columns > 1)
            block[i].truncate(columns - 1);
        text += "\033[K" + block[i].toUtf8();
        // No newline after the last line: the cursor has to stay on it for the next move up to be
        // right.
        if (i + 1 < block.size())
            text += '\n';
    }
    // Erases what a taller block left below, such as 2 lines when 5 shrink to 3.
    text += "\033[J";
    std::fwrite(text.constData(), 1, std::size_t(text.size()), m_out);
    std::fflush(m_out);
    m_drawnLines = int(block.size());
}
