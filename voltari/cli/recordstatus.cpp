// SPDX-License-Identifier: GPL-3.0-or-later
#include "recordstatus.h"

#include "clicommand.h"

#include <sys/ioctl.h>
#include <unistd.h>

// Keeps one live status line at the bottom of a terminal and writes plain lines above it. Events
// such as reading() and broker() store values; a timer calls redraw(), which builds the text with
// statusText() and rewrites the line in place. m_lineShown and m_drawn remember what is on screen,
// so clearLine() can wipe it before note() prints. started() begins the drawing and finish(), also
// run by the destructor, ends it.
RecordStatus::RecordStatus(std::FILE *out, bool terminal, QObject *parent)
    : QObject(parent)
    , m_out(out)
    , m_terminal(terminal)
{
    m_redraw.setInterval(RedrawIntervalMs);
    connect(&m_redraw, &QTimer::timeout, this, &RecordStatus::redraw);
}

RecordStatus::~RecordStatus()
{
    finish();
}

bool RecordStatus::isTerminal(std::FILE *out)
{
    return ::isatty(::fileno(out)) == 1;
}

void RecordStatus::clearLine()
{
    if (m_lineShown) {
        std::fputs("\r\033[K", m_out);
        m_lineShown = false;
        m_drawn.clear();
    }
}

void RecordStatus::note(const QString &line)
{
    // Wipe first, or the note would be appended to the status text. The erase is not flushed by
    // itself; it goes out with the note.
    clearLine();
    std::fprintf(m_out, "%s\n", qUtf8Printable(line));
    std::fflush(m_out);
    if (m_running)
        redraw();
}

void RecordStatus::started(const QString &port)
{
    m_port = port;
    // Set before note(), whose redraw() does nothing while not running.
    m_running = true;
    m_lost = false;
    if (!m_elapsed.isValid())
        m_elapsed.start();
    note(QStringLiteral("recording from %1").arg(port));
    if (m_terminal)
        m_redraw.start();
}

void RecordStatus::reading(qint64 count, const QString &value, const QString &unit)
{
    // The timer draws it; a plain log gets no line per reading.
    m_count = count;
    m_value = value;
    m_unit = unit;
}

void RecordStatus::portLost(const QString &line)
{
    // The flag changes before note(), so the line drawn below the message already says "waiting
    // for the port".
    m_lost = true;
    note(line);
}

void RecordStatus::portBack(const QString &line)
{
    m_lost = false;
    note(line);
}

void RecordStatus::broker(const QString &text)
{
    // The timer draws it, as it draws the readings.
    m_broker = text;
}

void RecordStatus::finish()
{
    if (!m_running)
        return;
    m_redraw.stop();
    // One last draw picks up readings since the last timeout; it must come before m_running is
    // cleared.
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

QString RecordStatus::statusText() const
{
    // Whole seconds; 3725 gives 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, shown as 1:02:05.
    const qint64 s = m_elapsed.isValid() ? m_elapsed.elapsed() / 1000 : 0;
    const QString elapsed = QStringLiteral("%1:%2:%3")
                                .arg(s / 3600)
                                .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                                .arg(s % 60, 2, 10, QLatin1Char('0'));
    const QString latest = m_count > 0 ? QStringLiteral("%1 %2").arg(m_value, m_unit).trimmed()
                                       : QStringLiteral("-");
    QString text = QStringLiteral("%1 | %2 | %3 | %4")
                       .arg(Cli::counted(m_count, "reading", "readings"), latest, elapsed, m_port);
    if (m_lost)
        text += QStringLiteral(" | waiting for the port");
    if (!m_broker.isEmpty())
        text += QStringLiteral(" | ") + m_broker;
    return text;
}

void RecordStatus::redraw()
{
    if (!m_terminal || !m_running)
        return;
    QString text = statusText();
    // One line: cut what the terminal is too narrow for.
    winsize size {};
    // Stays one short of the width so the text does not wrap, since "\r" returns to the start of
    // the last row only. A reported width of 0 leaves the text uncut.
    if (::ioctl(::fileno(m_out), TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        text.truncate(size.ws_col - 1);
    if (m_lineShown && text == m_drawn)
        return;
    std::fprintf(m_out, "\r\033[K%s", qUtf8Printable(text));
    std::fflush(m_out);
    m_drawn = text;
    m_lineShown = true;
}
