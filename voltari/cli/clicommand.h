#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Cli {

enum ExitCode { Success = 0, Failure = 1, UsageError = 2 };

QString usage();
int run(const QString &command, const QStringList &args);

// The commands, each with the arguments after its name.
int collect(const QStringList &args);
int dump(const QStringList &args);
int exportCommand(const QStringList &args);
int print(const QStringList &args);
int record(const QStringList &args);
int simulate(const QStringList &args);
int stats(const QStringList &args);

// Reports a failure or a usage error on standard error and returns its code.
int fail(const QString &message);
int usageError(const QString &message);

} // namespace Cli
