// SPDX-License-Identifier: GPL-3.0-or-later
#include "pseudoterminal.h"

#include "fileio.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::~PseudoTerminal()
{
    close();
    if (!m_linkPath.isEmpty())
        QFile::remove(m_linkPath);
}

bool PseudoTerminal::open(const QString &linkPath)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0 || ::grantpt(m_fd) != 0 || ::unlockpt(m_fd) != 0) {
        m_error = FileIo::systemError(errno);
        close();
        return false;
    }
    char name[128];
    if (::ptsname_r(m_fd, name, sizeof name) != 0) {
        m_error = FileIo::systemError(errno);
        close();
        return false;
    }
    m_devicePath = QString::fromLocal8Bit(name);

    termios tio {};
    if (::tcgetattr(m_fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B1200);
        ::cfsetospeed(&tio, B1200);
        ::tcsetattr(m_fd, TCSANOW, &tio);
    }

    if (!linkPath.isEmpty()) {
        const QString temp = linkPath + QStringLiteral(".new");
        QFile::remove(temp);
        // Replace the link in one step so a reader never finds it missing.
        if (::symlink(name, QFile::encodeName(temp).constData()) != 0
            || ::rename(QFile::encodeName(temp).constData(),
                        QFile::encodeName(linkPath).constData())
                != 0) {
            m_error = FileIo::systemError(errno);
            close();
            return false;
        }
        m_linkPath = linkPath;
    }
    return true;
}

void PseudoTerminal::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // A hung-up line has no device. A link left to it would name whatever
    // terminal the system gives the same number next, perhaps another
    // program's, and a reader reopening the port would read that one's bytes.
    if (!m_linkPath.isEmpty())
        QFile::remove(m_linkPath);
}

qint64 PseudoTerminal::write(const char *data, qint64 size)
{
    if (m_fd < 0)
        return -1;
    const ssize_t n = ::write(m_fd, data, std::size_t(size));
    if (n >= 0)
        return n;
    // EIO: nobody has the terminal open yet; the bytes go nowhere, as on a
    // line without a listener.
    if (errno == EIO)
        return size;
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

void PseudoTerminal::drain()
{
    char buffer[256];
    while (m_fd >= 0 && ::read(m_fd, buffer, sizeof buffer) > 0) { }
}
