// SPDX-License-Identifier: GPL-3.0-or-later
#include "mosquittobroker.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int rc = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::close(fd);
    return rc;
}

// A port nothing listens on now; the broker may still lose it to another
// program before it binds, which start() notices.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

} // namespace

MosquittoBroker::MosquittoBroker(const QString &folder)
    : m_folder(folder)
{
}

MosquittoBroker::~MosquittoBroker()
{
    stop();
}

QString MosquittoBroker::url(const QString &scheme) const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(m_port);
}

bool MosquittoBroker::acceptsConnections() const
{
    return connectTo(m_port) == 0;
}

bool MosquittoBroker::start(QString *error)
{
    const bool restart = m_port != 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!restart)
            m_port = freePort();
        QDir().mkpath(m_folder + QStringLiteral("/data"));
        // Run as root, the broker would switch to a user of its own that
        // cannot read the test's folder.
        const passwd *me = ::getpwuid(::getuid());
        QStringList config {
            QStringLiteral("user %1").arg(QString::fromLocal8Bit(me ? me->pw_name : "root")),
            QStringLiteral("log_dest file %1/broker.log").arg(m_folder),
            QStringLiteral("log_type error"),
            QStringLiteral("log_type warning"),
            QStringLiteral("log_type notice"),
            QStringLiteral("listener %1 127.0.0.1").arg(m_port),
        };
        if (m_persistent)
            config += {QStringLiteral("persistence true"),
                       QStringLiteral("persistence_location %1/data/").arg(m_folder),
                       QStringLiteral("autosave_interval 1"),
                       QStringLiteral("autosave_on_changes true")};
        config += m_extra;
        if (!m_extra.join(u'\n').contains(u"allow_anonymous")
            && !m_extra.join(u'\n').contains(u"password_file"))
            config += QStringLiteral("allow_anonymous true");
        const QString configPath = m_folder + QStringLiteral("/mosquitto.conf");
        QFile file(configPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(config.join(u'\n').toUtf8() + '\n');
        file.close();

        const QByteArray program = "/usr/sbin/mosquitto";
        const QByteArray configArg = QFile::encodeName(configPath);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int devnull = ::open("/dev/null", O_RDWR);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            ::execl(program.constData(), "mosquitto", "-c", configArg.constData(),
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        m_pid = pid;
        // Ready once it accepts a connection; gone if it could not bind.
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (acceptsConnections())
                return true;
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            QThread::msleep(20);
        }
        if (m_pid > 0)
            kill();
        if (restart)
            break;
    }
    if (error)
        *error = QStringLiteral("mosquitto did not start; see %1/broker.log").arg(m_folder);
    return false;
}

void MosquittoBroker::reap()
{
    if (m_pid > 0) {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        m_pid = -1;
    }
}

void MosquittoBroker::kill()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
    reap();
}

void MosquittoBroker::stop()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGTERM);
    reap();
}
