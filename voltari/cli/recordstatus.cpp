// SPDX-License-Identifier: GPL-3.0-or-later
#include "recordstatus.h"

#include "clicommand.h"

#include <sys/ioctl.h>
#include <unistd.h>

// Keeps one status line current on a terminal and prints lasting lines to the same stream. Calls
// about a meter store their news in m_meters; readings and broker news wait for the timer, while
// events go through note(), which wipes the status line, prints and draws it again. m_lineShown
// and m_drawn record what is on screen and must change together with it. Drawing begins with
// started() and ends with finish(). setMeters() belongs before the numbered calls, as it replaces
// the list they index without a range check. The stream is not closed here and must outlive the
// object.
RecordStatus::RecordStatus(std::FILE *out, bool terminal, QObject *parent)
    : QObject(parent)
    , m_out(out)
    , m_terminal(terminal)
{
    m_redraw.setInterval(RedrawIntervalMs);
    connect(&m_redraw, &QTimer::timeout, this, &RecordStatus::redraw);
}

// Ends a status line still on screen; after an earlier finish() this does nothing, because
// m_running is already false.
RecordStatus::~RecordStatus()
{
    finish();
}

bool RecordStatus::isTerminal(std::FILE *out)
{
    return ::isatty(::fileno(out)) == 1;
}

// The carriage return goes to the start of the row and the escape sequence erases to its end.
// Nothing is flushed here; note() does that after its own text.
void RecordStatus::clearLine()
{
    if (m_lineShown) {
        std::fputs("\r\033[K", m_out);
        m_lineShown = false;
        m_drawn.clear();
    }
}

// Counts, values and alarms of the former list are dropped. The overloads without a meter number
// use index 0, so they need at least one name here.
void RecordStatus::setMeters(const QStringList &names)
{
    m_meters.clear();
    for (const QString &name : names)
        m_meters.append(Meter {name});
}

QString RecordStatus::named(int meter, const QString &line) const
{
    const QString &name = m_meters[meter].name;
    return name.isEmpty() ? line : name + QStringLiteral(": ") + line;
}

// The status line has to go first, or the new text would be appended to it. Before started() there
// is no line to bring back.
void RecordStatus::note(const QString &line)
{
    clearLine();
    std::fprintf(m_out, "%s\n", qUtf8Printable(line));
    std::fflush(m_out);
    if (m_running)
        redraw();
}

void RecordStatus::note(int meter, const QString &line)
{
    note(named(meter, line));
}

void RecordStatus::started(int meter, const QString &port)
{
    Meter &m = m_meters[meter];
    m.port = port;
    m.lost = false;
    // Set before the note() below, which redraws only while running.
    m_running = true;
    // The first meter to start sets the clock going; later starts leave it alone, so elapsed time
    // covers the whole run.
    if (!m_elapsed.isValid())
        m_elapsed.start();
    note(meter, QStringLiteral("recording from %1").arg(port));
    if (m_terminal && !m_redraw.isActive())
        m_redraw.start();
}

void RecordStatus::reading(int meter, qint64 count, const QString &value, const QString &unit)
{
    // The timer draws it; a plain log gets no line per reading.
    Meter &m = m_meters[meter];
    m.count = count;
    m.value = value;
    m.unit = unit;
}

void RecordStatus::portLost(int meter, const QString &line)
{
    m_meters[meter].lost = true;
    note(meter, line);
}

void RecordStatus::portBack(int meter, const QString &line)
{
    m_meters[meter].lost = false;
    note(meter, line);
}

void RecordStatus::broker(int meter, const QString &text)
{
    // The timer draws it, as it draws the readings.
    m_meters[meter].broker = text;
}

void RecordStatus::awaiting(int meter, const QString &text)
{
    m_meters[meter].awaiting = text;
    if (m_running)
        redraw();
}

void RecordStatus::alarm(int meter, const QString &line, const QString &standing)
{
    // Stored before note(), whose redraw then already shows the new standing, or drops it when
    // empty.
    m_meters[meter].alarm = standing;
    note(meter, line);
}

void RecordStatus::started(const QString &port)
{
    started(0, port);
}

void RecordStatus::reading(qint64 count, const QString &value, const QString &unit)
{
    reading(0, count, value, unit);
}

void RecordStatus::portLost(const QString &line)
{
    portLost(0, line);
}

void RecordStatus::portBack(const QString &line)
{
    portBack(0, line);
}

void RecordStatus::broker(const QString &text)
{
    broker(0, text);
}

void RecordStatus::finish()
{
    if (!m_running)
        return;
    m_redraw.stop();
    // A last draw brings in readings since the latest tick. It must come before m_running is
    // cleared, as redraw() refuses to work after that.
    if (m_terminal)
        redraw();
    m_running = false;
    if (m_lineShown) {
        std::fputs("\n", m_out);
        std::fflush(m_out);
        m_lineShown = false;
        m_drawn.clear();
    }
}

// Hours are neither padded nor wrapped at a day: 3725 seconds read 1:02:05.
QString RecordStatus::elapsedText() const
{
    const qint64 s = m_elapsed.isValid() ? m_elapsed.elapsed() / 1000 : 0;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Trimming removes the space left over when the unit is empty; a dash stands in until the first
// reading.
QString RecordStatus::latest(const Meter &meter)
{
    return meter.count > 0 ? QStringLiteral("%1 %2").arg(meter.value, meter.unit).trimmed()
                           : QStringLiteral("-");
}

QString RecordStatus::statusText() const
{
    if (m_meters.size() == 1) {
        const Meter &m = m_meters.front();
        QString text = QStringLiteral("%1 | %2 | %3 | %4")
                           .arg(Cli::counted(m.count, "reading", "readings"), latest(m),
                                elapsedText(), m.port);
        if (!m.alarm.isEmpty())
            text += QStringLiteral(" | ") + m.alarm;
        if (m.lost)
            text += QStringLiteral(" | waiting for the port");
        if (!m.awaiting.isEmpty())
            text += QStringLiteral(" | ") + m.awaiting;
        if (!m.broker.isEmpty())
            text += QStringLiteral(" | ") + m.broker;
        return text;
    }
    // Ports are in the lines above: room for the meters side by side.
    QString text = elapsedText();
    for (const Meter &m : m_meters) {
        text += QStringLiteral(" | %1: %2, %3")
                    .arg(m.name, Cli::counted(m.count, "reading", "readings"), latest(m));
        if (!m.alarm.isEmpty())
            text += QStringLiteral(", ") + m.alarm;
        if (m.lost)
            text += QStringLiteral(", waiting for the port");
        if (!m.awaiting.isEmpty())
            text += QStringLiteral(", ") + m.awaiting;
        if (!m.broker.isEmpty())
            text += QStringLiteral(", ") + m.broker;
    }
    return text;
}

void RecordStatus::redraw()
{
    if (!m_terminal || !m_running)
        return;
    QString text = statusText();
    // One line: cut what the terminal is too narrow for.
    winsize size {};
    // One column is left free, so 80 columns show 79 characters. A line that wrapped could not be
    // erased, since the carriage return reaches only its last row. If the size is unknown, the
    // text stays uncut.
    if (::ioctl(::fileno(m_out), TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        text.truncate(size.ws_col - 1);
    // Compared after cutting, so an unchanged line causes no output and no flicker.
    if (m_lineShown && text == m_drawn)
        return;
    std::fprintf(m_out, "\r\033[K%s", qUtf8Printable(text));
    std::fflush(m_out);
    m_drawn = text;
    m_lineShown = true;
}
