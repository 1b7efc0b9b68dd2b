// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a program's --help offers, read from its text: the commands with the
// options each mentions, and the general options. Tests use it to keep the
// manual pages and the shell completion in step with the programs.
struct HelpText
{
    struct Command
    {
        QString name;
        QStringList options; // long options, such as "--port"
    };
    QList<Command> commands; // from a "Commands:" section
    QStringList options; // long options from an "Options:" section

    // Runs `program args...` and reads what it prints; false with `error`
    // set when it cannot be run or prints nothing.
    static bool read(const QString &program, const QStringList &args, HelpText *help,
                     QString *error);
    static HelpText parse(const QString &text);
};
