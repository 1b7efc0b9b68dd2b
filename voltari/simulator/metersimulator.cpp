// SPDX-License-Identifier: GPL-3.0-or-later
#include "metersimulator.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSocketNotifier>

#include <sys/stat.h>

// Plays a script onto a pseudo-terminal or a real serial port at a set pace. Starting parses the
// scenario, opens the line and runs the tick, and each tick lets pump() write what the line time
// allows, fetching a new piece once the last is out. A pause stops the tick and starts a one-shot
// timer, whose end reopens a line that is down and restarts the tick. In fast mode the tick has no
// delay, and a write notifier takes over while the reader is behind.
MeterSimulator::MeterSimulator(QObject *parent)
    : QObject(parent)
{
    m_tick.setInterval(15);
    m_pause.setSingleShot(true);
    connect(&m_tick, &QTimer::timeout, this, &MeterSimulator::pump);
    connect(&m_pause, &QTimer::timeout, this, &MeterSimulator::resume);
}

MeterSimulator::~MeterSimulator() = default;

bool MeterSimulator::start(const QString &scenario, bool fast, const QString &device,
                           QString *error)
{
    // Comes before parsing, so a refused scenario leaves the simulator stopped.
    stop();
    if (!m_script.parse(scenario, error))
        return false;
    m_fast = fast;

    struct stat st
    {
    };
    // lstat() does not follow links, so a link to a terminal left at this path counts as a link
    // path, not as a real port.
    const bool realPort = !device.isEmpty()
        && ::lstat(QFile::encodeName(device).constData(), &st) == 0 && S_ISCHR(st.st_mode);
    const int appearMs = m_script.appearAfterMs();
    if (appearMs > 0 && (realPort || device.isEmpty())) {
        if (error)
            *error = QStringLiteral("a device that appears later needs a path that is not a "
                                    "serial port (--device PATH)");
        return false;
    }
    if (appearMs > 0) {
        // Nothing at the path until the device appears.
        m_linkPath = device;
        QFile::remove(m_linkPath);
        m_clock.start();
        m_credit = 0;
        // The line is still closed; when the pause ends, resume() finds it down and opens it
        // through returnLine().
        m_paused = true;
        m_pause.start(appearMs);
        return true;
    }
    if (realPort) {
        m_port = std::make_unique<QSerialPort>(device);
        m_port->setBaudRate(1200);
        if (!m_port->open(QIODevice::WriteOnly)) {
            if (error)
                *error = m_port->errorString();
            m_port.reset();
            return false;
        }
    } else {
        m_linkPath = device;
        if (!m_pty.open(m_linkPath)) {
            if (error)
                *error = m_pty.errorString();
            return false;
        }
        if (m_fast) {
            m_writable = std::make_unique<QSocketNotifier>(m_pty.fd(), QSocketNotifier::Write);
            // Off until a write falls short, since it would fire all the time while the terminal
            // has room.
            m_writable->setEnabled(false);
            connect(m_writable.get(), &QSocketNotifier::activated, this, &MeterSimulator::pump);
        }
    }
    m_clock.start();
    m_credit = 0;
    m_paused = false;
    m_tick.start(m_fast ? 0 : 15);
    return true;
}

void MeterSimulator::stop()
{
    m_tick.stop();
    m_pause.stop();
    // The notifier goes before the descriptor it watches is closed.
    m_writable.reset();
    m_pty.close();
    if (m_port)
        m_port->close();
    m_port.reset();
    m_unsent.clear();
}

QString MeterSimulator::portPath() const
{
    if (m_port)
        return m_port->portName();
    // The link path is given even while the line is down, as the port comes back under it.
    return m_linkPath.isEmpty() ? m_pty.portPath() : m_linkPath;
}

bool MeterSimulator::isLineUp() const
{
    return m_port ? m_port->isOpen() : m_pty.isOpen();
}

qint64 MeterSimulator::writeOut(const QByteArray &bytes)
{
    if (m_port)
        return m_port->write(bytes);
    return m_pty.write(bytes.constData(), bytes.size());
}

void MeterSimulator::pump()
{
    if (m_paused || !isLineUp())
        return;
    m_pty.drain();

    qint64 allowed = 1 << 16;
    if (!m_fast) {
        // Milliseconds times bytes a second gives thousandths of a byte: 15 ms at 120 is 1800, so
        // one byte may go and 800 stay for the next tick. The cap below is 30 bytes at that rate,
        // which keeps a late tick from causing a long burst.
        m_credit += m_clock.restart() * m_bytesPerSecond;
        // Never bank more than a quarter second of line time (or one piece).
        m_credit = std::min<qint64>(
            m_credit, std::max<qint64>(250 * qint64(m_bytesPerSecond), m_chunk * 1000));
        allowed = m_credit / 1000;
        if (allowed == 0 || allowed < m_chunk)
            return;
    }

    qint64 written = 0;
    while (written < allowed) {
        if (m_unsent.isEmpty()) {
            // A whole piece goes out in one write, once the line had time for it.
            if (m_chunk > 0 && !m_fast && allowed - written < m_chunk)
                break;
            MeterScript::Chunk chunk
                = m_script.next(m_chunk > 0 ? m_chunk : std::min<qint64>(allowed - written, 4096));
            // The line stays open, so the reader can still fetch what was written.
            if (chunk.finished) {
                m_tick.stop();
                emit finished();
                return;
            }
            if (chunk.silenceMs > 0 || chunk.hangupMs > 0) {
                // Also keeps the end of this function from restarting the tick in fast mode.
                m_paused = true;
                m_tick.stop();
                if (m_writable)
                    m_writable->setEnabled(false);
                // A real port is not closed, so there a hang-up is only silence.
                if (chunk.hangupMs > 0 && !m_port) {
                    m_pty.close();
                    m_writable.reset();
                    emit hungUp();
                }
                m_pause.start(std::max(chunk.silenceMs, chunk.hangupMs));
                break;
            }
            m_unsent = chunk.bytes;
        }
        const qint64 n = writeOut(m_unsent);
        if (n < 0) {
            m_tick.stop();
            emit finished();
            return;
        }
        written += n;
        m_unsent.remove(0, n);
        if (!m_unsent.isEmpty()) {
            // The reader is behind: wait until the terminal takes more.
            if (m_writable) {
                m_tick.stop();
                m_writable->setEnabled(true);
            }
            break;
        }
    }
    // Only bytes the line took are charged; what a full terminal refused stays in credit.
    if (!m_fast)
        m_credit -= written * 1000;
    else if (m_unsent.isEmpty() && !m_paused && !m_tick.isActive()) {
        // The backlog is gone, so the notifier hands back to the tick.
        if (m_writable)
            m_writable->setEnabled(false);
        m_tick.start(0);
    }
}

void MeterSimulator::resume()
{
    if (!isLineUp())
        returnLine();
    m_paused = false;
    // Time spent in the pause must not turn into credit for a burst.
    m_clock.restart();
    m_credit = 0;
    m_tick.start(m_fast ? 0 : 15);
}

void MeterSimulator::returnLine()
{
    if (!m_pty.open(m_linkPath))
        return;
    if (m_fast) {
        // The old notifier went with the old descriptor, so the new one needs its own.
        m_writable = std::make_unique<QSocketNotifier>(m_pty.fd(), QSocketNotifier::Write);
        m_writable->setEnabled(false);
        connect(m_writable.get(), &QSocketNotifier::activated, this, &MeterSimulator::pump);
    }
    emit lineReturned();
}
