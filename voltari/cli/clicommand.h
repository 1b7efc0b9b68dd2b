// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Cli {

enum ExitCode { Success = 0, Failure = 1, UsageError = 2 };

// The general help: every command with its arguments, and the options.
QString usage();
// A command's own help (what `voltari-cli COMMAND --help` prints); empty
// for a name that is no command.
QString help(const QString &command);
// Runs a command; its --help or -h anywhere among the arguments prints
// its help instead.
int run(const QString &command, const QStringList &args);

// The commands, each with the arguments after its name.
int collect(const QStringList &args);
int dump(const QStringList &args);
int exportCommand(const QStringList &args);
int follow(const QStringList &args);
int print(const QStringList &args);
int publishWaiting(const QStringList &args);
int record(const QStringList &args);
int simulate(const QStringList &args);
int stats(const QStringList &args);

// Reports a failure on standard error and returns its code.
int fail(const QString &message);
// Reports a usage error in one line, points to the help of `command` (the
// general help when it is empty) and returns the usage error's code.
int usageError(const QString &command, const QString &message);

// "1 reading", "2 readings".
QString counted(qint64 count, const char *one, const char *many);

} // namespace Cli
