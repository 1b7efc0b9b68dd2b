// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

// How a whole process ran, as the kernel accounts for it.
struct ProcessRun
{
    int status = -1; // the exit status, -1 when it did not exit
    double wall = 0; // seconds
    double cpu = 0; // user and system seconds: what the run costs on a loaded machine
    long peakKiB = 0;
};

// Runs `program` with `args` to its end. Its peak resident memory comes from
// wait4, so every run is measured alone. With `outPath` its standard output
// goes to that file; with `locale` it runs in that locale (LC_ALL).
inline ProcessRun runProcess(const QString &program, const QStringList &args,
                             const char *outPath = nullptr, const char *locale = nullptr)
{
    QList<QByteArray> storage {QFile::encodeName(program)};
    for (const QString &a : args)
        storage << QFile::encodeName(a);
    std::vector<char *> argv;
    for (QByteArray &a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    QElapsedTimer t;
    t.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (outPath) {
            const int fd = ::open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
                ::dup2(fd, STDOUT_FILENO);
        }
        if (locale)
            ::setenv("LC_ALL", locale, 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ProcessRun run;
    int status = 0;
    rusage usage {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wall = double(t.nsecsElapsed()) / 1e9;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto secondsOf = [](const timeval &tv) { return double(tv.tv_sec) + tv.tv_usec / 1e6; };
    run.cpu = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    run.peakKiB = usage.ru_maxrss;
    return run;
}
