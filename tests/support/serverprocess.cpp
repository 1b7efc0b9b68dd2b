// SPDX-License-Identifier: GPL-3.0-or-later
#include "serverprocess.h"

#include <QDeadlineTimer>
#include <QFile>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Runs one child process through m_process and polls it over loopback TCP until it serves.
// freePort() and writeFile() touch no process and prepare what start() needs. Once start() has
// succeeded, either wait method tries connectTo() again and again, with a 20 ms wait on the
// process between tries that serves as pause and as exit check. connectTo() gives the caller a
// connected descriptor to close, or -1. stop() and kill() both signal by process id and then wait
// for the end.
int connectTo(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// QProcess kills a child that still runs when it is destroyed, so stop() comes first to give the
// server its SIGTERM.
ServerProcess::~ServerProcess()
{
    stop();
}

std::uint16_t ServerProcess::freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Port 0 in the zeroed address lets the kernel choose, and getsockname() reads the choice
    // back. Closing the socket gives the port up so that the server can bind it; 0 is returned
    // when either call fails.
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool ServerProcess::waitForHttp(std::uint16_t port, const QByteArray &path, int status,
                                int timeoutMs)
{
    // Nothing tells when a server starts to answer: it is asked again after
    // waiting on the process, whose end (it could not start) stops the wait.
    const QDeadlineTimer deadline(timeoutMs);
    const QByteArray request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    // The spaces keep the match to a whole number: " 204 " is found in "HTTP/1.1 204 No Content".
    const QByteArray expected = " " + QByteArray::number(status) + " ";
    while (!deadline.hasExpired()) {
        if (const int fd = connectTo(port); fd >= 0) {
            char answer[64] {};
            const bool sent
                = ::send(fd, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL)
                == request.size();
            const ssize_t n = sent ? ::recv(fd, answer, sizeof answer - 1, 0) : -1;
            ::close(fd);
            if (n > 0 && QByteArray(answer, n).split('\n').constFirst().contains(expected))
                return true;
        }
        if (m_process.waitForFinished(20))
            return false;
    }
    return false;
}

bool ServerProcess::writeFile(const QString &path, const QString &text, QString *error)
{
    QFile file(path);
    // QFile buffers, so a full disk may show only at flush().
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool ServerProcess::start(const QString &program, const QStringList &args, QString *error)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, args);
    if (!m_process.waitForStarted(10000)) {
        *error = QStringLiteral("cannot start %1: %2").arg(program, m_process.errorString());
        return false;
    }
    return true;
}

bool ServerProcess::waitUntilListening(std::uint16_t port, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (const int fd = connectTo(port); fd >= 0) {
            ::close(fd);
            return true;
        }
        if (m_process.waitForFinished(20))
            return false;
    }
    return false;
}

void ServerProcess::signal(int signalNumber)
{
    // The process id is 0 once the child has ended, and kill(0, ...) would signal the test's own
    // process group.
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process.processId()), signalNumber);
}

void ServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    signal(SIGTERM);
    // The two waits add up to 15 seconds at the longest.
    if (!m_process.waitForFinished(10000)) {
        signal(SIGKILL);
        m_process.waitForFinished(5000);
    }
}

void ServerProcess::kill()
{
    signal(SIGKILL);
    m_process.waitForFinished(5000);
}

QByteArray ServerProcess::output()
{
    // Reading empties the buffer: a second call gives only what was written since.
    return m_process.readAll();
}
