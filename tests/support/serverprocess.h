// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>

// A server a test starts itself: on 127.0.0.1, on a free port, with a
// folder of its own; stopped by its process id.
class ServerProcess
{
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // A port nothing listens on now, from the system's free ones.
    static std::uint16_t freePort();
    // Writes a server's configuration file.
    static bool writeFile(const QString &path, const QString &text, QString *error);

    bool start(const QString &program, const QStringList &args, QString *error);
    // Connects to 127.0.0.1:port until it works; false when the server ends
    // first (it could not bind) or `timeoutMs` passes.
    bool waitUntilListening(std::uint16_t port, int timeoutMs);
    // GET `path` until the server answers with `status`; false when it ends
    // first or `timeoutMs` passes.
    bool waitForHttp(std::uint16_t port, const QByteArray &path, int status, int timeoutMs);
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    // SIGTERM, then SIGKILL if it lingers; waits for it to end.
    void stop();
    // SIGKILL: gone without a word.
    void kill();
    // What it wrote, standard output and error together.
    QByteArray output();

private:
    void signal(int signalNumber);

    QProcess m_process;
};
