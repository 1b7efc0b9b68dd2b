// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The controlling side of a pseudo-terminal: what is written here arrives
// at the terminal device as if a serial line had delivered it. Used by the
// meter simulator, the demo mode and the tests in place of a real port.
class PseudoTerminal
{
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // Creates the terminal in raw mode, so no byte is translated or echoed
    // even before a reader configures it. With a link path, that path is
    // made a symbolic link to the terminal device and follows it across
    // hang-ups, giving the port a stable name.
    bool open(const QString &linkPath = QString());
    // Hangs up: the reader sees the line go away, and the link with it
    // until the line returns.
    void close();
    bool isOpen() const { return m_fd >= 0; }

    QString devicePath() const { return m_devicePath; }
    QString portPath() const { return m_linkPath.isEmpty() ? m_devicePath : m_linkPath; }
    QString errorString() const { return m_error; }
    int fd() const { return m_fd; }

    // Writes without blocking; the bytes taken, 0 when the terminal's
    // buffer is full, -1 on failure.
    qint64 write(const char *data, qint64 size);
    // Reads and drops whatever the other side wrote (nothing, normally).
    void drain();

private:
    int m_fd = -1;
    QString m_devicePath;
    QString m_linkPath;
    QString m_error;
};
