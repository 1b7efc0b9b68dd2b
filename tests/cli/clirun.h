// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// What a run of voltari-cli gave: its exit code (-1 when it did not end
// normally) and what it wrote.
struct CliRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// voltari-cli ARGS, with only the locale asked for, whatever the test runs
// under, and without the environment variables named in `unset`.
inline CliRun runCliWith(const QStringList &args, const QString &locale,
                         const QStringList &unset = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : env.keys()) {
        if (key.startsWith(u"LC_") || key == u"LANG" || key == u"LANGUAGE" || unset.contains(key))
            env.remove(key);
    }
    env.insert(QStringLiteral("LC_ALL"), locale);

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VOLTARI_BIN_DIR "/voltari-cli"), args);
    CliRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// voltari-cli COMMAND ARGS, with only the locale asked for.
inline CliRun runCli(const QString &command, const QStringList &args, const QString &locale)
{
    return runCliWith(QStringList {command} + args, locale);
}

// A file of the test's own with these bytes; its path.
inline QString writeTestFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}
