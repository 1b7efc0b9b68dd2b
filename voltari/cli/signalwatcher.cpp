// SPDX-License-Identifier: GPL-3.0-or-later
#include "signalwatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Carries SIGINT and SIGTERM into the event loop: the handler writes the signal number as one byte
// to a socket pair, and a notifier on the other end emits terminationRequested(). The pair is
// global because a handler receives no object, so one watcher may exist at a time.
int g_fds[2] = {-1, -1};

void forward(int signalNumber)
{
    // Emitting a Qt signal is not allowed in a signal handler; write() is.
    const char n = char(signalNumber);
    [[maybe_unused]] const ssize_t ignored = ::write(g_fds[0], &n, 1);
}

} // namespace

SignalWatcher::SignalWatcher(QObject *parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0)
        return;
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::onReadable);
    struct sigaction action
    {
    };
    action.sa_handler = forward;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

SignalWatcher::~SignalWatcher()
{
    // Handlers go before the descriptors, so a late signal cannot write to a closed one.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    for (int &fd : g_fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void SignalWatcher::onReadable()
{
    char n = 0;
    if (::read(g_fds[1], &n, 1) == 1)
        emit terminationRequested(int(n));
}
